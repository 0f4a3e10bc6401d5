/*
 * Shows one picture in a dialog of its own. The constructor and each resize end in fit(), which
 * scales afresh from the untouched m_image, so repeated resizing costs no sharpness.
 */
#include "costing/ui/CostPrevWindow.h"

#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

TfmCostPrev::TfmCostPrev(const QImage &image, QWidget *parent) : QDialog(parent), m_image(image)
{
    setObjectName(QStringLiteral("fmCostPrev"));
    setWindowTitle(QStringLiteral("プレビュー ") + QStringLiteral(" (") + QString::number(image.width()) + QStringLiteral("X")
                   + QString::number(image.height()) + QStringLiteral(")"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setFrameShape(QFrame::Panel);
    Image1->setFrameShadow(QFrame::Sunken);
    Image1->setLineWidth(6);
    // A label showing a pixmap asks for the pixmap's size as its minimum, which would stop the
    // window from being made smaller again.
    Image1->setMinimumSize(1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Image1);
    resize(800, 600);
    fit();
}

void TfmCostPrev::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    fit();
}

void TfmCostPrev::fit()
{
    const QSize room = Image1->contentsRect().size();
    QImage shown = m_image;
    // Shrinks but never enlarges: with room for 780x580, a 1600x1200 picture becomes 773x580 and a
    // 400x300 one stays as it is.
    if (shown.width() > room.width() || shown.height() > room.height())
        shown = shown.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    Image1->setPixmap(QPixmap::fromImage(shown));
}
