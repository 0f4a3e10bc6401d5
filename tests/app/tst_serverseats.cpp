// Several seats on a PostgreSQL server set up as the README says: the README's own scripts run on
// a fresh cluster of the test's own, seats log in with the roles they make, and a seat whose server
// is stopped and started again carries on without a new login.

#include "BuildPaths.h"
#include "PrivateCluster.h"
#include "TestDatabase.h"

#include "common/Messages.h"
#include "data/Connection.h"
#include "data/DataModule.h"
#include "data/DbError.h"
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
    void timeoutIsTheConnectTimeout_data();
    void timeoutIsTheConnectTimeout();
    void seatComesBackAfterRestart();
    void changedPasswordIsAskedFor();

private:
    // A seat of the store's database, logging in as user with password (given at the login prompt,
    // as a user does; the prompt counts how often it was asked).
    std::unique_ptr<Tdm> seat(const QString &user, const QString &password, int *asked = nullptr);
    std::unique_ptr<PrivateCluster> m_cluster;
};

std::unique_ptr<Tdm> tst_ServerSeats::seat(const QString &user, const QString &password, int *asked)
{
    auto dm = std::make_unique<Tdm>();
    TSessionSettings &s = dm->sessionSettings;
    s.SessionType = 1;
    s.RemoteAddress = QStringLiteral("127.0.0.1");
    s.RemotePort = std::uint16_t(m_cluster->port());
    s.RemoteDatabase = QStringLiteral("mensalto");
    s.RemoteUser = user;
    s.RemoteTimeout = 60;
    QString answer = password;
    dm->loginPrompt = [answer, asked](QString &, QString &pw) {
        if (asked)
            ++*asked;
        pw = answer;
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
    m_cluster = std::make_unique<PrivateCluster>();
    if (!m_cluster->failure().isEmpty())
        QSKIP(qPrintable(QStringLiteral("no private PostgreSQL cluster: ") + m_cluster->failure()));

    // The README's commands, as they stand.
    QString out;
    QVERIFY2(m_cluster->psql({QStringLiteral("-f"), scriptPath(QStringLiteral("store.sql"))}, &out), qPrintable(out));
    const QString hbaFile = m_cluster->dataDir() + QStringLiteral("/pg_hba.conf");
    QVERIFY2(m_cluster->psql({QStringLiteral("-At"), QStringLiteral("-c"), QStringLiteral("SHOW hba_file")}, &out), qPrintable(out));
    QCOMPARE(out.trimmed(), hbaFile);
    // The README's lines go before the cluster's own, as it says.
    const QString lines = readText(scriptPath(QStringLiteral("pg_hba.conf")));
    QVERIFY(!lines.isEmpty());
    const QString own = readText(hbaFile);
    QVERIFY(!own.isEmpty());
    {
        QFile hba(hbaFile);
        QVERIFY(hba.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(hba.write((lines + own).toUtf8()) > 0);
    }
    QVERIFY2(m_cluster->psql({QStringLiteral("-c"), QStringLiteral("SELECT pg_reload_conf()")}, &out), qPrintable(out));
    QVERIFY2(m_cluster->psql({QStringLiteral("-At"), QStringLiteral("-c"),
                              QStringLiteral("SELECT count(*) FROM pg_hba_file_rules WHERE error IS NULL AND 'mensalto' = ANY(database)")},
                             &out),
             qPrintable(out));
    QCOMPARE(out.trimmed(), QStringLiteral("3"));
    QVERIFY2(m_cluster->psql({QStringLiteral("-At"), QStringLiteral("-c"),
                              QStringLiteral("SELECT count(*) FROM pg_hba_file_rules WHERE error IS NOT NULL")},
                             &out),
             qPrintable(out));
    QCOMPARE(out.trimmed(), QStringLiteral("0"));
    QVERIFY2(m_cluster->psql({QStringLiteral("-At"), QStringLiteral("-c"),
                              QStringLiteral("SELECT setting FROM pg_file_settings WHERE name = 'listen_addresses' "
                                             "AND sourcefile LIKE '%/postgresql.auto.conf'")},
                             &out),
             qPrintable(out));
    // Stored for the next start (this test's server is started on loopback only, whatever it says).
    QCOMPARE(out.trimmed(), QStringLiteral("*"));

    // The owner's seat finds an empty database and makes the tables (保守 › 新規作成).
    ScriptedMessages messages;
    std::unique_ptr<Tdm> owner = seat(QStringLiteral("mensalto_owner"), QStringLiteral("owner-secret"));
    QVERIFY(owner->connectDatabase());
    QCOMPARE(DetectDbVersion(*owner->db()), 0);
    QVERIFY(owner->probeWriteRight());
    MT_TRY(CreateOrUpgradeDatabase(*owner->db()));
    QCOMPARE(DetectDbVersion(*owner->db()), 210);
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
    // Only the store's database is offered, not the server's own.
    dm->applySessionSettings();
    MT_TRY(dm->activateSession());
    QCOMPARE(dm->serverDatabases(), QStringList{QStringLiteral("mensalto")});
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(u'\n')));
}

