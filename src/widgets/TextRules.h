#pragma once

#include <QString>
#include <QValidator>

#include <functional>

// Which characters an input box or grid cell accepts, and how many code page 932 bytes. The same
// rule holds whether a character is typed or pasted: text that breaks it is refused as a whole and
// the box keeps what it held.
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
} // namespace KeyFilters

// True when every character passes the filter (an empty filter passes all), the text has a code
// page 932 form, and, with maxBytes above 0, it takes at most maxBytes bytes.
bool TextFitsRule(const QString &text, const CharFilter &filter, int maxBytes);

// The rule above as a validator for line edits and editable combo boxes.
class TextRuleValidator : public QValidator {
public:
    TextRuleValidator(CharFilter filter, int maxBytes, QObject *parent = nullptr);
    State validate(QString &input, int &pos) const override;

    const CharFilter &filter() const { return m_filter; }
    int maxBytes() const { return m_maxBytes; }

private:
    CharFilter m_filter;
    int m_maxBytes;
};
