#pragma once

#include "common/Conversions.h"

#include <QString>
#include <QValidator>

#include <functional>
#include <optional>

// Which characters an input box or grid cell accepts, and how many code page 932 bytes. The same
// rule holds whether a character is typed, pasted, dropped or committed by an input method.
using CharFilter = std::function<bool(QChar)>;

namespace KeyFilters {
// "0" to "9".
bool Digits(QChar c);
// Digits and "-" (a signed whole number).
bool Integer(QChar c);
// Digits, "-" and "." (a signed decimal number).
bool Decimal(QChar c);
// "A" to "Z" and "0" to "9" (codes, the invoice-issuer registration number); lower case is refused.
bool UpperAlnum(QChar c);
// "A" to "Z", "0" to "9" and "-" (class, division and employee codes).
bool UpperAlnumHyphen(QChar c);
// Digits and "-" (postal codes, telephone and fax numbers).
bool DigitsHyphen(QChar c);
// Digits, "-", "." and "/" (a recipe quantity: a decimal number or a fraction such as 1/3).
bool Fraction(QChar c);
} // namespace KeyFilters

// True when the filter is one of KeyFilters: the box holds a number, a code or a telephone number,
// which a dropped or cut character would turn into another.
bool IsKeyFilter(const CharFilter &filter);

// True when every character passes the filter (an empty filter passes all), the text has a code
// page 932 form, and, with maxBytes above 0, it takes at most maxBytes bytes.
bool TextFitsRule(const QString &text, const CharFilter &filter, int maxBytes);

// What the user is told when input breaks the rule: the characters the filter lets through, a
// character without a code page 932 form, or the byte limit ("全角 20 文字" for 40 bytes).
QString FilterRefusalText(const CharFilter &filter);
QString UnencodableText(const QString &character);
QString ByteLimitText(int maxBytes);
QString CharacterLimitText(int maxChars);
// The reasons a box with a key filter refuses its text whole: a character it does not take ("「.」は
// 入力できません。" and what it takes), more characters than it holds, more decimals than it holds.
QString CharacterRefusalText(const QString &character, const CharFilter &filter);
QString LengthRefusalText(int maxChars);
QString DecimalsRefusalText(int decimals);

// The reason `text` breaks the rule of a box with a key filter, checked in this order: a character
// the filter or the code page refuses, more than maxBytes bytes or maxChars characters (0: no limit),
// more than maxDecimals digits after the one point (below 0: any). Empty when the text keeps to it.
QString TextRuleBreach(const QString &text, const CharFilter &filter, int maxBytes, int maxChars = 0, int maxDecimals = -1);

// The message of such a refusal when the box is left or Enter is pressed, naming the box, what was
// typed and the reason: "「材料原価」に入力された「1234.5」は受け付けられません。「.」は入力できません。…",
// or with a line row above 0 "3行目の「単価」に入力された…"; without a caption "入力された「…」は…".
QString TypedRefusalMessage(const QString &caption, const QString &typed, const QString &reason, int row = 0);

// Everything a box or a grid cell asks of a text typed into it, judged once the typing is finished
// (Enter, Tab, leaving it, a save): the characters and the length of its key filter, the number it
// must be, a bound the number must pass, a rule on the value.
struct TypedRule {
    CharFilter filter;                // only a key filter (IsKeyFilter) refuses characters here
    int maxBytes = 0;                 // 0: no limit
    int maxChars = 0;                 // 0: no limit
    int maxDecimals = -1;             // below 0: any
    NumberKind number = NumberKind::None;
    std::optional<double> above;      // a number typed must be greater than this
    std::function<QString(const QString &)> valueRule; // the reason a text is refused, or empty
};

// The one judge of typed text: the message refusing `typed` in the box or cell named `caption`
// (on line `row` when above 0), or empty when it is taken. A text breaking the key filter gives
// TypedRefusalMessage, one that is no number of the kind (or not above the bound)
// InvalidNumberMessage, and one the value rule refuses that rule's reason. An empty text is taken
// by every rule but the value rule.
QString JudgeTyped(const TypedRule &rule, const QString &caption, const QString &typed, int row = 0);

// The rule above as a validator for line edits and editable combo boxes.
//
// A box with a key filter (IsKeyFilter: a number, a code, a telephone number) never drops part of what was typed
// or pasted, which would leave a number of another magnitude (1234.5 as 12345) or another code: a
// text that breaks the rule (TextRuleBreach) is kept whole as typed but is no acceptable input
// (Intermediate), and notice() gives the reason; the box refuses it when it is left or Enter is
// pressed (widgets/ui/TextBox.h).
//
// A box of free text (no filter, or a filter of its own) refuses a change with a character the code page cannot hold as a
// whole. A change that makes its text too long (typing into a full box, a paste, a drop) keeps what
// fits: the characters just before the cursor, which are the ones the change put there, are dropped
// one whole character at a time until the text fits, so nothing the box held before is lost and no
// double-byte character is split. Either way notice() says what happened; the window shows it at
// the box.
class TextRuleValidator : public QValidator {
    Q_OBJECT
public:
    TextRuleValidator(CharFilter filter, int maxBytes, QObject *parent = nullptr);
    State validate(QString &input, int &pos) const override;

    const CharFilter &filter() const { return m_filter; }
    int maxBytes() const { return m_maxBytes; }
    // A limit in characters besides the one in bytes (0: none), kept the same way.
    void setMaxCharacters(int count) { m_maxChars = count; }
    int maxCharacters() const { return m_maxChars; }
    // Digits after the point at most (below 0: any); a box with a key filter only.
    void setMaxDecimals(int count) { m_maxDecimals = count; }
    // The reason the text breaks the rule of a box with a key filter (TextRuleBreach); empty when
    // it keeps to it, and always for a box of free text.
    QString breach(const QString &text) const;
    // The characters and lengths of this rule, for the judge of typed text (JudgeTyped).
    TypedRule rule() const;
    // A rule on the value besides the characters (a loss rate below 100): a text for which it
    // answers a reason is kept as typed but is no acceptable input (Intermediate), and notice()
    // gives the reason; the text is never cut to a shorter value that would pass (150 to 15).
    void setValueRule(std::function<QString(const QString &)> rule) { m_valueRule = std::move(rule); }

Q_SIGNALS:
    void notice(const QString &text) const;

private:
    bool fits(const QString &text) const;

    CharFilter m_filter;
    int m_maxBytes;
    int m_maxChars = 0;
    int m_maxDecimals = -1;
    std::function<QString(const QString &)> m_valueRule;
};
