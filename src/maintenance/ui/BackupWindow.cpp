/*
 * Lets the user choose a naming mode and a file, then writes the connected database to that file.
 * FormCreate fills the widgets from the ini file and the session settings; choosing a mode
 * proposes a new name, which typing or the browse button can replace. Every route to a name ends
 * in the same line edit, whose text decides whether ExeButton is enabled. ExeButtonClick reads it,
 * runs the backup behind the progress dialog and stores mode and name for the next time.
 */
#include "maintenance/ui/BackupWindow.h"

#include "common/IniFile.h"
#include "common/Messages.h"
#include "common/ui/ProgBarDlg.h"
#include "data/BackupService.h"
#include "data/DataModule.h"
#include "data/DbError.h"
#include "data/ui/DatabaseChoice.h"
#include "maintenance/Backup.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

constexpr int HelpContext = 24;

} // namespace

TfmBackup::TfmBackup(Tdm &dm, TfmProgBarDlg *progress, QWidget *parent) : BackupDialogBase(dm, progress, HelpContext, parent)
{
    setObjectName(QStringLiteral("fmBackup"));
    setWindowTitle(QStringLiteral("バックアップ"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    QWidget *header = CreatePictureHeader(this, QStyle::SP_DialogSaveButton, QStringLiteral("接続先のデータベースをバックアップします。"),
                                          Dispanel1, 8);

    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->addItems(BackupNameModeTexts());
    createFileNameEdit();
    FileSaveButton = new QPushButton(QStringLiteral("参照"), this);
    FileSaveButton->setObjectName(QStringLiteral("FileSaveButton"));
    FileSaveButton->setAutoDefault(false);
    createLocationEdit();

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("バックアップファイル"), this), 0, 0, 1, 2);
    grid->addWidget(ComboBox1, 1, 0, 1, 2);
    grid->addWidget(BackupFileName, 2, 0);
    grid->addWidget(FileSaveButton, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("現在の接続先"), this), 3, 0, 1, 2);
    grid->addWidget(dbdir, 4, 0, 1, 2);
    grid->setColumnStretch(0, 1);

    placeBody(header, grid);
    Button3->setText(QStringLiteral("キャンセル"));

    // Held in a replaceable function so that the click handler depends only on the returned name;
    // an empty string stands for a cancelled choice.
    browseSave = [this](const QString &startFolder) {
        QFileDialog dialog(this, QStringLiteral("飲食　販売仕入《メンサルト》"), startFolder, QStringLiteral("Backup files (*.bkp)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("bkp"));
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first() : QString();
    };

    connect(ComboBox1, &QComboBox::activated, this, &TfmBackup::ComboBox1Select);
    connect(BackupFileName, &QLineEdit::textChanged, this, &TfmBackup::BackupFileNameChange);
    connect(FileSaveButton, &QPushButton::clicked, this, &TfmBackup::FileSaveButtonClick);
    connect(ExeButton, &QPushButton::clicked, this, &TfmBackup::ExeButtonClick);

    // Comes last because it writes into the widgets made above.
    FormCreate();
}

void TfmBackup::FormCreate()
{
    const IniFile &ini = m_dm.ini();
    KeepCount = BackupKeepCount(ini);
    ComboBox1->setCurrentIndex(BackupNameIndex(ini));
    // A combo box emits activated only for a choice by the user, so setting the index above
    // proposes no name; it is done here.
    BackupFileName->setText(GetBackupFileName(ComboBox1->currentIndex(), ini, m_dm.sessionSettings));
    dbdir->setText(BackupLocationText(m_dm.sessionSettings));
    // QLineEdit emits textChanged only when the text differs. An empty proposal would therefore
    // leave ExeButton enabled without this direct call.
    BackupFileNameChange();
}

void TfmBackup::ComboBox1Select()
{
    BackupFileName->setText(GetBackupFileName(ComboBox1->currentIndex(), m_dm.ini(), m_dm.sessionSettings));
    BackupFileNameChange();
}

void TfmBackup::BackupFileNameChange()
{
    // A name of blanks only counts as empty.
    ExeButton->setEnabled(!BackupFileName->text().trimmed().isEmpty());
}

void TfmBackup::FileSaveButtonClick()
{
    // A cancelled choice keeps the name that was in the edit.
    const QString chosen = browseSave ? browseSave(LastBackupFolder(m_dm.ini())) : QString();
    if (!chosen.isEmpty())
        BackupFileName->setText(WithBackupExtension(chosen));
}

void TfmBackup::ExeButtonClick()
{
    // The dialog has already been ended when this gives true.
    if (refusedWithoutRights())
        return;
    if (BackupFileName->text().trimmed().isEmpty()) {
        ShowWarning(QStringLiteral("バックアップファイル名を入力して下さい。"));
        accept();
        return;
    }
    const QString name = WithBackupExtension(BackupFileName->text());
    hide();
    if (RunBackup(name))
        ShowInformation(QStringLiteral("バックアップに成功しました。"));
    else
        ShowWarning(QStringLiteral("バックアップに失敗しました。"));
    // Stored after a failed backup too, so the next opening starts from the same choice.
    StoreBackupChoice(m_dm.ini(), ComboBox1->currentIndex(), name);
    // Hiding alone does not set the dialog's result; accept() makes it OK whether the backup
    // succeeded or failed.
    accept();
}

bool TfmBackup::RunBackup(const QString &fileName)
{
    // The leading :: reaches the free function; the plain name would find this method instead.
    // Capturing by reference is fine because the work has finished when runWithProgress returns.
    return runWithProgress(QStringLiteral("バックアップ中"), [&](const std::function<void(int)> &progress) {
        ::RunBackup(*m_dm.db(), fileName, ComboBox1->currentIndex(), KeepCount, progress);
    });
}
