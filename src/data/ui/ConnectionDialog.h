#pragma once

#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QWidget;
class Tdm;

// The connection dialog "接続先": a local database folder (recent folders, "サンプルデータ", or one
// picked with the folder browser) or, when remote connections are allowed, a database of the server.
// Choosing a side applies it to the session at once; OK records the choice in the data module's
// settings and recent folders, and the caller then runs the open sequence.
class TfmConnection : public QDialog {
    Q_OBJECT
public:
    explicit TfmConnection(Tdm &dm, QWidget *parent = nullptr);

    QLabel *Dispanel1 = nullptr;
    QWidget *SessionPanel = nullptr;
    QRadioButton *LocalRadioButton = nullptr;
    QRadioButton *RemoteRadioButton = nullptr;
    QLabel *Label1 = nullptr;
    QComboBox *AvailableDatabasesComboBox = nullptr;
    QPushButton *SelectButton = nullptr;
    QPushButton *btn_Connect = nullptr;
    QPushButton *btn_Cancel = nullptr;

    // The folder browser: (title, start folder or empty) -> the chosen folder, empty on cancel.
    std::function<QString(const QString &title, const QString &startFolder)> browseFolder;

    // Resets the dialog from the settings before it is shown.
    void PrepareDialog();
    void FillDatabaseList();
    void StoreChoice();

    void LocalRadioButtonClick();
    void RemoteRadioButtonClick();
    void SelectButtonClick();
    void AvailableDatabasesComboBoxChange();

    void done(int result) override;

private:
    // The server side as it stands when the server cannot be used: its database of the settings
    // the one entry, 接続 there to try again; unreachable marks the remote button so.
    void ShowServerUnreachable(bool unreachable);

    Tdm &m_dm;
};

struct LoginRequest;

// The login box: the user name and password, and the server database where the request asks for
// it, each filled with what the request proposes. False when cancelled.
bool RemoteLoginDialog(QWidget *parent, LoginRequest &request);
