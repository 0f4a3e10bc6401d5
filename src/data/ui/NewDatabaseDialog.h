#pragma once

#include <QDialog>

#include <functional>

class Db;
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
// update dialog does it, behind a safety backup. The target is examined and made on a connection of
// its own; the settings change only once a database has been made there, and 実行 then ends the
// dialog with OK (the main window runs the open sequence on it). A target left as it was (いいえ to
// the question about its data, no right, a refused login) keeps the dialog open with nothing
// changed; a creation that fails ends it with Cancel, so that the seat goes back to its store.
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
    void StoreChoice();

protected:
    void showEvent(QShowEvent *event) override;

private:
    enum class CreateOutcome {
        Made,   // the chosen database is at schema 2.1 and the seat's choice
        NotRun, // nothing was changed (いいえ, or the target could not be opened)
        Failed, // the work ran and failed (said)
    };
    // Creates (or brings up to date) the chosen database: the server database given, open on a
    // connection of its own, or the chosen folder when none is given.
    CreateOutcome CreateDatabase(Db *server);
    QString chosenFolder() const;
    Tdm &m_dm;
    TfmProgBarDlg *m_progress;
};
