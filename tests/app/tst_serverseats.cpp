// Several seats on a PostgreSQL server set up as the README says: the README's own scripts run on
// a fresh cluster of the test's own, seats log in with the roles they make, and a seat whose server
// is stopped and started again carries on without a new login.

#include "BuildPaths.h"
#include "StoreCluster.h"
#include "TestDatabase.h"

#include "common/Messages.h"
#include "data/Connection.h"
#include "data/DataModule.h"
#include "data/DbError.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/Schema.h"
#include "data/SlipCounter.h"
#include "data/WriteRights.h"

#include <QFile>
#include <QSqlDriver>
#include <QTest>

#include <libpq-fe.h>

#include <memory>

namespace {

const QString LostText = QStringLiteral("データベースサーバに接続できません。サーバが停止しているか、タイムアウトしセッションが確立していません。");

QString readText(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

QString scriptPath(const QString &name)
{
    return SourceFolder() + QStringLiteral("/scripts/server/") + name;
}

// What the Qt message output received while the test ran.
QStringList g_qtMessages;
void recordQtMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_qtMessages << message;
}

} // namespace

class tst_ServerSeats : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void readmeShowsTheScripts();
    void rolesHaveTheirRights_data();
    void rolesHaveTheirRights();
    void refusedLoginSaysWhy_data();
    void refusedLoginSaysWhy();
    void staffAreNotMadeToCreate();
    void timeoutIsTheConnectTimeout_data();
    void timeoutIsTheConnectTimeout();
    void seatComesBackAfterRestart();
    void noDeadStatementAfterRestart();
    void changedPasswordIsAskedFor();

private:
    // A seat of the store's database, logging in as user with password (given at the login prompt,
    // as a user does; the prompt counts how often it was asked).
    std::unique_ptr<Tdm> seat(const QString &user, const QString &password, int *asked = nullptr);
    std::unique_ptr<StoreCluster> m_store;
};

std::unique_ptr<Tdm> tst_ServerSeats::seat(const QString &user, const QString &password, int *asked)
{
    auto dm = std::make_unique<Tdm>();
    TSessionSettings &s = dm->sessionSettings;
    s.SessionType = 1;
    s.RemoteAddress = QStringLiteral("127.0.0.1");
    s.RemotePort = std::uint16_t(m_store->port());
    s.RemoteDatabase = QStringLiteral("mensalto");
    s.RemoteUser = user;
    s.RemoteTimeout = 60;
    QString answer = password;
    dm->loginPrompt = [answer, asked](LoginRequest &r) {
        if (asked)
            ++*asked;
        r.password = answer;
        return true;
    };
    dm->applySessionSettings();
    return dm;
}

