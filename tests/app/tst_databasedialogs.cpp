// The new-database and update dialogs on both engines (a local folder, or an existing database of
// the server), and their place in the main window: 新規作成, 更新 and the backup at exit.
#include "PrivateHome.h"
#include "SessionFixture.h"
#include "TestDatabase.h"

#include "app/ui/MainWindow.h"
#include "app/ui/Registrations.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/WindowRegistry.h"
#include "common/RunFlags.h"
#include "common/AppPaths.h"
#include "common/IniFile.h"
#include "common/Messages.h"
#include "data/BackupService.h"
#include "data/DataModule.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/Schema.h"
#include "data/ui/NewDatabaseDialog.h"
#include "data/ui/UpdateDatabaseDialog.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

// Runs the new-database and update dialogs once for each engine row, on databases that
// TestDatabase makes for the test. The usual path is to fill the store, dump it, close the test's
// own connection, aim the session at it and let the dialog work; then the data module disconnects
// and the test reopens the store to compare. Answers to questions are queued in m_messages before
// the click that asks them. The tests with a main window work through dialogRunner, which stands
// in for the user in the modal dialogs. Safety backups and the settings file are state shared on
// disk, so init() clears both before each test.
class tst_DatabaseDialogs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { UsePrivateTestHome(); }
    // Global data: each test function runs once per engine row, times its own rows, and reads the
    // engine with QFETCH_GLOBAL. Tests that apply to local folders alone skip the other engine.
    void initTestCase_data() { AddEngineRows(); }
    void init();
    void cleanup();

    void newDatabaseInEmptyPlace();
    void missingFolderIsOfferedToBeMade_data();
    void missingFolderIsOfferedToBeMade();
    void placeWithDataAsks_data();
    void placeWithDataAsks();
    void answeredNoLeavesTheSeatAlone_data();
    void answeredNoLeavesTheSeatAlone();
    void olderDatabaseTakesTheUpdatePath_data();
    void olderDatabaseTakesTheUpdatePath();
    void updateDialogShowsItsTarget();
    void updateDialog_data();
    void updateDialog();
    void mainWindowActionsAndExitBackup();
    void exitBackupByChoice_data();
    void exitBackupByChoice();

private:
    // Session settings naming the test database: its folder, or the server database.
    void aimAt(TestDatabase &t);
    // A dialog aimed at the test database and ready for 実行.
    std::unique_ptr<TfmNewDatabase> newDatabaseDialog(TestDatabase &t);

    // Declared, and so built, before the data module and destroyed after it; init() and cleanup()
    // keep the same order.
    std::unique_ptr<ScriptedMessages> m_messages;
    std::unique_ptr<Tdm> m_dm;
};

namespace {

// The tests compare these texts whole, so a change of wording in the dialogs has to be made here
// too.
const QString Question = QStringLiteral("既にデータが存在します。よろしいですか？");
const QString Created = QStringLiteral("データベース新規作成が完了しました。");
const QString Updated = QStringLiteral("データベースの更新処理が完了しました。");
const QString NotUpdated = QStringLiteral("データベースの更新処理に失敗しました。");

// Adds customers C1 to C3 in one transaction of its own. For i = 2 the row is C2, 得意先2, 2000 yen.
// The one query is bound anew and run again for each row.
void fillSome(Db &db)
{
    DbTransaction tx(db);
    DbQuery q(db, QStringLiteral("INSERT INTO Customer (CustomerNo, CustomerName, FirstClaim) VALUES (?, ?, ?)"));
    for (int i = 1; i <= 3; ++i)
        q.bind(0, QStringLiteral("C%1").arg(i)).bind(1, QStringLiteral("得意先%1").arg(i)).bind(2, Currency::fromYen(1000 * i)).exec();
    tx.commit();
}

// A database of version 2.0 with a few customers; with badText one of them holds a character code
// page 932 cannot encode, which makes the upgrade fail.
void makeVersion20(Db &db, bool badText)
{
    // Comes before the transaction below, because fillSome() opens and commits its own.
    fillSome(db);
    DbTransaction tx(db);
    // Only the marks say 2.0: the tables keep the layout they were made with, and each required
    // table has its version rewritten. Together with the DbName below this is what later reads as
    // version 200.
    for (const QString &name : GetRequiredTables())
        WriteTableVersion(db, name, FindTable(name)->tableDescription, TableVersion{2, 0});
    db.exec(QStringLiteral("UPDATE FoundInfo SET DbName = 'mensalto200'"));
    // C2 comes from fillSome(); without that row the UPDATE would change nothing and the upgrade
    // would have no reason to fail.
    if (badText)
        db.exec(QStringLiteral("UPDATE Customer SET CustomerName = 'カフェ☕' WHERE CustomerNo = 'C2'"));
    tx.commit();
}

// Used after an upgrade, when a full dump can no longer be compared because the upgrade itself
// changes the database.
qint64 customers(Db &db)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM Customer")).toLongLong();
}

