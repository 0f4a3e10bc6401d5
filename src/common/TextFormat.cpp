#include "common/TextFormat.h"

#include "common/Conversions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

// Every cell of every report passes through FormatCp932, so it writes straight into one buffer on
// the stack: no intermediate strings for texts, numbers built in a stack buffer, the result made
// once at the end.

namespace {

constexpr int kMaxWidth = 4096;    // widths and cuts beyond this are taken as this
constexpr int kMaxDecimals = 30;   // decimals beyond this are taken as this
constexpr int kNumberBuffer = 512; // enough for 1.8e308 with commas and kMaxDecimals decimals

inline int charBytes(char16_t u)
{
    return (u < 0x80 || (u >= 0xFF61 && u <= 0xFF9F)) ? 1 : 2;
}

// Length (in UTF-16 units) of the longest start of text that fits in maxBytes (no limit when
// negative) without splitting a character, and its width in bytes. A surrogate pair is one
// character of two bytes.
inline qsizetype fitCp932(QStringView text, int maxBytes, int &bytes)
{
    const char16_t *p = text.utf16();
    const qsizetype n = text.size();
    int used = 0;
    qsizetype i = 0;
    while (i < n) {
        const char16_t u = p[i];
        int b;
        qsizetype len = 1;
        if (u < 0x80) {
            b = 1;
        } else if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF) {
            b = 2;
            len = 2;
        } else {
            b = charBytes(u);
        }
        if (maxBytes >= 0 && used + b > maxBytes)
            break;
        used += b;
        i += len;
    }
    bytes = used;
    return i;
}

// The text a pattern makes: written into a buffer on the stack while it fits (a report cell
// nearly always does), so that the result is one QString made at the end in one allocation; a
// longer text goes on in a QString.
class CellWriter {
public:
    void append(QStringView text)
    {
        const qsizetype n = text.size();
        if (!m_spilled && m_size + n > Capacity)
            spill();
        if (m_spilled) {
            m_text.append(text);
            return;
        }
        if (n)
            std::memcpy(m_buffer + m_size, text.utf16(), size_t(n) * sizeof(char16_t));
        m_size += n;
    }
    void append(char16_t c) { append(QStringView(&c, 1)); }
    void appendLatin1(const char *text, int n)
    {
        if (!m_spilled && m_size + n > Capacity)
            spill();
        if (m_spilled) {
            m_text.append(QLatin1StringView(text, n));
            return;
        }
        for (int i = 0; i < n; ++i)
            m_buffer[m_size + i] = char16_t(static_cast<unsigned char>(text[i]));
        m_size += n;
    }
    void appendBlanks(int count)
    {
        if (count <= 0)
            return;
        if (!m_spilled && m_size + count > Capacity)
            spill();
        if (m_spilled) {
            m_text.resize(m_text.size() + count, u' ');
            return;
        }
        std::fill_n(m_buffer + m_size, count, u' ');
        m_size += count;
    }
    QString take()
    {
        if (m_spilled)
            return std::move(m_text);
        return QString(reinterpret_cast<const QChar *>(m_buffer), m_size);
    }

private:
    void spill()
    {
        m_text.reserve(2 * (m_size + 64));
        m_text.append(QStringView(m_buffer, m_size));
        m_spilled = true;
    }
    static constexpr qsizetype Capacity = 256;
    char16_t m_buffer[Capacity];
    qsizetype m_size = 0;
    bool m_spilled = false;
    QString m_text;
};

// Appends text padded to width bytes (right-justified unless left), cut at precision bytes when
// precision is not negative.
inline void appendText(CellWriter &out, QStringView text, int width, int precision, bool left)
{
    int bytes = 0;
    const qsizetype keep = fitCp932(text, precision, bytes);
    const int missing = width - bytes;
    if (!left)
        out.appendBlanks(missing);
    out.append(text.left(keep));
    if (left)
        out.appendBlanks(missing);
}