void tst_ServerSeats::initTestCase()
{
    // Installed before the first connection, so that a filter the data layer puts in front of it
    // hands on whatever it lets through.
    qInstallMessageHandler(recordQtMessage);
    m_store = std::make_unique<StoreCluster>();
    if (!m_store->unavailable().isEmpty())
        QSKIP(qPrintable(m_store->unavailable()));
    QVERIFY2(m_store->setupError().isEmpty(), qPrintable(m_store->setupError()));
    PrivateCluster &cluster = m_store->cluster();

    QString out;
    const QString hbaFile = cluster.dataDir() + QStringLiteral("/pg_hba.conf");
    QVERIFY2(cluster.psql({QStringLiteral("-At"), QStringLiteral("-c"), QStringLiteral("SHOW hba_file")}, &out), qPrintable(out));
    QCOMPARE(out.trimmed(), hbaFile);
    // What the server really matches: the README's three lines for each database, the superuser's
    // own, and no line that lets any other role into every database or in without a password.
    const auto count = [&](const char *where) {
        const bool ran = cluster.psql({QStringLiteral("-At"), QStringLiteral("-c"),
                                       QStringLiteral("SELECT count(*) FROM pg_hba_file_rules WHERE ") + QLatin1String(where)},
                                      &out);
        return ran ? out.trimmed() : out;
    };
    QCOMPARE(count("error IS NOT NULL"), QStringLiteral("0"));
    QCOMPARE(count("'mensalto' = ANY(database)"), QStringLiteral("3"));
    QCOMPARE(count("'mensalto2' = ANY(database)"), QStringLiteral("3"));
    QCOMPARE(count("user_name <> '{postgres}' AND ('all' = ANY(database) OR 'all' = ANY(user_name) OR auth_method <> 'scram-sha-256')"),
             QStringLiteral("0"));
    QVERIFY2(cluster.psql({QStringLiteral("-At"), QStringLiteral("-c"),
                           QStringLiteral("SELECT setting FROM pg_file_settings WHERE name = 'listen_addresses' "
                                          "AND sourcefile LIKE '%/postgresql.auto.conf'")},
                          &out),
             qPrintable(out));
    // Stored for the next start (this test's server is started on loopback only, whatever it says).
    QCOMPARE(out.trimmed(), QStringLiteral("*"));

    // The owner's seat finds the tables it made, the second database empty.
    ScriptedMessages messages;
    std::unique_ptr<Tdm> owner = seat(QStringLiteral("mensalto_owner"), QStringLiteral("owner-secret"));
    QVERIFY(owner->connectDatabase());
    QCOMPARE(DetectDbVersion(*owner->db()), 210);
    QVERIFY(owner->probeWriteRight());
    owner->sessionSettings.RemoteDatabase = QStringLiteral("mensalto2");
    QVERIFY(owner->connectDatabase());
    QCOMPARE(DetectDbVersion(*owner->db()), 0);
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(u'\n')));
}

void tst_ServerSeats::readmeShowsTheScripts()
{
    // The commands the tests run are the ones an owner reads.
    const QString readme = readText(SourceFolder() + QStringLiteral("/README.md"));
    for (const char *name : {"store.sql", "pg_hba.conf"}) {
        const QString script = readText(scriptPath(QString::fromLatin1(name)));
        QVERIFY2(!script.isEmpty(), name);
        QVERIFY2(readme.contains(script), name);
    }
    QVERIFY(readme.contains(QStringLiteral("[Option]\nUserRemotePoss=1\n")));
}

void tst_ServerSeats::rolesHaveTheirRights_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("changesData");  // UPDATE on Cardtbl: a slip number can be taken
    QTest::addColumn<bool>("maintenance");  // may create tables
    QTest::newRow("owner") << "mensalto_owner" << "owner-secret" << true << true;
    QTest::newRow("clerk") << "clerk1" << "clerk-secret" << true << false;
    QTest::newRow("viewer") << "viewer1" << "viewer-secret" << false << false;
}

void tst_ServerSeats::rolesHaveTheirRights()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, changesData);
    QFETCH(bool, maintenance);
    ScriptedMessages messages;
    std::unique_ptr<Tdm> dm = seat(user, password);
    QVERIFY(dm->connectDatabase());
    Db &db = *dm->db();
    QCOMPARE(DetectDbVersion(db), 210);
    QVERIFY(!RequiredTableMissing(db));
    MT_TRY(dm->reload());
    QCOMPARE(CanModifyCardtbl(db), changesData);
    QCOMPARE(dm->hasNoWriteRight(), !maintenance);
    QVERIFY(!dm->rightsTestFailed());
    try {
        const std::optional<qint64> number = NextCounterValue(db, QStringLiteral("SaleMast"));
        QVERIFY(changesData);
        QVERIFY(number.has_value());
    } catch (const DbError &e) {
        QVERIFY2(!changesData, e.what());
        QCOMPARE(e.kind(), DbErrorKind::NoRights);
    }
    // Only the store's databases are offered, not the server's own.
    dm->applySessionSettings();
    MT_TRY(dm->activateSession());
    QCOMPARE(dm->serverDatabases(), (QStringList{QStringLiteral("mensalto"), QStringLiteral("mensalto2")}));
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(u'\n')));
}

