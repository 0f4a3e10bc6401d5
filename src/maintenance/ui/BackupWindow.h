#pragma once

#include "maintenance/ui/BackupDialogBase.h"

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class Tdm;
class TfmProgBarDlg;

// The backup dialog "バックアップ": writes the connected database into one ".bkp" file named by one of
// three modes, and keeps the dated folder of mode 0 down to [Backup] BackupFileSize backups of this
// database. 実行 always ends the dialog with OK (the main window then reopens the database).
class TfmBackup : public BackupDialogBase {
    Q_OBJECT
public:
    TfmBackup(Tdm &dm, TfmProgBarDlg *progress, QWidget *parent = nullptr);

    QComboBox *ComboBox1 = nullptr;
    QPushButton *FileSaveButton = nullptr;

    quint16 KeepCount = 16;

    // The save dialog of 参照: gets the folder to start in, gives the chosen name (empty when
    // cancelled). Tests put a script here.
    std::function<QString(const QString &startFolder)> browseSave;

    void FormCreate();
    void ComboBox1Select();
    void BackupFileNameChange();
    void FileSaveButtonClick();
    void ExeButtonClick();
    // Makes the backup with the progress dialog; false (after the error is shown) when it failed.
    bool RunBackup(const QString &fileName);
};
