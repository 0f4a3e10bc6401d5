#pragma once

#include <QWidget>

class TPrevX;

// Shows the current page of the page canvas at its zoom: the paper with a 10-pixel border, the
// background picture, the fold guides of the canvas's Tag, the printable area as a red dotted
// frame, and the recorded page. Its size follows the zoom.
class PageView : public QWidget {
    Q_OBJECT
public:
    explicit PageView(TPrevX &canvas, QWidget *parent = nullptr);

    // The page in screen pixels at the current zoom.
    QSize pageSize() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void canvasChanged();

    TPrevX &m_canvas;
};
