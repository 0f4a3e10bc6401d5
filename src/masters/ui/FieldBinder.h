#pragma once

#include "common/Conversions.h"
#include "common/Currency.h"
#include "common/NumberPicture.h"
#include "masters/ui/MoneyEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHash>
#include <QLineEdit>
#include <QString>
#include <QWidget>

#include <climits>
#include <functional>
#include <optional>
#include <vector>

// Binds the controls of a detail page to the members of a record struct: show() puts a record
// into every control, and a change the user makes goes into the record through `change` (the edit
// session's change, which starts the edit). When the session refuses (no write right, no record),
// the control shows the record's value again. A combo stores its item index; a code or number list
// stores the item's data. The controls are found again by the record's column names, so that a
// refused check can bring its field forward.
template <typename Row> class FieldBinder {
public:
    using Change = std::function<bool(const std::function<void(Row &)> &apply)>;
    using Current = std::function<const Row &()>;

    FieldBinder(Change change, Current current) : m_change(std::move(change)), m_current(std::move(current)) {}

    // Runs after every change the user made (state display, colour hints).
    void setChanged(std::function<void(const QString &column)> changed) { m_changed = std::move(changed); }

    // A text box of a text column.
    void text(QLineEdit *edit, QString Row::*member, const QString &column)
    {
        add(column, edit, [=](const Row &r) { edit->setText(r.*member); });
        QObject::connect(edit, &QLineEdit::textEdited, edit, [=, this](const QString &t) {
            apply(column, [=](Row &r) { r.*member = t; });
        });
    }
    // A box of a whole number; empty for 0.
    void number(QLineEdit *edit, int Row::*member, const QString &column)
    {
        add(column, edit, [=](const Row &r) { edit->setText(r.*member != 0 ? QString::number(r.*member) : QString()); });
        QObject::connect(edit, &QLineEdit::textEdited, edit, [=, this](const QString &t) {
            const QString typed = t.trimmed();
            const std::optional<qint64> value = typed.isEmpty() ? std::optional<qint64>(0) : ParseInteger(typed);
            if (value && *value >= INT_MIN && *value <= INT_MAX)
                apply(column, [=](Row &r) { r.*member = int(*value); });
        });
    }
    // A box of a number laid into a number picture ("###0.####"); an emptied box holds `empty`.
    void real(QLineEdit *edit, double Row::*member, const QString &column, const QString &picture, double empty = 0)
    {
        add(column, edit, [=](const Row &r) { edit->setText(FormatFloatPicture(r.*member, picture)); });
        QObject::connect(edit, &QLineEdit::textEdited, edit, [=, this](const QString &t) {
            const QString typed = t.trimmed();
            const std::optional<double> value = typed.isEmpty() ? std::optional<double>(empty) : ParseFloat(typed);
            if (value) // a text that is no number leaves the field; its box refuses it when left
                apply(column, [=](Row &r) { r.*member = *value; });
        });
    }
    // A money box.
    void money(MoneyEdit *edit, Currency Row::*member, const QString &column)
    {
        add(column, edit, [=](const Row &r) { edit->setValue(r.*member); });
        QObject::connect(edit, &QLineEdit::textEdited, edit, [=, this] {
            apply(column, [=](Row &r) { r.*member = edit->value(); });
        });
    }
    // A check box.
    void check(QCheckBox *box, bool Row::*member, const QString &column)
    {
        add(column, box, [=](const Row &r) { box->setChecked(r.*member); });
        QObject::connect(box, &QCheckBox::clicked, box, [=, this](bool on) {
            apply(column, [=](Row &r) { r.*member = on; });
        });
    }
    // A drop-down list whose item index is the stored value; a value without an item shows none.
    void index(QComboBox *combo, int Row::*member, const QString &column)
    {
        add(column, combo, [=](const Row &r) {
            const int v = r.*member;
            combo->setCurrentIndex(v >= 0 && v < combo->count() ? v : -1);
        });
        QObject::connect(combo, &QComboBox::activated, combo, [=, this](int i) {
            apply(column, [=](Row &r) { r.*member = i; });
        });
    }
    // An editable combo of phrases whose text is stored.
    void phrase(QComboBox *combo, QString Row::*member, const QString &column)
    {
        add(column, combo, [=](const Row &r) {
            combo->setCurrentIndex(combo->findText(r.*member));
            combo->setEditText(r.*member);
        });
        QObject::connect(combo, &QComboBox::textActivated, combo, [=, this](const QString &t) {
            apply(column, [=](Row &r) { r.*member = t; });
        });
        if (QLineEdit *edit = combo->lineEdit())
            QObject::connect(edit, &QLineEdit::textEdited, combo, [=, this](const QString &t) {
                apply(column, [=](Row &r) { r.*member = t; });
            });
    }
    // A drop-down of a code list: the item data (a text) is stored; a code without an item shows
    // none.
    void code(QComboBox *combo, QString Row::*member, const QString &column)
    {
        add(column, combo, [=](const Row &r) { combo->setCurrentIndex(combo->findData(r.*member)); });
        QObject::connect(combo, &QComboBox::activated, combo, [=, this](int i) {
            const QString v = combo->itemData(i).toString();
            apply(column, [=](Row &r) { r.*member = v; });
        });
    }
    // A drop-down of numbered items (the item data is the stored number).
    void key(QComboBox *combo, int Row::*member, const QString &column)
    {
        add(column, combo, [=](const Row &r) { combo->setCurrentIndex(combo->findData(r.*member)); });
        QObject::connect(combo, &QComboBox::activated, combo, [=, this](int i) {
            const int v = combo->itemData(i).toInt();
            apply(column, [=](Row &r) { r.*member = v; });
        });
    }
    // Any other control: how it shows a record; its window reports its changes through apply().
    void custom(QWidget *widget, const QString &column, std::function<void(const Row &)> show)
    {
        add(column, widget, std::move(show));
    }

    // A change made by the window itself (a picked item, a cleared value): true when it was taken;
    // otherwise the controls show the record again.
    bool apply(const QString &column, const std::function<void(Row &)> &f)
    {
        if (m_showing)
            return false;
        if (!m_change(f)) {
            show(m_current());
            return false;
        }
        if (m_changed)
            m_changed(column);
        return true;
    }

    // Puts the record into every control; the controls' change signals are not taken as edits.
    void show(const Row &row)
    {
        const bool was = m_showing;
        m_showing = true;
        for (const Field &f : m_fields)
            f.show(row);
        m_showing = was;
    }
    // Shows the record again in the controls of one column.
    void showColumn(const QString &column, const Row &row)
    {
        const bool was = m_showing;
        m_showing = true;
        for (const Field &f : m_fields)
            if (f.column == column)
                f.show(row);
        m_showing = was;
    }
    bool showing() const { return m_showing; }

    // The control of a column, or nullptr.
    QWidget *widget(const QString &column) const
    {
        for (const Field &f : m_fields)
            if (f.column.compare(column, Qt::CaseInsensitive) == 0)
                return f.widget;
        return nullptr;
    }
    std::vector<QWidget *> widgets() const
    {
        std::vector<QWidget *> out;
        for (const Field &f : m_fields)
            out.push_back(f.widget);
        return out;
    }

private:
    struct Field {
        QString column;
        QWidget *widget;
        std::function<void(const Row &)> show;
    };
    void add(const QString &column, QWidget *widget, std::function<void(const Row &)> show)
    {
        m_fields.push_back({column, widget, std::move(show)});
    }

    Change m_change;
    Current m_current;
    std::function<void(const QString &)> m_changed;
    std::vector<Field> m_fields;
    bool m_showing = false;
};
