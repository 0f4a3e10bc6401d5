// The data module: recent folders, the shared row-failure handlers, long statements under the
// query-progress handler, server logins and which session type the settings file keeps.
#include "PrivateHome.h"
#include "RefusingPort.h"
#include "SessionFixture.h"
#include "TestDatabase.h"

#include "common/RunFlags.h"
#include "common/AppPaths.h"
#include "common/IniFile.h"
#include "common/Messages.h"
#include "data/BackupService.h"
#include "data/DataModule.h"
#include "data/DbError.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class tst_DataModule : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { UsePrivateTestHome(); }
    void readRecentFolders_data();
    void readRecentFolders();
    void writeRecentFoldersLeavesNoStaleKeys();
    void pushRecentFolder_data();
    void pushRecentFolder();
    void rowFailureHandlers_data();
    void rowFailureHandlers();
    void recordPositionText();
    void cancelStopsLongStatement_data();
    void cancelStopsLongStatement();
    void readingConnectionFollowsTheDatabase_data() { AddEngineRows(); }
    void readingConnectionFollowsTheDatabase();
    void serverLogin();
    void serverDownIsNotALoginProblem();
    void waitForServerCanBeGivenUp();
    void failedServerKeepsConfiguredSessionType();
    void foreignJournalIsToldOnce();
};

using FolderKeys = QList<QPair<int, QString>>;

namespace {

QString sample()
{
    return QString::fromUtf16(SampleDatabaseName);
}

// A settings file on disk with the given [Local Database] keys.
IniFile iniWithFolders(const QTemporaryDir &dir, const FolderKeys &keys)
{
    IniFile ini(dir.filePath(QStringLiteral("Mensalto.ini")));
    for (const auto &[n, folder] : keys)
        ini.writeString(QStringLiteral("Local Database"), QStringLiteral("Directory%1").arg(n), folder);
    ini.save();
    return ini;
}

} // namespace

void tst_DataModule::readRecentFolders_data()
{
    QTest::addColumn<FolderKeys>("keys");
    QTest::addColumn<QStringList>("expected");
    using K = FolderKeys;
    QTest::newRow("in key order") << K{{0, "/a"}, {1, "/b"}, {2, "/c"}} << QStringList{"/a", "/b", "/c"};
    QTest::newRow("gaps and empty values skipped") << K{{0, "/a"}, {1, ""}, {3, "/b"}, {15, "/z"}}
                                                   << QStringList{"/a", "/b", "/z"};
    QTest::newRow("duplicates read once") << K{{0, "/a"}, {1, "/b"}, {2, "/a"}, {3, "/b/"}, {4, sample()}, {5, sample()}}
                                          << QStringList{"/a", "/b", sample()};
    QTest::newRow("keys past 15 ignored") << K{{0, "/a"}, {16, "/b"}} << QStringList{"/a"};
}

void tst_DataModule::readRecentFolders()
{
    QFETCH(FolderKeys, keys);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    const IniFile ini = iniWithFolders(dir, keys);
    QCOMPARE(ReadRecentFolders(ini), expected);

    // Nothing is read while the settings file is not on disk.
    IniFile notSaved(dir.filePath(QStringLiteral("missing.ini")));
    notSaved.writeString(QStringLiteral("Local Database"), QStringLiteral("Directory0"), QStringLiteral("/a"));
    QVERIFY(ReadRecentFolders(notSaved).isEmpty());
}

void tst_DataModule::writeRecentFoldersLeavesNoStaleKeys()
{
    // A file with a gap: reading gives two folders; writing them back must not leave the third key,
    // which would come back as a duplicate on the next start.
    QTemporaryDir dir;
    IniFile ini = iniWithFolders(dir, {{0, "/a"}, {2, "/b"}, {5, "/a"}});
    QStringList folders = ReadRecentFolders(ini);
    QCOMPARE(folders, (QStringList{"/a", "/b"}));
    QString chosen = QStringLiteral("/b");
    PushRecentFolder(folders, chosen);
    WriteRecentFolders(ini, folders);
    ini.save();
    const IniFile again(ini.fileName());
    QCOMPARE(again.keys(QStringLiteral("Local Database")), (QStringList{"Directory0", "Directory1"}));
    QCOMPARE(ReadRecentFolders(again), (QStringList{"/b", "/a"}));
}

