// The open-database sequence on both engines: what each kind of database ends in (message, action
// state, caption, status panel, shared data), and the actions that need the company row.
#include "KeepPicture.h"
#include "PrivateHome.h"
#include "SessionFixture.h"
#include "TestDatabase.h"

#include "app/OpenDatabase.h"
#include "app/VersionInfo.h"
#include "app/ui/MainWindow.h"
#include "app/ui/Program.h"
#include "common/AppPaths.h"
#include "widgets/ui/ChildWindow.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/WindowRegistry.h"
#include "common/RunFlags.h"
#include "common/Messages.h"
#include "data/DataModule.h"
#include "data/DbQuery.h"
#include "data/Schema.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QMdiArea>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>

// Drives TfmMain::OpenDatabase() against real test databases, once for each engine row. A test
// usually prepares a TestDatabase, lets attach() write its location into the session settings, has
// makeWindow() build the window and apply those settings, then opens and compares messages, action
// state, caption and status panel. init() and cleanup() give each test its own message script and
// data module. The last test builds a whole Program with its own data module instead, but still
// reads the messages from the shared script.
class tst_OpenDatabase : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // These are global rows, which QFETCH_GLOBAL reads: every test function runs again for each
    // engine, and those with local rows run each of them on each engine.
    void initTestCase_data() { AddEngineRows(); }
    void initTestCase() { UsePrivateTestHome(); }
    void init();
    void cleanup();

    void endsInItsState_data();
    void endsInItsState();
    void failedReloadIsAFailedOpen();
    void earlierLayoutIsRebuilt();
    void earlierLayoutWhileAnotherSeatWrites();
    void failureAfterSuccessResetsCaption();
    void stockInquiryAsksWithoutStockKeeping();
    void readOnlyDatabaseSaysSo();
    void storeNamedAfterAChildWindowCloses_data();
    void storeNamedAfterAChildWindowCloses();

private:
    void attach(TestDatabase &t);
    void makeWindow();

    std::unique_ptr<ScriptedMessages> m_messages;
    std::unique_ptr<Tdm> m_dm;
    std::unique_ptr<Services> m_services;
    // Kept for the whole run: cleanup() does not empty it, so registrations carry over from one
    // test to the next.
    WindowRegistry m_registry;
    std::unique_ptr<TfmMain> m_main;
};

namespace {

// Makes FoundInfo look like that of another release by setting both its table version and its
// database name. The UPDATE has no WHERE and inserts nothing, so the company row must already
// exist.
void stampFoundInfo(Db &db, TableVersion version, const QString &dbName)
{
    WriteTableVersion(db, QStringLiteral("FoundInfo"), QStringLiteral("基本情報"), version);
    DbQuery q(db, QStringLiteral("UPDATE FoundInfo SET DbName = ?"));
    q.bind(0, dbName).exec();
}

void setStoreName(Db &db, const QString &name)
{
    DbQuery q(db, QStringLiteral("UPDATE FoundInfo SET StoreName = ?"));
    q.bind(0, name).exec();
}

// Makes the register Customer as earlier builds laid it out on SQLite (the program's collation
// declared on its text columns), with one customer.
void makeEarlierLayoutCustomer(Db &db)
{
    // The lookup result is dereferenced at once, so the schema must list Customer.
    const TableDef &customer = *FindTable(QStringLiteral("Customer"));
    QStringList sql = GetCreateTableSql(DbEngine::SQLite, customer);
    // Matches a text type only when a space, comma or closing bracket follows, and leaves that
    // character in place. For example, "x VARCHAR(40) NOT NULL" becomes "x VARCHAR(40) COLLATE ja
    // NOT NULL". Only the first statement is changed.
    const QRegularExpression text(QStringLiteral(R"(( VARCHAR\(\d+\)| TEXT)(?=[ ,)]))"));
    sql[0].replace(text, QStringLiteral("\\1 COLLATE ja"));
    // The old table is moved aside first, because the new one needs its name while the rows are
    // still to be copied.
    db.exec(QStringLiteral("ALTER TABLE Customer RENAME TO customer_before"));
    for (const QString &s : sql)
        db.exec(s);
    // SELECT * copies by position, so both tables must have the same columns in the same order;
    // here the two differ only in the collation.
    db.exec(QStringLiteral("INSERT INTO Customer SELECT * FROM customer_before"));
    db.exec(QStringLiteral("DROP TABLE customer_before"));
    // This row is what earlierLayoutIsRebuilt() looks up afterwards to show that the rebuild keeps
    // the data.
    DbQuery(db, QStringLiteral("INSERT INTO Customer (CustomerNo, CustomerName) VALUES (?, ?)"))
        .bind(0, QStringLiteral("C1")).bind(1, QStringLiteral("喫茶ポプラ")).exec();
}

// Builds the expected title with the program's own function, so a comparison shows which store
// name was used, not whether the wording is right. The version at the end is checked separately in
// failureAfterSuccessResetsCaption().
QString caption(const QString &store)
{
    return BuildMainCaption(ReadVersionInfo(), store);
}

} // namespace

