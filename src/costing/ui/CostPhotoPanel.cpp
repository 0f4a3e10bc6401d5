/*
 * Shows the two photos of a cost sheet with their memos and carries out the commands of the menu
 * they share. The pictures live in the sheet that the hooks give, as a JPEG and a thumbnail per
 * slot, and the labels are redrawn from there. Loading, pasting and deleting first ask startEdit
 * and then go through setPhoto, which stores, redraws and reports the change. File dialogs, edit
 * state and dialog running also come from the hooks, so the panel does not need to know the
 * window.
 */
#include "costing/ui/CostPhotoPanel.h"

#include "common/Messages.h"
#include "common/SafeFileWriter.h"
#include "costing/CostPhotos.h"
#include "costing/CostSheet.h"
#include "costing/ui/CostPrevWindow.h"
#include "costing/ui/CostSheetFigures.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QVBoxLayout>

CostPhotoPanel::CostPhotoPanel(Hooks hooks, QWidget *owner)
    : QObject(owner), m_hooks(std::move(hooks)), m_owner(owner)
{
    m_menu = new QMenu(owner);
    m_menu->setObjectName(QStringLiteral("PopupMenu1"));
    connect(m_menu->addAction(QStringLiteral("画像ファイルの読込")), &QAction::triggered, this,
            [this] { LoadPhotoFromDialog(menuSlot()); });
    connect(m_menu->addAction(QStringLiteral("画像ファイルに名前を付けて保存")), &QAction::triggered, this,
            [this] { SavePhotoAs(menuSlot()); });
    connect(m_menu->addAction(QStringLiteral("画像ファイルの削除")), &QAction::triggered, this,
            [this] { DeletePhoto(menuSlot()); });
    connect(m_menu->addAction(QStringLiteral("サムネイルのコピー")), &QAction::triggered, this,
            [this] { CopyThumbnail(menuSlot()); });
    m_menu->addSeparator();
    QAction *copy = m_menu->addAction(QStringLiteral("コピー(&C)"));
    copy->setShortcut(QKeySequence(QStringLiteral("Ctrl+C")));
    connect(copy, &QAction::triggered, this, [this] { CopyPhoto(menuSlot()); });
    m_paste = m_menu->addAction(QStringLiteral("貼り付け(&P)"));
    m_paste->setShortcut(QKeySequence(QStringLiteral("Ctrl+V")));
    connect(m_paste, &QAction::triggered, this, [this] { PastePhoto(menuSlot()); });
    m_menu->addSeparator();
    connect(m_menu->addAction(QStringLiteral("プレビュー")), &QAction::triggered, this, [this] { PreviewPhoto(menuSlot()); });
}

// The slot is the one whose picture last opened the menu. Before that the property is unset and
// reads as 0, which counts as slot 1.
int CostPhotoPanel::menuSlot() const
{
    return m_menu->property("slot").toInt() == 2 ? 2 : 1;
}

QFrame *CostPhotoPanel::buildSlot(int slot, QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("PhotoPanel%1").arg(slot));
    frame->setFrameShape(QFrame::StyledPanel);
    auto *v = new QVBoxLayout(frame);
    v->setContentsMargins(3, 3, 3, 3);
    auto *caption = new QLabel(frame);
    auto *image = new QLabel(frame);
    image->setObjectName(QStringLiteral("Image%1").arg(slot));
    image->setFixedSize(154, 154);
    image->setAlignment(Qt::AlignCenter);
    image->setFrameShape(QFrame::Box);
    image->setContextMenuPolicy(Qt::CustomContextMenu);
    image->setProperty("slot", slot);
    // The menu serves both pictures, so the slot has to be noted on it before it opens. Paste is
    // judged at the same moment, because the clipboard may have changed since the last time.
    connect(image, &QWidget::customContextMenuRequested, this, [this, image](const QPoint &at) {
        m_menu->setProperty("slot", image->property("slot"));
        const QMimeData *mime = QApplication::clipboard()->mimeData();
        m_paste->setEnabled(!m_hooks.readOnly() && mime && mime->hasImage());
        m_menu->popup(image->mapToGlobal(at));
    });
    auto *memo = new QPlainTextEdit(frame);
    memo->setObjectName(QStringLiteral("Memo_%1").arg(slot));
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setFixedWidth(154);
    v->addWidget(caption);
    v->addWidget(image);
    v->addWidget(memo, 1);
    (slot == 2 ? m_frame2 : m_frame1) = frame;
    (slot == 2 ? m_caption2 : m_caption1) = caption;
    (slot == 2 ? m_image2 : m_image1) = image;
    (slot == 2 ? m_memo2 : m_memo1) = memo;
    return frame;
}

// Slot 1 is kept in Jpg and slot 2 in Jpg1; bmpOf pairs Bmp and Bmp1 the same way. The reference
// points into the window's sheet, so it is fetched anew for each use instead of being held, as the
// hook may give another sheet later.
QByteArray &CostPhotoPanel::jpgOf(int slot)
{
    CostSheet &s = m_hooks.sheet();
    return slot == 2 ? s.Jpg1 : s.Jpg;
}