void tst_DataModule::pushRecentFolder_data()
{
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    QStringList sixteen;
    for (int i = 0; i < 16; ++i)
        sixteen << QStringLiteral("/f%1").arg(i);
    QTest::newRow("new folder on top") << QStringList{"/a", "/b"} << "/c" << QStringList{"/c", "/a", "/b"};
    QTest::newRow("third moves to the top") << QStringList{"/a", "/b", "/c", "/d"} << "/c"
                                            << QStringList{"/c", "/a", "/b", "/d"};
    QTest::newRow("same folder with a trailing slash") << QStringList{"/a", "/b"} << "/b/" << QStringList{"/b/", "/a"};
    QTest::newRow("empty text is the sample") << QStringList{"/a", sample()} << "" << QStringList{sample(), "/a"};
    QTest::newRow("seventeenth drops the oldest") << sixteen << "/new"
                                                  << (QStringList{"/new"} + sixteen.mid(0, 15));
    QTest::newRow("sixteen and a known one") << sixteen << "/f15" << (QStringList{"/f15"} + sixteen.mid(0, 15));
}

void tst_DataModule::pushRecentFolder()
{
    QFETCH(QStringList, items);
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    PushRecentFolder(items, text);
    QCOMPARE(items, expected);
    QCOMPARE(text, expected.first());
}

void tst_DataModule::rowFailureHandlers_data()
{
    QTest::addColumn<int>("handler"); // 0 edit, 1 post, 2 delete
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("refreshed");
    const int changed = int(DbErrorKind::ChangedByOther), dup = int(DbErrorKind::Duplicate),
              busy = int(DbErrorKind::RelatedBusy), locked = int(DbErrorKind::RowLocked), other = int(DbErrorKind::Other);
    const QString changedRefresh = QStringLiteral("別のユーザーによって修正あるいは削除されました。表示データを更新します。");
    const QString busyText = QStringLiteral("別のユーザーが関連データを処理中で実行できませんでした。");
    const QString lockedText = QStringLiteral("別のユーザーがこのページを編集中です。");
    QTest::newRow("edit changed") << 0 << changed << changedRefresh << true;
    QTest::newRow("post changed") << 1 << changed
                                  << QStringLiteral("別のユーザーによって修正あるいは削除されました。編集中のデータをキャンセルする必要があります。")
                                  << false;
    QTest::newRow("delete changed") << 2 << changed << changedRefresh << true;
    QTest::newRow("edit duplicate") << 0 << dup << QStringLiteral("入力データが重複しています") << false;
    QTest::newRow("post duplicate") << 1 << dup << QStringLiteral("入力データが重複しています。コードの重複は認められません。") << false;
    QTest::newRow("edit busy") << 0 << busy << busyText << false;
    QTest::newRow("post busy") << 1 << busy << busyText << false;
    QTest::newRow("delete busy") << 2 << busy << busyText << false;
    QTest::newRow("edit locked") << 0 << locked << lockedText << true;
    QTest::newRow("post locked") << 1 << locked << lockedText << false;
    QTest::newRow("delete locked") << 2 << locked << lockedText << true;
    QTest::newRow("other error") << 1 << other << QStringLiteral("disk on fire") << false;
}

void tst_DataModule::rowFailureHandlers()
{
    QFETCH(int, handler);
    QFETCH(int, kind);
    QFETCH(QString, message);
    QFETCH(bool, refreshed);
    ScriptedMessages messages;
    bool refreshCalled = false;
    const DbError e(DbErrorKind(kind), QStringLiteral("disk on fire"));
    auto refresh = [&] { refreshCalled = true; };
    if (handler == 0)
        TableEditError(e, refresh);
    else if (handler == 1)
        TablePostError(e, refresh);
    else
        TableDeleteError(e, refresh);
    QCOMPARE(messages.texts(), QStringList{message});
    QCOMPARE(refreshCalled, refreshed);

    // A refresh that fails is reported, not thrown at the caller.
    messages.clear();
    TableEditError(DbError(DbErrorKind::RowLocked, QString()),
                   [] { throw DbError(DbErrorKind::NoData, QStringLiteral("gone")); });
    QCOMPARE(messages.texts(), (QStringList{QStringLiteral("別のユーザーがこのページを編集中です。"),
                                            QStringLiteral("接続先にデータがありません。")}));
}

void tst_DataModule::recordPositionText()
{
    QCOMPARE(RecordPositionText(3, 12, 12), QStringLiteral("3/12(12)"));
    QCOMPARE(RecordPositionText(0, 0, 40), QStringLiteral("0/0(40)"));
}

void tst_DataModule::cancelStopsLongStatement_data()
{
    AddEngineRows();
}

