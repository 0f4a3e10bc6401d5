#pragma once

#include <QDialog>
#include <QImage>

class QLabel;

// "プレビュー": one dish photo at full size, scaled down to the window (keeping its proportions)
// when it is larger; the window can be maximised.
class TfmCostPrev : public QDialog {
    Q_OBJECT
public:
    explicit TfmCostPrev(const QImage &image, QWidget *parent = nullptr);

    QLabel *Image1;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fit();
    QImage m_image;
};
