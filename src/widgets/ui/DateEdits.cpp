#include "widgets/ui/DateEdits.h"

#include "common/Messages.h"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include <vector>

namespace {

class SectionOnClick : public QObject {
public:
    explicit SectionOnClick(QDateEdit *edit) : QObject(edit), m_edit(edit) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonRelease && m_edit->currentSection() != QDateTimeEdit::NoSection)
            m_edit->setSelectedSection(m_edit->currentSection());
        return QObject::eventFilter(watched, event);
    }

private:
    QDateEdit *m_edit;
};

enum class Part { Year, Month, Day };

// The numeric parts of a display format in their order ("yyyy/MM/dd (ddd)": year, month, day; the
// weekday and month names are no numbers).
std::vector<Part> numericParts(const QString &format)
{
    std::vector<Part> parts;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c == u'\'') {
            const qsizetype end = format.indexOf(u'\'', i + 1);
            i = end < 0 ? format.size() : end + 1;
            continue;
        }
        qsizetype n = 1;
        while (i + n < format.size() && format[i + n] == c)
            ++n;
        if (c == u'y')
            parts.push_back(Part::Year);
        else if (c == u'M' && n <= 2)
            parts.push_back(Part::Month);
        else if (c == u'd' && n <= 2)
            parts.push_back(Part::Day);
        i += n;
    }
    return parts;
}

} // namespace

DateBox::DateBox(QWidget *parent) : QDateEdit(parent)
{
    m_beforeTyping = date();
    SelectSectionOnClick(this);    // A date finished with Enter is the one to go back to.
    connect(this, &QAbstractSpinBox::editingFinished, this, [this] { m_beforeTyping = this->date(); });
}

DateBox::DateBox(const QDate &date, QWidget *parent) : QDateEdit(date, parent)
{
    m_beforeTyping = date;
    SelectSectionOnClick(this);    // A date finished with Enter is the one to go back to.
    connect(this, &QAbstractSpinBox::editingFinished, this, [this] { m_beforeTyping = this->date(); });
}

QString DateBox::ImpossibleDateReason(const QString &displayFormat, const QString &text)
{
    const std::vector<Part> parts = numericParts(displayFormat);
    QStringList runs;
    for (qsizetype i = 0; i < text.size();) {
        if (!text[i].isDigit() || text[i].unicode() > 0x7f) {
            ++i;
            continue;
        }
        qsizetype n = 0;
        while (i + n < text.size() && text[i + n].isDigit() && text[i + n].unicode() <= 0x7f)
            ++n;
        runs << text.mid(i, n);
        i += n;
    }
    // A part left empty while it is typed again: nothing to judge yet.
    if (runs.size() != qsizetype(parts.size()))
        return {};
    QString year, month, day;
    for (std::size_t k = 0; k < parts.size(); ++k)
        (parts[k] == Part::Year ? year : parts[k] == Part::Month ? month : day) = runs[qsizetype(k)];
    const bool hasDay = !day.isEmpty();
    const int m = month.toInt();
    const QString mm = QString::number(m).rightJustified(2, u'0');
    // A lone "0" begins a month or a day ("05"); two zeros are none. A month that is none is said
    // without the day that stands beside it.
    if (!month.isEmpty() && (m > 12 || (m == 0 && month.size() > 1))) {
        if (hasDay)
            return QStringLiteral("%1/%2 という年月はありません。正しい日付を入力してください。").arg(year, mm);
        return QStringLiteral("%1年%2月 という年月はありません。正しい年月を入力してください。").arg(year, mm);
    }
    if (hasDay) {
        const int d = day.toInt();
        const QString reason = QStringLiteral("%1/%2/%3 という日付はありません。正しい日付を入力してください。")
                                   .arg(year, mm, QString::number(d).rightJustified(2, u'0'));
        if (d > 31 || (d == 0 && day.size() > 1))
            return reason;
        // The length of the month needs the whole year (2023 or 2024 for a 29th of February); until
        // the year is whole, a February has 29 days.
        if (d > 0 && m >= 1 && m <= 12) {
            const int days = year.size() >= 4 ? QDate(year.toInt(), m, 1).daysInMonth()
                                              : (m == 2 ? 29 : QDate(2001, m, 1).daysInMonth());
            if (d > days)
                return reason;
        }
    }
    return {};
}

QValidator::State DateBox::validate(QString &input, int &pos) const
{
    const QString why = ImpossibleDateReason(displayFormat(), input);
    if (why.isEmpty())
        return QDateEdit::validate(input, pos);
    // Refused whole: the box shows again the date it held before the typing.
    const QDate before = keyboardTracking() && m_beforeTyping.isValid() ? m_beforeTyping : date();
    input = textFromDateTime(before.startOfDay());
    pos = 0;
    refuse(why);
    return QDateEdit::validate(input, pos);
}

void DateBox::refuse(const QString &reason) const
{
    // One message for one refusal, however often the box reads the text again; shown once the
    // keystroke is done, as a message box in the middle of it would take the text half-handled.
    if (m_refusalShown)
        return;
    m_refusalShown = true;
    QTimer::singleShot(0, this, [this, reason] {
        ShowWarning(reason);
        m_refusalShown = false;
    });
}

void DateBox::focusInEvent(QFocusEvent *event)
{
    const Qt::FocusReason reason = event->reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
        m_beforeTyping = date();
    QDateEdit::focusInEvent(event);
}

void DateBox::keyPressEvent(QKeyEvent *event)
{
    const QString typed = event->text();
    const bool digit = typed.size() == 1 && typed[0] >= u'0' && typed[0] <= u'9';
    const bool separator = typed.size() == 1 && !digit && typed[0].isPrint() && !typed[0].isSpace()
                           && displayFormat().contains(typed[0]);
    if (separator && m_movedOnByDigit) {
        m_movedOnByDigit = false;
        event->accept();
        return;
    }
    const QString before = text();
    const int section = currentSectionIndex();
    const bool afterMove = m_movedOnByDigit;
    QDateEdit::keyPressEvent(event);
    m_movedOnByDigit = digit && currentSectionIndex() != section;
    // A digit the box did not take just after one that finished a part and moved on (the "0" of
    // "30" after a day "3" of February, which the box finishes at once and follows into the
    // weekday): it belongs to that part, and the date it makes is none.
    if (digit && afterMove && text() == before && currentSectionIndex() == section) {
        QString joined = before;
        for (qsizetype i = joined.size(); i > 0; --i) {
            if (joined[i - 1] >= u'0' && joined[i - 1] <= u'9') {
                joined.insert(i, typed[0]);
                break;
            }
        }
        if (const QString why = ImpossibleDateReason(displayFormat(), joined); !why.isEmpty()) {
            const QDate held = keyboardTracking() && m_beforeTyping.isValid() ? m_beforeTyping : date();
            setDate(held);
            refuse(why);
        }
    }
}

void SelectSectionOnClick(QDateEdit *edit)
{
    if (QLineEdit *line = edit->findChild<QLineEdit *>())
        line->installEventFilter(new SectionOnClick(edit));
}

void ReportFinishedDatesOnly(QDateEdit *edit)
{
    edit->setKeyboardTracking(false);
}

void FinishTypedDates(QWidget *root)
{
    for (QDateEdit *edit : root->findChildren<QDateEdit *>())
        if (!edit->keyboardTracking())
            edit->interpretText();
}