// Gives an empty list if the folder does not exist, so init() may call it before a first backup
// was made.
QStringList safetyBackups()
{
    return QDir(SafetyBackupDir()).entryList({QStringLiteral("*.bkp")}, QDir::Files);
}

} // namespace

void tst_DatabaseDialogs::init()
{
    QFile::remove(GetIniFileName());
    // The tests count these files afterwards, one after a failed upgrade and none after a good
    // one, so a leftover from an earlier test would spoil the count.
    for (const QString &f : safetyBackups())
        QFile::remove(QDir(SafetyBackupDir()).filePath(f));
    m_messages = std::make_unique<ScriptedMessages>();
    m_dm = std::make_unique<Tdm>();
}

void tst_DatabaseDialogs::cleanup()
{
    m_dm.reset();
    m_messages.reset();
}

// Sets the session settings and opens nothing; a test that needs a connection calls
// connectDatabase() or OpenDatabase() afterwards.
void tst_DatabaseDialogs::aimAt(TestDatabase &t)
{
    PointSessionAt(*m_dm, t);
}

// Call aimAt() first: for a server the dialog takes the database name from the session settings.
// For SQLite the folder is typed in, and that has to follow PrepareDialog(), which fills the box
// itself.
std::unique_ptr<TfmNewDatabase> tst_DatabaseDialogs::newDatabaseDialog(TestDatabase &t)
{
    auto dialog = std::make_unique<TfmNewDatabase>(*m_dm, nullptr);
    dialog->PrepareDialog();
    if (t.engine() == DbEngine::SQLite)
        dialog->AvailableDatabasesComboBox->setEditText(t.folder());
    return dialog;
}

void tst_DatabaseDialogs::newDatabaseInEmptyPlace()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Empty);
    // Lets go of the test's own connection, so that the dialog works on the store alone; reopen()
    // further down takes it back to look at the result.
    t.closeConnection();
    const QString previousFolder = QStringLiteral("/data/previous");
    m_dm->sessionSettings.LocalDatabase = previousFolder;
    aimAt(t);
    auto dialog = newDatabaseDialog(t);
    const bool remote = engine == DbEngine::PostgreSQL;
    QCOMPARE(dialog->SessionPanel->isVisibleTo(dialog.get()), remote);
    // The panel with the two radio buttons is shown only when a remote session is allowed, and the
    // dialog is 30 pixels lower without it.
    QCOMPARE(dialog->height(), remote ? 230 : 200);
    QCOMPARE(dialog->RemoteRadioButton->isChecked(), remote);
    QCOMPARE(dialog->Label1->text(), remote ? QStringLiteral("接続先（リモート）") : QStringLiteral("接続先（ローカル）"));
    QVERIFY(dialog->Panel3->isEnabled()); // a server database is typed or picked too
    QCOMPARE(dialog->AvailableDatabasesComboBox->currentText(), remote ? t.pgParams().database : t.folder());
    QVERIFY(dialog->ExeButton->isEnabled());

    // Called directly, with no modal loop, so the work is finished when the call returns and
    // result() can be read at once.
    dialog->ExeButtonClick();
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QCOMPARE(m_messages->texts(), QStringList{Created});
    t.reopen();
    // 210 is the current version; a database marked 2.0 by makeVersion20() reads as 200.
    QCOMPARE(DetectDbVersion(t.db()), 210);
    QVERIFY(!RequiredTableMissing(t.db()));
    QCOMPARE(m_dm->sessionSettings.SessionType, remote ? 1 : 0);
    if (!remote) {
        QCOMPARE(m_dm->sessionSettings.LocalDatabase, t.folder());
        // value(0) gives an empty string for an empty list, so a missing entry shows up as a
        // failed comparison.
        QCOMPARE(m_dm->recentFolders.value(0), t.folder());
    }
}

