#include "widgets/ui/SpinEdit.h"

SpinEdit::SpinEdit(QWidget *parent) : QSpinBox(parent)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setAccelerated(true);
    setAttribute(Qt::WA_InputMethodEnabled, false);
}

SpinEdit::SpinEdit(int minimum, int maximum, int value, QWidget *parent) : SpinEdit(parent)
{
    setRange(minimum, maximum);
    setValue(value);
}
