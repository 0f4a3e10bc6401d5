/*
 * Judges text against a character filter, code page 932 and length limits, and words the Japanese
 * reason when it fails. TextRuleValidator applies the rules while a text is edited and JudgeTyped
 * applies them to finished input; for key filters both go through TextRuleBreach, so they give the
 * same reason. Key filters are recognised by comparing function pointers, and that decides whether
 * the validator keeps a faulty text whole or cuts it to fit. Byte limits count code page 932
 * bytes, character limits count UTF-16 units.
 */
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

bool Fraction(QChar c)
{
    return Decimal(c) || c == u'/';
}
} // namespace KeyFilters

bool IsKeyFilter(const CharFilter &filter)
{
    using Fn = bool (*)(QChar);
    // target() finds only a function pointer stored as such. A lambda gives null even if it merely
    // calls Digits, so its box counts as free text.
    const Fn *fn = filter ? filter.target<Fn>() : nullptr;
    if (!fn)
        return false;
    for (Fn f : {&KeyFilters::Digits, &KeyFilters::Integer, &KeyFilters::Decimal, &KeyFilters::UpperAlnum,
                 &KeyFilters::UpperAlnumHyphen, &KeyFilters::DigitsHyphen, &KeyFilters::Fraction})
        if (*fn == f)
            return true;
    return false;
}

bool TextFitsRule(const QString &text, const CharFilter &filter, int maxBytes)
{
    if (filter) {
        for (QChar c : text) {
            if (!filter(c))
                return false;
        }
    }
    // Comes before the byte count, so only text the code page can hold is measured.
    if (!CanEncodeCp932(text))
        return false;
    return maxBytes <= 0 || Cp932ByteLength(text) <= maxBytes;
}

QString FilterRefusalText(const CharFilter &filter)
{
    using Fn = bool (*)(QChar);
    // An empty filter has no target, so it ends at the general wording below, as does a filter
    // from outside KeyFilters.
    const Fn *fn = filter.target<Fn>();
    if (fn && *fn == &KeyFilters::Digits)
        return QStringLiteral("この欄に入力できるのは半角数字だけです。");
    if (fn && (*fn == &KeyFilters::Integer || *fn == &KeyFilters::DigitsHyphen))
        return QStringLiteral("この欄に入力できるのは半角数字と「-」だけです。");
    if (fn && *fn == &KeyFilters::Decimal)
        return QStringLiteral("この欄に入力できるのは半角数字と「-」「.」だけです。");
    if (fn && *fn == &KeyFilters::Fraction)
        return QStringLiteral("この欄に入力できるのは半角数字と「-」「.」「/」だけです。");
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
    // A full-width character takes two bytes, and the division rounds down: a limit of 15 bytes is
    // shown as 7 such characters.
    return QStringLiteral("この欄に入るのは %1 バイト（全角 %2 文字）までです。入りきらない文字は切り捨てました。")
        .arg(maxBytes)
        .arg(maxBytes / 2);
}

QString CharacterLimitText(int maxChars)
{
    return QStringLiteral("この欄に入るのは %1 文字までです。入りきらない文字は切り捨てました。").arg(maxChars);
}

QString CharacterRefusalText(const QString &character, const CharFilter &filter)
{
    return QStringLiteral("「%1」は入力できません。").arg(character) + FilterRefusalText(filter);
}

QString LengthRefusalText(int maxChars)
{
    return QStringLiteral("この欄に入るのは %1 文字までです。").arg(maxChars);
}

QString DecimalsRefusalText(int decimals)
{
    if (decimals <= 0)
        return QStringLiteral("この欄に小数は入力できません。");
    return QStringLiteral("この欄の小数は %1 桁までです。").arg(decimals);
}

QString TextRuleBreach(const QString &text, const CharFilter &filter, int maxBytes, int maxChars, int maxDecimals)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A surrogate pair is tested for the code page and quoted in the message as one character,
        // because half a pair is no character. The filter sees only its first half.
        const bool pair = c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const QString character = text.mid(i, pair ? 2 : 1);
        if (filter && !filter(c))
            return CharacterRefusalText(character, filter);
        if (!CanEncodeCp932(character))
            return UnencodableText(character);
        if (pair)
            ++i;
    }
    if (maxChars > 0 && text.size() > maxChars)
        return LengthRefusalText(maxChars);
    // With a key filter each accepted character is one byte, so the byte limit can be worded as a
    // number of characters.
    if (maxBytes > 0 && Cp932ByteLength(text) > maxBytes)
        return LengthRefusalText(maxBytes);
    if (maxDecimals >= 0) {
        // Of a number with one point; one with more is no number, refused as such.
        const qsizetype point = text.indexOf(u'.');
        // For "12.345" and two decimals: the length 6, less the point's index 2, less 1, leaves 3
        // digits, which is refused. "12." leaves 0 and passes.
        if (point >= 0 && text.count(u'.') == 1 && text.size() - point - 1 > maxDecimals)
            return DecimalsRefusalText(maxDecimals);
    }
    return QString();
}

