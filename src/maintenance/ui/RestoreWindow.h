#pragma once

#include "maintenance/ui/BackupDialogBase.h"

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class Tdm;
class TfmProgBarDlg;

// The restore dialog "リストア": puts every table of a backup file back into the connected database,
// after the whole file has been checked, in one transaction. 実行 always ends the dialog with OK (the
// main window then reopens the database).
class TfmRestore : public BackupDialogBase {
    Q_OBJECT
public:
    TfmRestore(Tdm &dm, TfmProgBarDlg *progress, QWidget *parent = nullptr);

    QPushButton *FileOpenButton = nullptr;

    // The open dialog of 参照 ("リストアファイル"): gets the folder to start in, gives the chosen file
    // (empty when cancelled). Tests put a script here.
    std::function<QString(const QString &startFolder)> browseOpen;

    void FormShow();
    void FileOpenButtonClick();
    void ExeButtonClick();

protected:
    void showEvent(QShowEvent *event) override;
};
