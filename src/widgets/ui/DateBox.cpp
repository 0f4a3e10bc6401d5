#include "widgets/ui/DateBox.h"

#include "common/Messages.h"
#include "widgets/ui/FinishBeforeOtherWork.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace {

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// The names of the box and of its calendar, whatever the machine's locale.
QLocale japanese() { return QLocale(QLocale::Japanese, QLocale::Japan); }

} // namespace

DateBox::DateBox(QWidget *parent) : QDateEdit(parent) { setUp(); }

DateBox::DateBox(const QDate &date, QWidget *parent) : QDateEdit(date, parent) { setUp(); }

void DateBox::setUp()
{
    setKeyboardTracking(false);
    // The calendar pop-up is a window of its own that takes the box's locale and range: a date
    // typed or picked in it stays within the dates the program takes.
    setLocale(japanese());
    setDateRange(EarliestDate, LatestDate);
    lineEdit()->installEventFilter(this);
    FinishBeforeOtherWork::InstallOnce();
}

DateTextReading DateBox::read(const QString &text) const { return ReadDateText(displayFormat(), text); }

QString DateBox::shownText() const { return textFromDateTime(dateTime()); }

QString DateBox::render(const QStringList &parts) const { return RenderDateText(displayFormat(), parts, locale()); }

int DateBox::partAt(int position, const DateTextReading &reading) const
{
    int part = 0;
    for (int i = 0; i < reading.parts.size(); ++i) {
        if (reading.starts[i] <= position && position <= reading.ends[i])
            return i;
        if (reading.ends[i] < position)
            part = i;
    }
    return part;
}

int DateBox::currentPart(const DateTextReading &reading, bool *wholePart) const
{
    QLineEdit *line = lineEdit();
    if (line->hasSelectedText()) {
        *wholePart = true;
        return partAt(line->selectionStart(), reading);
    }
    const int cursor = line->cursorPosition();
    const int part = partAt(cursor, reading);
    // Digits go on a part typed into since the typing began when the cursor stands at its end; a
    // part still showing the date held is typed anew.
    *wholePart = !(isTyping() && (m_typedParts & (1u << part)) && cursor == reading.ends[part]);
    return part;
}

bool DateBox::isTyping() const { return m_typing && lineEdit()->text() == m_heldText; }

void DateBox::hold(const QStringList &parts, int part, bool selectWhole)
{
    const QString text = render(parts);
    m_typing = true;
    m_heldText = text;
    {
        // The text is the box's own until it is finished: QDateTimeEdit reads nothing of it.
        QLineEdit *line = lineEdit();
        const QSignalBlocker blocker(line);
        m_settingText = true;
        line->setText(text);
        m_settingText = false;
    }
    if (selectWhole)
        selectPart(part);
    else {
        const DateTextReading r = read(text);
        const QSignalBlocker blocker(lineEdit());
        lineEdit()->setCursorPosition(r.ok ? r.ends.value(part) : int(text.size()));
    }
    update();
}

void DateBox::selectPart(int part)
{
    const DateTextReading r = read(lineEdit()->text());
    if (!r.ok || part < 0 || part >= r.parts.size())
        return;
    QLineEdit *line = lineEdit();
    const QSignalBlocker blocker(line);
    if (r.ends[part] > r.starts[part])
        line->setSelection(r.starts[part], r.ends[part] - r.starts[part]);
    else
        line->setCursorPosition(r.starts[part]);
}

void DateBox::typeDigit(QChar digit)
{
    if (!isTyping())
        m_typedParts = 0;
    DateTextReading r = read(lineEdit()->text());
    if (!r.ok)
        r = read(shownText());
    if (!r.ok || r.parts.isEmpty())
        return;
    bool whole = true;
    int part = currentPart(r, &whole);
    QStringList parts = r.parts;
    if (whole) {
        parts[part] = digit;
    } else if (parts[part].size() >= DatePartDigits(r.kinds[std::size_t(part)]) && part + 1 < parts.size()) {
        // A full part: the digit begins the next one.
        ++part;
        parts[part] = digit;
    } else {
        parts[part] += digit;
    }
    m_typedParts |= 1u << part;
    hold(parts, part, false);
}

