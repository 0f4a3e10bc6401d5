#include "widgets/ui/DateEdits.h"

#include "common/Messages.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace {

// Other work asked for while a date is half typed: a click outside the box (a toolbar button or a
// menu takes no focus from it, so the box would not be left) or a shortcut. The date is finished
// first, as leaving the box finishes it, so that the work reads the date typed and never the one
// before; a refused date stops the click or the shortcut, and only the refusal is seen. One filter
// on the application serves every box: it looks for the box being typed in only on a press or a
// shortcut.
class FinishBeforeOtherWork : public QObject {
public:
    using QObject::QObject;

    static void InstallOnce()
    {
        static QPointer<FinishBeforeOtherWork> filter;
        if (!filter && qApp) {
            filter = new FinishBeforeOtherWork(qApp);
            qApp->installEventFilter(filter);
        }
    }

    // A press that takes the focus moves it before any filter sees the press: the box it leaves
    // refuses its date in its focus-out and says so here, for the same press, and only for it.
    static void PressRefused(QObject *context)
    {
        RefusedByPress = true;
        QTimer::singleShot(0, context, [] { RefusedByPress = false; });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick && type != QEvent::Shortcut)
            return false;
        if (type != QEvent::Shortcut && RefusedByPress) {
            // The press gave its widget the focus before it reached here, and the box left refused
            // its date (DateBox::focusOutEvent): the press itself does nothing.
            RefusedByPress = false;
            return true;
        }
        DateBox *box = typingBox();
        if (!box)
            return false;
        if (type != QEvent::Shortcut && within(watched, box))
            return false;
        return !box->finishTyping();
    }

private:
    static inline bool RefusedByPress = false;

    static DateBox *typingBox()
    {
        for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget()) {
            if (auto *box = qobject_cast<DateBox *>(w))
                return box->isTyping() ? box : nullptr;
            if (w->isWindow())
                break;
        }
        return nullptr;
    }

    // The box itself, its text, its buttons or its calendar (a window of its own, the box's child).
    static bool within(QObject *watched, DateBox *box)
    {
        for (QObject *o = watched; o; o = o->parent())
            if (o == box)
                return true;
        return false;
    }
};

enum class Part { Year, Month, Day };

// One piece of a display format: a number typed (year, month, day), a name shown (the weekday), or
// literal text between them.
struct Token {
    enum Kind { Number, Name, Literal } kind;
    Part part = Part::Year;
    QString text; // the literal, or the format of a name ("ddd")
};

std::vector<Token> parseFormat(const QString &format)
{
    std::vector<Token> tokens;
    const auto literal = [&tokens](const QString &text) {
        if (text.isEmpty())
            return;
        if (!tokens.empty() && tokens.back().kind == Token::Literal)
            tokens.back().text += text;
        else
            tokens.push_back({Token::Literal, Part::Year, text});
    };
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c == u'\'') {
            const qsizetype end = format.indexOf(u'\'', i + 1);
            literal(format.mid(i + 1, (end < 0 ? format.size() : end) - i - 1));
            i = end < 0 ? format.size() : end + 1;
            continue;
        }
        qsizetype n = 1;
        while (i + n < format.size() && format[i + n] == c)
            ++n;
        if (c == u'y')
            tokens.push_back({Token::Number, Part::Year, {}});
        else if (c == u'M' && n <= 2)
            tokens.push_back({Token::Number, Part::Month, {}});
        else if (c == u'd' && n <= 2)
            tokens.push_back({Token::Number, Part::Day, {}});
        else if (c == u'M' || c == u'd')
            tokens.push_back({Token::Name, Part::Year, format.mid(i, n)});
        else
            literal(format.mid(i, n));
        i += n;
    }
    return tokens;
}

// The pieces of a format, read once for each format.
const std::vector<Token> &tokensOf(const QString &format)
{
    static QString lastFormat;
    static std::vector<Token> lastTokens;
    if (format != lastFormat || lastTokens.empty()) {
        lastTokens = parseFormat(format);
        lastFormat = format;
    }
    return lastTokens;
}

