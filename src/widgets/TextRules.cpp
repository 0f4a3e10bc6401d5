#include "widgets/TextRules.h"

#include "common/Cp932.h"

namespace KeyFilters {
bool Digits(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool Integer(QChar c)
{
    return Digits(c) || c == u'-';
}

bool Decimal(QChar c)
{
    return Digits(c) || c == u'-' || c == u'.';
}

bool UpperAlnum(QChar c)
{
    return Digits(c) || (c >= u'A' && c <= u'Z');
}

bool UpperAlnumHyphen(QChar c)
{
    return UpperAlnum(c) || c == u'-';
}

bool DigitsHyphen(QChar c)
{
    return Digits(c) || c == u'-';
}
} // namespace KeyFilters

bool TextFitsRule(const QString &text, const CharFilter &filter, int maxBytes)
{
    if (filter) {
        for (QChar c : text) {
            if (!filter(c))
                return false;
        }
    }
    if (!CanEncodeCp932(text))
        return false;
    return maxBytes <= 0 || Cp932ByteLength(text) <= maxBytes;
}

TextRuleValidator::TextRuleValidator(CharFilter filter, int maxBytes, QObject *parent)
    : QValidator(parent), m_filter(std::move(filter)), m_maxBytes(maxBytes)
{
}

QValidator::State TextRuleValidator::validate(QString &input, int &) const
{
    return TextFitsRule(input, m_filter, m_maxBytes) ? Acceptable : Invalid;
}