QString TypedRefusalMessage(const QString &caption, const QString &typed, const QString &reason, int row)
{
    if (caption.isEmpty() && row <= 0)
        return QStringLiteral("入力された「%1」は受け付けられません。").arg(typed) + reason;
    const QString where = row > 0 ? QStringLiteral("%1行目の「%2」").arg(row).arg(caption) : QStringLiteral("「%1」").arg(caption);
    // Both values go in through one arg() call, so a "%2" inside the caption is not taken for a
    // place to fill.
    return QStringLiteral("%1に入力された「%2」は受け付けられません。").arg(where, typed) + reason;
}

QString JudgeTyped(const TypedRule &rule, const QString &caption, const QString &typed, int row)
{
    // Without a key filter neither characters nor lengths are judged here; the validator deals
    // with those during editing.
    if (IsKeyFilter(rule.filter)) {
        const QString why = TextRuleBreach(typed, rule.filter, rule.maxBytes, rule.maxChars, rule.maxDecimals);
        if (!why.isEmpty())
            return TypedRefusalMessage(caption, typed, why, row);
    }
    if (!NumberTextHolds(rule.number, typed))
        return InvalidNumberMessage(caption, row);
    // Blank text skips the bound. The bound itself is excluded: with 0, "0" is refused and "0.5"
    // is taken.
    if (rule.above && !typed.trimmed().isEmpty()) {
        const std::optional<double> v = ParseFloat(typed);
        if (!v || *v <= *rule.above)
            return InvalidNumberMessage(caption, row);
    }
    // Only text that passed the checks above gets here. The rule's reason is returned as it is,
    // without caption or row.
    if (rule.valueRule)
        return rule.valueRule(typed);
    return QString();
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
        // One character replaces one character, so the length and the cursor position stay valid.
        if (u == u'\n' || u == u'\r' || u == u'\t' || u == u'\v' || u == u'\f' || u == 0x2028 || u == 0x2029)
            c = QChar(u' ');
    }
    if (IsKeyFilter(m_filter)) {
        // Kept whole, never cut: the box refuses it when it is left.
        const QString why = breach(input);
        if (!why.isEmpty()) {
            Q_EMIT notice(why);
            // Intermediate lets a line edit keep the text, where Invalid would make it undo the
            // change.
            return Intermediate;
        }
        if (m_valueRule) {
            const QString valueWhy = m_valueRule(input);
            if (!valueWhy.isEmpty()) {
                Q_EMIT notice(valueWhy);
                return Intermediate;
            }
        }
        return Acceptable;
    }
    // Tested before the length, so the change is refused even where cutting would have dropped the
    // character.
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
    // The cut works on a copy, so input and pos stay untouched if the change is refused after all.
    QString text = input;
    qsizetype at = std::clamp<qsizetype>(pos, 0, text.size());
    // With a limit of 6 bytes, pasting "XY" after "AB" in "ABCDEF" gives "ABXYCDEF" with the
    // cursor at 4. Y goes, then X, which leaves "ABCDEF" with the cursor at 2.
    while (at > 0 && !fits(text)) {
        const qsizetype n = at >= 2 && text[at - 1].isLowSurrogate() && text[at - 2].isHighSurrogate() ? 2 : 1;
        text.remove(at - n, n);
        at -= n;
    }
    Q_EMIT notice(tooManyCharacters ? CharacterLimitText(m_maxChars) : ByteLimitText(m_maxBytes));
    // The loop stops at the start of the text. If what follows the cursor is too long by itself,
    // nothing can be kept.
    if (!fits(text))
        return Invalid;
    input = text;
    pos = int(at);
    // The check above ran only for text that fitted, so the value rule is asked here about the
    // shortened text.
    return m_valueRule && !m_valueRule(input).isEmpty() ? Intermediate : Acceptable;
}

QString TextRuleValidator::breach(const QString &text) const
{
    if (!IsKeyFilter(m_filter))
        return QString();
    return TextRuleBreach(text, m_filter, m_maxBytes, m_maxChars, m_maxDecimals);
}

TypedRule TextRuleValidator::rule() const
{
    // The number kind, the bound and the value rule keep their defaults; a caller that wants them
    // judged must set them.
    TypedRule r;
    r.filter = m_filter;
    r.maxBytes = m_maxBytes;
    r.maxChars = m_maxChars;
    r.maxDecimals = m_maxDecimals;
    return r;
}

bool TextRuleValidator::fits(const QString &text) const
{
    // Each limit is off at 0 or below. Decimals are not looked at here, only in breach().
    return (m_maxBytes <= 0 || Cp932ByteLength(text) <= m_maxBytes) && (m_maxChars <= 0 || text.size() <= m_maxChars);
}
