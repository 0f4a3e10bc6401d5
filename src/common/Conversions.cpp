/*
 * Turns text into numbers, dates and lists, and values back into text, without consulting the
 * user's locale. ParseInteger and ParseFloat do the strict reading through std::from_chars; the
 * lenient number readers build on them and replace a failure with 0 or false. NumberTextHolds
 * judges an input with the same strict parsers, so a text can be refused there that a lenient
 * reader would quietly turn into 0. TruncFloatText chains reading, cutting and writing. No state
 * is kept between calls.
 */
#include "common/Conversions.h"

#include "common/Rounding.h"
#include "common/Errors.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {
// The trimmed text without a leading "+" as ASCII bytes; false for an empty or too long text or one
// with a character outside ASCII.
template <std::size_t N> bool asciiNumberText(QStringView text, char (&buffer)[N], qsizetype &n)
{
    // The buffer size limits the length: with N = 33 a trimmed text of up to 32 characters passes,
    // a leading plus included.
    text = text.trimmed();
    n = 0;
    if (text.isEmpty() || std::size_t(text.size()) >= N)
        return false;
    // std::from_chars does not accept a leading plus, so it is dropped here.
    qsizetype i = text[0] == u'+' ? 1 : 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c > 0x7f)
            return false;
        buffer[n++] = char(c);
    }
    return true;
}
} // namespace

std::optional<qint64> ParseInteger(QStringView text)
{
    char buffer[33] = {};
    qsizetype n = 0;
    if (!asciiNumberText(text, buffer, n))
        return std::nullopt;
    qint64 value = 0;
    const auto [end, ec] = std::from_chars(buffer, buffer + n, value);
    // Parsing must have reached the last byte, otherwise "12abc" would pass as 12.
    if (ec != std::errc() || end != buffer + n || n == 0)
        return std::nullopt;
    return value;
}

std::optional<double> ParseFloat(QStringView text)
{
    char buffer[65] = {};
    qsizetype n = 0;
    if (!asciiNumberText(text, buffer, n))
        return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(buffer, buffer + n, value);
    // std::from_chars also reads "inf" and "nan"; the isfinite test turns them away.
    if (ec != std::errc() || end != buffer + n || n == 0 || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString FormatFloat(double value)
{
    char buffer[64];
    // Without a precision std::to_chars picks the shortest form that reads back the same. It
    // writes no terminating zero, so the length has to come from end.
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec != std::errc())
        return QString();
    return QString::fromLatin1(buffer, end - buffer);
}

bool NumberTextHolds(NumberKind kind, QStringView text)
{
    if (text.trimmed().isEmpty())
        return true;
    switch (kind) {
    case NumberKind::None: return true;
    case NumberKind::Integer: {
        const std::optional<qint64> v = ParseInteger(text);
        // ParseInteger reads 64 bits, so "3000000000" parses but is refused here.
        return v && *v >= std::numeric_limits<int>::min() && *v <= std::numeric_limits<int>::max();
    }
    case NumberKind::Float: return ParseFloat(text).has_value();
    case NumberKind::Money: return Currency::parse(text).has_value();
    case NumberKind::Fraction: {
        const qsizetype slash = text.indexOf(u'/');
        if (slash < 0)
            return ParseFloat(text).has_value();
        const std::optional<double> a = ParseFloat(text.left(slash));
        const std::optional<double> b = ParseFloat(text.mid(slash + 1));
        // The quotient is checked as well: "1e300/1e-300" has two valid halves but overflows. A
        // second slash ends up in the right half and fails to parse there.
        return a && b && *b != 0.0 && std::isfinite(*a / *b);
    }
    }
    return false;
}

QString InvalidNumberMessage(const QString &caption, int row)
{
    const QString where = QStringLiteral("「%1」").arg(caption);
    if (row > 0)
        return QStringLiteral("%1行目の%2に無効な数値が入力されました。").arg(row).arg(where);
    // The caption is inserted by the last arg call, so a percent sequence inside it is not taken
    // for a placeholder.
    return QStringLiteral("%1に無効な数値が入力されました。").arg(where);
}

int StrToIntSafe(QStringView text)
{
    const std::optional<qint64> v = ParseInteger(text);
    // A value outside the 32-bit range gives 0 instead of being cut to its low bits.
    if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max())
        return 0;
    return int(*v);
}

Currency StrToCurrSafe(QStringView text)
{
    // Currency goes first so that a plain decimal does not pass through a double and lose
    // exactness.
    if (const std::optional<Currency> c = Currency::parse(text))
        return *c;
    // An exponent form such as "1.5e3" is still a number.
    const std::optional<double> d = ParseFloat(text);
    if (!d)
        return Currency();
    try {
        return Currency::fromDouble(*d);
    } catch (const CurrencyOverflow &) {
        // A number too large for money falls back to 0 like any other unusable text, which keeps
        // the exception from the caller.
        return Currency();
    }
}

double StrToFloatSafe(QStringView text)
{
    return ParseFloat(text).value_or(0.0);
}

double StrToExtSafe(QStringView text)
{
    return ParseFloat(text).value_or(0.0);
}

