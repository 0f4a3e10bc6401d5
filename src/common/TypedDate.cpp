/*
 * Reads, renders and judges dates typed as text under a display format. The format is split into
 * number, name and literal tokens; ReadDateText walks the text along them to collect the digit
 * parts, and RenderDateText walks them again to build text from parts. Pasted text goes another
 * way, through NarrowedDateText, DigitRunsOf and PartsOfPastedDate. Parts travel as strings in the
 * order of the format's numbers, so that an empty one can be told from a zero. reasonOf is the
 * common test of whether parts make a date, and JudgeDateParts adds the allowed range.
 */
#include "common/TypedDate.h"

namespace {

// One piece of a display format: a number typed (year, month, day), a name shown (the weekday), or
// literal text between them.
struct Token {
    enum Kind { Number, Name, Literal } kind;
    // Has a meaning for Number tokens only; the other kinds carry Year as a filler.
    DatePart part = DatePart::Year;
    QString text; // the literal, or the format of a name ("ddd")
};

// Splits by runs of one repeated character: "yyyy/MM/dd" gives Year, "/", Month, "/", Day. The
// length of a "y" run makes no difference, while three or more "M" or "d" make a name instead of a
// number.
std::vector<Token> parseFormat(const QString &format)
{
    std::vector<Token> tokens;
    const auto literal = [&tokens](const QString &text) {
        if (text.isEmpty())
            return;
        // Neighbouring literals are joined, so that ReadDateText can look for the whole text after
        // a name as one piece.
        if (!tokens.empty() && tokens.back().kind == Token::Literal)
            tokens.back().text += text;
        else
            tokens.push_back({Token::Literal, DatePart::Year, text});
    };
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c == u'\'') {
            // A quote that is never closed takes the rest of the format as literal text.
            const qsizetype end = format.indexOf(u'\'', i + 1);
            literal(format.mid(i + 1, (end < 0 ? format.size() : end) - i - 1));
            i = end < 0 ? format.size() : end + 1;
            continue;
        }
        qsizetype n = 1;
        while (i + n < format.size() && format[i + n] == c)
            ++n;
        if (c == u'y')
            tokens.push_back({Token::Number, DatePart::Year, {}});
        else if (c == u'M' && n <= 2)
            tokens.push_back({Token::Number, DatePart::Month, {}});
        else if (c == u'd' && n <= 2)
            tokens.push_back({Token::Number, DatePart::Day, {}});
        else if (c == u'M' || c == u'd')
            tokens.push_back({Token::Name, DatePart::Year, format.mid(i, n)});
        else
            literal(format.mid(i, n));
        i += n;
    }
    return tokens;
}

// The pieces of a format, read once for each format.
const std::vector<Token> &tokensOf(const QString &format)
{
    // Holds one format at a time: the reference returned is to this shared vector, whose contents
    // are replaced by a call with a different format.
    static QString lastFormat;
    static std::vector<Token> lastTokens;
    if (format != lastFormat || lastTokens.empty()) {
        lastTokens = parseFormat(format);
        lastFormat = format;
    }
    return lastTokens;
}

std::vector<DatePart> numericParts(const std::vector<Token> &tokens)
{
    std::vector<DatePart> parts;
    for (const Token &t : tokens)
        if (t.kind == Token::Number)
            parts.push_back(t.part);
    return parts;
}

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

QString padded(const QString &digits, int width)
{
    // Passing through a number drops leading zeros first, so "007" at width 2 gives "07". An empty
    // part stays empty, and digits longer than the width are not cut.
    return digits.isEmpty() ? QString() : QString::number(digits.toLongLong()).rightJustified(width, u'0');
}

// The reason the parts typed are no date, or empty. A month that is none is said without the day
// that stands beside it; a date of no year (0000) or with a part left empty is said whole.
QString reasonOf(const std::vector<DatePart> &kinds, const QStringList &parts)
{
    QString year, month, day;
    bool hasDay = false;
    // Stops at the shorter of the two lists; a kind without its part stays empty and is then
    // reported as left out.
    for (std::size_t k = 0; k < kinds.size() && qsizetype(k) < parts.size(); ++k) {
        if (kinds[k] == DatePart::Year)
            year = parts[qsizetype(k)];
        else if (kinds[k] == DatePart::Month)
            month = parts[qsizetype(k)];
        else {
            day = parts[qsizetype(k)];
            hasDay = true;
        }
    }
    // An empty part, or one too long for the type, converts to 0 and so fails the checks below.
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
    // Comes after the checks for empty parts and year 0: "2024/13/05" is reported as 2024/13, but
    // "2023/02/29" goes on and is reported whole.
    if (m < 1 || m > 12)
        return QStringLiteral("%1/%2 という年月はありません。正しい日付を入力してください。").arg(yyyy, mm);
    // The ranges are tested before QDate is built, so the casts to int cannot lose digits.
    if (y > 9999 || d < 1 || d > 31 || !QDate(int(y), int(m), int(d)).isValid())
        return whole;
    return {};
}

} // namespace

std::vector<DatePart> DateFormatParts(const QString &format) { return numericParts(tokensOf(format)); }

int DatePartDigits(DatePart part) { return part == DatePart::Year ? 4 : 2; }