std::vector<Part> numericParts(const std::vector<Token> &tokens)
{
    std::vector<Part> parts;
    for (const Token &t : tokens)
        if (t.kind == Token::Number)
            parts.push_back(t.part);
    return parts;
}

int maxDigits(Part part) { return part == Part::Year ? 4 : 2; }

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Full-width digits and slashes (typed through an input method, or pasted) read as their ASCII kin.
QString narrowed(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        if (c.unicode() >= 0xFF10 && c.unicode() <= 0xFF19)
            c = QChar(u'0' + (c.unicode() - 0xFF10));
        else if (c == QChar(0xFF0F))
            c = u'/';
    }
    return out;
}

QStringList digitRuns(const QString &text)
{
    QStringList runs;
    for (qsizetype i = 0; i < text.size();) {
        if (!isAsciiDigit(text[i])) {
            ++i;
            continue;
        }
        qsizetype n = 0;
        while (i + n < text.size() && isAsciiDigit(text[i + n]))
            ++n;
        runs << text.mid(i, n);
        i += n;
    }
    return runs;
}

QString padded(const QString &digits, int width)
{
    return digits.isEmpty() ? QString() : QString::number(digits.toLongLong()).rightJustified(width, u'0');
}

// The parts of a whole date pasted: its numbers (2026/4/15), or its digits without separators cut
// by the widths of the parts (20260415); none when it is neither.
QStringList partsOfPasted(const std::vector<Part> &kinds, const QStringList &runs)
{
    if (runs.size() == qsizetype(kinds.size()))
        return runs;
    int width = 0;
    for (Part k : kinds)
        width += maxDigits(k);
    if (runs.size() != 1 || runs[0].size() != width)
        return {};
    QStringList parts;
    int at = 0;
    for (Part k : kinds) {
        parts << runs[0].mid(at, maxDigits(k));
        at += maxDigits(k);
    }
    return parts;
}

// The reason the parts typed are no date, or empty. A month that is none is said without the day
// that stands beside it; a date of no year (0000) or with a part left empty is said whole.
QString reasonOf(const std::vector<Part> &kinds, const QStringList &parts)
{
    QString year, month, day;
    bool hasDay = false;
    for (std::size_t k = 0; k < kinds.size() && qsizetype(k) < parts.size(); ++k) {
        if (kinds[k] == Part::Year)
            year = parts[qsizetype(k)];
        else if (kinds[k] == Part::Month)
            month = parts[qsizetype(k)];
        else {
            day = parts[qsizetype(k)];
            hasDay = true;
        }
    }
    const long long y = year.toLongLong(), m = month.toLongLong(), d = day.toLongLong();
    const QString yyyy = padded(year, 4), mm = padded(month, 2);
    if (!hasDay) {
        if (year.isEmpty() || month.isEmpty() || y == 0 || m < 1 || m > 12)
            return QStringLiteral("%1年%2月 という年月はありません。正しい年月を入力してください。").arg(yyyy, mm);
        return {};
    }
    const QString whole = QStringLiteral("%1/%2/%3 という日付はありません。正しい日付を入力してください。")
                              .arg(yyyy, mm, padded(day, 2));
    if (year.isEmpty() || month.isEmpty() || day.isEmpty() || y == 0)
        return whole;
    if (m < 1 || m > 12)
        return QStringLiteral("%1/%2 という年月はありません。正しい日付を入力してください。").arg(yyyy, mm);
    if (y > 9999 || d < 1 || d > 31 || !QDate(int(y), int(m), int(d)).isValid())
        return whole;
    return {};
}

} // namespace

// The text of the box read by its format: the digits of each number part and where they stand.
struct DateBox::Reading {
    bool ok = false;
    std::vector<Part> kinds;
    QStringList parts;
    QList<int> starts, ends;
};

DateBox::DateBox(QWidget *parent) : QDateEdit(parent)
{
    setKeyboardTracking(false);
    lineEdit()->installEventFilter(this);
    FinishBeforeOtherWork::InstallOnce();
}

DateBox::DateBox(const QDate &date, QWidget *parent) : QDateEdit(date, parent)
{
    setKeyboardTracking(false);
    lineEdit()->installEventFilter(this);
    FinishBeforeOtherWork::InstallOnce();
}

