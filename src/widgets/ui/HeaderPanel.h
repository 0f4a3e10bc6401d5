#pragma once

#include <QColor>
#include <QWidget>

// The coloured header band at the top of several dialogs: a caption on a gradient.
class HeaderPanel : public QWidget {
    Q_OBJECT
public:
    explicit HeaderPanel(const QString &caption = QString(), QWidget *parent = nullptr);

    QString caption() const { return m_caption; }
    void setCaption(const QString &caption);
    void setColors(const QColor &from, const QColor &to, const QColor &text);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_caption;
    QColor m_from;
    QColor m_to;
    QColor m_text;
};

using TDispanel = HeaderPanel;