void tst_DatabaseDialogs::missingFolderIsOfferedToBeMade_data()
{
    QTest::addColumn<QString>("place"); // under a fresh folder
    QTest::addColumn<QString>("hint");
    // Held as int so that -1 can mean that no question comes. The test also reads it as the state
    // of the button: 0 or more means 実行 is enabled.
    QTest::addColumn<int>("answer");    // to the question, -1 none asked
    QTest::addColumn<bool>("created");
    const QString toMake = QStringLiteral("このフォルダはありません。［実行］で作成できます。");
    // Two levels are missing here, shop and 2025 below it, and one Yes has to make both.
    QTest::newRow("missing folder, made") << "shop/2025" << toMake << int(MsgAnswer::Yes) << true;
    QTest::newRow("missing folder, not made") << "shop" << toMake << int(MsgAnswer::No) << false;
    QTest::newRow("relative name") << "relative" << QStringLiteral("フォルダは「/」から始まる場所で指定してください。") << -1 << false;
    // file.txt is an ordinary file, so no folder can be made below it. The dialog has to see that
    // before 実行, with the button disabled and no question asked.
    QTest::newRow("under a file") << "file.txt/shop" << QStringLiteral("この場所にはフォルダを作成できません。") << -1 << false;
}

void tst_DatabaseDialogs::missingFolderIsOfferedToBeMade()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, place);
    QFETCH(QString, hint);
    QFETCH(int, answer);
    QFETCH(bool, created);
    if (engine != DbEngine::SQLite)
        QSKIP("folders are the local side's");
    QTemporaryDir base;
    // Made for the last row; the other rows leave it alone.
    QFile file(QDir(base.path()).filePath(QStringLiteral("file.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // The relative name goes in as it is, since joining it to the base would make it absolute. The
    // others become full paths, such as shop/2025 under the fresh folder.
    const QString folder = place == u"relative" ? place : QDir(base.path()).filePath(place);
    TfmNewDatabase dialog(*m_dm, nullptr);
    dialog.PrepareDialog();
    dialog.AvailableDatabasesComboBox->setEditText(folder);
    // Before 実行 the dialog says what it will do, or why it cannot.
    QCOMPARE(dialog.HintLabel->text(), hint);
    QCOMPARE(dialog.ExeButton->isEnabled(), answer >= 0);
    if (answer < 0)
        return;
    // Queued before the click, because the question is asked and answered inside it.
    m_messages->answer(MsgAnswer(answer));
    dialog.ExeButton->click();
    QCOMPARE(m_messages->texts().value(0), QStringLiteral("フォルダ「%1」はありません。作成しますか？").arg(folder));
    QCOMPARE(QFileInfo(folder).isDir(), created);
    if (!created) {
        // Nothing made; the dialog stays for another choice.
        QCOMPARE(m_messages->texts().size(), 1);
        QCOMPARE(dialog.result(), 0);
        // Still empty as in a fresh data module: a folder that was turned down must not become the
        // chosen one.
        QCOMPARE(m_dm->sessionSettings.LocalDatabase, QString());
        return;
    }
    QCOMPARE(m_messages->texts().value(1), Created);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(m_dm->sessionSettings.LocalDatabase, folder);
    // Opens the folder on a connection of its own, so the check does not lean on what the data
    // module believes it made.
    auto db = Db::openFolder(folder);
    QCOMPARE(DetectDbVersion(*db), 210);
}

void tst_DatabaseDialogs::placeWithDataAsks_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("no") << false;
    QTest::newRow("yes") << true;
}

void tst_DatabaseDialogs::placeWithDataAsks()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(bool, yes);
    TestDatabase t(engine, TestSchema::Current);
    fillSome(t.db());
    // Taken while the test's connection is still open, and compared after the dialog is done: a
    // store that already holds data is taken over, not made anew.
    const QStringList before = DumpDatabase(t.db());
    t.closeConnection();
    const QString previousFolder = QStringLiteral("/data/previous");
    m_dm->sessionSettings.LocalDatabase = previousFolder;
    aimAt(t);
    // aimAt() has just put the test folder in this setting. The earlier folder goes back in, or
    // the No case could not show that the setting was left alone.
    if (engine == DbEngine::SQLite)
        m_dm->sessionSettings.LocalDatabase = previousFolder;
    auto dialog = newDatabaseDialog(t);
    m_messages->answer(yes ? MsgAnswer::Yes : MsgAnswer::No);
    dialog->ExeButtonClick();
    // Made: OK; いいえ keeps the dialog for another choice.
    QCOMPARE(dialog->result(), yes ? int(QDialog::Accepted) : 0);
    QStringList expected{Question};
    if (yes)
        expected << Created;
    QCOMPARE(m_messages->texts(), expected);
    // The kind of buttons is checked too, since a box with just OK would show the same text.
    QCOMPARE(m_messages->messages().front().buttons, MsgButtons::YesNo);
    // The data module lets go first, so that the dump below is read with no other connection of
    // this test on the store.
    m_dm->disconnect();
    t.reopen();
    // The data stay either way; only Yes makes it the chosen database.
    QCOMPARE(DumpDatabase(t.db()), before);
    if (engine == DbEngine::SQLite)
        QCOMPARE(m_dm->sessionSettings.LocalDatabase, yes ? t.folder() : previousFolder);
}