QString DateBox::ImpossibleDateReason(const QString &displayFormat, const QString &text)
{
    const std::vector<Part> kinds = numericParts(tokensOf(displayFormat));
    if (const Reading r = readText(displayFormat, text); r.ok)
        return reasonOf(kinds, r.parts);
    QStringList parts = digitRuns(narrowed(text));
    while (parts.size() < qsizetype(kinds.size()))
        parts << QString();
    return reasonOf(kinds, parts);
}

DateBox::Reading DateBox::read(const QString &text) const { return readText(displayFormat(), text); }

DateBox::Reading DateBox::readText(const QString &format, const QString &text)
{
    const std::vector<Token> &tokens = tokensOf(format);
    Reading r;
    int p = 0;
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        const Token &t = tokens[k];
        if (t.kind == Token::Number) {
            int q = p;
            while (q < text.size() && isAsciiDigit(text[q]))
                ++q;
            r.kinds.push_back(t.part);
            r.parts << text.mid(p, q - p);
            r.starts << p;
            r.ends << q;
            p = q;
        } else if (t.kind == Token::Literal) {
            if (text.mid(p, t.text.size()) != t.text)
                return r;
            p += int(t.text.size());
        } else {
            // A name runs to the literal after it (or to the next digit, or the end).
            const Token *next = k + 1 < tokens.size() ? &tokens[k + 1] : nullptr;
            if (next && next->kind == Token::Literal) {
                const qsizetype at = text.indexOf(next->text, p);
                if (at < 0)
                    return r;
                p = int(at);
            } else {
                while (p < text.size() && (next == nullptr || !isAsciiDigit(text[p])))
                    ++p;
            }
        }
    }
    r.ok = p == text.size();
    return r;
}

QString DateBox::shownText() const { return textFromDateTime(dateTime()); }

QString DateBox::render(const QStringList &parts) const
{
    const std::vector<Token> &tokens = tokensOf(displayFormat());
    // The weekday of the date typed when it is one, else none.
    QDate typed;
    {
        int y = 0, m = 0, d = 0, i = 0;
        for (const Token &t : tokens) {
            if (t.kind != Token::Number)
                continue;
            const int v = parts.value(i++).toInt();
            (t.part == Part::Year ? y : t.part == Part::Month ? m : d) = v;
        }
        if (reasonOf(numericParts(tokens), parts).isEmpty())
            typed = QDate(y, m, d == 0 ? 1 : d);
    }
    QString text;
    int i = 0;
    for (const Token &t : tokens) {
        if (t.kind == Token::Number)
            text += parts.value(i++);
        else if (t.kind == Token::Literal)
            text += t.text;
        else if (typed.isValid())
            text += locale().toString(typed, t.text);
    }
    return text;
}

int DateBox::partAt(int position, const Reading &reading) const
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

int DateBox::currentPart(const Reading &reading, bool *wholePart) const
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
        const Reading r = read(text);
        const QSignalBlocker blocker(lineEdit());
        lineEdit()->setCursorPosition(r.ok ? r.ends.value(part) : int(text.size()));
    }
    update();
}

