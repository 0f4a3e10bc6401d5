#pragma once

#include <QColor>
#include <QIcon>
#include <QPushButton>

// The panel button of the dialogs: a gradient face with an optional picture, a caption and a
// smaller second caption under it. Clicked like any push button.
class GradientButton : public QPushButton {
    Q_OBJECT
public:
    explicit GradientButton(const QString &caption = QString(), QWidget *parent = nullptr);

    QString subCaption() const { return m_subCaption; }
    void setSubCaption(const QString &text);
    void setColors(const QColor &top, const QColor &bottom);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_subCaption;
    QColor m_top;
    QColor m_bottom;
};

using TplButton = GradientButton;