// The decimal digits of a number, rounded at a number of decimals: sign, integer digits (at least
// one) and exactly `decimals` fraction digits.
struct Digits {
    bool negative = false;
    char intPart[kNumberBuffer];
    int intLen = 0;
    char frac[kMaxDecimals + 1];
    int fracLen = 0;
};

void digitsOfUnsigned(unsigned long long magnitude, Digits &d)
{
    const auto [end, ec] = std::to_chars(d.intPart, d.intPart + sizeof d.intPart, magnitude);
    d.intLen = int(end - d.intPart);
}

// |value| rounded half away from zero at `decimals`, on its 15 significant digits.
void digitsOfDouble(double value, int decimals, Digits &d)
{
    d.fracLen = decimals;
    std::memset(d.frac, '0', std::size_t(decimals));
    if (!std::isfinite(value) || value == 0.0) {
        d.negative = false;
        d.intPart[0] = '0';
        d.intLen = 1;
        return;
    }
    d.negative = value < 0;
    char sci[40];
    const auto [end, ec] = std::to_chars(sci, sci + sizeof sci, std::fabs(value), std::chars_format::scientific, 14);
    // sci = "d.dddddddddddddde[+-]xx"
    char mant[15];
    int m = 0;
    const char *p = sci;
    for (; p < end && *p != 'e'; ++p)
        if (*p != '.')
            mant[m++] = *p;
    int exponent = 0;
    std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, exponent);
    const int point = exponent + 1;    // digits of mant before the decimal point (may be <= 0 or > 15)
    const int keep = point + decimals; // digits of mant that are kept
    // work[0] takes a carry; work[1..] holds max(point, 1) integer digits and the decimals.
    const int total = 1 + std::max(point, 1) + decimals;
    char work[kNumberBuffer + kMaxDecimals + 2];
    std::memset(work, '0', std::size_t(total));
    bool roundUp = false;
    if (keep > 0) {
        const int offset = 1 + std::max(point, 1) - point; // where mant[0] goes
        std::memcpy(work + offset, mant, std::size_t(std::min(keep, m)));
        roundUp = keep < m && mant[keep] >= '5';
    } else if (keep == 0) {
        roundUp = mant[0] >= '5';
    }
    if (roundUp) {
        for (int i = total - 1; i >= 0; --i) {
            if (work[i] != '9') {
                ++work[i];
                break;
            }
            work[i] = '0';
        }
    }
    int lead = 0;
    const int intEnd = total - decimals;
    while (lead < intEnd - 1 && work[lead] == '0')
        ++lead;
    d.intLen = intEnd - lead;
    std::memcpy(d.intPart, work + lead, std::size_t(d.intLen));
    std::memcpy(d.frac, work + intEnd, std::size_t(decimals));
    if (d.intLen == 1 && d.intPart[0] == '0' && std::count(d.frac, d.frac + decimals, '0') == decimals)
        d.negative = false;
}

// Money (a count of ten-thousandths), exact, half away from zero at `decimals`.
void digitsOfMoney(qint64 raw, int decimals, Digits &d)
{
    d.negative = raw < 0;
    const unsigned long long magnitude = d.negative ? 0ULL - static_cast<unsigned long long>(raw) : static_cast<unsigned long long>(raw);
    const int kept = std::min(decimals, 4);
    unsigned long long unit = 1;
    for (int i = kept; i < 4; ++i)
        unit *= 10;
    unsigned long long units = magnitude / unit;
    if (unit > 1 && magnitude % unit >= (unit + 1) / 2)
        ++units;
    unsigned long long perYen = 1;
    for (int i = 0; i < kept; ++i)
        perYen *= 10;
    digitsOfUnsigned(units / perYen, d);
    d.fracLen = decimals;
    std::memset(d.frac, '0', std::size_t(decimals));
    unsigned long long fraction = units % perYen;
    for (int i = kept - 1; i >= 0; --i) {
        d.frac[i] = char('0' + fraction % 10);
        fraction /= 10;
    }
    if (units == 0)
        d.negative = false;
}