void DateBox::selectPart(int part)
{
    const Reading r = read(lineEdit()->text());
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
    Reading r = read(lineEdit()->text());
    if (!r.ok)
        r = read(shownText());
    if (!r.ok || r.parts.isEmpty())
        return;
    bool whole = true;
    int part = currentPart(r, &whole);
    QStringList parts = r.parts;
    if (whole) {
        parts[part] = digit;
    } else if (parts[part].size() >= maxDigits(r.kinds[std::size_t(part)]) && part + 1 < parts.size()) {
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
    const std::vector<Part> kinds = numericParts(tokensOf(displayFormat()));
    const QStringList runs = digitRuns(narrowed(pasted));
    if (!isTyping())
        m_typedParts = 0;
    Reading r = read(lineEdit()->text());
    if (!r.ok)
        r = read(shownText());
    if (!r.ok || kinds.empty())
        return;
    bool whole = true;
    const int part = currentPart(r, &whole);
    if (const QStringList parts = partsOfPasted(kinds, runs); !parts.isEmpty()) {
        m_typedParts = ~0u;
        hold(parts, int(parts.size()) - 1, false);
        return;
    }
    if (runs.size() == 1 && whole && runs[0].size() <= maxDigits(kinds[std::size_t(part)])) {
        // A number for the part selected.
        QStringList parts = r.parts;
        parts[part] = runs[0];
        m_typedParts |= 1u << part;
        hold(parts, part, false);
        return;
    }
    const bool hasDay = std::find(kinds.begin(), kinds.end(), Part::Day) != kinds.end();
    refuse(QStringLiteral("「%1」は%2として読めません。正しい%2を入力してください。")
               .arg(pasted.simplified(), hasDay ? QStringLiteral("日付") : QStringLiteral("年月")));
}

QString DateBox::judge(const QStringList &parts, QDate *date) const
{
    const std::vector<Part> kinds = numericParts(tokensOf(displayFormat()));
    const QString why = reasonOf(kinds, parts);
    if (!why.isEmpty())
        return why;
    int y = 0, m = 0, d = 0;
    bool hasDay = false;
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        const int v = parts.value(qsizetype(k)).toInt();
        if (kinds[k] == Part::Year)
            y = v;
        else if (kinds[k] == Part::Month)
            m = v;
        else {
            d = v;
            hasDay = true;
        }
    }
    if (!hasDay) // a box of a year and a month keeps its day as far as the month has it
        d = qMin(this->date().day(), QDate(y, m, 1).daysInMonth());
    const QDate typed(y, m, d);
    if (typed < minimumDate() || typed > maximumDate()) {
        const QString format = hasDay ? QStringLiteral("yyyy/MM/dd") : QStringLiteral("yyyy年MM月");
        const QString text = hasDay ? QStringLiteral("%1/%2/%3").arg(padded(QString::number(y), 4),
                                                                     padded(QString::number(m), 2),
                                                                     padded(QString::number(d), 2))
                                    : QStringLiteral("%1年%2月").arg(padded(QString::number(y), 4),
                                                                    padded(QString::number(m), 2));
        return QStringLiteral("%1 は入力できません。%2 から %3 までの%4を入力してください。")
            .arg(text, minimumDate().toString(format), maximumDate().toString(format),
                 hasDay ? QStringLiteral("日付") : QStringLiteral("年月"));
    }
    *date = typed;
    return {};
}

bool DateBox::finishTyping()
{
    if (!isTyping()) {
        m_typing = false;
        return true;
    }
    const Reading r = read(lineEdit()->text());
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
    Reading r = read(input);
    if (input != m_heldText) {
        // Put into the box by a paste from the menu or an input method: read by its numbers, and
        // held as typed.
        if (!r.ok) {
            const QStringList parts = partsOfPasted(numericParts(tokensOf(displayFormat())), digitRuns(narrowed(input)));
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
    const Reading r = read(input);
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
        const Reading r = read(text);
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
    const Reading r = read(lineEdit()->text());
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
    const Part kind = r.ok && part < int(r.kinds.size()) ? r.kinds[std::size_t(part)] : Part::Day;
    QDate to = kind == Part::Year ? from.addYears(steps) : kind == Part::Month ? from.addMonths(steps) : from.addDays(steps);
    to = qBound(minimumDate(), to, maximumDate());
    setDate(to);
    selectPart(part);
}

bool DateBox::focusNextPrevChild(bool next)
{
    if (hasFocus()) {
        const Reading r = read(lineEdit()->text());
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
    const Reading r = read(lineEdit()->text());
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
    const QString typed = narrowed(event->text());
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

bool DateBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != lineEdit())
        return QDateEdit::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        // A click selects the part clicked; the cursor goes nowhere else inside a date.
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            const Reading r = read(lineEdit()->text());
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

void ReportFinishedDatesOnly(QDateEdit *edit)
{
    edit->setKeyboardTracking(false);
}

bool FinishTypedDates(QWidget *root)
{
    bool all = true;
    for (QDateEdit *edit : root->findChildren<QDateEdit *>()) {
        if (auto *box = qobject_cast<DateBox *>(edit))
            all = box->finishTyping() && all;
        else if (!edit->keyboardTracking())
            edit->interpretText();
    }
    return all;
}
