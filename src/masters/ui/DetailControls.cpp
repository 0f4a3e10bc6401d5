/*
 * Creates and styles the small controls that detail pages are made of: captions, rows, buttons,
 * text boxes and drop-down lists. The functions keep no state of their own; widgets are created
 * under the parent passed in, and text boxes and lists take the column name as object name.
 * ShadeControl and MakeDisplayBox change the look of a control that already exists.
 */
#include "masters/ui/DetailControls.h"

#include "data/Schema.h"
#include "widgets/ui/TextBox.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>

QLabel *CaptionLabel(const QString &text, const QColor &colour, QWidget *parent, int width)
{
    auto *l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignCenter);
    l->setFixedWidth(width);
    l->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The border is derived from the fill: darker(135) divides the brightness by 1.35, so a
    // strongest component of 255 becomes about 189.
    l->setStyleSheet(QStringLiteral("QLabel { background-color: %1; border: 1px solid %2; padding: 1px 2px; }")
                         .arg(colour.name(), colour.darker(135).name()));
    return l;
}

QHBoxLayout *ControlRow(std::initializer_list<QWidget *> widgets, bool stretch)
{
    auto *l = new QHBoxLayout;
    l->setSpacing(4);
    QLabel *caption = nullptr;
    for (QWidget *w : widgets) {
        l->addWidget(w);
        // A caption names the control after it (messages about the control quote it).
        if (auto *label = qobject_cast<QLabel *>(w)) {
            caption = label;
        } else if (caption) {
            // For a label followed by boxes A and B, the label becomes the buddy of A; caption is
            // then reset, so B gets none. A buddy set beforehand is kept, and of two labels in
            // succession only the second is paired.
            if (!caption->buddy())
                caption->setBuddy(w);
            caption = nullptr;
        }
    }
    if (stretch)
        l->addStretch();
    return l;
}

QPushButton *SmallButton(const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setFixedWidth(26);
    b->setAutoDefault(false);
    // Clicking the button leaves the keyboard focus in the field being edited.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// Looks the length up in the schema; an unknown table or column gives 0.
int ColumnBytes(const QString &table, const char *column)
{
    const TableDef *t = FindTable(table);
    const ColumnDef *c = t ? t->column(QString::fromLatin1(column)) : nullptr;
    return c ? c->length : 0;
}

QLineEdit *TextBox(QWidget *parent, const char *column, int chars, int bytes, CharFilter filter, bool inputMethod)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(column));
    // The filter is tested before it is moved from, and only one of the two branches moves it.
    if (IsKeyFilter(filter)) {
        // A number or a code: too many characters are kept and refused whole, never cut.
        SetTextRule(e, std::move(filter), bytes)->setMaxCharacters(chars);
    } else {
        // Here the line edit itself cuts text beyond chars, while the validator applies the filter
        // and the byte limit. The box is the validator's parent and deletes it, since setValidator
        // takes no ownership.
        e->setMaxLength(chars);
        e->setValidator(new TextRuleValidator(std::move(filter), bytes, e));
    }
    // Switches off input method composition, so keys arrive as typed characters.
    if (!inputMethod)
        e->setAttribute(Qt::WA_InputMethodEnabled, false);
    return e;
}

QLineEdit *DayBox(QWidget *parent, const char *column, int chars)
{
    // A digit takes one byte, so chars serves as both the character and the byte limit: 2 digits
    // are 2 bytes.
    QLineEdit *e = TextBox(parent, column, chars, chars, KeyFilters::Digits, false);
    e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    e->setFixedWidth(40);
    return e;
}

void MakeDisplayBox(QLineEdit *box)
{
    box->setReadOnly(true);
    box->setFocusPolicy(Qt::NoFocus);
    QPalette p = box->palette();
    // The field background takes the button colour, which sets the box apart from those that can
    // be edited.
    p.setColor(QPalette::Base, QApplication::palette().color(QPalette::Button));
    box->setPalette(p);
}

QComboBox *ListBox(QWidget *parent, const char *column, const QStringList &items)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(column));
    c->addItems(items);
    return c;
}

void ShadeControl(QWidget *control, bool grey)
{
    const QColor colour = grey ? QApplication::palette().color(QPalette::Button) : QColor(Qt::white);
    // A control already so shaded is left alone: each record shown shades its controls again,
    // and a style sheet set anew polishes the control anew.
    QPalette p = control->palette();
    // Base and Button are both compared, because different kinds of control paint their face with
    // one or the other.
    if (p.color(QPalette::Base) != colour || p.color(QPalette::Button) != colour) {
        p.setColor(QPalette::Base, colour);
        p.setColor(QPalette::Button, colour);
        control->setPalette(p);
    }
    // A drop-down list draws its face with the style's gradient; a style sheet shows the colour.
    if (qobject_cast<QComboBox *>(control)) {
        const QString sheet = QStringLiteral("QComboBox { background-color: %1; border: 1px solid #a0a0a0; padding: 1px 4px; }")
                                  .arg(colour.name());
        // The sheet text depends only on the colour, so comparing the strings tells whether the
        // shade has changed.
        if (control->styleSheet() != sheet)
            control->setStyleSheet(sheet);
    }
}