void tst_DataModule::cancelStopsLongStatement()
{
    QFETCH(DbEngine, engine);
    TestDatabase t(engine);
    RunFlags flags;
    if (engine == DbEngine::SQLite) {
        // A statement of many millions of steps: the handler sees the cancel at its next poll.
        const QString longSql = QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200000000) SELECT COUNT(*) FROM n");
        QueryProgressScope scope(t.db(), flags);
        flags.ProgressAborted = true;
        QVERIFY_THROWS_EXCEPTION(DbError, t->scalar(longSql));
        QVERIFY(scope.aborted());
        QVERIFY(!flags.ProgressAborted);
        // The handler is gone with the scope: the next statement runs to its end.
    } else {
        // PostgreSQL work polls between its steps.
        int steps = 0;
        for (; steps < 100; ++steps) {
            t->scalar(QStringLiteral("SELECT 1"));
            if (steps == 3)
                flags.ProgressAborted = true;
            if (QueryProgress(flags, steps))
                break;
        }
        QCOMPARE(steps, 3);
        QVERIFY(!flags.ProgressAborted);
    }
    QCOMPARE(t->scalar(QStringLiteral("SELECT 2")).toInt(), 2);
}

namespace {

QString customerNames(Db &db)
{
    QStringList names;
    DbQuery q(db, QStringLiteral("SELECT CustomerName FROM Customer ORDER BY CustomerNo"));
    q.exec();
    while (q.next())
        names << q.text(0);
    return names.join(u',');
}

void addCustomer(Db &db, const QString &no, const QString &name)
{
    DbTransaction save(db);
    DbQuery(db, QStringLiteral("INSERT INTO Customer (CustomerNo, CustomerName) VALUES (?, ?)")).bind(0, no).bind(1, name).exec();
    save.commit();
}

} // namespace

// Long reads run on SQLite on a connection of the data module's own: another connection to the
// database attached, kept from one read to the next, and always to the database the main connection
// is on: after a save, a restore, a switch to another database; none once the database is closed.
// On a server they run on the seat's one session, which is connected again after a restart.
void tst_DataModule::readingConnectionFollowsTheDatabase()
{
    QFETCH(DbEngine, engine);
    TestDatabase first(engine, TestSchema::Current);
    TestDatabase second(engine, TestSchema::Current);
    addCustomer(first.db(), QStringLiteral("1"), QStringLiteral("一番"));
    addCustomer(second.db(), QStringLiteral("2"), QStringLiteral("二番"));
    ScriptedMessages messages;
    Tdm dm;
    QVERIFY_THROWS_EXCEPTION(DbError, dm.readDb());
    PointSessionAt(dm, first);
    dm.applySessionSettings();
    QVERIFY(dm.connectDatabase());
    Db &main = *dm.db();
    Db &reading = dm.readDb();
    QCOMPARE(&reading == &main, engine == DbEngine::PostgreSQL);
    QCOMPARE(&dm.readDb(), &reading);
    QCOMPARE(&dm.readingConnection(main), &reading);
    QCOMPARE(&dm.readingConnection(first.db()), &first.db());
    QCOMPARE(customerNames(reading), QStringLiteral("一番"));

    // What the main connection commits, the reading one reads.
    addCustomer(main, QStringLiteral("3"), QStringLiteral("三番"));
    QCOMPARE(customerNames(dm.readDb()), QStringLiteral("一番,三番"));

    // A restore into the main connection.
    QString backup;
    QVERIFY(MakeSafetyBackup(*first.connect(), backup));
    addCustomer(main, QStringLiteral("4"), QStringLiteral("四番"));
    QCOMPARE(customerNames(dm.readDb()), QStringLiteral("一番,三番,四番"));
    QVERIFY(RestoreSafetyBackup(main, backup));
    QFile::remove(backup);
    QCOMPARE(customerNames(dm.readDb()), QStringLiteral("一番,三番"));

    // Another database.
    PointSessionAt(dm, second);
    QVERIFY(dm.connectDatabase());
    QCOMPARE(customerNames(dm.readDb()), QStringLiteral("二番"));
    QCOMPARE(&dm.readingConnection(*dm.db()), &dm.readDb());

    if (engine == DbEngine::PostgreSQL) {
        // The server ended the seat's session (a restart, say): the probe connects it again, and the
        // next read runs on it.
        second.endOtherSessions();
        QVERIFY(dm.checkSessionAlive());
        QCOMPARE(&dm.readDb(), dm.db());
        QCOMPARE(customerNames(dm.readDb()), QStringLiteral("二番"));
    }
    QVERIFY(messages.texts().isEmpty());

    dm.disconnect();
    QVERIFY_THROWS_EXCEPTION(DbError, dm.readDb());
}

