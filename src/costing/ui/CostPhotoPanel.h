#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

class QAction;
class QDialog;
class QFrame;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QWidget;
struct CostSheet;

// The two dish photos of the cost-sheet window: per slot a caption, the thumbnail with its menu
// (read, save as, delete, copy, paste, preview) and a memo. The photos belong to the sheet the
// window holds; a photo changes only after the window has let the edit start.
class CostPhotoPanel : public QObject {
    Q_OBJECT
public:
    // What the panel asks of its window.
    struct Hooks {
        std::function<CostSheet &()> sheet;             // the sheet shown, as edited
        std::function<bool()> readOnly;                 // the user may change nothing
        std::function<bool()> startEdit;                // false when the sheet may not be edited now
        std::function<bool()> keepJpeg;                 // [Cost] PhotoGraph: the full picture is kept
        std::function<void()> changed;                  // a photo was replaced or removed
        std::function<int(QDialog &)> runDialog;        // how a modal dialog runs
        std::function<QString(const QString &filter)> openFileName;    // the file to read; empty: none
        std::function<QString(const QString &proposed)> saveFileName;  // the file to write; empty: none
        std::function<QWidget *()> previewGeometry;     // the widget whose place the preview takes, or null
    };

    CostPhotoPanel(Hooks hooks, QWidget *owner);

    // The frame of slot 1 or 2, made once under parent.
    QFrame *buildSlot(int slot, QWidget *parent);

    // Shows the thumbnails of the sheet.
    void showPhotos();

    void LoadPhotoFile(int slot, const QString &path);
    void LoadPhotoFromDialog(int slot);
    void PastePhoto(int slot);
    void SavePhotoAs(int slot);
    void DeletePhoto(int slot);
    void CopyPhoto(int slot);
    void CopyThumbnail(int slot);
    void PreviewPhoto(int slot);

    QFrame *frame(int slot) const { return slot == 2 ? m_frame2 : m_frame1; }
    QLabel *caption(int slot) const { return slot == 2 ? m_caption2 : m_caption1; }
    QLabel *image(int slot) const { return slot == 2 ? m_image2 : m_image1; }
    QPlainTextEdit *memo(int slot) const { return slot == 2 ? m_memo2 : m_memo1; }
    QMenu *menu() const { return m_menu; }
    QAction *pasteAction() const { return m_paste; }

private:
    QByteArray &jpgOf(int slot);
    QByteArray &bmpOf(int slot);
    void setPhoto(int slot, const QByteArray &jpg, const QByteArray &bmp);
    int menuSlot() const;

    Hooks m_hooks;
    QWidget *m_owner;
    QMenu *m_menu = nullptr;
    QAction *m_paste = nullptr;
    QFrame *m_frame1 = nullptr;
    QFrame *m_frame2 = nullptr;
    QLabel *m_caption1 = nullptr;
    QLabel *m_caption2 = nullptr;
    QLabel *m_image1 = nullptr;
    QLabel *m_image2 = nullptr;
    QPlainTextEdit *m_memo1 = nullptr;
    QPlainTextEdit *m_memo2 = nullptr;
};