void tst_OpenDatabase::init()
{
    // Made before the data module and released after it, so the script is in place for as long as
    // anything that might raise a message.
    m_messages = std::make_unique<ScriptedMessages>();
    m_dm = std::make_unique<Tdm>();
}

// Takes things down in the reverse order of building: the window was given the services, and the
// services the data module. Resetting an empty pointer does nothing, so tests that never called
// makeWindow() need no special case.
void tst_OpenDatabase::cleanup()
{
    m_main.reset();
    m_services.reset();
    m_dm.reset();
    m_messages.reset();
}

// Points the settings at the test database: its folder, or its server database.
void tst_OpenDatabase::attach(TestDatabase &t)
{
    // A reference, so the assignments change the data module's own settings. They are only stored
    // here; makeWindow() or the next open puts them to use.
    TSessionSettings &s = m_dm->sessionSettings;
    if (t.engine() == DbEngine::SQLite) {
        s.SessionType = 0;
        // The setting takes the folder that holds the database, not a file name.
        s.LocalDatabase = t.folder();
        return;
    }
    const PgConnectParams &p = t.pgParams();
    s.SessionType = 1;
    s.RemoteAddress = p.hostOrAddress();
    s.RemotePort = std::uint16_t(p.port);
    s.RemoteUser = p.user;
    s.RemotePassword = p.password;
    s.RemoteDatabase = p.database;
    s.RemoteTimeout = 60; // the longest a connection attempt waits: a loaded machine is slow
}

// Call attach() first, since the settings are applied at the end of this method. It does not open
// the database; each test does that itself.
void tst_OpenDatabase::makeWindow()
{
    // An empty dialog is enough, as the tests only look at whether the Backup action is enabled
    // and never trigger it.
    m_registry.addDialog(QStringLiteral("TfmBackup"), [](Services &, QWidget *p) { return std::make_unique<QDialog>(p); });
    m_services = std::make_unique<Services>(*m_dm);
    m_main = std::make_unique<TfmMain>(*m_services, m_registry);
    m_dm->applySessionSettings();
}

void tst_OpenDatabase::endsInItsState_data()
{
    // An empty message means that none may appear. State 20 stands for an open database and 0 for
    // a refused one, and the test derives the expected return value from it.
    QTest::addColumn<int>("setup"); // 0 empty, 1 version 2.0, 2 table missing, 3 table version, 4 good
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("state");
    QTest::newRow("no data of ours") << 0 << QStringLiteral("当システムのデータが存在しません。\r\n[保守]―[新規作成]でデータベースを作成してください。") << 0;
    QTest::newRow("older version") << 1
                                   << QStringLiteral("機能拡張のため更新処理が必要です。\r\n[保守]―[更新]を実行する必要があります。")
                                   << 0;
    QTest::newRow("required table missing") << 2 << QStringLiteral("接続に失敗しました。必要とするデータが揃っていません。")
                                            << 0;
    QTest::newRow("table at another version") << 3
                                               << QStringLiteral("接続に失敗しました。テーブルバージョンが一致していません。")
                                               << 0;
    QTest::newRow("current and complete") << 4 << QString() << 20;
}

