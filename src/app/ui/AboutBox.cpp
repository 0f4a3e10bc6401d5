/*
 * Builds the version dialog entirely in its constructor: icon, product name, version texts and an
 * OK button. The version texts come from the TVersionInfo passed in and are copied into labels
 * once, so a later change to that structure does not show. The dialog owns all its widgets, and OK
 * closes it through accept().
 */
#include "app/ui/AboutBox.h"

#include "app/VersionInfo.h"
#include "app/ui/Icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TAboutBox::TAboutBox(const TVersionInfo &info, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("バージョン情報"));
    // Takes the "?" button off the title bar and leaves the other window flags as they were.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    auto *picture = new QLabel(this);
    picture->setPixmap(ApplicationIcon().pixmap(48, 48));
    ProductName = new QLabel(QString::fromUtf16(MainDesignCaption), this);
    ProductName->setObjectName(QStringLiteral("ProductName"));
    QFont big = ProductName->font();
    // Scales from the current font, so a 10 point label becomes 14 points.
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    ProductName->setFont(big);
    ProductVersion = new QLabel(QStringLiteral("Version ") + info.ProductVersion, this);
    ProductVersion->setObjectName(QStringLiteral("ProductVersion"));
    FileVersion = new QLabel(info.FileVersion, this);
    FileVersion->setObjectName(QStringLiteral("FileVersion"));
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto *texts = new QVBoxLayout;
    texts->addWidget(ProductName);
    texts->addWidget(ProductVersion);
    texts->addWidget(FileVersion);
    auto *top = new QHBoxLayout;
    top->addWidget(picture, 0, Qt::AlignTop);
    top->addSpacing(12);
    top->addLayout(texts, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 14);
    layout->addLayout(top);
    layout->addSpacing(16);
    layout->addLayout(buttons);
    // Must come last, since sizeHint() needs the finished layout; long texts can widen the dialog
    // beyond 340 by 160.
    setFixedSize(sizeHint().expandedTo(QSize(340, 160)));
}
