#pragma once

#include <QDialog>

#include <functional>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class Tdm;
class TfmProgBarDlg;

// What the backup and the restore dialog share: the file name, the connection shown, the
// 実行／キャンセル／ヘルプ row, the refusal without write rights and the run behind the progress dialog.
class BackupDialogBase : public QDialog {
    Q_OBJECT
public:
    QLabel *Dispanel1 = nullptr;
    QLineEdit *BackupFileName = nullptr;
    QLineEdit *dbdir = nullptr;
    QPushButton *ExeButton = nullptr;
    QPushButton *Button3 = nullptr;
    QPushButton *Btn_Help = nullptr;

    std::function<void(int context)> openHelp;

    void Btn_HelpClick();

protected:
    BackupDialogBase(Tdm &dm, TfmProgBarDlg *progress, int helpContext, QWidget *parent);

    // BackupFileName and dbdir; each is made where the dialog's field order wants it.
    void createFileNameEdit();
    void createLocationEdit();
    // The button row under `grid`, the body beneath `header`; キャンセル and ヘルプ are connected.
    void placeBody(QWidget *header, QGridLayout *grid);
    // Without write rights: warns (unless the rights test itself failed), ends the dialog with OK
    // and gives true.
    bool refusedWithoutRights();
    // Runs `work` behind the progress dialog captioned `step`, handing it the percent callback;
    // false (after the error is shown) when it failed.
    bool runWithProgress(const QString &step, const std::function<void(const std::function<void(int)> &progress)> &work);

    Tdm &m_dm;
    TfmProgBarDlg *m_progress;

private:
    int m_helpContext;
};
