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

QString FilterRefusalText(const CharFilter &filter)
{
    using Fn = bool (*)(QChar);
    const Fn *fn = filter.target<Fn>();
    if (fn && *fn == &KeyFilters::Digits)
        return QStringLiteral("この欄に入力できるのは半角数字だけです。");
    if (fn && (*fn == &KeyFilters::Integer || *fn == &KeyFilters::DigitsHyphen))
        return QStringLiteral("この欄に入力できるのは半角数字と「-」だけです。");
    if (fn && *fn == &KeyFilters::Decimal)
        return QStringLiteral("この欄に入力できるのは半角数字と「-」「.」だけです。");
    if (fn && *fn == &KeyFilters::UpperAlnum)
        return QStringLiteral("この欄に入力できるのは半角の英大文字と数字だけです。");
    if (fn && *fn == &KeyFilters::UpperAlnumHyphen)
        return QStringLiteral("この欄に入力できるのは半角の英大文字と数字と「-」だけです。");
    return QStringLiteral("この欄には入力できない文字です。");
}

QString UnencodableText(const QString &character)
{
    return QStringLiteral("「%1」はシフトJISにない文字のため入力できません。").arg(character);
}

QString ByteLimitText(int maxBytes)
{
    return QStringLiteral("この欄に入るのは %1 バイト（全角 %2 文字）までです。入りきらない文字は切り捨てました。")
        .arg(maxBytes)
        .arg(maxBytes / 2);
}

QString CharacterLimitText(int maxChars)
{
    return QStringLiteral("この欄に入るのは %1 文字までです。入りきらない文字は切り捨てました。").arg(maxChars);
}

TextRuleValidator::TextRuleValidator(CharFilter filter, int maxBytes, QObject *parent)
    : QValidator(parent), m_filter(std::move(filter)), m_maxBytes(maxBytes)
{
}

QValidator::State TextRuleValidator::validate(QString &input, int &pos) const
{
    // A line shows a line break or a tab as a blank: the box holds the blank it shows.
    for (QChar &c : input) {
        const char16_t u = c.unicode();
        if (u == u'\n' || u == u'\r' || u == u'\t' || u == u'\v' || u == u'\f' || u == 0x2028 || u == 0x2029)
            c = QChar(u' ');
    }
    if (m_filter) {
        for (QChar c : input) {
            if (!m_filter(c)) {
                Q_EMIT notice(FilterRefusalText(m_filter));
                return Invalid;
            }
        }
    }
    if (!CanEncodeCp932(input)) {
        Q_EMIT notice(UnencodableText(FirstNonCp932Char(input)));
        return Invalid;
    }
    if (fits(input) && m_valueRule) {
        const QString why = m_valueRule(input);
        if (!why.isEmpty()) {
            Q_EMIT notice(why);
            return Intermediate;
        }
    }
    if (fits(input))
        return Acceptable;

    // Too long: drop whole characters before the cursor, where the change put its text.
    const bool tooManyCharacters = m_maxChars > 0 && input.size() > m_maxChars;
    QString text = input;
    qsizetype at = std::clamp<qsizetype>(pos, 0, text.size());
    while (at > 0 && !fits(text)) {
        const qsizetype n = at >= 2 && text[at - 1].isLowSurrogate() && text[at - 2].isHighSurrogate() ? 2 : 1;
        text.remove(at - n, n);
        at -= n;
    }
    Q_EMIT notice(tooManyCharacters ? CharacterLimitText(m_maxChars) : ByteLimitText(m_maxBytes));
    if (!fits(text))
        return Invalid;
    input = text;
    pos = int(at);
    return m_valueRule && !m_valueRule(input).isEmpty() ? Intermediate : Acceptable;
}

bool TextRuleValidator::fits(const QString &text) const
{
    return (m_maxBytes <= 0 || Cp932ByteLength(text) <= m_maxBytes) && (m_maxChars <= 0 || text.size() <= m_maxChars);
}