// Matches text against the format from left to right, with p as the position reached. A mismatch
// returns at once, before ok is set at the end, and leaves in the result the parts read up to
// there.
DateTextReading ReadDateText(const QString &format, const QString &text)
{
    const std::vector<Token> &tokens = tokensOf(format);
    DateTextReading r;
    int p = 0;
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        const Token &t = tokens[k];
        if (t.kind == Token::Number) {
            // Takes the whole run of digits, even an empty one: under "yyyy/MM/dd", "2024//05"
            // reads as "2024", "" and "05" and still matches.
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
                // Stops at the start of the literal, not after it, because the literal's own token
                // consumes it next. The name itself is skipped unchecked, so a weekday that no
                // longer fits the date does no harm to the reading.
                p = int(at);
            } else {
                while (p < text.size() && (next == nullptr || !isAsciiDigit(text[p])))
                    ++p;
            }
        }
    }
    // Text left over after the last token means no match.
    r.ok = p == text.size();
    return r;
}

// Puts the parts in as they were typed, without padding, so a half-typed date can be rendered too.
// Parts missing from the list come out empty.
QString RenderDateText(const QString &format, const QStringList &parts, const QLocale &locale)
{
    const std::vector<Token> &tokens = tokensOf(format);
    // The weekday of the date typed when it is one, else none.
    QDate typed;
    {
        int y = 0, m = 0, d = 0, i = 0;
        for (const Token &t : tokens) {
            if (t.kind != Token::Number)
                continue;
            const int v = parts.value(i++).toInt();
            (t.part == DatePart::Year ? y : t.part == DatePart::Month ? m : d) = v;
        }
        // With no reason against the parts, d is 0 only when the format has no day; the 1st then
        // stands in, to give a name a full date.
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
            text += locale.toString(typed, t.text);
    }
    return text;
}

// Turns full-width digits and the full-width slash into ASCII, one character for one, so positions
// in the text do not shift. Other characters pass unchanged.
QString NarrowedDateText(const QString &text)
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

// Sees ASCII digits only, so full-width input has to go through NarrowedDateText first.
// "2024年5月1日" gives "2024", "5" and "1".
QStringList DigitRunsOf(const QString &text)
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

// Accepts one run for each kind, or a single run of exactly the full width: "20240501" for year,
// month and day (4 + 2 + 2) is cut into "2024", "05" and "01". Anything else gives an empty list.
// The values are not checked here.
QStringList PartsOfPastedDate(const std::vector<DatePart> &kinds, const QStringList &runs)
{
    if (runs.size() == qsizetype(kinds.size()))
        return runs;
    int width = 0;
    for (DatePart k : kinds)
        width += DatePartDigits(k);
    if (runs.size() != 1 || runs[0].size() != width)
        return {};
    QStringList parts;
    int at = 0;
    for (DatePart k : kinds) {
        parts << runs[0].mid(at, DatePartDigits(k));
        at += DatePartDigits(k);
    }
    return parts;
}

QString ImpossibleDateReason(const QString &format, const QString &text)
{
    const std::vector<DatePart> kinds = DateFormatParts(format);
    // Text that follows the format is judged by its own parts, which keeps an empty one in its
    // place; the digit runs below are the fallback and fill from the left.
    if (const DateTextReading r = ReadDateText(format, text); r.ok)
        return reasonOf(kinds, r.parts);
    QStringList parts = DigitRunsOf(NarrowedDateText(text));
    // Filled up with empty parts, so that too few runs are reported as an incomplete date.
    while (parts.size() < qsizetype(kinds.size()))
        parts << QString();
    return reasonOf(kinds, parts);
}

// Returns the reason for refusing the parts, or an empty string once *date is written. On a
// refusal *date is left untouched; on success the pointer must be valid. Both limits, first and
// last, are themselves allowed.
QString JudgeDateParts(const std::vector<DatePart> &kinds, const QStringList &parts, int keptDay, const QDate &first,
                       const QDate &last, QDate *date)
{
    const QString why = reasonOf(kinds, parts);
    if (!why.isEmpty())
        return why;
    int y = 0, m = 0, d = 0;
    bool hasDay = false;
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        const int v = parts.value(qsizetype(k)).toInt();
        if (kinds[k] == DatePart::Year)
            y = v;
        else if (kinds[k] == DatePart::Month)
            m = v;
        else {
            d = v;
            hasDay = true;
        }
    }
    if (!hasDay) // a box of a year and a month keeps its day as far as the month has it
        d = qBound(1, keptDay, QDate(y, m, 1).daysInMonth());
    const QDate typed(y, m, d);
    if (typed < first || typed > last) {
        // The message shows the limits in the same shape as the input, with the day only when the
        // box has one.
        const QString format = hasDay ? QStringLiteral("yyyy/MM/dd") : QStringLiteral("yyyy年MM月");
        const QString text = hasDay ? QStringLiteral("%1/%2/%3").arg(padded(QString::number(y), 4),
                                                                     padded(QString::number(m), 2),
                                                                     padded(QString::number(d), 2))
                                    : QStringLiteral("%1年%2月").arg(padded(QString::number(y), 4),
                                                                    padded(QString::number(m), 2));
        return QStringLiteral("%1 は入力できません。%2 から %3 までの%4を入力してください。")
            .arg(text, first.toString(format), last.toString(format),
                 hasDay ? QStringLiteral("日付") : QStringLiteral("年月"));
    }
    *date = typed;
    return {};
}
