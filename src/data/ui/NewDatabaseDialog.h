#pragma once

#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QWidget;
class Tdm;
class TfmProgBarDlg;

// The new-database dialog "データベースの作成": creates an empty database of schema 2.1 in a local
// folder or, when remote connections are allowed, in a database of the server, typed or picked (a
// database that already exists: no right to create databases is needed), and makes it the current
// choice. A folder that already holds an older database of this program is upgraded the way the
// update dialog does it, behind a safety backup. 実行 ends the dialog with OK whatever happened; the
// main window then runs the open sequence.
class TfmNewDatabase : public QDialog {
    Q_OBJECT
public:
    TfmNewDatabase(Tdm &dm, TfmProgBarDlg *progress, QWidget *parent = nullptr);

    QLabel *Dispanel1 = nullptr;
    QWidget *SessionPanel = nullptr;
    QRadioButton *LocalRadioButton = nullptr;
    QRadioButton *RemoteRadioButton = nullptr;
    QWidget *Panel3 = nullptr;
    QLabel *Label1 = nullptr;
    QComboBox *AvailableDatabasesComboBox = nullptr;
    QPushButton *SelectButton = nullptr;
    // Why 実行 is off, or that the folder will be made.
    QLabel *HintLabel = nullptr;
    QPushButton *ExeButton = nullptr;
    QPushButton *CancelButton = nullptr;

    // The folder browser: (title, start folder or empty) -> the chosen folder, empty on cancel.
    std::function<QString(const QString &title, const QString &startFolder)> browseFolder;

    void PrepareDialog();
    void LocalRadioButtonClick();
    void RemoteRadioButtonClick();
    void FillDatabaseList();
    void SelectButtonClick();
    void AvailableDatabasesComboBoxChange();
    // 実行: a folder that does not exist is offered to be made first (No keeps the dialog open).
    void ExeButtonClick();
    // Creates (or brings up to date) the chosen database; true when it is at schema 2.1 afterwards.
    bool CreateDatabase();
    void StoreChoice();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString chosenFolder() const;
    Tdm &m_dm;
    TfmProgBarDlg *m_progress;
    // The server database the settings named before 実行 chose another.
    QString m_previousRemote;
};
