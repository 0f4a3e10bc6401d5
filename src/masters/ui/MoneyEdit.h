#pragma once

#include "common/Currency.h"

#include <QLineEdit>

// A box of a money amount: in whole yen it is shown as "#,###" (nothing for 0) and edited as plain
// digits with an optional minus sign; with decimals (setDecimals, up to four) it is shown as
// "#,##0.####" and edited as "###0.####". What it holds is value(); an emptied box holds 0. A text
// that is no amount ("1.2.3", "5-", a figure beyond the range of money) never becomes the value:
// while it is typed the box holds the value it had when it got the focus, and when it is left (or
// Enter is pressed) "「販売価格」に無効な数値が入力されました。" is shown (the caption of FieldCaption)
// and the box shows that value again. A text the box cannot hold (a point or a comma in whole yen,
// more decimals than it has, full-width digits, more than sixteen digits) is kept whole as typed,
// never shortened to another figure; its reason shows at the box, and Enter says it as a message
// and stays in the box, while leaving the box says it and shows the value held again.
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
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showValue();
    // False when Enter must stay in the box (a text it cannot hold); leaving: the box is left.
    bool refuseTyped(bool leaving);
    Currency m_value;
    Currency m_kept; // the value when the box got the focus
    bool m_refusing = false;
    int m_decimals = 0;
};