void tst_ServerSeats::refusedLoginSaysWhy_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::newRow("wrong password") << "clerk1" << "clerk-secrets";
    // With passwords required the server does not tell an unknown user from a wrong password.
    QTest::newRow("unknown user") << "clark1" << "clerk-secret";
}

void tst_ServerSeats::refusedLoginSaysWhy()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    ScriptedMessages messages;
    int asked = 0;
    std::unique_ptr<Tdm> dm = seat(user, password, &asked);
    // The first prompt gives the wrong password, the second is cancelled.
    QStringList names;
    dm->loginPrompt = [&](QString &name, QString &pw) {
        ++asked;
        names << name;
        pw = password;
        return asked == 1;
    };
    QVERIFY(!dm->connectDatabase());
    QCOMPARE(names, (QStringList{user, user})); // asked twice, the name kept
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("ユーザー名またはパスワードが正しくありません（ユーザー：%1）。").arg(user)});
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

    QVERIFY(m_cluster->stop());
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

    QVERIFY(m_cluster->start());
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

void tst_ServerSeats::changedPasswordIsAskedFor()
{
    // The session is cut (as by a restart) and the clerk's password changed meanwhile: the held one
    // is refused, said so, and the new one asked for once.
    ScriptedMessages messages;
    int asked = 0;
    std::unique_ptr<Tdm> dm = seat(QStringLiteral("clerk1"), QStringLiteral("clerk-secret"), &asked);
    QVERIFY(dm->connectDatabase());
    QString out;
    QVERIFY2(m_cluster->psql({QStringLiteral("-c"), QStringLiteral("ALTER ROLE clerk1 PASSWORD 'clerk-new'; "
                                                                    "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                                                    "WHERE usename = 'clerk1'")},
                             &out),
             qPrintable(out));
    QStringList names;
    dm->loginPrompt = [&](QString &name, QString &pw) {
        ++asked;
        names << name;
        pw = QStringLiteral("clerk-new");
        return true;
    };
    QVERIFY(dm->checkSessionAlive());
    QCOMPARE(asked, 2);
    QCOMPARE(names, QStringList{QStringLiteral("clerk1")});
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("ユーザー名またはパスワードが正しくありません（ユーザー：clerk1）。")});
    MT_TRY(NextCounterValue(*dm->db(), QStringLiteral("SaleMast")));
    QVERIFY2(m_cluster->psql({QStringLiteral("-c"), QStringLiteral("ALTER ROLE clerk1 PASSWORD 'clerk-secret'")}, &out), qPrintable(out));
}

QTEST_GUILESS_MAIN(tst_ServerSeats)
#include "tst_serverseats.moc"