void tst_DatabaseDialogs::answeredNoLeavesTheSeatAlone_data()
{
    QTest::addColumn<bool>("thenYes"); // after いいえ: はい, else キャンセル
    QTest::newRow("no, then cancel") << false;
    QTest::newRow("no, then yes") << true;
}

// Lets a main window work on one store, aims 新規作成 at a second one that holds data, and answers No.
// State is recorded inside the dialog right after No, then once more after Cancel or a second
// click with Yes, so that both moments can be judged apart.
void tst_DatabaseDialogs::answeredNoLeavesTheSeatAlone()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(bool, thenYes);
    // The seat works on one store; 新規作成 names another that holds data (a server database with
    // its tables, a folder with its database).
    TestDatabase store(engine, TestSchema::Current);
    TestDatabase target(engine, TestSchema::Current);
    fillSome(target.db());
    const QStringList targetBefore = DumpDatabase(target.db());
    store.closeConnection();
    target.closeConnection();
    const bool remote = engine == DbEngine::PostgreSQL;
    // Builds the same text as locationText() and the first status panel: host, port and database
    // for a server, the absolute path for a folder. That lets attached places be compared as
    // strings on both engines.
    const auto where = [remote](TestDatabase &t) {
        const PgConnectParams &p = t.pgParams();
        return remote ? QStringLiteral("サーバ %1:%2 のデータベース %3").arg(p.hostOrAddress()).arg(p.port).arg(p.database)
                      : QDir(t.folder()).absolutePath();
    };
    const QString targetName = remote ? target.pgParams().database : target.folder();

    WindowRegistry registry;
    // The registry is filled before the main window gets it.
    RegisterAllWindows(registry);
    Services services(*m_dm);
    TfmMain main(services, registry);
    aimAt(store);
    m_dm->applySessionSettings();
    QVERIFY(main.OpenDatabase());
    QCOMPARE(m_dm->locationText(), where(store));
    // Saves once so that the file exists and names the store; the bytes read next are the state
    // that No must not change.
    main.SaveSettings();
    // Returns an empty array if the file cannot be opened. The check on fileBefore below keeps two
    // failed reads from passing as equal files.
    const auto fileBytes = [] {
        QFile f(GetIniFileName());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray fileBefore = fileBytes();
    QVERIFY(!fileBefore.isEmpty());
    const TSessionSettings session = m_dm->sessionSettings;

    // Starts with the wrong value on purpose: if the runner is not called, the comparison after
    // the action fails instead of passing by chance.
    bool remoteShown = !remote;
    bool stayedOpen = false;
    QStringList askedOnNo;
    QString attachedOnNo;
    TSessionSettings sessionOnNo;
    QByteArray fileOnNo;
    main.dialogRunner = [&](QDialog &d) {
        // A dialog of another class is turned down at once, so the recorded values can only come
        // from the new-database dialog.
        auto *dialog = qobject_cast<TfmNewDatabase *>(&d);
        if (!dialog)
            return int(QDialog::Rejected);
        // Without show() the dialog would not be visible to begin with, and isVisible() could not
        // tell later that No left it open.
        dialog->show();
        remoteShown = dialog->RemoteRadioButton->isChecked();
        dialog->AvailableDatabasesComboBox->setEditText(targetName);
        m_messages->answer(MsgAnswer::No);
        dialog->ExeButton->click();
        // Copied now, because the second click adds further messages to the same list.
        askedOnNo = m_messages->texts();
        stayedOpen = dialog->isVisible() && dialog->result() == 0;
        attachedOnNo = m_dm->locationText();
        sessionOnNo = m_dm->sessionSettings;
        fileOnNo = fileBytes();
        if (thenYes) {
            // The same question comes again on the second click, so a second answer has to be
            // queued.
            m_messages->answer(MsgAnswer::Yes);
            dialog->ExeButton->click();
        } else {
            dialog->CancelButton->click();
        }
        return dialog->result();
    };
    // Drops what opening the store may have said, so the lists compared below hold the dialog's
    // messages alone.
    m_messages->clear();
    main.NewDataExecute();

    // いいえ: the dialog still open, nothing attached to the target, no setting changed.
    QCOMPARE(remoteShown, remote);
    QCOMPARE(askedOnNo, QStringList{Question});
    // Asks only that the target is not attached. That the seat is back on its store is checked
    // further down, once Cancel has closed the dialog.
    QVERIFY(attachedOnNo != where(target));
    QCOMPARE(sessionOnNo.SessionType, session.SessionType);
    QCOMPARE(sessionOnNo.LocalDatabase, session.LocalDatabase);
    QCOMPARE(sessionOnNo.RemoteDatabase, session.RemoteDatabase);
    QCOMPARE(fileOnNo, fileBefore);
    QVERIFY(stayedOpen);
    QCOMPARE(main.actionState(), StateDatabaseOpen);
    // Writes the settings from memory again. A value changed by No or Cancel but not yet saved
    // would now show in the file.
    main.SaveSettings();
    const IniFile onDisk(GetIniFileName());
    if (!thenYes) {
        // キャンセル: the seat is back on its store; the settings file as it was, byte for byte.
        QCOMPARE(m_messages->texts(), QStringList{Question});
        QCOMPARE(m_dm->locationText(), where(store));
        QCOMPARE(main.panelText(0), where(store));
        QCOMPARE(fileBytes(), fileBefore);
    } else {
        // はい: made, it is the seat's store and its saved choice.
        QCOMPARE(m_messages->texts(), (QStringList{Question, Question, Created}));
        QCOMPARE(m_dm->locationText(), where(target));
        QCOMPARE(main.panelText(0), where(target));
        const QString key = remote ? QStringLiteral("RemoteDatabase") : QStringLiteral("LocalDatabase");
        QCOMPARE(onDisk.readString(QStringLiteral("Session Info"), key), targetName);
    }
    m_dm->disconnect();
    target.reopen();
    // Holds for both rows: even after Yes, a database of the current version is taken over with
    // its data untouched.
    QCOMPARE(DumpDatabase(target.db()), targetBefore);
}

