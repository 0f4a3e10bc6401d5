#include "masters/ui/MoneyEdit.h"

#include "common/Conversions.h"
#include "common/NumberPicture.h"
#include "widgets/TextRules.h"

#include <algorithm>

MoneyEdit::MoneyEdit(QWidget *parent) : QLineEdit(parent)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setValidator(new TextRuleValidator(KeyFilters::Integer, 16, this));
    connect(this, &QLineEdit::textEdited, this, [this](const QString &t) { m_value = StrToCurrSafe(t); });
}

void MoneyEdit::setValue(Currency value)
{
    m_value = value;
    showValue();
}

void MoneyEdit::setDecimals(int decimals)
{
    m_decimals = std::clamp(decimals, 0, 4);
    delete validator();
    setValidator(new TextRuleValidator(m_decimals > 0 ? KeyFilters::Decimal : KeyFilters::Integer, 16 + m_decimals, this));
    showValue();
}

void MoneyEdit::showValue()
{
    const QString places(m_decimals, QChar(u'#'));
    if (hasFocus()) {
        const QString picture = m_decimals > 0 ? QStringLiteral("###0.") + places : QStringLiteral("###");
        setText(m_value == Currency() ? QString() : FormatFloatPicture(m_value.toDouble(), picture));
    } else {
        const QString picture = m_decimals > 0 ? QStringLiteral("#,##0.") + places : QStringLiteral("#,###");
        setText(FormatFloatPicture(m_value.toDouble(), picture));
    }
}

void MoneyEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    showValue();
}

void MoneyEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    showValue();
}