void digitsOfInteger(qint64 v, int decimals, Digits &d)
{
    d.negative = v < 0;
    digitsOfUnsigned(v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v), d);
    d.fracLen = decimals;
    std::memset(d.frac, '0', std::size_t(decimals));
}

void digitsOf(const FmtArg &a, int decimals, Digits &d)
{
    switch (a.kind()) {
    case FmtArg::Kind::Money:
        digitsOfMoney(a.integer(), decimals, d);
        return;
    case FmtArg::Kind::Integer:
        digitsOfInteger(a.integer(), decimals, d);
        return;
    case FmtArg::Kind::Real:
        digitsOfDouble(a.real(), decimals, d);
        return;
    case FmtArg::Kind::Text:
        if (const auto c = Currency::parse(a.text()))
            digitsOfMoney(c->raw(), decimals, d);
        else
            digitsOfDouble(ParseFloat(a.text()).value_or(0.0), decimals, d);
        return;
    }
}

// Writes the digits into buf with an optional "-", thousands commas and a decimal point; returns
// the length.
int writeDigits(const Digits &d, bool commas, char *buf)
{
    int n = 0;
    if (d.negative)
        buf[n++] = '-';
    for (int i = 0; i < d.intLen; ++i) {
        if (commas && i > 0 && (d.intLen - i) % 3 == 0)
            buf[n++] = ',';
        buf[n++] = d.intPart[i];
    }
    if (d.fracLen > 0) {
        buf[n++] = '.';
        std::memcpy(buf + n, d.frac, std::size_t(d.fracLen));
        n += d.fracLen;
    }
    return n;
}

QString numberText(const FmtArg &a, int decimals, bool commas)
{
    Digits d;
    digitsOf(a, std::clamp(decimals, 0, kMaxDecimals), d);
    char buf[kNumberBuffer + kNumberBuffer / 3 + kMaxDecimals + 4];
    const int n = writeDigits(d, commas, buf);
    return QString::fromLatin1(buf, n);
}

qint64 integerOf(const FmtArg &a)
{
    switch (a.kind()) {
    case FmtArg::Kind::Integer:
        return a.integer();
    case FmtArg::Kind::Money:
        return a.integer() / Currency::Scale;
    case FmtArg::Kind::Real: {
        const double r = std::trunc(a.real());
        return std::isfinite(r) && std::fabs(r) < 9.2e18 ? qint64(r) : 0;
    }
    case FmtArg::Kind::Text:
        if (const auto i = ParseInteger(a.text()))
            return *i;
        {
            const double r = std::trunc(ParseFloat(a.text()).value_or(0.0));
            return std::fabs(r) < 9.2e18 ? qint64(r) : 0;
        }
    }
    return 0;
}

QString textOf(const FmtArg &a)
{
    switch (a.kind()) {
    case FmtArg::Kind::Text:
        return a.text();
    case FmtArg::Kind::Integer:
        return QString::number(a.integer());
    case FmtArg::Kind::Money:
        return Currency::fromRaw(a.integer()).toString();
    case FmtArg::Kind::Real:
        return FormatFloat(a.real());
    }
    return QString();
}

inline void appendLatin1Padded(CellWriter &out, const char *buf, int n, int width, bool left)
{
    // numbers are single-byte characters: their width is their length
    const int missing = width - n;
    if (!left)
        out.appendBlanks(missing);
    out.appendLatin1(buf, n);
    if (left)
        out.appendBlanks(missing);
}

inline int readNumber(QStringView pattern, qsizetype &j)
{
    int v = 0;
    const qsizetype n = pattern.size();
    while (j < n && pattern[j].unicode() >= u'0' && pattern[j].unicode() <= u'9') {
        if (v <= kMaxWidth)
            v = v * 10 + (pattern[j].unicode() - u'0');
        ++j;
    }
    return std::min(v, kMaxWidth);
}

} // namespace

QString CutCp932(QStringView text, int maxBytes)
{
    int bytes = 0;
    return text.left(fitCp932(text, std::max(maxBytes, 0), bytes)).toString();
}

