/*
 * Keeps a money amount apart from the text that shows it. Typing updates the value through
 * textEdited, which setText does not emit, so redrawing the box never parses its own formatted
 * text back. Focus decides the picture and marks the value to fall back to; leaving the box or
 * pressing Enter judges the typed text before the QLineEdit handlers run.
 */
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
    setDecimals(0);
    connect(this, &QLineEdit::textEdited, this, [this](const QString &t) {
        // With 500 held at focus, typing 12 makes the value 12, and going on to 12.5 in whole yen
        // makes it 500 again, not 12.
        if (t.trimmed().isEmpty())
            m_value = Currency();
        else if (const std::optional<Currency> typed = Currency::parse(t); typed && TextRuleRefusal(this).isEmpty())
            m_value = *typed;
        else
            m_value = m_kept; // never a figure the box cannot hold (1234.5 in whole yen)
    });
}

void MoneyEdit::setValue(Currency value)
{
    m_value = value;
    // Moves the fallback too, so a bad text typed after this call returns to the new figure.
    m_kept = value;
    showValue();
}

void MoneyEdit::setDecimals(int decimals)
{
    m_decimals = std::clamp(decimals, 0, 4);
    delete validator();
    TextRuleValidator *rule = SetTextRuleShown(this, m_decimals > 0 ? KeyFilters::Decimal : KeyFilters::Integer, 16 + m_decimals);
    rule->setMaxDecimals(m_decimals);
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

bool MoneyEdit::refuseTyped(bool leaving)
{
    // The warning can take the focus away and bring focusOutEvent back here while the first call
    // still runs; the flag stops a second message.
    if (m_refusing || isReadOnly())
        return true;
    // A text the box cannot hold is judged with its text rule (the user typed it); any text must be
    // an amount.
    const QString why = TextRuleRefusal(this);
    TypedRule rule;
    if (!why.isEmpty()) {
        const auto *validator = qobject_cast<const TextRuleValidator *>(this->validator());
        rule = validator ? validator->rule() : TypedRule();
    }
    rule.number = NumberKind::Money;
    const QString refusal = JudgeTyped(rule, why.isEmpty() ? FieldCaption(this) : ShownCaption(this), text());
    if (refusal.isEmpty())
        return true;
    m_refusing = true;
    m_value = m_kept;
    ShowWarning(refusal);
    m_refusing = false;
    // A character the box cannot hold stays as typed on Enter, to be corrected.
    return leaving || why.isEmpty();
}

void MoneyEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    m_kept = m_value;
    showValue();
}

void MoneyEdit::focusOutEvent(QFocusEvent *event)
{
    // Judged first, because QLineEdit::focusOutEvent can emit editingFinished, and its receivers
    // then find the value settled.
    refuseTyped(true);
    QLineEdit::focusOutEvent(event);
    showValue();
}

void MoneyEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (!refuseTyped(false))
            return; // stays in the box
        // A text that passes the character rule but is no amount does not hold Enter back, so the
        // kept value is redrawn here.
        if (!NumberTextHolds(NumberKind::Money, text()))
            showValue();
    }
    QLineEdit::keyPressEvent(event);
}