void tst_ServerSeats::refusedLoginSaysWhy_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("reason"); // what the server refused, in Japanese
    const QString hba = QStringLiteral("データベースサーバがこのコンピュータからの接続を許可していません"
                                       "（サーバの pg_hba.conf にこのコンピュータ、ユーザー %1、データベース %2 の行がありません）。\n"
                                       "ユーザー名とデータベース名の入力に誤りがないか確かめてください。"
                                       "誤りがなければ、この行を加えるようサーバの管理者に依頼してください。");
    QTest::newRow("wrong password") << "clerk1" << "clerk-secrets" << "mensalto"
                                    << QStringLiteral("ユーザー名またはパスワードが正しくありません（ユーザー：clerk1）。");
    // The README's lines let in the store's roles only: an unknown user meets no line.
    QTest::newRow("unknown user") << "nosuchuser" << "clerk-secret" << "mensalto" << hba.arg(QStringLiteral("nosuchuser"), QStringLiteral("mensalto"));
    QTest::newRow("no line for the database") << "clerk1" << "clerk-secret" << "postgres" << hba.arg(QStringLiteral("clerk1"), QStringLiteral("postgres"));
}

void tst_ServerSeats::refusedLoginSaysWhy()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, database);
    QFETCH(QString, reason);
    ScriptedMessages messages;
    int asked = 0;
    std::unique_ptr<Tdm> dm = seat(user, password, &asked);
    dm->sessionSettings.RemoteDatabase = database;
    dm->sessionSettings.RemotePassword = password; // (a hand-made settings file) refused at once
    // The first login box gives the refused login again, the second is cancelled.
    QList<LoginRequest> requests;
    dm->loginPrompt = [&](LoginRequest &r) {
        ++asked;
        requests << r;
        r.password = password;
        return asked == 1;
    };
    QVERIFY(!dm->connectDatabase());
    // Asked twice, filled with what was refused; the reason said before each time.
    QCOMPARE(requests.size(), 2);
    for (const LoginRequest &r : std::as_const(requests)) {
        QCOMPARE(r.user, user);
        QCOMPARE(r.database, database);
        QVERIFY(r.askDatabase);
    }
    QCOMPARE(messages.texts(), (QStringList{reason, reason}));
    // Cancelled: no login is kept, and the settings still name the database as before.
    QVERIFY(!dm->login.given);
    QCOMPARE(dm->sessionSettings.RemoteDatabase, database);
}

void tst_ServerSeats::staffAreNotMadeToCreate()
{
    // A clerk or viewer reaching a database the owner has not set up yet is not made to try what
    // only the owner may (the collation and functions the tables use): the server logs no refusal.
    ScriptedMessages messages;
    for (const auto &[user, password] : {std::pair{"clerk1", "clerk-secret"}, std::pair{"viewer1", "viewer-secret"}}) {
        std::unique_ptr<Tdm> dm = seat(QString::fromLatin1(user), QString::fromLatin1(password));
        dm->sessionSettings.RemoteDatabase = QStringLiteral("mensalto2");
        QVERIFY(dm->connectDatabase());
        QCOMPARE(DetectDbVersion(*dm->db()), 0);
    }
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(u'\n')));
    const QString log = m_store->cluster().logText();
    QVERIFY(!log.isEmpty());
    QVERIFY2(!log.contains(QLatin1String("permission denied for schema")), qPrintable(log.right(2000)));
}

void tst_ServerSeats::timeoutIsTheConnectTimeout_data()
{
    QTest::addColumn<int>("setting"); // 環境オプション › DB設定 › タイムアウト, seconds
    QTest::addColumn<int>("seconds"); // libpq's connect_timeout of the connection
    QTest::newRow("default") << 300 << 300;
    QTest::newRow("least the options take") << 60 << 60;
    QTest::newRow("most") << 65535 << 65535;
    QTest::newRow("zero in a hand-made file is not for ever") << 0 << 1;
}

