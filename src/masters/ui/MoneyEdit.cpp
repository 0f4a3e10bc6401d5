#include "masters/ui/MoneyEdit.h"

#include "common/Conversions.h"
#include "common/NumberPicture.h"
#include "widgets/TextRules.h"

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

void MoneyEdit::showValue()
{
    if (hasFocus())
        setText(m_value == Currency() ? QString() : FormatFloatPicture(m_value.toDouble(), u"###"));
    else
        setText(FormatFloatPicture(m_value.toDouble(), u"#,###"));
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
