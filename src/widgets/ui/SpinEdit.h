#pragma once

#include <QSpinBox>

// The spin edit of the dialogs: a whole number within its range, right-aligned, changed by the
// arrows, the arrow keys or typing. A typed number is the value once it is finished (Enter, the box
// left), never one passed on the way. A typed number outside the range is kept as typed (150 is not
// cut to the 15 that would fit) with the reason at the box; when Enter is pressed or the box is
// left it is refused whole with the reason, and the box shows the value it holds again.
class SpinEdit : public QSpinBox {
    Q_OBJECT
public:
    explicit SpinEdit(QWidget *parent = nullptr);
    SpinEdit(int minimum, int maximum, int value, QWidget *parent = nullptr);

    QValidator::State validate(QString &input, int &pos) const override;

    // The reason a typed text is refused for its size ("1 から 100 までの数値で入力してください。"),
    // or empty.
    QString RangeRefusal(const QString &text) const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    // True when the text was refused (the reason shown, the value held shown again).
    bool refuseOutOfRange();

    bool m_refusing = false;
};

using TSpinEdit = SpinEdit;
using TWinSpinEdit = SpinEdit;