void DateBox::pasteText(const QString &pasted)
{
    const std::vector<DatePart> kinds = DateFormatParts(displayFormat());
    const QStringList runs = DigitRunsOf(NarrowedDateText(pasted));
    if (!isTyping())
        m_typedParts = 0;
    DateTextReading r = read(lineEdit()->text());
    if (!r.ok)
        r = read(shownText());
    if (!r.ok || kinds.empty())
        return;
    bool whole = true;
    const int part = currentPart(r, &whole);
    if (const QStringList parts = PartsOfPastedDate(kinds, runs); !parts.isEmpty()) {
        m_typedParts = ~0u;
        hold(parts, int(parts.size()) - 1, false);
        return;
    }
    if (runs.size() == 1 && whole && runs[0].size() <= DatePartDigits(kinds[std::size_t(part)])) {
        // A number for the part selected.
        QStringList parts = r.parts;
        parts[part] = runs[0];
        m_typedParts |= 1u << part;
        hold(parts, part, false);
        return;
    }
    const bool hasDay = std::find(kinds.begin(), kinds.end(), DatePart::Day) != kinds.end();
    refuse(QStringLiteral("「%1」は%2として読めません。正しい%2を入力してください。")
               .arg(pasted.simplified(), hasDay ? QStringLiteral("日付") : QStringLiteral("年月")));
}

QString DateBox::judge(const QStringList &parts, QDate *date) const
{
    return JudgeDateParts(DateFormatParts(displayFormat()), parts, this->date().day(), minimumDate(), maximumDate(), date);
}

bool DateBox::finishTyping()
{
    if (!isTyping()) {
        m_typing = false;
        return true;
    }
    const DateTextReading r = read(lineEdit()->text());
    QDate typed;
    const QString why = r.ok ? judge(r.parts, &typed)
                             : ImpossibleDateReason(displayFormat(), lineEdit()->text());
    m_typing = false;
    m_typedParts = 0;
    if (!why.isEmpty() || !typed.isValid()) {
        // The date held is shown again: the one shown when the typing began, or the one the
        // program has set since.
        setDate(date());
        refuse(why.isEmpty() ? ImpossibleDateReason(displayFormat(), QString()) : why);
        return false;
    }
    setDate(typed);
    return true;
}

QValidator::State DateBox::validate(QString &input, int &pos) const
{
    if (m_settingText)
        return QValidator::Acceptable;
    if (input == shownText())
        return QDateEdit::validate(input, pos);
    DateTextReading r = read(input);
    if (input != m_heldText) {
        // Put into the box by a paste from the menu or an input method: read by its numbers, and
        // held as typed.
        if (!r.ok) {
            const QStringList parts = PartsOfPastedDate(DateFormatParts(displayFormat()), DigitRunsOf(NarrowedDateText(input)));
            if (parts.isEmpty())
                return QValidator::Invalid;
            input = render(parts);
            pos = int(input.size());
            r = read(input);
            if (!r.ok)
                return QValidator::Invalid;
        }
        m_typing = true;
        m_heldText = input;
        m_typedParts = ~0u;
    }
    QDate typed;
    return judge(r.parts, &typed).isEmpty() ? QValidator::Acceptable : QValidator::Intermediate;
}

void DateBox::fixup(QString &input) const
{
    if (m_keptTyping || input == shownText())
        return;
    const DateTextReading r = read(input);
    QDate typed;
    const QString why = r.ok ? judge(r.parts, &typed) : ImpossibleDateReason(displayFormat(), input);
    if (why.isEmpty())
        return;
    refuse(why);
    m_typing = false;
    input = shownText();
}

QDateTime DateBox::dateTimeFromText(const QString &text) const
{
    if (text != shownText()) {
        const DateTextReading r = read(text);
        QDate typed;
        if (r.ok && judge(r.parts, &typed).isEmpty())
            return QDateTime(typed, time());
    }
    return QDateEdit::dateTimeFromText(text);
}

