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

TfmBackup::TfmBackup(Tdm &dm, TfmProgBarDlg *progress, QWidget *parent) : QDialog(parent), m_dm(dm), m_progress(progress)
{
    setObjectName(QStringLiteral("fmBackup"));
    setWindowTitle(QStringLiteral("バックアップ"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    QWidget *header = CreatePictureHeader(this, QStyle::SP_DialogSaveButton, QStringLiteral("接続先のデータベースをバックアップします。"),
                                          Dispanel1, 8);

    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->addItems(BackupNameModeTexts());
    BackupFileName = new QLineEdit(this);
    BackupFileName->setObjectName(QStringLiteral("BackupFileName"));
    BackupFileName->setMinimumWidth(440);
    FileSaveButton = new QPushButton(QStringLiteral("参照"), this);
    FileSaveButton->setObjectName(QStringLiteral("FileSaveButton"));
    FileSaveButton->setAutoDefault(false);
    dbdir = new QLineEdit(this);
    dbdir->setObjectName(QStringLiteral("dbdir"));
    dbdir->setReadOnly(true);

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("バックアップファイル"), this), 0, 0, 1, 2);
    grid->addWidget(ComboBox1, 1, 0, 1, 2);
    grid->addWidget(BackupFileName, 2, 0);
    grid->addWidget(FileSaveButton, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("現在の接続先"), this), 3, 0, 1, 2);
    grid->addWidget(dbdir, 4, 0, 1, 2);
    grid->setColumnStretch(0, 1);

    QHBoxLayout *buttons = CreateButtonRow(this, ExeButton, QStringLiteral("実行"), QStringLiteral("ExeButton"), Button3,
                                          QStringLiteral("Button3"));
    Button3->setText(QStringLiteral("キャンセル"));
    Btn_Help = new QPushButton(QStringLiteral("ヘルプ"), this);
    Btn_Help->setObjectName(QStringLiteral("Btn_Help"));
    Btn_Help->setAutoDefault(false);
    buttons->addWidget(Btn_Help);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(14, 8, 14, 10);
    body->addLayout(grid);
    body->addStretch(1);
    body->addLayout(buttons);
    PlaceHeaderAbove(this, header, body);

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
    connect(Button3, &QPushButton::clicked, this, &QDialog::reject);
    connect(Btn_Help, &QPushButton::clicked, this, &TfmBackup::Btn_HelpClick);

    FormCreate();
}

void TfmBackup::FormCreate()
{
    const IniFile &ini = m_dm.ini();
    KeepCount = BackupKeepCount(ini);
    ComboBox1->setCurrentIndex(BackupNameIndex(ini));
    BackupFileName->setText(GetBackupFileName(ComboBox1->currentIndex(), ini, m_dm.sessionSettings));
    dbdir->setText(BackupLocationText(m_dm.sessionSettings));
    BackupFileNameChange();
}

void TfmBackup::ComboBox1Select()
{
    BackupFileName->setText(GetBackupFileName(ComboBox1->currentIndex(), m_dm.ini(), m_dm.sessionSettings));
    BackupFileNameChange();
}

void TfmBackup::BackupFileNameChange()
{
    ExeButton->setEnabled(!BackupFileName->text().trimmed().isEmpty());
}

void TfmBackup::FileSaveButtonClick()
{
    const QString chosen = browseSave ? browseSave(LastBackupFolder(m_dm.ini())) : QString();
    if (!chosen.isEmpty())
        BackupFileName->setText(WithBackupExtension(chosen));
}

void TfmBackup::ExeButtonClick()
{
    if (m_dm.hasNoWriteRight()) {
        if (!m_dm.rightsTestFailed())
            ShowWarning(QStringLiteral("この操作を実行する権限がありません。"));
        accept();
        return;
    }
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
    StoreBackupChoice(m_dm.ini(), ComboBox1->currentIndex(), name);
    accept();
}

bool TfmBackup::RunBackup(const QString &fileName)
{
    try {
        ProgressDialogScope scope(m_progress, QStringLiteral("バックアップ中"));
        TfmProgBarDlg *dialog = scope.dialog();
        ::RunBackup(*m_dm.db(), fileName, ComboBox1->currentIndex(), KeepCount, [dialog](int percent) {
            if (dialog)
                dialog->QueryProgress(percent);
        });
        return true;
    } catch (...) {
        ReportCurrentException();
        return false;
    }
}

void TfmBackup::Btn_HelpClick()
{
    if (openHelp)
        openHelp(HelpContext);
}