QString PadCp932(QStringView text, int width, bool leftJustify)
{
    CellWriter out;
    appendText(out, text, std::min(width, kMaxWidth), -1, leftJustify);
    return out.take();
}

QString FormatNumber(double value, int decimals, bool thousands)
{
    return numberText(FmtArg(value), decimals, thousands);
}

QString FormatNumber(Currency value, int decimals, bool thousands)
{
    return numberText(FmtArg(value), decimals, thousands);
}

QString FormatCp932(QStringView pattern, std::span<const FmtArg> args)
{
    CellWriter out;
    const FmtArg *next = args.data();
    const FmtArg *const last = args.data() + args.size();
    const qsizetype n = pattern.size();
    const char16_t *p = pattern.utf16();
    qsizetype literalStart = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (p[i] != u'%')
            continue;
        if (i > literalStart)
            out.append(pattern.mid(literalStart, i - literalStart));
        if (i + 1 < n && p[i + 1] == u'%') {
            out.append(u'%');
            ++i;
            literalStart = i + 1;
            continue;
        }
        qsizetype j = i + 1;
        bool left = false;
        if (j < n && p[j] == u'-') {
            left = true;
            ++j;
        }
        int width = -1;
        if (j < n && p[j] >= u'0' && p[j] <= u'9')
            width = readNumber(pattern, j);
        int precision = -1;
        if (j < n && p[j] == u'.') {
            ++j;
            precision = readNumber(pattern, j);
        }
        if (j >= n) { // a lone "%" at the end: kept as written
            literalStart = i;
            break;
        }
        const char16_t type = p[j] >= u'A' && p[j] <= u'Z' ? char16_t(p[j] + 32) : p[j];
        if (type != u's' && type != u'd' && type != u'u' && type != u'n' && type != u'f' && type != u'x') {
            // not a pattern this formatter knows: printed as written, no argument used
            literalStart = i;
            i = j;
            out.append(pattern.mid(literalStart, j - literalStart + 1));
            literalStart = j + 1;
            continue;
        }
        const FmtArg *arg = next != last ? next++ : nullptr;
        i = j;
        literalStart = j + 1;
        if (!arg) { // a missing argument prints as nothing
            out.appendBlanks(width);
            continue;
        }
        char buf[kNumberBuffer + kNumberBuffer / 3 + kMaxDecimals + 4];
        switch (type) {
        case u's':
            if (arg->kind() == FmtArg::Kind::Text)
                appendText(out, arg->text(), width, precision, left);
            else
                appendText(out, textOf(*arg), width, precision, left);
            break;
        case u'd':
        case u'u': {
            const qint64 v = integerOf(*arg);
            const unsigned long long m = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
            char digits[24];
            const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, m);
            const int len = int(end - digits);
            int k = 0;
            if (v < 0)
                buf[k++] = '-';
            for (int z = len; z < std::min(precision, kMaxDecimals); ++z)
                buf[k++] = '0';
            std::memcpy(buf + k, digits, std::size_t(len));
            k += len;
            appendLatin1Padded(out, buf, k, width, left);
            break;
        }
        case u'n':
        case u'f': {
            Digits d;
            digitsOf(*arg, precision < 0 ? 2 : std::min(precision, kMaxDecimals), d);
            appendLatin1Padded(out, buf, writeDigits(d, type == u'n', buf), width, left);
            break;
        }
        case u'x': {
            const auto [end, ec] = std::to_chars(buf + 32, buf + 64, static_cast<unsigned long long>(integerOf(*arg)), 16);
            int len = int(end - (buf + 32));
            int k = 0;
            for (int z = len; z < std::min(precision, kMaxDecimals); ++z)
                buf[k++] = '0';
            for (int c = 0; c < len; ++c) {
                const char ch = buf[32 + c];
                buf[k++] = ch >= 'a' && ch <= 'f' ? char(ch - 32) : ch;
            }
            appendLatin1Padded(out, buf, k, width, left);
            break;
        }
        }
    }
    if (literalStart < n)
        out.append(pattern.mid(literalStart));
    return out.take();
}