void tst_OpenDatabase::endsInItsState()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(int, setup);
    QFETCH(QString, message);
    QFETCH(int, state);
    // Only setup 0 starts without tables. The others start from a complete current schema and
    // change one thing, so each refusal has a single cause.
    TestDatabase t(engine, setup == 0 ? TestSchema::Empty : TestSchema::Current);
    switch (setup) {
    case 1: stampFoundInfo(t.db(), {2, 0}, QStringLiteral("mensalto200")); break;
    case 2: t->exec(QStringLiteral("DROP TABLE Stockfoods")); break;
    // FoundInfo keeps its current version, so this row differs from the older-version row, where
    // FoundInfo itself is stamped 2.0.
    case 3: WriteTableVersion(t.db(), QStringLiteral("Customer"), QStringLiteral("得意先"), {2, 0}); break;
    case 4: setStoreName(t.db(), QStringLiteral("恵比寿本店")); break;
    default: break;
    }
    attach(t);
    makeWindow();
    m_dm->flags.ServerLost = true; // lost earlier in the run
    // Starts from the opposite of the expected state: setup 2 begins at 20 and must end at 0,
    // setup 4 begins at 0 and must end at 20. An open that left the state alone would fail the
    // comparison.
    m_main->SetActionState(setup == 4 ? 0 : 20);
    QCOMPARE(m_main->OpenDatabase(), state == 20);
    QCOMPARE(m_messages->texts(), message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(m_main->actionState(), state);
    QCOMPARE(m_main->action(QStringLiteral("Backup"))->isEnabled(), state == 20);
    QVERIFY(!m_dm->flags.DatabaseOpening);
    // The database stays attached, so that the upgrade and repair tools can work on it.
    QVERIFY(m_dm->connected());
    // Set to true before the open, so it must have been cleared, even in the rows where the open
    // is refused.
    QVERIFY(!m_dm->flags.ServerLost);
    const QString where = engine == DbEngine::SQLite ? QDir::toNativeSeparators(t.folder())
                                                     : QStringLiteral("サーバ %1:%2 のデータベース %3")
                                                           .arg(t.pgParams().hostOrAddress())
                                                           .arg(t.pgParams().port)
                                                           .arg(t.pgParams().database);
    QCOMPARE(m_main->panelText(0), where);
    // Being connected and being loaded are separate: a refused database stays connected, but its
    // shared data must not count as loaded.
    QCOMPARE(m_dm->loaded(), state == 20);
    if (state == 20) {
        QCOMPARE(m_main->windowTitle(), caption(QStringLiteral("恵比寿本店")));
        QCOMPARE(m_dm->storeName(), QStringLiteral("恵比寿本店"));
    } else {
        QCOMPARE(m_main->windowTitle(), QString::fromUtf16(MainDesignCaption));
    }
}

void tst_OpenDatabase::failedReloadIsAFailedOpen()
{
    // Versions and tables look right, but the company row cannot be read: no half-open database.
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    // Dropping a column changes neither the recorded versions nor the set of tables, so the
    // failure comes from reading the row.
    t->exec(QStringLiteral("ALTER TABLE FoundInfo DROP COLUMN StoreName"));
    attach(t);
    makeWindow();
    QVERIFY(!m_main->OpenDatabase());
    QCOMPARE(m_messages->texts().size(), 1);
    QCOMPARE(m_main->actionState(), 0);
    QVERIFY(!m_dm->loaded());
    QCOMPARE(m_main->windowTitle(), QString::fromUtf16(MainDesignCaption));
    QVERIFY(!m_dm->flags.DatabaseOpening);
}

void tst_OpenDatabase::earlierLayoutIsRebuilt()
{
    // A SQLite file of earlier builds declared the program's collation on its text columns; the
    // first open by a user who may write rebuilds the tables without it, rows kept.
    QFETCH_GLOBAL(DbEngine, engine);
    if (engine != DbEngine::SQLite)
        QSKIP("PostgreSQL keeps the collation on its columns");
    TestDatabase t(engine, TestSchema::Current);
    MT_TRY(makeEarlierLayoutCustomer(t.db()));
    // Confirms that the prepared table really carries the collation; otherwise the empty list
    // after the open would prove nothing.
    QCOMPARE(CollatedTables(t.db()), QStringList{QStringLiteral("Customer")});
    // The test's own connection must not be holding the file during the rebuild. It is opened
    // again below to inspect the result.
    t.closeConnection();
    attach(t);
    makeWindow();
    QVERIFY(m_main->OpenDatabase());
    QVERIFY(m_messages->texts().isEmpty());
    t.reopen();
    QCOMPARE(CollatedTables(t.db()), QStringList());
    QCOMPARE(t->scalar(QStringLiteral("SELECT CustomerName FROM Customer WHERE CustomerNo = 'C1'")).toString(),
             QStringLiteral("喫茶ポプラ"));
}