QAbstractSpinBox::StepEnabled DateBox::stepEnabled() const
{
    return isReadOnly() ? StepNone : (StepUpEnabled | StepDownEnabled);
}

void DateBox::stepBy(int steps)
{
    const DateTextReading r = read(lineEdit()->text());
    bool whole = true;
    const int part = r.ok && !r.parts.isEmpty() ? currentPart(r, &whole) : 0;
    QDate from = date();
    if (isTyping()) {
        // A step finishes what was typed: an impossible date is refused, not stepped from.
        QDate typed;
        const QString why = judge(r.parts, &typed);
        m_typing = false;
        m_typedParts = 0;
        if (!why.isEmpty()) {
            setDate(date());
            refuse(why);
            return;
        }
        from = typed;
    }
    const DatePart kind = r.ok && part < int(r.kinds.size()) ? r.kinds[std::size_t(part)] : DatePart::Day;
    QDate to = kind == DatePart::Year ? from.addYears(steps) : kind == DatePart::Month ? from.addMonths(steps) : from.addDays(steps);
    to = qBound(minimumDate(), to, maximumDate());
    setDate(to);
    selectPart(part);
}

bool DateBox::focusNextPrevChild(bool next)
{
    if (hasFocus()) {
        const DateTextReading r = read(lineEdit()->text());
        if (r.ok && !r.parts.isEmpty()) {
            bool whole = true;
            const int target = currentPart(r, &whole) + (next ? 1 : -1);
            if (target >= 0 && target < r.parts.size()) {
                selectPart(target);
                return true;
            }
        }
    }
    return QWidget::focusNextPrevChild(next);
}

void DateBox::focusInEvent(QFocusEvent *event)
{
    if (isTyping()) {
        // Back from a popup or another window: the typing goes on as it stood.
        QAbstractSpinBox::focusInEvent(event);
        return;
    }
    m_typing = false;
    QDateEdit::focusInEvent(event);
    if (event->reason() == Qt::TabFocusReason)
        selectPart(0);
    else if (event->reason() == Qt::BacktabFocusReason)
        selectPart(int(read(lineEdit()->text()).parts.size()) - 1);
}

void DateBox::focusOutEvent(QFocusEvent *event)
{
    if (isTyping()) {
        const Qt::FocusReason reason = event->reason();
        if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason) {
            // A menu, the calendar or another window in front: the typing is not finished, and
            // the text, a date or not yet one, is not judged by the line's own focus-out.
            m_keptTyping = true;
            QCoreApplication::sendEvent(lineEdit(), event);
            m_keptTyping = false;
            QWidget::focusOutEvent(event);
            return;
        }
        if (!finishTyping() && reason == Qt::MouseFocusReason)
            FinishBeforeOtherWork::PressRefused(this);
    }
    QDateEdit::focusOutEvent(event);
}