void tst_DatabaseDialogs::olderDatabaseTakesTheUpdatePath_data()
{
    QTest::addColumn<bool>("badText");
    QTest::newRow("upgraded") << false;
    QTest::newRow("upgrade fails: restored") << true;
}

// Answering Yes for a database of version 2.0 must upgrade it instead of making a new one. With
// badText the upgrade fails midway, and the store has to come back as it was.
void tst_DatabaseDialogs::olderDatabaseTakesTheUpdatePath()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(bool, badText);
    TestDatabase t(engine, TestSchema::Current);
    makeVersion20(t.db(), badText);
    const QStringList before = DumpDatabase(t.db());
    t.closeConnection();
    const QString previousFolder = QStringLiteral("/data/previous");
    aimAt(t);
    // Set after aimAt(), which would overwrite it. A failed upgrade has to leave this folder in
    // place and a good one has to replace it.
    if (engine == DbEngine::SQLite)
        m_dm->sessionSettings.LocalDatabase = previousFolder;
    auto dialog = newDatabaseDialog(t);
    m_messages->answer(MsgAnswer::Yes);
    dialog->ExeButtonClick();

    const QStringList texts = m_messages->texts();
    // Only the two ends are fixed: the question comes first and the outcome last, and a failure
    // may report its cause between them.
    QCOMPARE(texts.first(), Question);
    QCOMPARE(texts.last(), badText ? NotUpdated : Updated);
    QVERIFY(!texts.contains(Created));
    m_dm->disconnect();
    t.reopen();
    if (badText) {
        // Put back from the safety backup, which is kept.
        QCOMPARE(DumpDatabase(t.db()), before);
        QCOMPARE(DetectDbVersion(t.db()), 200);
        // The safety backup is removed after a good upgrade and kept after a failed one, so the
        // count tells which way the dialog went.
        QCOMPARE(safetyBackups().size(), 1);
        if (engine == DbEngine::SQLite)
            QCOMPARE(m_dm->sessionSettings.LocalDatabase, previousFolder);
    } else {
        QCOMPARE(DetectDbVersion(t.db()), 210);
        QCOMPARE(customers(t.db()), 3);
        QCOMPARE(safetyBackups(), QStringList());
        if (engine == DbEngine::SQLite)
            QCOMPARE(m_dm->sessionSettings.LocalDatabase, t.folder());
    }
}