void tst_OpenDatabase::earlierLayoutWhileAnotherSeatWrites()
{
    // Another seat holding the write lock keeps the rebuild from running: the database opens as it
    // is, and the message says the rebuild is left for the next open, not that work was stopped.
    QFETCH_GLOBAL(DbEngine, engine);
    if (engine != DbEngine::SQLite)
        QSKIP("PostgreSQL keeps the collation on its columns");
    TestDatabase t(engine, TestSchema::Current);
    MT_TRY(makeEarlierLayoutCustomer(t.db()));
    std::unique_ptr<Db> other;
    MT_TRY(other = t.connect());
    // Takes SQLite's write lock at once without changing anything. Others can still read, so the
    // database can be opened but not rebuilt.
    other->exec(QStringLiteral("BEGIN IMMEDIATE"));
    t.closeConnection();
    attach(t);
    makeWindow();
    QVERIFY(m_main->OpenDatabase());
    QCOMPARE(m_main->actionState(), 20);
    QVERIFY2(m_messages->texts().size() == 1, qPrintable(m_messages->texts().join(u'|')));
    const QString said = m_messages->texts().first();
    QVERIFY2(said.contains(QStringLiteral("以前の形式のテーブルの作り直し")) && said.contains(QStringLiteral("このまま開きます")),
             qPrintable(said));
    QVERIFY2(!said.contains(QStringLiteral("中止")), qPrintable(said));
    // Asked through the connection that holds the lock: the old layout must still be there,
    // untouched by the attempt.
    QCOMPARE(CollatedTables(*other), QStringList{QStringLiteral("Customer")});

    // Once the other seat is done, the next open rebuilds.
    other->exec(QStringLiteral("ROLLBACK"));
    // Drops the message of the first open, so the check below concerns the second one only.
    m_messages->clear();
    QVERIFY(m_main->OpenDatabase());
    QVERIFY(m_messages->texts().isEmpty());
    QCOMPARE(CollatedTables(*other), QStringList());
}

void tst_OpenDatabase::failureAfterSuccessResetsCaption()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase good(engine, TestSchema::Current);
    TestDatabase empty(engine);
    attach(good);
    makeWindow();
    QVERIFY(m_main->OpenDatabase());
    // No store name: the caption ends with the version.
    QCOMPARE(m_main->windowTitle(), caption(QString()));
    QVERIFY(m_main->windowTitle().endsWith(QStringLiteral("Version " MENSALTO_VERSION)));
    // Only the settings change; window and data module stay the same, so the title and action
    // state of the first open must be actively taken back.
    attach(empty);
    QVERIFY(!m_main->OpenDatabase());
    QCOMPARE(m_main->windowTitle(), QString::fromUtf16(MainDesignCaption));
    QCOMPARE(m_main->actionState(), 0);
}

void tst_OpenDatabase::stockInquiryAsksWithoutStockKeeping()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    // Set before the open. Further down the flag is changed again and followed by another
    // OpenDatabase(), so that the window works with the new value.
    t->exec(QStringLiteral("UPDATE FoundInfo SET StockFlg = 0"));
    QList<int> presets;
    // The last callback records the item number handed to the window: Action2 gives 1 and Action3
    // gives 2.
    m_registry.addChild(
        QStringLiteral("TfmStock"), [](Services &, QWidget *) { return new QWidget; },
        [&presets](QWidget *, int item) { presets << item; });
    attach(t);
    makeWindow();
    QVERIFY(m_main->OpenDatabase());
    // Only the first question gets a scripted answer; the second trigger relies on the script's
    // default, Yes.
    m_messages->answer(MsgAnswer::No);
    m_main->action(QStringLiteral("Action2"))->trigger();
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("在庫管理を行う設定になっていません。表示しますか？")});
    QCOMPARE(m_main->openChildCount(), 0);
    m_main->action(QStringLiteral("Action2"))->trigger(); // answered Yes
    QCOMPARE(m_main->openChildCount(), 1);
    // A single entry, so the refused first attempt neither opened a window nor preset one.
    QCOMPARE(presets, QList<int>{1});

    // With stock keeping on, nothing is asked.
    t->exec(QStringLiteral("UPDATE FoundInfo SET StockFlg = 1"));
    QVERIFY(m_main->OpenDatabase());
    m_messages->clear();
    m_main->action(QStringLiteral("Action3"))->trigger();
    QVERIFY(m_messages->texts().isEmpty());
    // The second item arrives while the child count stays at 1: the open window is reused and
    // given the new preset.
    QCOMPARE(presets, (QList<int>{1, 2}));
    QCOMPARE(m_main->openChildCount(), 1);
}

void tst_OpenDatabase::readOnlyDatabaseSaysSo()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    attach(t);
    // Declared after the database, so it is destroyed before it. A non-empty why() means such a
    // user cannot be had here, and the test is skipped.
    const ReadOnlyUser reader(t);
    if (!reader.why().isEmpty())
        QSKIP(qPrintable(reader.why()));
    // On a server, reading only is a matter of who logs in, so the user is replaced before
    // makeWindow() applies the settings. With SQLite the settings stay as attach() left them.
    if (engine == DbEngine::PostgreSQL) {
        m_dm->sessionSettings.RemoteUser = reader.user();
        m_dm->sessionSettings.RemotePassword = reader.password();
    }
    makeWindow();
    QVERIFY(m_main->OpenDatabase());
    QVERIFY(m_messages->texts().isEmpty());
    QCOMPARE(m_main->actionState(), 20);
    // The location, and that this database opened read-only.
    QCOMPARE(m_main->panelText(0), m_dm->locationText() + QString::fromUtf16(ReadOnlyStatusSuffix));
    // The reader and the database go away when this function returns, before cleanup() runs, so
    // the window and the connection are closed here first.
    m_main.reset();
    m_dm->disconnect();
}