void DateBox::keyPressEvent(QKeyEvent *event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (!finishTyping()) {
            event->accept();
            return;
        }
        // As QAbstractSpinBox does, without reporting the date a second time: the text selected,
        // the editing finished, the key on to the dialog or window.
        {
            const QSignalBlocker blocker(lineEdit());
            lineEdit()->selectAll();
        }
        event->ignore();
        Q_EMIT editingFinished();
        return;
    }
    if (event->matches(QKeySequence::Copy) || isReadOnly()) {
        QDateEdit::keyPressEvent(event);
        return;
    }
    const DateTextReading r = read(lineEdit()->text());
    const int count = r.ok ? int(r.parts.size()) : 0;
    bool whole = true;
    const int part = count > 0 ? currentPart(r, &whole) : 0;
    if (event->matches(QKeySequence::Paste)) {
        pasteText(QApplication::clipboard()->text());
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        const QSignalBlocker blocker(lineEdit());
        lineEdit()->selectAll();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Cut) || event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)
        || event->matches(QKeySequence::DeleteEndOfLine) || event->matches(QKeySequence::DeleteStartOfWord)
        || event->matches(QKeySequence::DeleteEndOfWord) || event->matches(QKeySequence::DeleteCompleteLine)) {
        event->accept();
        return;
    }
    if (!(mods & Qt::AltModifier)) {
        switch (key) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            stepBy((key == Qt::Key_Up || key == Qt::Key_Down ? 1 : 10) * (key == Qt::Key_Up || key == Qt::Key_PageUp ? 1 : -1));
            event->accept();
            return;
        case Qt::Key_Left:
        case Qt::Key_Right:
            if (count > 0)
                selectPart(qBound(0, part + (key == Qt::Key_Right ? 1 : -1), count - 1));
            event->accept();
            return;
        case Qt::Key_Home:
        case Qt::Key_End:
            if (count > 0)
                selectPart(key == Qt::Key_Home ? 0 : count - 1);
            event->accept();
            return;
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
            if (count > 0) {
                if (!isTyping())
                    m_typedParts = 0;
                QStringList parts = r.parts;
                int at = part;
                if (whole || key == Qt::Key_Delete) {
                    parts[at].clear();
                } else if (!parts[at].isEmpty()) {
                    parts[at].chop(1);
                } else if (at > 0) {
                    --at; // an empty part: back to the end of the one before
                }
                m_typedParts |= 1u << at;
                hold(parts, at, false);
            }
            event->accept();
            return;
        default:
            break;
        }
    }
    const QString typed = NarrowedDateText(event->text());
    if (!(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) && typed.size() == 1 && typed[0].isPrint()) {
        const QChar c = typed[0];
        if (isAsciiDigit(c)) {
            typeDigit(c);
        } else if (count > 0 && !c.isSpace()
                   && (c == u'/' || c == u'-' || c == u'.' || displayFormat().contains(c))) {
            // A separator: on to the next part.
            if (part + 1 < count)
                selectPart(part + 1);
        }
        event->accept(); // anything else is no part of a date
        return;
    }
    QDateEdit::keyPressEvent(event);
}

void DateBox::mousePressEvent(QMouseEvent *event)
{
    // A press on the arrow opens the calendar: made ready first.
    prepareCalendar();
    QDateEdit::mousePressEvent(event);
}

void DateBox::prepareCalendar()
{
    if (!calendarPopup())
        return;
    QCalendarWidget *calendar = calendarWidget();
    if (!calendar)
        return;
    // The box's names, and weeks that begin as they begin there (Sunday), whatever the locale the
    // calendar was made under.
    calendar->setLocale(locale());
    calendar->setFirstDayOfWeek(locale().firstDayOfWeek());
    // Digits typed into the calendar are the box's: its own reading of them would give a date
    // the box never judged (a month begun with 0 is its first date).
    calendar->setDateEditEnabled(false);
    if (QWidget *view = calendar->focusProxy(); view && view != m_calendarView) {
        m_calendarView = view;
        view->installEventFilter(this);
    }
}

void DateBox::typeFromCalendar(QChar digit)
{
    // The calendar closes and the digit begins the date in the box, from its first part, to be
    // finished and judged there as any typed date.
    if (QCalendarWidget *calendar = calendarWidget(); calendar && calendar->window()->isVisible())
        calendar->window()->hide();
    setFocus(Qt::PopupFocusReason);
    if (!isTyping())
        selectPart(0);
    typeDigit(digit);
}

bool DateBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_calendarView && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const QString typed = NarrowedDateText(key->text());
        if (!(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) && typed.size() == 1
            && isAsciiDigit(typed[0]) && !isReadOnly()) {
            typeFromCalendar(typed[0]);
            return true;
        }
        return QDateEdit::eventFilter(watched, event);
    }
    if (watched != lineEdit())
        return QDateEdit::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        // A click selects the part clicked; the cursor goes nowhere else inside a date.
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            const DateTextReading r = read(lineEdit()->text());
            if (r.ok && !r.parts.isEmpty())
                selectPart(partAt(lineEdit()->cursorPositionAt(mouse->position().toPoint()), r));
        }
        return true;
    }
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        return true;
    default:
        return QDateEdit::eventFilter(watched, event);
    }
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

bool FinishTypedDates(QWidget *root)
{
    bool all = true;
    for (DateBox *box : root->findChildren<DateBox *>())
        all = box->finishTyping() && all;
    return all;
}
