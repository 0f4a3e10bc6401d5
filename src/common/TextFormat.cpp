#include "common/TextFormat.h"

#include "common/Conversions.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

int charBytes(char16_t u)
{
    return (u < 0x80 || (u >= 0xFF61 && u <= 0xFF9F)) ? 1 : 2;
}

int byteLength(QStringView text)
{
    int n = 0;
    for (QChar c : text)
        n += charBytes(c.unicode());
    return n;
}

// Decimal digits of |value| rounded half away from zero at `decimals`, on 15 significant digits:
// the integer part and the fraction as digit strings.
void roundedDigits(double value, int decimals, bool &negative, std::string &intPart, std::string &fracPart)
{
    negative = std::signbit(value) && value != 0.0;
    if (!std::isfinite(value)) {
        intPart = "0";
        fracPart.assign(std::size_t(decimals), '0');
        negative = false;
        return;
    }
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(value));
    std::string digits;
    digits.push_back(buf[0]);
    const char *p = buf + 2;
    while (*p && *p != 'e')
        digits.push_back(*p++);
    const int exponent = std::atoi(p + 1);
    // value = d.ddd x 10^exponent; the integer part has exponent + 1 digits.
    const int point = exponent + 1; // position of the decimal point within digits
    const int keep = point + decimals;
    std::string kept;
    bool roundUp = false;
    if (keep <= 0) {
        roundUp = keep == 0 && digits[0] >= '5';
        kept = "";
    } else if (keep >= int(digits.size())) {
        kept = digits + std::string(std::size_t(keep - int(digits.size())), '0');
    } else {
        kept = digits.substr(0, std::size_t(keep));
        roundUp = digits[std::size_t(keep)] >= '5';
    }
    // kept holds the digits down to 10^-decimals, aligned so that its length is point + decimals
    // (possibly shorter when the value is below the last kept place).
    const int total = decimals + std::max(point, 1);
    if (int(kept.size()) < total)
        kept.insert(0, std::size_t(total - int(kept.size())), '0');
    if (roundUp) {
        int i = int(kept.size()) - 1;
        while (i >= 0) {
            if (kept[std::size_t(i)] == '9') {
                kept[std::size_t(i)] = '0';
                --i;
            } else {
                ++kept[std::size_t(i)];
                break;
            }
        }
        if (i < 0)
            kept.insert(0, 1, '1');
    }
    intPart = kept.substr(0, kept.size() - std::size_t(decimals));
    fracPart = kept.substr(kept.size() - std::size_t(decimals));
    const auto nz = intPart.find_first_not_of('0');
    intPart = nz == std::string::npos ? "0" : intPart.substr(nz);
    if (intPart == "0" && fracPart.find_first_not_of('0') == std::string::npos)
        negative = false;
}

void moneyDigits(qint64 raw, int decimals, bool &negative, std::string &intPart, std::string &fracPart)
{
    negative = raw < 0;
    unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(raw) : static_cast<unsigned long long>(raw);
    const int d = std::clamp(decimals, 0, 4);
    unsigned long long unit = 1;
    for (int i = d; i < 4; ++i)
        unit *= 10;
    unsigned long long units = magnitude / unit;
    if (unit > 1 && magnitude % unit >= (unit + 1) / 2)
        ++units;
    unsigned long long perYen = 1;
    for (int i = 0; i < d; ++i)
        perYen *= 10;
    intPart = std::to_string(units / perYen);
    fracPart = d ? std::to_string(units % perYen) : std::string();
    if (int(fracPart.size()) < d)
        fracPart.insert(0, std::size_t(d - int(fracPart.size())), '0');
    fracPart.append(std::size_t(std::max(0, decimals - d)), '0');
    if (units == 0)
        negative = false;
}

QString assemble(bool negative, const std::string &intPart, const std::string &fracPart, bool commas)
{
    QString s;
    s.reserve(int(intPart.size() + fracPart.size()) + 8);
    if (negative)
        s += u'-';
    const int n = int(intPart.size());
    for (int i = 0; i < n; ++i) {
        if (commas && i > 0 && (n - i) % 3 == 0)
            s += u',';
        s += QLatin1Char(intPart[std::size_t(i)]);
    }
    if (!fracPart.empty()) {
        s += u'.';
        s += QLatin1String(fracPart.data(), qsizetype(fracPart.size()));
    }
    return s;
}

