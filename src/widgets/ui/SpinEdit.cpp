#include "widgets/ui/SpinEdit.h"

#include "common/Messages.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolTip>

SpinEdit::SpinEdit(QWidget *parent) : QSpinBox(parent)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setAccelerated(true);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    // The value is the finished number, never one passed while typing (15 on the way to 150).
    setKeyboardTracking(false);
}

SpinEdit::SpinEdit(int minimum, int maximum, int value, QWidget *parent) : SpinEdit(parent)
{
    setRange(minimum, maximum);
    setValue(value);
}

QString SpinEdit::RangeRefusal(const QString &text) const
{
    QString t = text;
    if (t.startsWith(prefix()))
        t.remove(0, prefix().size());
    if (!suffix().isEmpty() && t.endsWith(suffix()))
        t.chop(suffix().size());
    t = t.trimmed();
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok);
    if (!ok || t.size() > 12 || (v >= minimum() && v <= maximum()))
        return {};
    return QStringLiteral("%1 から %2 までの数値で入力してください。").arg(minimum()).arg(maximum());
}

QValidator::State SpinEdit::validate(QString &input, int &pos) const
{
    const QValidator::State state = QSpinBox::validate(input, pos);
    if (state != QValidator::Invalid)
        return state;
    // Beyond the range: kept as typed, never cut to a shorter number, and said at the box.
    const QString why = RangeRefusal(input);
    if (why.isEmpty())
        return state;
    if (isVisible())
        QToolTip::showText(mapToGlobal(QPoint(0, height())), why, const_cast<SpinEdit *>(this), QRect(), 5000);
    return QValidator::Intermediate;
}

bool SpinEdit::refuseOutOfRange()
{
    if (m_refusing || isReadOnly())
        return false;
    const QString why = RangeRefusal(text());
    if (why.isEmpty())
        return false;
    m_refusing = true;
    // The value held comes back before the message takes the focus.
    setValue(value());
    ShowWarning(why);
    m_refusing = false;
    return true;
}

void SpinEdit::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && refuseOutOfRange()) {
        // Refused: Enter goes no further (no default button takes the value).
        event->accept();
        return;
    }
    QSpinBox::keyPressEvent(event);
}

void SpinEdit::focusOutEvent(QFocusEvent *event)
{
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        refuseOutOfRange();
    QSpinBox::focusOutEvent(event);
}
