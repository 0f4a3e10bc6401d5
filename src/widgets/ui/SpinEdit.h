#pragma once

#include <QSpinBox>

// The spin edit of the dialogs: a whole number within its range, right-aligned, changed by the
// arrows, the arrow keys or typing. A typed value outside the range cannot be entered.
class SpinEdit : public QSpinBox {
    Q_OBJECT
public:
    explicit SpinEdit(QWidget *parent = nullptr);
    SpinEdit(int minimum, int maximum, int value, QWidget *parent = nullptr);
};

using TSpinEdit = SpinEdit;
using TWinSpinEdit = SpinEdit;
