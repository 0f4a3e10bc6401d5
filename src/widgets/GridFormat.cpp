#include "widgets/GridFormat.h"

#include "common/Conversions.h"
#include "common/Currency.h"

#include <QStringList>

#include <cmath>
#include <cstdio>

namespace {

struct Picture {
    QString prefix;
    QString suffix;
    bool thousands = false;
    int minInt = 0;       // integer digits always shown
    int decimals = 0;     // decimals rounded to
    int minDecimals = 0;  // decimals always shown
};

bool isPlaceholder(QChar c)
{
    return c == u'0' || c == u'#' || c == u'.' || c == u',';
}

QString literal(QStringView s)
{
    QString out;
    for (QChar c : s) {
        if (c != u'"' && c != u'\'')
            out += c;
    }
    return out;
}

QStringList splitSections(QStringView mask)
{
    QStringList sections;
    QString current;
    QChar quote;
    for (QChar c : mask) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u';') {
            sections << current;
            current.clear();
            continue;
        }
        current += c;
    }
    sections << current;
    return sections;
}

Picture parsePicture(QStringView section)
{
    Picture p;
    qsizetype first = -1;
    qsizetype last = -1;
    QChar quote;
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'"' || c == u'\'') {
            quote = c;
            continue;
        }
        if (isPlaceholder(c)) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    if (first < 0) {
        p.prefix = literal(section);
        return p;
    }
    p.prefix = literal(section.left(first));
    p.suffix = literal(section.mid(last + 1));
    const QStringView body = section.mid(first, last - first + 1);
    const qsizetype point = body.indexOf(u'.');
    const QStringView intPart = point < 0 ? body : body.left(point);
    const QStringView fracPart = point < 0 ? QStringView() : body.mid(point + 1);
    bool seenZero = false;
    for (QChar c : intPart) {
        if (c == u',') {
            p.thousands = true;
        } else if (c == u'0' || c == u'#') {
            if (c == u'0')
                seenZero = true;
            if (seenZero)
                ++p.minInt;
        }
    }
    for (QChar c : fracPart) {
        if (c == u'0' || c == u'#') {
            ++p.decimals;
            if (c == u'0')
                p.minDecimals = p.decimals;
        }
    }
    return p;
}

// |value| rounded half away from zero to `decimals`, as "digits.digits" without sign or grouping.
QString fixedDigits(double value, int decimals)
{
    value = std::fabs(value);
    if (decimals <= 4) {
        try {
            return Currency::fromDouble(value).format(decimals, false);
        } catch (const CurrencyOverflow &) {
        }
    }
    const double scale = std::pow(10.0, decimals);
    const double rounded = std::round(value * scale) / scale;
    return QString::number(rounded, 'f', decimals);
}

bool hasNonZeroDigit(const QString &s)
{
    for (QChar c : s) {
        if (c >= u'1' && c <= u'9')
            return true;
    }
    return false;
}

QString applyPicture(double value, const Picture &p, bool showSign)
{
    QString digits = fixedDigits(value, p.decimals);
    const qsizetype point = digits.indexOf(u'.');
    QString intDigits = point < 0 ? digits : digits.left(point);
    QString fracDigits = point < 0 ? QString() : digits.mid(point + 1);
    const bool isZero = !hasNonZeroDigit(digits);
    while (fracDigits.size() > p.minDecimals && fracDigits.endsWith(u'0'))
        fracDigits.chop(1);
    while (intDigits.size() > 1 && intDigits.startsWith(u'0'))
        intDigits.remove(0, 1);
    if (intDigits == QLatin1String("0"))
        intDigits.clear();
    while (intDigits.size() < p.minInt)
        intDigits.prepend(u'0');
    if (p.thousands) {
        for (qsizetype i = intDigits.size() - 3; i > 0; i -= 3)
            intDigits.insert(i, u',');
    }
    QString out = p.prefix;
    if (showSign && !isZero)
        out += u'-';
    out += intDigits;
    if (!fracDigits.isEmpty())
        out += u'.' + fracDigits;
    out += p.suffix;
    return out;
}

} // namespace

QString FormatMaskNumber(double value, QStringView mask)
{
    const QStringList sections = splitSections(mask);
    const Picture first = parsePicture(sections[0]);
    if (sections.size() >= 3 && !sections[2].isEmpty() && !hasNonZeroDigit(fixedDigits(value, first.decimals)))
        return applyPicture(0, parsePicture(sections[2]), false);
    if (value < 0 && sections.size() >= 2 && !sections[1].isEmpty())
        return applyPicture(value, parsePicture(sections[1]), false);
    return applyPicture(value, first, value < 0);
}

QString FormatCellText(const QString &text, QStringView mask)
{
    if (mask.isEmpty())
        return text;
    const std::optional<double> v = ParseFloat(text);
    if (!v)
        return text;
    return FormatMaskNumber(*v, mask);
}
