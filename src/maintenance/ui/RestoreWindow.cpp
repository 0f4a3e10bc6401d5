/*
 * Asks for a backup file and restores it into the connected database under a progress display. The
 * base class supplies the shared fields, the rights check and the progress run; this class adds
 * the file button and the order of steps. Each showing refills both fields, and the execute button
 * then hides the dialog, runs the restore, reports the outcome and closes.
 */
#include "maintenance/ui/RestoreWindow.h"

#include "common/IniFile.h"
#include "common/Messages.h"
#include "common/ui/ProgBarDlg.h"
#include "data/DataModule.h"
#include "data/DbError.h"
#include "data/ui/DatabaseChoice.h"
#include "maintenance/Backup.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>

namespace {

constexpr int HelpContext = 26;

} // namespace

TfmRestore::TfmRestore(Tdm &dm, TfmProgBarDlg *progress, QWidget *parent) : BackupDialogBase(dm, progress, HelpContext, parent)
{
    setObjectName(QStringLiteral("fmRestore"));
    setWindowTitle(QStringLiteral("リストア"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    QWidget *header = CreatePictureHeader(this, QStyle::SP_DialogOpenButton, QStringLiteral("接続先にバックアップデータを復元します。"),
                                          Dispanel1, 8);

    createFileNameEdit();
    FileOpenButton = new QPushButton(QStringLiteral("参照"), this);
    FileOpenButton->setObjectName(QStringLiteral("FileOpenButton"));
    FileOpenButton->setAutoDefault(false);
    createLocationEdit();

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("復元用バックアップファイル"), this), 0, 0, 1, 2);
    grid->addWidget(BackupFileName, 1, 0);
    grid->addWidget(FileOpenButton, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("現在の接続先"), this), 2, 0, 1, 2);
    grid->addWidget(dbdir, 3, 0, 1, 2);
    grid->setColumnStretch(0, 1);

    placeBody(header, grid);

    // Set as a member so that it can be replaced after construction; FileOpenButtonClick goes
    // through it and never calls QFileDialog itself.
    browseOpen = [this](const QString &startFolder) {
        return QFileDialog::getOpenFileName(this, QStringLiteral("リストアファイル"), startFolder, QStringLiteral("Restore files (*.bkp)"));
    };

    connect(FileOpenButton, &QPushButton::clicked, this, &TfmRestore::FileOpenButtonClick);
    connect(ExeButton, &QPushButton::clicked, this, &TfmRestore::ExeButtonClick);
}

void TfmRestore::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored. Filling the fields then would overwrite a file name the user has typed.
    if (!event->spontaneous())
        FormShow();
}

void TfmRestore::FormShow()
{
    BackupFileName->setText(LastBackupName(m_dm.ini()));
    dbdir->setText(BackupLocationText(m_dm.sessionSettings));
}

void TfmRestore::FileOpenButtonClick()
{
    const QString typed = BackupFileName->text().trimmed();
    // Starts beside the file already entered, so /data/a.bkp opens /data; with an empty field the
    // folder of the last backup is used.
    const QString start = typed.isEmpty() ? LastBackupFolder(m_dm.ini()) : QFileInfo(typed).absolutePath();
    // An unset browseOpen counts as a cancelled dialog and leaves the field alone.
    const QString chosen = browseOpen ? browseOpen(start) : QString();
    if (!chosen.isEmpty())
        BackupFileName->setText(chosen);
}

void TfmRestore::ExeButtonClick()
{
    if (refusedWithoutRights())
        return;
    if (BackupFileName->text().trimmed().isEmpty()) {
        ShowWarning(QStringLiteral("復元用バックアップファイルを指定して下さい。"));
        accept();
        return;
    }
    hide();
    const bool ok = runWithProgress(QStringLiteral("リストア中"), [this](const std::function<void(int)> &progress) {
        RunRestore(*m_dm.db(), BackupFileName->text(), progress);
    });
    if (ok)
        ShowInformation(QStringLiteral("リストアに成功しました。"));
    else
        ShowWarning(QStringLiteral("リストアに失敗しました。"));
    // Accepts after a failure too, so the dialog's result does not say whether the restore worked;
    // only the messages do.
    accept();
}
