#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class Tdm;
class TfmProgBarDlg;

// The update dialog "データベースの更新": brings the connected database of an older version to schema
// 2.1 behind a safety backup, which is deleted after a successful upgrade and restored after a failed
// one. 実行 ends the dialog with OK whatever happened; the main window then runs the open sequence.
class TfmUpdateDatabase : public QDialog {
    Q_OBJECT
public:
    TfmUpdateDatabase(Tdm &dm, TfmProgBarDlg *progress, QWidget *parent = nullptr);

    QLabel *Dispanel1 = nullptr;
    QLabel *Label1 = nullptr;
    QLineEdit *UpdateDBpath = nullptr;
    QPushButton *ExeButton = nullptr;
    QPushButton *CancelBtn = nullptr;

    void FormShow();
    void ExeButtonClick();
    void UpgradeDatabase();

protected:
    void showEvent(QShowEvent *event) override;

private:
    Tdm &m_dm;
    TfmProgBarDlg *m_progress;
};