QByteArray &CostPhotoPanel::bmpOf(int slot)
{
    CostSheet &s = m_hooks.sheet();
    return slot == 2 ? s.Bmp1 : s.Bmp;
}

void CostPhotoPanel::showPhotos()
{
    // A slot that has not been built yet has no label and is passed over.
    for (int slot : {1, 2})
        if (QLabel *label = image(slot))
            label->setPixmap(CostThumbnail(bmpOf(slot)));
}

// Callers must have had a yes from startEdit before this. JPEG and thumbnail are replaced
// together, so that the small picture cannot show another photo than the stored one.
void CostPhotoPanel::setPhoto(int slot, const QByteArray &jpg, const QByteArray &bmp)
{
    jpgOf(slot) = jpg;
    bmpOf(slot) = bmp;
    showPhotos();
    m_hooks.changed();
}

// The file is read before startEdit is asked, so an unreadable one gives a warning without putting
// the sheet into editing. An empty path, as from a cancelled file dialog, does nothing.
void CostPhotoPanel::LoadPhotoFile(int slot, const QString &path)
{
    if (m_hooks.readOnly() || path.isEmpty())
        return;
    const std::optional<PhotoSlot> photo = PhotoFromFile(path, m_hooks.keepJpeg());
    if (!photo) {
        ShowWarning(QString::fromUtf16(PhotoUnreadableText));
        return;
    }
    if (!m_hooks.startEdit())
        return;
    setPhoto(slot, photo->jpg, photo->bmp);
}

void CostPhotoPanel::LoadPhotoFromDialog(int slot)
{
    const QString filter = QStringLiteral("イメージファイル(*.jpg *.jpeg *.bmp)");
    LoadPhotoFile(slot, m_hooks.openFileName(filter));
}

void CostPhotoPanel::PastePhoto(int slot)
{
    if (m_hooks.readOnly())
        return;
    const QMimeData *mime = QApplication::clipboard()->mimeData();
    if (!mime || !mime->hasImage())
        return;
    const QImage picture = qvariant_cast<QImage>(mime->imageData());
    const std::optional<PhotoSlot> photo = PhotoFromImage(picture, m_hooks.keepJpeg());
    // The test stops at a picture that cannot be converted, so startEdit is not asked for nothing.
    // Unlike a bad file, this passes without a message.
    if (!photo || !m_hooks.startEdit())
        return;
    setPhoto(slot, photo->jpg, photo->bmp);
}

void CostPhotoPanel::SavePhotoAs(int slot)
{
    // The stored bytes are written out as they are, without encoding the picture again and losing
    // quality; decoding serves only to check that they hold a picture.
    const QByteArray jpg = jpgOf(slot);
    if (jpg.isEmpty() || ImageFromData(jpg).isNull()) {
        ShowWarning(QString::fromUtf16(PhotoNotStoredText));
        return;
    }
    const QString proposed = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QLatin1Char('/')
                             + ProposedPhotoFileName(m_hooks.sheet().CostName, slot);
    const QString path = m_hooks.saveFileName(proposed);
    if (path.isEmpty())
        return;
    const QString error = WriteFileWhole(path, jpg);
    if (!error.isEmpty())
        ShowWarning(QStringLiteral("画像ファイルを保存できませんでした。\n") + error);
}

void CostPhotoPanel::DeletePhoto(int slot)
{
    if (!m_hooks.startEdit())
        return;
    // Two empty arrays clear the slot, and the thumbnail goes with the photo.
    setPhoto(slot, QByteArray(), QByteArray());
}

void CostPhotoPanel::CopyPhoto(int slot)
{
    // Copies the picture decoded from the stored JPEG, not the thumbnail on the label. The sheet
    // is not changed, so no edit is started.
    const QImage picture = ImageFromData(jpgOf(slot));
    if (picture.isNull()) {
        ShowWarning(QString::fromUtf16(PhotoNotStoredText));
        return;
    }
    QApplication::clipboard()->setImage(picture);
}

void CostPhotoPanel::CopyThumbnail(int slot)
{
    if (slot != 1)
        return;
    QImage picture = ImageFromData(bmpOf(1));
    if (picture.isNull())
        picture = ImageFromData(bmpOf(2));
    if (!picture.isNull())
        QApplication::clipboard()->setImage(picture);
}

void CostPhotoPanel::PreviewPhoto(int slot)
{
    const QImage picture = ImageFromData(jpgOf(slot));
    if (picture.isNull()) {
        ShowWarning(QString::fromUtf16(PhotoNotStoredText));
        return;
    }
    // The preview lives on the stack, so runDialog has to return only after it is closed. It takes
    // the place and size of the widget the hook names, or its own when there is none.
    TfmCostPrev preview(picture, m_owner);
    if (QWidget *place = m_hooks.previewGeometry())
        preview.setGeometry(place->geometry());
    m_hooks.runDialog(preview);
}
