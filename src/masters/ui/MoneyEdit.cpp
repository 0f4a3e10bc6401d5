#include "masters/ui/MoneyEdit.h"

#include "common/Conversions.h"
#include "common/Messages.h"
#include "common/NumberPicture.h"
#include "widgets/TextRules.h"
#include "widgets/ui/TextBox.h"

#include <QKeyEvent>

#include <algorithm>

MoneyEdit::MoneyEdit(QWidget *parent) : QLineEdit(parent)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setValidator(new TextRuleValidator(KeyFilters::Integer, 16, this));
    connect(this, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (t.trimmed().isEmpty())
            m_value = Currency();
        else if (const std::optional<Currency> typed = Currency::parse(t))
            m_value = *typed;
        else
            m_value = m_kept;
    });
}

void MoneyEdit::setValue(Currency value)
{
    m_value = value;
    m_kept = value;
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

void MoneyEdit::refuseMalformed()
{
    if (m_refusing || isReadOnly() || NumberTextHolds(NumberKind::Money, text()))
        return;
    m_refusing = true;
    m_value = m_kept;
    ShowWarning(InvalidNumberMessage(FieldCaption(this)));
    m_refusing = false;
}

void MoneyEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    m_kept = m_value;
    showValue();
}

void MoneyEdit::focusOutEvent(QFocusEvent *event)
{
    refuseMalformed();
    QLineEdit::focusOutEvent(event);
    showValue();
}

void MoneyEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        refuseMalformed();
        if (!NumberTextHolds(NumberKind::Money, text()))
            showValue();
    }
    QLineEdit::keyPressEvent(event);
}