void tst_OpenDatabase::storeNamedAfterAChildWindowCloses_data()
{
    QTest::addColumn<QString>("store");
    QTest::newRow("folder or server") << "own";
    QTest::newRow("sample") << "sample";
    QTest::newRow("viewer") << "viewer";
}

void tst_OpenDatabase::storeNamedAfterAChildWindowCloses()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, store);
    if (store == u"sample" && engine != DbEngine::SQLite)
        QSKIP("the sample data are a local folder");
    TestDatabase t(engine, TestSchema::Current);
    // Filled only for the viewer row. Declared before the program, so the user still exists while
    // the program shuts down.
    std::unique_ptr<ReadOnlyUser> reader;
    if (store == u"viewer") {
        reader = std::make_unique<ReadOnlyUser>(t);
        if (!reader->why().isEmpty())
            QSKIP(qPrintable(reader->why()));
    }
    Program program;
    TfmMain &main = *program.fmMain;
    // Answers any dialog run through this hook as cancelled, so none waits for input during the
    // unattended run.
    main.dialogRunner = [](QDialog &) { return int(QDialog::Rejected); };
    main.show(); // its start opens what the settings file names: the sample here
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QString named;
    if (store == u"sample") {
        program.dm.sessionSettings.SessionType = 0;
        program.dm.sessionSettings.LocalDatabase = QString::fromUtf16(SampleDatabaseName);
        named = QStringLiteral("サンプルデータ");
    } else {
        PointSessionAt(program.dm, t, reader ? reader->user() : QString(), reader ? reader->password() : QString());
        const PgConnectParams &p = t.pgParams();
        named = engine == DbEngine::SQLite ? QDir(t.folder()).absolutePath()
                                           : QStringLiteral("サーバ %1:%2 のデータベース %3").arg(p.hostOrAddress()).arg(p.port).arg(p.database);
        if (reader)
            named += QStringLiteral("　（読み取り専用で開きました）");
    }
    // The window already exists, so the new settings are applied by hand here, where other tests
    // leave it to makeWindow().
    program.dm.applySessionSettings();
    QVERIFY(main.OpenDatabase());
    QVERIFY2(m_messages->texts().isEmpty(), qPrintable(m_messages->texts().join(u'|')));
    QCOMPARE(main.panelText(0), named);

    // A slip window puts its own texts and marks into the status bar while it is open.
    main.execute(QStringLiteral("UriageCard"));
    // A QPointer turns null when its widget is deleted, which is how the check after closing knows
    // that the window is really gone.
    QPointer<QWidget> slip = main.childWindow(QStringLiteral("TfmSalesSlip"));
    QVERIFY2(slip, qPrintable(m_messages->texts().join(u'|')));
    QCoreApplication::processEvents();
    if (reader) {
        QCOMPARE(main.panelText(5), QStringLiteral("参照"));
        QCOMPARE(main.statusIconIndex(), 1);
    }
    // Closed, it leaves the store named (and its read-only mark), the rest of the bar empty.
    QVERIFY(CloseChildWindow(slip));
    // Delivers pending deferred deletions now. Without this the closed window could still exist,
    // and the status bar would be checked too early.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!slip);
    QCOMPARE(main.panelText(0), named);
    // Panel 0 holds the store and was checked above; panels 1 to 6 must have lost whatever the
    // slip window wrote.
    for (int i = 1; i < 7; ++i)
        QVERIFY2(main.panelText(i).isEmpty(), qPrintable(QStringLiteral("panel %1: %2").arg(i).arg(main.panelText(i))));
    QCOMPARE(main.statusIconIndex(), -1);
    // Store and engine are part of the name, as in status-after-child-viewer-pg, so the rows do
    // not overwrite each other's picture.
    QVERIFY(KeepPicture(&main, QStringLiteral("status-after-child-%1-%2").arg(store, engine == DbEngine::SQLite ? u"sqlite" : u"pg")));
}

QTEST_MAIN(tst_OpenDatabase)
#include "tst_opendatabase.moc"