void tst_DatabaseDialogs::updateDialogShowsItsTarget()
{
    QFETCH_GLOBAL(DbEngine, engine);
    {
        TfmUpdateDatabase dialog(*m_dm, nullptr);
        dialog.FormShow();
        QCOMPARE(dialog.Label1->text(), QStringLiteral("現在の接続先"));
        QCOMPARE(dialog.UpdateDBpath->text(), QStringLiteral("未接続"));
        QVERIFY(!dialog.ExeButton->isEnabled());
    }
    TestDatabase t(engine, TestSchema::Current);
    aimAt(t);
    QVERIFY(m_dm->connectDatabase());
    TfmUpdateDatabase dialog(*m_dm, nullptr);
    dialog.FormShow();
    QVERIFY(dialog.ExeButton->isEnabled());
    if (engine == DbEngine::SQLite) {
        QCOMPARE(dialog.Label1->text(), QStringLiteral("現在の接続先（ローカル）"));
        QCOMPARE(dialog.UpdateDBpath->text(), t.folder());
    } else {
        QCOMPARE(dialog.Label1->text(), QStringLiteral("現在の接続先（リモート）"));
        // The escapes stand for two backslashes, Remote and one more backslash, so a database
        // called shop would show as \\Remote\shop.
        QCOMPARE(dialog.UpdateDBpath->text(), QStringLiteral("\\\\Remote\\") + t.pgParams().database);
    }
}

void tst_DatabaseDialogs::updateDialog_data()
{
    QTest::addColumn<bool>("badText");
    QTest::newRow("upgraded") << false;
    QTest::newRow("upgrade fails: restored") << true;
}