QString numberText(const FmtArg &a, int decimals, bool commas)
{
    bool negative = false;
    std::string ip, fp;
    switch (a.kind()) {
    case FmtArg::Kind::Money:
        moneyDigits(a.integer(), decimals, negative, ip, fp);
        break;
    case FmtArg::Kind::Integer: {
        // An integer is exact: its decimals are zeros.
        const qint64 v = a.integer();
        ip = std::to_string(v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v));
        fp.assign(std::size_t(decimals), '0');
        negative = v < 0;
        break;
    }
    case FmtArg::Kind::Real:
        roundedDigits(a.real(), decimals, negative, ip, fp);
        break;
    case FmtArg::Kind::Text: {
        if (const auto c = Currency::parse(a.text()); c && decimals <= 4)
            moneyDigits(c->raw(), decimals, negative, ip, fp);
        else
            roundedDigits(ParseFloat(a.text()).value_or(0.0), decimals, negative, ip, fp);
        break;
    }
    }
    return assemble(negative, ip, fp, commas);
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
        return qint64(std::trunc(ParseFloat(a.text()).value_or(0.0)));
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

} // namespace

QString CutCp932(QStringView text, int maxBytes)
{
    int n = 0;
    qsizetype i = 0;
    for (; i < text.size(); ++i) {
        const int b = charBytes(text[i].unicode());
        if (n + b > maxBytes)
            break;
        n += b;
    }
    return text.left(i).toString();
}

QString PadCp932(QStringView text, int width, bool leftJustify)
{
    const int missing = width - byteLength(text);
    if (missing <= 0)
        return text.toString();
    const QString blanks(missing, u' ');
    return leftJustify ? text.toString() + blanks : blanks + text.toString();
}

QString FormatNumber(double value, int decimals)
{
    return numberText(FmtArg(value), decimals, true);
}

QString FormatNumber(Currency value, int decimals)
{
    return numberText(FmtArg(value), decimals, true);
}

QString FormatCp932(QStringView pattern, std::initializer_list<FmtArg> args)
{
    QString out;
    out.reserve(pattern.size() + 16);
    const FmtArg *next = args.begin();
    const qsizetype n = pattern.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = pattern[i];
        if (c != u'%') {
            out += c;
            continue;
        }
        if (i + 1 < n && pattern[i + 1] == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        bool left = false;
        if (j < n && pattern[j] == u'-') {
            left = true;
            ++j;
        }
        int width = -1;
        while (j < n && pattern[j].isDigit()) {
            width = (width < 0 ? 0 : width * 10) + (pattern[j].unicode() - u'0');
            ++j;
        }
        int precision = -1;
        if (j < n && pattern[j] == u'.') {
            precision = 0;
            ++j;
            while (j < n && pattern[j].isDigit()) {
                precision = precision * 10 + (pattern[j].unicode() - u'0');
                ++j;
            }
        }
        if (j >= n) { // a lone "%" at the end: keep it as written
            out += pattern.mid(i);
            break;
        }
        const char16_t type = QChar::toLower(pattern[j].unicode());
        const FmtArg *arg = next != args.end() ? next++ : nullptr;
        QString field;
        switch (type) {
        case u's':
            field = arg ? textOf(*arg) : QString();
            if (precision >= 0)
                field = CutCp932(field, precision);
            break;
        case u'd':
        case u'u': {
            const qint64 v = arg ? integerOf(*arg) : 0;
            const unsigned long long m = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
            QString digits = QString::number(m);
            if (precision > digits.size())
                digits = QString(precision - digits.size(), u'0') + digits;
            field = arg ? (v < 0 ? QStringLiteral("-") + digits : digits) : QString();
            break;
        }
        case u'n':
            field = arg ? numberText(*arg, precision < 0 ? 2 : precision, true) : QString();
            break;
        case u'f':
            field = arg ? numberText(*arg, precision < 0 ? 2 : precision, false) : QString();
            break;
        case u'x':
            field = arg ? QString::number(quint64(integerOf(*arg)), 16).toUpper() : QString();
            if (precision > field.size())
                field = QString(precision - field.size(), u'0') + field;
            break;
        default: // not a pattern this formatter knows: print it as written
            if (arg)
                --next;
            out += pattern.mid(i, j - i + 1);
            i = j;
            continue;
        }
        if (width > 0)
            field = PadCp932(field, width, left);
        out += field;
        i = j;
    }
    return out;
}