namespace {

// True when the server asks the role for its password (else the login tests are skipped).
bool serverChecksPasswords(const QString &role)
{
    PgConnectParams p = TestPostgresServer();
    p.user = role;
    p.password = QStringLiteral("certainly wrong");
    try {
        Db::openPostgres(p);
        return false;
    } catch (const DbError &) {
        return true;
    }
}

TSessionSettings serverSettings(const QString &database, const QString &user)
{
    const PgConnectParams server = TestPostgresServer();
    TSessionSettings s;
    s.SessionType = 1;
    s.RemoteAddress = server.hostOrAddress();
    s.RemotePort = std::uint16_t(server.port);
    s.RemoteDatabase = database;
    s.RemoteUser = user;
    s.RemoteTimeout = 60; // the longest a connection attempt waits: a loaded machine is slow
    return s;
}

// A seat's settings for a server on loopback at port, with a user and a database named.
TSessionSettings loopbackServer(quint16 port, int timeoutSeconds)
{
    TSessionSettings s;
    s.SessionType = 1;
    s.RemoteAddress = QStringLiteral("127.0.0.1");
    s.RemotePort = port;
    s.RemoteDatabase = QStringLiteral("shop");
    s.RemoteUser = QStringLiteral("clerk");
    s.RemoteTimeout = std::uint16_t(timeoutSeconds);
    return s;
}

} // namespace

void tst_DataModule::serverLogin()
{
    if (!PostgresAvailable())
        QSKIP("needs MENSALTO_TEST_PG");
    TestDatabase t(DbEngine::PostgreSQL);
    const TestRole clerk(QStringLiteral("right"));
    if (!serverChecksPasswords(clerk.name()))
        QSKIP("the server accepts logins without a password");
    ScriptedMessages messages;
    Tdm dm;
    dm.sessionSettings = serverSettings(t.pgParams().database, clerk.name());
    QStringList asked;
    QStringList passwords{QStringLiteral("wrong"), QStringLiteral("right")};
    dm.loginPrompt = [&](LoginRequest &r) {
        asked << r.user;
        r.password = passwords.takeFirst();
        return true;
    };
    dm.applySessionSettings();
    QVERIFY(dm.connectDatabase());
    // Asked twice with the name filled in; the refused password was told as such.
    QCOMPARE(asked, (QStringList{clerk.name(), clerk.name()}));
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("ユーザー名またはパスワードが正しくありません（ユーザー：%1）。").arg(clerk.name())});
    QVERIFY(dm.login.given);
    QCOMPARE(dm.login.password, QStringLiteral("right"));
    QVERIFY(!dm.serverLost());

    // The answer stands for the rest of the run; a cancelled prompt ends without a message.
    dm.applySessionSettings();
    QVERIFY(dm.connectDatabase());
    QCOMPARE(asked.size(), 2);
    dm.login = {};
    dm.loginPrompt = [](LoginRequest &) { return false; };
    messages.clear();
    QVERIFY(!dm.connectDatabase());
    QVERIFY(messages.texts().isEmpty());
    QVERIFY(!dm.login.given);
    dm.disconnect();
}

void tst_DataModule::serverDownIsNotALoginProblem()
{
    ScriptedMessages messages;
    const RefusingPort down;
    Tdm dm;
    dm.sessionSettings = loopbackServer(down.port(), 5);
    bool asked = false;
    dm.loginPrompt = [&](LoginRequest &) { return asked = true; };
    dm.applySessionSettings();
    QVERIFY_THROWS_EXCEPTION(DbError, dm.activateSession());
    QVERIFY(!dm.sessionActive());
    QVERIFY(!dm.connectDatabase());
    QVERIFY(!asked);
    QCOMPARE(messages.texts(), QStringList{QStringLiteral(
                                   "データベースサーバに接続できません。サーバが停止しているか、タイムアウトしセッションが確立していません。")});
    QVERIFY(dm.serverLost());
}