void tst_DatabaseDialogs::updateDialog()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(bool, badText);
    TestDatabase t(engine, TestSchema::Current);
    makeVersion20(t.db(), badText);
    const QStringList before = DumpDatabase(t.db());
    t.closeConnection();
    aimAt(t);
    // Connecting works for an older database and does not upgrade it; the dialog needs that open
    // connection as its target.
    QVERIFY(m_dm->connectDatabase());
    TfmUpdateDatabase dialog(*m_dm, nullptr);
    dialog.FormShow();
    dialog.ExeButtonClick();
    // Accepted in both rows: the result says that the dialog has finished, and success or failure
    // is told by the last message.
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(m_messages->texts().last(), badText ? NotUpdated : Updated);
    QCOMPARE(m_messages->texts().size(), badText ? 2 : 1); // the cause, then the outcome
    m_dm->disconnect();
    t.reopen();
    if (badText) {
        QCOMPARE(DumpDatabase(t.db()), before);
        QCOMPARE(safetyBackups().size(), 1);
    } else {
        QCOMPARE(DetectDbVersion(t.db()), 210);
        QCOMPARE(customers(t.db()), 3);
        QCOMPARE(safetyBackups(), QStringList());
    }
}

// One main window goes through upgrade, new database and exit in turn, and each part starts from
// the database the part before it left open.
void tst_DatabaseDialogs::mainWindowActionsAndExitBackup()
{
    QFETCH_GLOBAL(DbEngine, engine);
    if (engine != DbEngine::SQLite)
        QSKIP("the backup at exit is made for local databases only");
    WindowRegistry registry;
    RegisterAllWindows(registry);
    Services services(*m_dm);
    TfmMain main(services, registry);
    QTemporaryDir fresh;
    // Serves both actions: it presses the button named ExeButton in whatever dialog comes up, and
    // types the fresh folder first if it is the new-database one.
    main.dialogRunner = [&](QDialog &d) {
        d.show();
        if (auto *n = qobject_cast<TfmNewDatabase *>(&d))
            n->AvailableDatabasesComboBox->setEditText(fresh.path());
        d.findChild<QPushButton *>(QStringLiteral("ExeButton"))->click();
        return d.result();
    };
    QVERIFY(main.action(QStringLiteral("NewData"))->isVisible());
    QVERIFY(main.action(QStringLiteral("Renewdb"))->isVisible());

    // 更新: an older database opens only after the upgrade.
    TestDatabase t(engine, TestSchema::Current);
    makeVersion20(t.db(), false);
    t.closeConnection();
    aimAt(t);
    // Unlike connectDatabase(), OpenDatabase() turns an older version away. Its messages are
    // cleared next, so that the list below holds those of 更新 alone.
    QVERIFY(!main.OpenDatabase());
    m_messages->clear();
    main.execute(QStringLiteral("Renewdb"));
    // One message: choosing 更新 from the menu asks no question before the upgrade.
    QCOMPARE(m_messages->texts(), QStringList{Updated});
    QCOMPARE(main.actionState(), StateDatabaseOpen);

    // 新規作成: an empty folder becomes the open database.
    m_messages->clear();
    main.execute(QStringLiteral("NewData"));
    QCOMPARE(m_messages->texts(), QStringList{Created});
    QCOMPARE(m_dm->sessionSettings.LocalDatabase, fresh.path());
    QCOMPARE(main.actionState(), StateDatabaseOpen);
    QCOMPARE(m_dm->locationText(), QDir(fresh.path()).absolutePath());

    // At exit, BackupType 2 backs the open database up without asking.
    QTemporaryDir backups;
    m_dm->ini().writeInteger(QStringLiteral("Option"), QStringLiteral("BackupType"), 2);
    m_dm->ini().writeString(QStringLiteral("Option"), QStringLiteral("BackupDirectory"), backups.path());
    // close() sends the close event even to a window that was not shown and returns true when the
    // event is accepted; the backup is written during this call.
    QVERIFY(main.close());
    // The backup goes into a subfolder of the chosen directory, named by BackupDatabaseWord() for
    // the current session.
    const QDir folder(QDir(backups.path()).filePath(BackupDatabaseWord(m_dm->sessionSettings)));
    const QStringList written = folder.entryList({QStringLiteral("*.bkp")}, QDir::Files);
    QCOMPARE(written.size(), 1);
    QString description;
    quint16 info = 0;
    QStringList tables;
    QVERIFY(ReadBackupInfo(folder.filePath(written.first()), description, info, tables));
    // The gap after メンサルト is a full-width space, so an ordinary space here would make the
    // comparison fail.
    QCOMPARE(description, QStringLiteral("メンサルト　mensalto210-FullBackup"));
    QCOMPARE(tables, GetRequiredTables());
}

