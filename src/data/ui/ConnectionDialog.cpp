/*
 * Lets the user choose between a local database folder and a database on a server, and asks for
 * the login to a server. Picking a side takes effect at once: the radio handlers write the session
 * type to the data module, activate the session and then fill the list from it. PrepareDialog
 * brings the controls into line with the module's settings and runs the handler of the side shown,
 * unless the server was lost earlier. The chosen database itself is stored only when the dialog is
 * accepted, in done().
 */
#include "data/ui/ConnectionDialog.h"

#include "common/AppPaths.h"
#include "data/DataModule.h"
#include "data/DbError.h"
#include "data/ui/DatabaseChoice.h"
#include "common/ui/WaitCursor.h"
#include "common/WorkInProgress.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>


// Builds and wires the controls without activating a session. That is left to PrepareDialog, which
// also settles which side is selected.
TfmConnection::TfmConnection(Tdm &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("fmConnection"));
    setWindowTitle(QStringLiteral("接続先"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    QWidget *header = CreatePictureHeader(this, QStyle::SP_DriveHDIcon, QStringLiteral("メンサルトのデータベースに接続します。"),
                                          Dispanel1, 10);
    const SessionRadios radios = CreateSessionRadios(this);
    SessionPanel = radios.panel;
    LocalRadioButton = radios.local;
    RemoteRadioButton = radios.remote;

    Label1 = new QLabel(QStringLiteral("接続先"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    AvailableDatabasesComboBox = CreateDatabaseBox(this);
    SelectButton = CreateSelectButton(this);
    auto *pick = new QHBoxLayout;
    pick->addWidget(AvailableDatabasesComboBox, 1);
    pick->addWidget(SelectButton);

    QHBoxLayout *buttons = CreateButtonRow(this, btn_Connect, QStringLiteral("接続"), QStringLiteral("btn_Connect"), btn_Cancel,
                                          QStringLiteral("btn_Cancel"));

    auto *body = new QVBoxLayout;
    body->setContentsMargins(14, 10, 14, 12);
    body->addWidget(SessionPanel);
    body->addWidget(Label1);
    body->addLayout(pick);
    body->addStretch(1);
    body->addLayout(buttons);
    PlaceHeaderAbove(this, header, body);
    // Comes after the layout is complete, so that the hint covers the header too. 480 by 210 is a
    // minimum for each dimension: a hint of 500 by 190 gives 500 by 210.
    setFixedSize(sizeHint().expandedTo(QSize(480, 210)));

    // Held as a replaceable function, so SelectButtonClick works with any folder chooser that
    // returns an empty string for "none".
    browseFolder = [this](const QString &title, const QString &start) {
        return QFileDialog::getExistingDirectory(this, title, NearestExistingFolder(start), QFileDialog::ShowDirsOnly);
    };

    // clicked is emitted for the user's action, not for setChecked. Code that selects a side
    // itself must therefore call the handler too, as PrepareDialog does.
    connect(LocalRadioButton, &QRadioButton::clicked, this, &TfmConnection::LocalRadioButtonClick);
    connect(RemoteRadioButton, &QRadioButton::clicked, this, &TfmConnection::RemoteRadioButtonClick);
    connect(SelectButton, &QPushButton::clicked, this, &TfmConnection::SelectButtonClick);
    connect(AvailableDatabasesComboBox, &QComboBox::currentTextChanged, this,
            &TfmConnection::AvailableDatabasesComboBoxChange);
    // accept and reject both end in done(), where an accepted choice is stored.
    connect(btn_Connect, &QPushButton::clicked, this, &QDialog::accept);
    connect(btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfmConnection::PrepareDialog()
{
    SessionPanel->setVisible(m_dm.remoteSessionAllowed);
    // With the remote side hidden, a remembered server session would leave the user no way to
    // switch, so the type is forced to local.
    if (!m_dm.remoteSessionAllowed)
        m_dm.sessionSettings.SessionType = 0;
    LocalRadioButton->setEnabled(true);
    RemoteRadioButton->setEnabled(true);
    AvailableDatabasesComboBox->setEnabled(true);
    // A seat whose server could not be reached at the last try stays on it: the dialog shows that
    // server's database without reaching for it unasked (接続 tries it again), and the local side
    // is there to be picked by hand, never preselected.
    if (m_dm.remoteSessionAllowed && m_dm.fellBackToLocal() && m_dm.savedSessionType() == 1) {
        // setChecked does not run the click handler, so no connection is tried here.
        RemoteRadioButton->setChecked(true);
        ShowServerUnreachable(m_dm.flags.ServerLost); // not so after a cancelled login
        return;
    }
    const int type = m_dm.sessionSettings.SessionType;
    // The radio does not match the settings yet: it is set, then its handler is called by hand to
    // activate the session and fill the list.
    if (type == 1 && !RemoteRadioButton->isChecked()) {
        RemoteRadioButton->setChecked(true);
        RemoteRadioButtonClick();
        AvailableDatabasesComboBoxChange();
        return;
    }
    if (type == 0 && !LocalRadioButton->isChecked()) {
        LocalRadioButton->setChecked(true);
        LocalRadioButtonClick();
        AvailableDatabasesComboBoxChange();
        return;
    }
    // Reached when the radio already matches, as when the dialog is prepared again. The handler
    // still runs, so the session and the list are renewed.
    if (RemoteRadioButton->isChecked())
        RemoteRadioButtonClick();
    else
        LocalRadioButtonClick();
    AvailableDatabasesComboBoxChange();
}

void TfmConnection::LocalRadioButtonClick()
{
    WaitCursor wait;
    try {
        Label1->setText(QStringLiteral("接続先（ローカルデータベース）"));
        SelectButton->setVisible(true);
        // The order matters: making the box editable creates its line edit with a default
        // completer, which can only then be removed. NoInsert keeps Enter from adding typed text
        // to the list.
        AvailableDatabasesComboBox->setEditable(true);
        AvailableDatabasesComboBox->setInsertPolicy(QComboBox::NoInsert);
        AvailableDatabasesComboBox->setCompleter(nullptr);
        // The type must be set before the settings are applied and the session activated, and the
        // list is read after both.
        m_dm.sessionSettings.SessionType = 0;
        m_dm.applySessionSettings();
        LetEventsRun();
        m_dm.activateSession();
        FillDatabaseList();
        // With no recent folders the box is empty, so the sample database is offered by its
        // display name.
        if (AvailableDatabasesComboBox->currentText().isEmpty())
            AvailableDatabasesComboBox->setEditText(SampleDisplayName());
    } catch (const std::exception &e) {
        // The dialog stays on the local side with its type set to 0. Nothing is rolled back.
        ReportDbError(e);
    }
    // The connect button follows the side now shown.
    AvailableDatabasesComboBoxChange();
}

void TfmConnection::RemoteRadioButtonClick()
{
    WaitCursor wait;
    try {
        Label1->setText(QStringLiteral("接続先（リモート）"));
        SelectButton->setVisible(false);
        AvailableDatabasesComboBox->clear();
        AvailableDatabasesComboBox->setEditable(false);
        m_dm.sessionSettings.SessionType = 1;
        m_dm.applySessionSettings();
        LetEventsRun();
        m_dm.activateSession();
        FillDatabaseList();
        // Takes back the "not available" wording that an earlier failed try may have left.
        RemoteRadioButton->setText(QStringLiteral("リモート（クライアント/サーバ）"));
        AvailableDatabasesComboBoxChange(); // the connect button follows the side now shown
    } catch (const std::exception &e) {
        // Only a database error or a cancelled login counts as the server being unusable. Any
        // other exception is reported and the controls stay as they are.
        const bool engineFailure = dynamic_cast<const DbError *>(&e) || dynamic_cast<const SilentAbort *>(&e);
        if (!engineFailure) {
            ReportDbError(e);
            return;
        }
        // The server cannot be used now: why is said here (a cancelled login says nothing). The
        // dialog stays on the server, so that Enter never lands on a local database the user did
        // not pick.
        const bool cancelled = dynamic_cast<const SilentAbort *>(&e) != nullptr;
        if (!cancelled)
            ReportDbError(e);
        // After a cancelled login the radio's text is left alone, since the server was not found
        // to be unreachable.
        ShowServerUnreachable(!cancelled);
    }
}

// Works from the saved settings alone and does not contact the server. It expects the remote radio
// to be checked already, because the connect button is judged by it.
void TfmConnection::ShowServerUnreachable(bool unreachable)
{
    Label1->setText(QStringLiteral("接続先（リモート）"));
    SelectButton->setVisible(false);
    QComboBox *box = AvailableDatabasesComboBox;
    {
        // Clearing and refilling would emit a text change at each step. The button is updated
        // once, after the blocker's scope ends.
        const QSignalBlocker block(box);
        box->clear();
        box->setEditable(false);
        const QString saved = m_dm.sessionSettings.RemoteDatabase;
        if (!saved.isEmpty())
            box->addItem(saved);
        // An empty saved name leaves the list empty, with -1 for no selection.
        box->setCurrentIndex(box->count() > 0 ? 0 : -1);
    }
    if (unreachable)
        RemoteRadioButton->setText(QStringLiteral("リモート（利用できません）"));
    // With the remote side checked this enables the button even for an empty list, so the user can
    // try the server again.
    AvailableDatabasesComboBoxChange();
}

// Signals stay blocked throughout, so the connect button does not follow by itself: callers must
// call AvailableDatabasesComboBoxChange afterwards.
void TfmConnection::FillDatabaseList()
{
    QComboBox *box = AvailableDatabasesComboBox;
    const QSignalBlocker block(box);
    box->clear();
    if (RemoteRadioButton->isChecked()) {
        box->addItems(m_dm.serverDatabases());
        // findText compares exactly, including case. The saved database is preferred, then the
        // contact database, then the first entry. On an empty list, index 0 selects nothing.
        int at = box->findText(m_dm.sessionSettings.RemoteDatabase);
        if (at < 0)
            at = box->findText(m_dm.contactDatabase()); // the one named at the login box
        box->setCurrentIndex(at >= 0 ? at : 0);
    } else {
        box->addItems(m_dm.recentFolders);
        int at = -1;
        // Folders are compared by SameFolderEntry rather than by their text in the box. The loop
        // ends at the first match: if the second of three fits, at becomes 1 and the third is not
        // looked at.
        for (int i = 0; i < m_dm.recentFolders.size() && at < 0; ++i)
            if (SameFolderEntry(m_dm.recentFolders[i], m_dm.sessionSettings.LocalDatabase))
                at = i;
        box->setCurrentIndex(at >= 0 ? at : 0);
    }
}

void TfmConnection::AvailableDatabasesComboBoxChange()
{
    // The remote side is accepted whatever the list holds, while local text must pass
    // LocalChoiceUsable. Since this runs on each text change, the button follows the typing.
    btn_Connect->setEnabled(RemoteRadioButton->isChecked() || LocalChoiceUsable(AvailableDatabasesComboBox->currentText()));
}

void TfmConnection::SelectButtonClick()
{
    const QString text = AvailableDatabasesComboBox->currentText();
    // Browsing starts at the folder in the box if it exists, else at the saved local one.
    QString start = FolderExists(text) ? text : m_dm.sessionSettings.LocalDatabase;
    // The sample's display name is a label, not a path, so it is dropped even if a folder of that
    // name exists.
    if (start == SampleDisplayName() || !FolderExists(start))
        start.clear();
    const QString chosen = browseFolder ? browseFolder(QStringLiteral("データベースのフォルダを指定します。"), start) : QString();
    // A cancelled choice, or no chooser at all, leaves the box as it was.
    if (chosen.isEmpty())
        return;
    // setEditText needs an editable box, which holds because the select button is shown only on
    // the local side.
    AvailableDatabasesComboBox->setEditText(QDir::toNativeSeparators(chosen));
    AvailableDatabasesComboBoxChange();
}

void TfmConnection::StoreChoice()
{
    StoreDatabaseChoice(m_dm, RemoteRadioButton->isChecked(), AvailableDatabasesComboBox);
}

void TfmConnection::done(int result)
{
    // Stored before the base class closes the dialog and reports the result, so whoever waits for
    // it finds the settings updated.
    if (result == QDialog::Accepted)
        StoreChoice();
    QDialog::done(result);
}

// The request carries the suggested values in and the answers out. On cancel it returns false and
// leaves the request untouched.
bool RemoteLoginDialog(QWidget *parent, LoginRequest &request)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("RemoteLoginDialog"));
    dialog.setWindowTitle(QStringLiteral("ログイン"));
    dialog.setWindowFlags(dialog.windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto *userEdit = new QLineEdit(request.user, &dialog);
    userEdit->setObjectName(QStringLiteral("UserName"));
    userEdit->setMaxLength(64);
    // Starts empty even if the request already holds a password, unlike the user and database
    // fields.
    auto *passwordEdit = new QLineEdit(&dialog);
    passwordEdit->setObjectName(QStringLiteral("Password"));
    passwordEdit->setEchoMode(QLineEdit::Password);
    passwordEdit->setMaxLength(64);
    auto *databaseEdit = new QLineEdit(request.database, &dialog);
    databaseEdit->setObjectName(QStringLiteral("Database"));
    databaseEdit->setMaxLength(255);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("ユーザー名"), userEdit);
    form->addRow(QStringLiteral("パスワード"), passwordEdit);
    // The field is a child of the dialog either way. Outside the form it has no layout to place it
    // and would show over the other controls, so it is hidden.
    if (request.askDatabase)
        form->addRow(QStringLiteral("データベース"), databaseEdit);
    else
        databaseEdit->hide();
    auto *box = new QDialogButtonBox(&dialog);
    // The roles, not the captions, decide whether the box emits accepted or rejected.
    box->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    box->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
    QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addLayout(form);
    layout->addWidget(box);
    (request.user.isEmpty() ? userEdit : passwordEdit)->setFocus();
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Taken as typed, without trimming, so either text may be empty. They are read here because
    // the fields are destroyed with the dialog on return.
    request.user = userEdit->text();
    request.password = passwordEdit->text();
    // Without the question, the database named in the request stays as the caller gave it.
    if (request.askDatabase)
        request.database = databaseEdit->text();
    return true;
}