void tst_ServerSeats::timeoutIsTheConnectTimeout()
{
    QFETCH(int, setting);
    QFETCH(int, seconds);
    std::unique_ptr<Tdm> dm = seat(QStringLiteral("clerk1"), QStringLiteral("clerk-secret"));
    dm->sessionSettings.RemoteTimeout = std::uint16_t(setting);
    QCOMPARE(PostgresParams(dm->sessionSettings).connectTimeoutSec, seconds);
    ScriptedMessages messages;
    QVERIFY(dm->connectDatabase());
    // What the client library was given for this connection.
    const QVariant handle = dm->db()->connection().driver()->handle();
    PGconn *conn = *static_cast<PGconn *const *>(handle.constData());
    QVERIFY(conn);
    QString value;
    PQconninfoOption *options = PQconninfo(conn);
    for (PQconninfoOption *o = options; o && o->keyword; ++o)
        if (qstrcmp(o->keyword, "connect_timeout") == 0 && o->val)
            value = QString::fromLatin1(o->val);
    PQconninfoFree(options);
    QCOMPARE(value, QString::number(seconds));
}

void tst_ServerSeats::seatComesBackAfterRestart()
{
    ScriptedMessages messages;
    int asked = 0;
    std::unique_ptr<Tdm> dm = seat(QStringLiteral("clerk1"), QStringLiteral("clerk-secret"), &asked);
    QVERIFY(dm->connectDatabase());
    QCOMPARE(asked, 1);
    Db *db = dm->db();
    QVERIFY(dm->checkSessionAlive());
    const std::optional<qint64> before = NextCounterValue(*db, QStringLiteral("SaleMast"));
    QVERIFY(before);
    g_qtMessages.clear();

    QVERIFY(m_store->cluster().stop());
    // An action while the server is away: the probe says so once, and the action's own work, which
    // goes on regardless, fails without a second message.
    QVERIFY(!dm->checkSessionAlive());
    try {
        NextCounterValue(*db, QStringLiteral("SaleMast"));
        QFAIL("a save without a server");
    } catch (const DbError &e) {
        QCOMPARE(e.kind(), DbErrorKind::ServerUnreachable);
        ReportDbError(e);
    }
    QCOMPARE(messages.texts(), QStringList{LostText});
    QVERIFY(dm->serverLost());
    // The next action, with the server still away, says it again (once).
    messages.clear();
    QVERIFY(!dm->checkSessionAlive());
    QCOMPARE(messages.texts(), QStringList{LostText});

    QVERIFY(m_store->cluster().start());
    // The next action connects again with the login the seat holds, and its work is done.
    messages.clear();
    QVERIFY(dm->checkSessionAlive());
    QCOMPARE(dm->db(), db);
    QVERIFY(!dm->serverLost());
    std::optional<qint64> after;
    MT_TRY(after = NextCounterValue(*db, QStringLiteral("SaleMast")));
    QVERIFY(after);
    QCOMPARE(*after, *before + 1);
    QCOMPARE(asked, 1);
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(u'\n')));
    // Statements of the lost session freed on the new one leave standard error alone.
    for (const QString &m : std::as_const(g_qtMessages))
        QVERIFY2(!m.contains(QLatin1String("Unable to free statement")), qPrintable(m));
}