void tst_DataModule::waitForServerCanBeGivenUp()
{
    // A server machine that takes the connection and never answers: the attempt waits in short
    // steps behind the wait, and キャンセル there ends it at once, saying nothing.
    ScriptedMessages messages;
    const SilentPort silent;
    Tdm dm;
    dm.sessionSettings = loopbackServer(silent.port(), 300);
    struct CountingWait : ServerWait {
        QStringList seen;
        int polls = 0;
        void begin(const QString &where) override { seen << where; }
        bool keepWaiting() override { return ++polls < 3; }
        void end() override { seen << QStringLiteral("end"); }
    } wait;
    dm.serverWait = &wait;
    bool asked = false;
    dm.loginPrompt = [&](LoginRequest &) { return asked = true; };
    dm.applySessionSettings();
    QVERIFY(!dm.connectDatabase());
    QCOMPARE(wait.polls, 3);
    QCOMPARE(wait.seen, (QStringList{QStringLiteral("127.0.0.1:%1").arg(silent.port()), QStringLiteral("end")}));
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(u'\n')));
    QVERIFY(!asked);
    QVERIFY(!dm.serverLost());
    QVERIFY(!dm.connected());
}

void tst_DataModule::failedServerKeepsConfiguredSessionType()
{
    // A server that is down at start-up makes the run local, but the settings file keeps the
    // server as configured; a database that then opens, or a choice the user confirms, is kept.
    QTemporaryDir dir;
    Tdm dm;
    dm.ini().setFileName(dir.filePath(QStringLiteral("Mensalto.ini")));
    dm.ini().writeInteger(QStringLiteral("Session Info"), QStringLiteral("SessionType"), 1);
    dm.ini().writeString(QStringLiteral("Session Info"), QStringLiteral("RemoteDatabase"), QStringLiteral("shop"));
    dm.readSettings();
    QCOMPARE(dm.sessionSettings.SessionType, 1);
    dm.fallBackToLocal();
    QCOMPARE(dm.sessionSettings.SessionType, 0);
    QCOMPARE(dm.sessionType(), 0);
    dm.writeSettings();
    QCOMPARE(dm.ini().readInteger(QStringLiteral("Session Info"), QStringLiteral("SessionType"), -1), 1);
    QCOMPARE(dm.ini().readString(QStringLiteral("Session Info"), QStringLiteral("RemoteDatabase")), QStringLiteral("shop"));

    dm.choiceStored();
    dm.writeSettings();
    QCOMPARE(dm.ini().readInteger(QStringLiteral("Session Info"), QStringLiteral("SessionType"), -1), 0);
}

void tst_DataModule::foreignJournalIsToldOnce()
{
    // Store A has unsaved journal data beside it; its journal files are copied, with store B's
    // database, into one folder (as a user moving a store does).
    QTemporaryDir a, b;
    SqliteOptions create;
    create.create = true;
    {
        std::unique_ptr<Db> db = Db::openFolder(b.path(), create);
        db->exec(QStringLiteral("CREATE TABLE memo (n INTEGER)"));
        db->exec(QStringLiteral("INSERT INTO memo (n) VALUES (1)"));
    }
    std::unique_ptr<Db> storeA = Db::openFolder(a.path(), create);
    storeA->exec(QStringLiteral("PRAGMA wal_autocheckpoint = 0"));
    storeA->exec(QStringLiteral("CREATE TABLE memo (n INTEGER)"));
    {
        DbTransaction tx(*storeA);
        for (int i = 0; i < 50; ++i)
            DbQuery(*storeA, QStringLiteral("INSERT INTO memo (n) VALUES (?)")).bind(0, 100 + i).exec();
        tx.commit();
    }
    const QString fileA = Db::databaseFileIn(a.path()), fileB = Db::databaseFileIn(b.path());
    for (const char *suffix : {"-wal", "-id"}) {
        QFile::remove(fileB + QLatin1String(suffix));
        QVERIFY(QFile::copy(fileA + QLatin1String(suffix), fileB + QLatin1String(suffix)));
    }

    ScriptedMessages messages;
    Tdm dm;
    dm.sessionSettings.LocalDatabase = b.path();
    QVERIFY(dm.connectDatabase());
    QCOMPARE(messages.messages().size(), size_t(1));
    QVERIFY2(messages.last().contains(QDir::toNativeSeparators(fileB)), qPrintable(messages.last()));
    QCOMPARE(dm.db()->scalar(QStringLiteral("SELECT COUNT(*) FROM memo")).toLongLong(), 1);
    // Told once: the next connection finds nothing to tell.
    QVERIFY(dm.connectDatabase());
    QCOMPARE(messages.messages().size(), size_t(1));
    storeA.reset();
}

QTEST_GUILESS_MAIN(tst_DataModule)
#include "tst_datamodule.moc"