bool StrToBoolSafe(QStringView text)
{
    const QStringView t = text.trimmed();
    if (t.compare(u"true", Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(u"false", Qt::CaseInsensitive) == 0)
        return false;
    const std::optional<double> d = ParseFloat(t);
    return d && *d != 0.0;
}

QString FloatToStrSafe(double value)
{
    if (!std::isfinite(value))
        return QString();
    // This also catches negative zero, which would otherwise come out with a minus sign.
    if (value == 0.0)
        return QStringLiteral("0");
    // 15 significant digits, then the trailing zeros of the mantissa dropped.
    char buffer[40];
    // Precision 14 means one digit before the point and 14 after it, so digits receives 15
    // characters. For 1234.5 the steps below leave the digits 12345 and the exponent 3.
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14);
    if (ec != std::errc())
        return QString();
    const char *p = buffer;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    char digits[16];
    int n = 0;
    for (; p < end && *p != 'e'; ++p)
        if (*p != '.')
            digits[n++] = *p;
    int exponent = 0;
    // The exponent is written as "e+03" or "e-03"; std::from_chars takes the minus but not the
    // plus, which is stepped over.
    std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, exponent);
    while (n > 1 && digits[n - 1] == '0')
        --n;

    QString s;
    s.reserve(24);
    if (negative)
        s += u'-';
    if (exponent >= -5 && exponent < 15) {
        if (exponent < 0) {
            s += QLatin1String("0.");
            // 0.05 has the exponent -2, so one zero goes between the point and the 5.
            s += QString(-exponent - 1, u'0');
            s += QLatin1String(digits, n);
        } else {
            const int whole = exponent + 1;
            // 1234.5 has whole = 4 and gives "1234", then ".5". For 1200 only the digits 12 are
            // left after trimming, so the loop pads two zeros.
            for (int i = 0; i < whole; ++i)
                s += QLatin1Char(i < n ? digits[i] : '0');
            if (n > whole) {
                s += u'.';
                s += QLatin1String(digits + whole, n - whole);
            }
        }
    } else {
        s += QLatin1Char(digits[0]);
        if (n > 1) {
            s += u'.';
            s += QLatin1String(digits + 1, n - 1);
        }
        s += u'E';
        s += QString::number(exponent);
    }
    return s;
}

QStringList SplitCommaText(QStringView text)
{
    QStringList items;
    const qsizetype n = text.size();
    auto isBlank = [](QChar c) { return c.unicode() >= 1 && c.unicode() <= u' '; };
    qsizetype i = 0;
    while (i < n && isBlank(text[i]))
        ++i;
    while (i < n && !text[i].isNull()) { // a NUL character ends the text
        QString item;
        if (text[i] == u'"') {
            ++i;
            // A missing closing quote is no error: the item then runs to the end of the text.
            while (i < n) {
                if (text[i] == u'"') {
                    if (i + 1 < n && text[i + 1] == u'"') {
                        item += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
        } else {
            const qsizetype start = i;
            // Stops at once on a comma, which is how two commas in a row yield an empty item. A
            // quote met after the first character is kept as ordinary text.
            while (i < n && text[i].unicode() > u' ' && text[i] != u',')
                ++i;
            item = text.mid(start, i - start).toString();
        }
        items.append(item);
        while (i < n && isBlank(text[i]))
            ++i;
        // One comma at most is consumed per item, together with the blanks around it: "a , b"
        // gives two items, "a,,b" three.
        if (i < n && text[i] == u',') {
            if (i + 1 == n)
                items.append(QString());
            ++i;
            while (i < n && isBlank(text[i]))
                ++i;
        }
    }
    return items;
}

QString GetCommaField(int index, QStringView text)
{
    if (index < 0)
        return QStringLiteral("0");
    const QStringList items = SplitCommaText(text);
    // An item that exists but is empty comes back empty; "0" stands only for a missing one.
    return index < items.size() ? items[index] : QStringLiteral("0");
}

QString ShortDateText(QDate date)
{
    return date.isValid() ? date.toString(u"yyyy/MM/dd") : QString();
}

QString LongDateText(QDate date)
{
    return date.isValid() ? QStringLiteral("%1年%2月%3日").arg(date.year()).arg(date.month()).arg(date.day()) : QString();
}

QDate StrToDateSafe(QStringView text, QDate today)
{
    const QStringView t = text.trimmed();
    int parts[3] = {};
    int digits[3] = {};
    int count = 0;
    // Runs one step past the end so that the last part is closed by the same code as a part before
    // a slash.
    for (qsizetype i = 0; i <= t.size(); ++i) {
        if (i == t.size() || t[i] == u'/') {
            if (digits[count] == 0)
                return QDate();
            ++count;
            // Returning on a third slash keeps count from indexing past the three-element arrays.
            if (i < t.size() && count == 3)
                return QDate();
            continue;
        }
        const char16_t c = t[i].unicode();
        if (c < u'0' || c > u'9' || digits[count] == 4)
            return QDate();
        parts[count] = parts[count] * 10 + (c - u'0');
        ++digits[count];
    }
    int year = 0, month = 0, day = 0;
    if (count == 3) {
        if (digits[0] == 3)
            return QDate();
        year = parts[0];
        // With today in 2024, "24" becomes 2000 + 24. Four digits are taken as they stand, and
        // three were refused above.
        if (digits[0] <= 2)
            year += today.isValid() ? today.year() / 100 * 100 : 2000;
        month = parts[1];
        day = parts[2];
        if (digits[1] > 2 || digits[2] > 2)
            return QDate();
    } else if (count == 2) {
        if (!today.isValid() || digits[0] > 2 || digits[1] > 2)
            return QDate();
        year = today.year();
        month = parts[0];
        day = parts[1];
    } else {
        return QDate();
    }
    if (year < 1 || !QDate::isValid(year, month, day))
        return QDate();
    return QDate(year, month, day);
}

QString TruncFloatText(QStringView text, int decimals)
{
    const double value = StrToExtSafe(text);
    try {
        return FloatToStrSafe(RoundDownTo(decimals, value));
    } catch (const InvalidFloatOperation &) {
        return FloatToStrSafe(value); // too large for the cut: the number as it is
    }
}
