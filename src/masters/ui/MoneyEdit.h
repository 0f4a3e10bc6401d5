#pragma once

#include "common/Currency.h"

#include <QLineEdit>

// A box of a money amount: in whole yen it is shown as "#,###" (nothing for 0) and edited as plain
// digits with an optional minus sign; with decimals (setDecimals, up to four) it is shown as
// "#,##0.####" and edited as "###0.####". What it holds is value(); a text that is no number holds 0.
class MoneyEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit MoneyEdit(QWidget *parent = nullptr);

    Currency value() const { return m_value; }
    void setValue(Currency value);
    // Decimals typed and shown: 0 (whole yen) to 4.
    void setDecimals(int decimals);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void showValue();
    Currency m_value;
    int m_decimals = 0;
};