void tst_DatabaseDialogs::exitBackupByChoice_data()
{
    QTest::addColumn<int>("backupType");
    QTest::addColumn<bool>("written");
    QTest::newRow("0: none") << 0 << false;
    // The backup window: its 実行 writes the backup of its first naming mode.
    QTest::newRow("1: the backup window") << 1 << true;
    QTest::newRow("2: silent") << 2 << true;
}

// Closes the main window under each backup choice, then checks how many windows came up, what was
// said and which file was written.
void tst_DatabaseDialogs::exitBackupByChoice()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(int, backupType);
    QFETCH(bool, written);
    if (engine != DbEngine::SQLite)
        QSKIP("the backup at exit is made for local databases only");
    TestDatabase t(engine, TestSchema::Current);
    t.closeConnection();
    aimAt(t);
    WindowRegistry registry;
    RegisterAllWindows(registry);
    Services services(*m_dm);
    TfmMain main(services, registry);
    int windowsShown = 0;
    // Counts the windows, since choices 1 and 2 both leave one file and differ in whether a dialog
    // was shown.
    main.dialogRunner = [&](QDialog &d) {
        ++windowsShown;
        d.show();
        d.findChild<QPushButton *>(QStringLiteral("ExeButton"))->click();
        return d.result();
    };
    QVERIFY(main.OpenDatabase());
    QTemporaryDir backups;
    // Written to the data module's own settings after opening and before closing, as the choice is
    // needed when the window closes.
    m_dm->ini().writeInteger(QStringLiteral("Option"), QStringLiteral("BackupType"), backupType);
    m_dm->ini().writeString(QStringLiteral("Option"), QStringLiteral("BackupDirectory"), backups.path());
    // Taken before the backup, so the date in the file name can be this day or the next one, but
    // not an earlier one.
    const QDate today = QDate::currentDate();
    QVERIFY(main.close());
    const QString word = BackupDatabaseWord(m_dm->sessionSettings);
    const QStringList files = QDir(QDir(backups.path()).filePath(word)).entryList({QStringLiteral("*.bkp")}, QDir::Files);
    QCOMPARE(windowsShown, backupType == 1 ? 1 : 0);
    // The silent backup reports nothing; the success message belongs to the backup window.
    QCOMPARE(m_messages->texts(), backupType == 1 ? QStringList{QStringLiteral("バックアップに成功しました。")} : QStringList());
    if (!written) {
        QVERIFY(files.isEmpty());
        return;
    }
    QCOMPARE(files.size(), 1);
    // Named for today (a run across midnight may name the next day).
    const QString stamp = files.first().mid(word.size() + 1, 8);
    // The file name starts with the word, one separator and then eight digits of date. With a word
    // of 4 characters the stamp is characters 5 to 12, counted from 0.
    QVERIFY2(stamp == today.toString(QStringLiteral("yyyyMMdd")) || stamp == today.addDays(1).toString(QStringLiteral("yyyyMMdd")),
             qPrintable(files.first()));
    QString description;
    quint16 info = 0;
    QStringList tables;
    QVERIFY(ReadBackupInfo(QDir(QDir(backups.path()).filePath(word)).filePath(files.first()), description, info, tables));
    QCOMPARE(tables, GetRequiredTables());
}

QTEST_MAIN(tst_DatabaseDialogs)
#include "tst_databasedialogs.moc"
