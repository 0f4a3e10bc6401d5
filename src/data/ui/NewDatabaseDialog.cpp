/*
 * Makes a database in a local folder or on the server, or upgrades an older one found there.
 * Showing the dialog runs PrepareDialog, which calls the handler of the chosen side; that handler
 * switches the session, fills the list and refreshes the hint and 実行. ExeButtonClick then checks
 * the target and the right to write, and CreateDatabase does the work and answers with an outcome
 * that closes the dialog or keeps it open. The session type changes as soon as a side is chosen,
 * while the folder or database name is stored only after success.
 */
#include "data/ui/NewDatabaseDialog.h"

#include "common/AppPaths.h"
#include "common/Messages.h"
#include "common/ui/ProgBarDlg.h"
#include "data/DataModule.h"
#include "data/DatabaseUpgrade.h"
#include "data/DbError.h"
#include "data/Schema.h"
#include "data/WriteRights.h"
#include "common/SessionSettings.h"
#include "data/ui/DatabaseChoice.h"
#include "common/ui/WaitCursor.h"
#include "common/WorkInProgress.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>

#include <unistd.h>

namespace {

// Asks the system whether this process may write there. A path that does not exist also gives
// false, so ExeButtonClick tests a database file for existence first.
bool writable(const QString &path)
{
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

// A folder's database file holds at least one table (a file that cannot be read counts as data).
bool folderHoldsData(const QString &folder)
{
    if (!QFileInfo::exists(Db::databaseFileIn(folder)))
        return false;
    try {
        std::unique_ptr<Db> db = Db::openFolder(folder);
        return !db->tableNames().isEmpty();
    } catch (const std::exception &) {
        // Counting it as data makes CreateDatabase ask the user before it goes on with such a
        // file.
        return true;
    }
}

// Both callbacks keep the bare dialog pointer, so they must not be used after the
// ProgressDialogScope it came from has ended. The pointer may be null: steps are then dropped, and
// the gauge calls LetEventsRun instead.
UpgradeProgress progressOn(TfmProgBarDlg *dialog)
{
    UpgradeProgress p;
    p.step = [dialog](const QString &step, const QString &counter) {
        if (!dialog)
            return;
        dialog->setStep(step);
        dialog->setCounter(counter);
    };
    p.gauge = [dialog](int percent) {
        if (dialog)
            dialog->QueryProgress(percent);
        else
            LetEventsRun();
    };
    return p;
}

} // namespace

TfmNewDatabase::TfmNewDatabase(Tdm &dm, TfmProgBarDlg *progress, QWidget *parent)
    : QDialog(parent), m_dm(dm), m_progress(progress)
{
    setObjectName(QStringLiteral("fmNewDatabase"));
    setWindowTitle(QStringLiteral("データベースの作成"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    QWidget *header = CreatePictureHeader(this, QStyle::SP_FileDialogNewFolder,
                                          QStringLiteral("メンサルトで使用するデータベースを新規に作成します。"), Dispanel1, 8);
    const SessionRadios radios = CreateSessionRadios(this);
    SessionPanel = radios.panel;
    LocalRadioButton = radios.local;
    RemoteRadioButton = radios.remote;

    Panel3 = new QWidget(this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Label1 = new QLabel(QStringLiteral("接続先"), Panel3);
    Label1->setObjectName(QStringLiteral("Label1"));
    AvailableDatabasesComboBox = CreateDatabaseBox(Panel3);
    SelectButton = CreateSelectButton(Panel3);
    auto *pick = new QHBoxLayout;
    pick->addWidget(AvailableDatabasesComboBox, 1);
    pick->addWidget(SelectButton);
    HintLabel = new QLabel(Panel3);
    HintLabel->setObjectName(QStringLiteral("HintLabel"));
    auto *panelLayout = new QVBoxLayout(Panel3);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(Label1);
    panelLayout->addLayout(pick);
    panelLayout->addWidget(HintLabel);

    QHBoxLayout *buttons = CreateButtonRow(this, ExeButton, QStringLiteral("実行"), QStringLiteral("ExeButton"), CancelButton,
                                          QStringLiteral("CancelButton"));

    auto *body = new QVBoxLayout;
    body->setContentsMargins(14, 8, 14, 10);
    body->addWidget(SessionPanel);
    body->addWidget(Panel3);
    body->addStretch(1);
    body->addLayout(buttons);
    PlaceHeaderAbove(this, header, body);

    // Held in a member, so another browser can be put in its place; SelectButtonClick takes an
    // empty answer as a cancel.
    browseFolder = [this](const QString &title, const QString &start) {
        return QFileDialog::getExistingDirectory(this, title, NearestExistingFolder(start), QFileDialog::ShowDirsOnly);
    };

    // clicked comes from the user and not from setChecked, so code that checks a radio button must
    // call its handler itself. currentTextChanged of the box, in contrast, also fires when the
    // program changes the text.
    connect(LocalRadioButton, &QRadioButton::clicked, this, &TfmNewDatabase::LocalRadioButtonClick);
    connect(RemoteRadioButton, &QRadioButton::clicked, this, &TfmNewDatabase::RemoteRadioButtonClick);
    connect(SelectButton, &QPushButton::clicked, this, &TfmNewDatabase::SelectButtonClick);
    connect(AvailableDatabasesComboBox, &QComboBox::currentTextChanged, this,
            &TfmNewDatabase::AvailableDatabasesComboBoxChange);
    connect(ExeButton, &QPushButton::clicked, this, &TfmNewDatabase::ExeButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void TfmNewDatabase::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Resetting then would throw away what the user has typed.
    if (!event->spontaneous())
        PrepareDialog();
}

void TfmNewDatabase::PrepareDialog()
{
    const bool remoteChoice = m_dm.remoteSessionAllowed;
    // A stored remote type would otherwise select the radio button that is hidden below.
    if (!remoteChoice)
        m_dm.sessionSettings.SessionType = 0;
    SessionPanel->setVisible(remoteChoice);
    // Comes after the radio row is shown or hidden, as hidden widgets do not count in the size
    // hint. A hint of 450 gives a width of 480, one of 520 stays 520.
    setFixedSize(std::max(480, sizeHint().width()), remoteChoice ? 230 : 200);
    LocalRadioButton->setEnabled(true);
    RemoteRadioButton->setEnabled(true);
    AvailableDatabasesComboBox->setEnabled(true);
    QRadioButton *chosen = m_dm.sessionSettings.SessionType == 1 ? RemoteRadioButton : LocalRadioButton;
    // setChecked emits no clicked signal, so the handler of the side is called directly below.
    chosen->setChecked(true);
    if (chosen == RemoteRadioButton)
        RemoteRadioButtonClick();
    else
        LocalRadioButtonClick();
}

// Switches the session to the local side, then offers the recent folders. The type must be in the
// settings before applySessionSettings and activateSession run, and the list is filled only when
// both have passed; an exception on the way is reported and leaves the dialog open.
void TfmNewDatabase::LocalRadioButtonClick()
{
    WaitCursor wait;
    try {
        Label1->setText(QStringLiteral("接続先（ローカル）"));
        SelectButton->setVisible(true);
        AvailableDatabasesComboBox->setEditable(true);
        AvailableDatabasesComboBox->setInsertPolicy(QComboBox::NoInsert);
        AvailableDatabasesComboBox->setCompleter(nullptr);
        m_dm.sessionSettings.SessionType = 0;
        m_dm.applySessionSettings();
        Panel3->setEnabled(true);
        LetEventsRun();
        m_dm.activateSession();
        FillDatabaseList();
        // Happens when there are no recent folders. The sample name gives the user a starting
        // choice instead of an empty box.
        if (AvailableDatabasesComboBox->currentText().isEmpty())
            AvailableDatabasesComboBox->setEditText(SampleDisplayName());
        // FillDatabaseList blocks the signals of the box, so the hint and 実行 are brought up to
        // date by hand.
        AvailableDatabasesComboBoxChange();
    } catch (const std::exception &e) {
        ReportDbError(e);
    }
}

void TfmNewDatabase::RemoteRadioButtonClick()
{
    WaitCursor wait;
    try {
        Label1->setText(QStringLiteral("接続先（リモート）"));
        SelectButton->setVisible(false);
        // Takes the local folders out before the server is asked. The emptied text also runs the
        // change handler, which disables 実行 until a name is there.
        AvailableDatabasesComboBox->clear();
        // The store's database is typed or picked among those the server offers this user.
        AvailableDatabasesComboBox->setEditable(true);
        AvailableDatabasesComboBox->setInsertPolicy(QComboBox::NoInsert);
        AvailableDatabasesComboBox->setCompleter(nullptr);
        Panel3->setEnabled(true);
        m_dm.sessionSettings.SessionType = 1;
        m_dm.applySessionSettings();
        LetEventsRun();
        m_dm.activateSession();
        FillDatabaseList();
        RemoteRadioButton->setText(QStringLiteral("リモート（クライアント/サーバ）"));
        AvailableDatabasesComboBoxChange();
    } catch (const std::exception &e) {
        // Errors other than a database error or a cancelled login are reported, and the dialog
        // stays on the remote side.
        if (!dynamic_cast<const DbError *>(&e) && !dynamic_cast<const SilentAbort *>(&e)) {
            ReportDbError(e);
            return;
        }
        // The server cannot be reached (said why) or the login was cancelled: back to the local
        // side.
        if (!dynamic_cast<const SilentAbort *>(&e))
            ReportDbError(e);
        // The local handler has a try block of its own and does not lead back here, so falling
        // back cannot loop.
        m_dm.sessionSettings.SessionType = 0;
        LocalRadioButton->setChecked(true);
        LocalRadioButtonClick();
    }
}

// Fills the box for the checked side and selects the entry from the settings. Signals are blocked
// meanwhile, so the caller must run AvailableDatabasesComboBoxChange afterwards.
void TfmNewDatabase::FillDatabaseList()
{
    QComboBox *box = AvailableDatabasesComboBox;
    const QSignalBlocker block(box);
    box->clear();
    if (RemoteRadioButton->isChecked()) {
        box->addItems(m_dm.serverDatabases());
        const QString named = m_dm.sessionSettings.RemoteDatabase.trimmed();
        // The name need not be among the listed databases, as the box is editable.
        box->setEditText(named.isEmpty() ? m_dm.contactDatabase() : named);
        return;
    }
    box->addItems(m_dm.recentFolders);
    // The first match wins: with folders A, B, C and B in the settings, row 1 is chosen. Without a
    // match it is row 0; an empty list leaves the text empty, which LocalRadioButtonClick then
    // fills.
    int at = -1;
    for (int i = 0; i < m_dm.recentFolders.size() && at < 0; ++i)
        if (SameFolderEntry(m_dm.recentFolders[i], m_dm.sessionSettings.LocalDatabase))
            at = i;
    box->setCurrentIndex(at >= 0 ? at : 0);
}

void TfmNewDatabase::SelectButtonClick()
{
    const QString text = AvailableDatabasesComboBox->currentText();
    // The sample name is a display text and not a path, so the browser then gets no start folder.
    const QString start = text != SampleDisplayName() && FolderExists(text) ? text : QString();
    const QString chosen = browseFolder ? browseFolder(QStringLiteral("データベースのフォルダを作成します。"), start) : QString();
    if (chosen.isEmpty())
        return;
    AvailableDatabasesComboBox->setEditText(QDir::toNativeSeparators(chosen));
    // Setting the same text again emits no signal, yet the folder may have been made in the
    // browser, so the check runs in any case.
    AvailableDatabasesComboBoxChange();
}

// Sets the hint and 実行 from the current text. On the server side a name that is not blank is
// enough, since the database is opened only at 実行. On the local side a folder that can still be
// made enables 実行 too, with a hint that it is missing.
void TfmNewDatabase::AvailableDatabasesComboBoxChange()
{
    if (RemoteRadioButton->isChecked()) {
        const bool named = !AvailableDatabasesComboBox->currentText().trimmed().isEmpty();
        HintLabel->setText(named ? QString() : QStringLiteral("作成先のデータベース名を入力してください。"));
        ExeButton->setEnabled(named);
        return;
    }
    const NewDatabaseTargetCheck check = CheckNewDatabaseTarget(AvailableDatabasesComboBox->currentText());
    HintLabel->setText(check.hint);
    ExeButton->setEnabled(check.kind != NewDatabaseTarget::Unusable);
}

// Trims as CheckNewDatabaseTarget does, so the folder worked on is the one that was checked.
QString TfmNewDatabase::chosenFolder() const
{
    const QString text = AvailableDatabasesComboBox->currentText().trimmed();
    return text.isEmpty() || text == SampleDisplayName() ? GetSampleDatabaseDir() : text;
}

// Gets the target ready, tests the right to write and hands over to CreateDatabase. Each early
// return leaves the dialog open for another try. On the local side server stays null, which is how
// CreateDatabase tells the two sides apart.
void TfmNewDatabase::ExeButtonClick()
{
    // The target is examined, and made, on a connection of its own: the seat's store and its saved
    // choice stay as they are until a database has been made there.
    std::unique_ptr<Db> server;
    bool allowed = false;
    bool failed = false; // the rights test met a failure it has shown
    if (RemoteRadioButton->isChecked()) {
        const QString name = AvailableDatabasesComboBox->currentText().trimmed();
        if (name.isEmpty())
            return;
        try {
            server = m_dm.openServerDatabase(name.left(255));
        } catch (const std::exception &e) {
            // Refused or cancelled (said, a cancel silently): the dialog stays for another name or
            // its キャンセル, which returns to the database worked on before.
            ReportDbError(e); // the side connection: the store in use is not lost
            return;
        }
        // StoreChoice later reads the name from the box, so the box must show the database that
        // was really opened.
        AvailableDatabasesComboBox->setEditText(server->pgParams().database); // as the login box left it
        try {
            allowed = ProbeWriteRight(*server);
        } catch (const std::exception &e) {
            ReportDbError(e);
            failed = true;
        }
    } else {
        const QString folder = chosenFolder();
        if (!FolderExists(folder)) {
            // Checked again, because the file system may have changed since the hint was set.
            if (CheckNewDatabaseTarget(folder).kind != NewDatabaseTarget::FolderToMake)
                return;
            if (ShowMessage(MsgKind::Question, MsgButtons::YesNo,
                            QStringLiteral("フォルダ「%1」はありません。作成しますか？").arg(QDir::toNativeSeparators(folder)))
                != MsgAnswer::Yes)
                return;
            if (!QDir().mkpath(folder)) {
                ShowWarning(QStringLiteral("フォルダ「%1」を作成できませんでした。").arg(QDir::toNativeSeparators(folder)));
                return;
            }
            // The folder exists now, so the hint that it is missing must go in case the dialog
            // stays open.
            AvailableDatabasesComboBoxChange();
        }
        const QString file = Db::databaseFileIn(folder);
        // The folder must be writable even when the file exists, because SQLite puts its journal
        // beside the database. A file not yet there needs the folder's right alone.
        allowed = writable(folder) && (!QFileInfo::exists(file) || writable(file));
    }
    if (!allowed) {
        if (!failed)
            ShowMessage(MsgKind::Warning, MsgButtons::Ok, QStringLiteral("この操作を実行する権限がありません。"));
        return;
    }
    // The connection stays owned here and closes when this method returns.
    switch (CreateDatabase(server.get())) {
    case CreateOutcome::Made:
        accept();
        break;
    case CreateOutcome::Failed:
        // Said already; the seat goes back to the store it was on.
        reject();
        break;
    case CreateOutcome::NotRun:
        // Answered いいえ, or the target could not be opened: nothing changed, the dialog stays.
        break;
    }
}

// A null server means the local folder. NotRun is returned only before hide(); after it the answer
// is Made or Failed, and the caller closes the dialog with accept() or reject().
TfmNewDatabase::CreateOutcome TfmNewDatabase::CreateDatabase(Db *server)
{
    const bool remote = server != nullptr;
    const QString folder = chosenFolder();

    // 1. Data already there? Asked before anything changes.
    bool hasData = false;
    try {
        if (remote)
            hasData = !server->tableNames().isEmpty();
        else
            hasData = FolderExists(folder) && folderHoldsData(folder);
    } catch (const std::exception &e) {
        m_dm.reportError(e);
        return CreateOutcome::NotRun;
    }
    if (hasData
        && ShowMessage(MsgKind::Warning, MsgButtons::YesNo, QStringLiteral("既にデータが存在します。よろしいですか？")) != MsgAnswer::Yes)
        return CreateOutcome::NotRun;

    // 2, 3. The server database is open already; a folder gets its database file.
    std::unique_ptr<Db> local;
    // Points to the caller's server connection or to local, which is declared out here so that the
    // file stays open until the method returns.
    Db *db = server;
    if (!remote) {
        try {
            SqliteOptions o;
            o.create = true;
            local = Db::openFolder(folder, o);
            db = local.get();
        } catch (const std::exception &e) {
            ReportDbError(e);
            return CreateOutcome::NotRun;
        }
    }
    // Hiding a dialog run by exec() also ends its loop once control returns, so no later path may
    // expect the dialog to stay open.
    hide();

    // An older database of this program is upgraded behind its safety backup, never without one.
    if (HoldsTablesToUpgrade(*db)) {
        UpgradeResult result;
        {
            // The inner block ends the progress scope before the result is shown.
            ProgressDialogScope scope(m_progress, QStringLiteral("バックアップ中"));
            result = UpgradeWithSafetyBackup(*db, progressOn(scope.dialog()));
        }
        ShowUpgradeResult(result);
        if (result.outcome != UpgradeOutcome::Upgraded)
            return CreateOutcome::Failed;
        StoreChoice();
        return CreateOutcome::Made;
    }

    // 4 to 6. Create, with the progress dialog.
    std::exception_ptr failure;
    // Three endings are told apart: created is true on success, failure holds an error to report,
    // and a SilentAbort leaves both unset, so only the closing message appears.
    bool created = false;
    {
        ProgressDialogScope scope(m_progress, QStringLiteral("データベース作成中"));
        const UpgradeProgress progress = progressOn(scope.dialog());
        try {
            CreateOrUpgradeDatabase(*db, [&](int index, int count, const QString &description) {
                progress.step(description, QStringLiteral("%1/%2").arg(index).arg(count));
                // Step 3 of 12 shows "3/12" and 25 percent; a count of 0 gives 0 instead of a
                // division by zero.
                progress.gauge(count > 0 ? index * 100 / count : 0);
            });
            created = true;
        } catch (const SilentAbort &) {
        } catch (...) {
            // Kept for later, so that the error is reported after the progress scope has ended.
            failure = std::current_exception();
        }
    }
    if (failure) {
        try {
            // Thrown again so that ReportCurrentException, which takes no argument, is called
            // while the exception is being handled.
            std::rethrow_exception(failure);
        } catch (...) {
            ReportCurrentException();
        }
    }
    // 7.
    if (!created) {
        ShowMessage(MsgKind::Warning, MsgButtons::Ok, QStringLiteral("データベース新規作成に失敗しました。"));
        return CreateOutcome::Failed;
    }
    ShowMessage(MsgKind::Information, MsgButtons::Ok, QStringLiteral("データベース新規作成が完了しました。"));
    // Stored only now, so a failed creation does not put its target into the settings or the
    // recent folders.
    StoreChoice();
    return CreateOutcome::Made;
}

// Reads the radio button and the box as they stand, so neither may change between the check in
// ExeButtonClick and this call. For the sample database the display name is passed on, not its
// folder.
void TfmNewDatabase::StoreChoice()
{
    StoreDatabaseChoice(m_dm, RemoteRadioButton->isChecked(), AvailableDatabasesComboBox);
}