void tst_ServerSeats::noDeadStatementAfterRestart()
{
    // Statements prepared on a session that the restart of the server ended, still held when the
    // seat connects again (as a window may hold them): a save afterwards, freeing them inside and
    // outside its transaction and running one of them again, leaves no error in the server's log.
    ScriptedMessages messages;
    std::unique_ptr<Tdm> dm = seat(QStringLiteral("clerk1"), QStringLiteral("clerk-secret"));
    QVERIFY(dm->connectDatabase());
    Db *db = dm->db();
    const QString count = QStringLiteral("SELECT count(*) FROM ClsCusto WHERE Code <> ?");
    auto own = std::make_unique<DbQuery>(*db, count);
    auto kept = std::make_unique<DbQuery>(*db, count, Kept);
    auto again = std::make_unique<DbQuery>(*db, count);
    for (DbQuery *q : {own.get(), kept.get(), again.get()}) {
        q->bind(0, QStringLiteral("-"));
        QVERIFY(q->first());
    }
    MT_TRY(NextCounterValue(*db, QStringLiteral("SaleMast"))); // statements kept idle by the connection

    QVERIFY(m_store->cluster().stop());
    QVERIFY(m_store->cluster().start());
    QVERIFY(dm->checkSessionAlive());
    QCOMPARE(dm->db(), db);
    const qsizetype logFrom = m_store->cluster().logText().size();

    const qint64 before = db->scalar(QStringLiteral("SELECT count(*) FROM ClsCusto")).toLongLong();
    try {
        DbTransaction tx(*db);
        NextCounterValue(*db, QStringLiteral("SaleMast"));
        own.reset();
        kept.reset();
        DbQuery insert(*db, QStringLiteral("INSERT INTO ClsCusto (Code, ClsName) VALUES (?, ?)"), Kept);
        insert.bind(0, QStringLiteral("R1")).bind(1, QStringLiteral("再起動後")).exec();
        tx.commit();
    } catch (const std::exception &e) {
        QFAIL(e.what());
    }
    QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM ClsCusto")).toLongLong(), before + 1);
    // The one held runs again, on the session in use, with its value.
    MT_TRY(QVERIFY(again->first()));
    QCOMPARE(again->int64(0), before + 1);
    again.reset();
    MT_TRY(NextCounterValue(*db, QStringLiteral("SaleMast")));
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(u'\n')));
    const QString log = m_store->cluster().logText().mid(logFrom);
    QVERIFY2(!log.contains(QLatin1String("ERROR")), qPrintable(log));
    QVERIFY(!log.contains(QLatin1String("qpsqlpstmt")));
}

void tst_ServerSeats::changedPasswordIsAskedFor()
{
    // The session is cut (as by a restart) and the clerk's password changed meanwhile: the held one
    // is refused, said so, and the new one asked for once.
    ScriptedMessages messages;
    int asked = 0;
    std::unique_ptr<Tdm> dm = seat(QStringLiteral("clerk1"), QStringLiteral("clerk-secret"), &asked);
    QVERIFY(dm->connectDatabase());
    QString out;
    QVERIFY2(m_store->cluster().psql({QStringLiteral("-c"), QStringLiteral("ALTER ROLE clerk1 PASSWORD 'clerk-new'; "
                                                                    "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                                                    "WHERE usename = 'clerk1'")},
                             &out),
             qPrintable(out));
    QStringList names;
    dm->loginPrompt = [&](LoginRequest &r) {
        ++asked;
        names << r.user;
        r.password = QStringLiteral("clerk-new");
        return true;
    };
    QVERIFY(dm->checkSessionAlive());
    QCOMPARE(asked, 2);
    QCOMPARE(names, QStringList{QStringLiteral("clerk1")});
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("ユーザー名またはパスワードが正しくありません（ユーザー：clerk1）。")});
    MT_TRY(NextCounterValue(*dm->db(), QStringLiteral("SaleMast")));
    QVERIFY2(m_store->cluster().psql({QStringLiteral("-c"), QStringLiteral("ALTER ROLE clerk1 PASSWORD 'clerk-secret'")}, &out), qPrintable(out));
}

QTEST_GUILESS_MAIN(tst_ServerSeats)
#include "tst_serverseats.moc"
