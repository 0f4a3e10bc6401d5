// The connection settings of [Session Info]: defaults, ranges and what is written back; the list of
// a server's databases.
#include "PrivateHome.h"
#include "TestDatabase.h"

#include "common/AppPaths.h"
#include "common/IniFile.h"
#include "data/Connection.h"
#include "common/SessionSettings.h"

#include <QDir>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class tst_SessionSettings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this slot once before the first test, so the private home is in place before
    // an IniFile is built or the sample folder is asked for.
    void initTestCase() { UsePrivateTestHome(); }
    void defaultsWithoutFile();
    void keys_data();
    void keys();
    void writeKeepsHandTypedKeys();
    void keepaliveWrittenAndReadBack();
    void connectionParameters();
    void serverDatabases();
};

void tst_SessionSettings::defaultsWithoutFile()
{
    // The scratch folder is named, not made: reading the settings leaves the temporary folder as it was.
    QTemporaryDir temp;
    // The old value is kept because TMPDIR belongs to the whole process and the later tests run in
    // the same one.
    const QByteArray oldTemp = qgetenv("TMPDIR");
    // This has to come before ReadSessionSettings, which is expected to name PrivateDir under this
    // folder. QTemporaryDir was made before the change, so it lies in the usual temporary folder
    // itself.
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    // A failing QCOMPARE returns from the function at once, so a scope guard puts TMPDIR back on
    // that way out too. It is declared after temp and so runs before temp deletes its folder;
    // TMPDIR does not outlive the folder it names.
    const auto restoreTemp = qScopeGuard([&] { qputenv("TMPDIR", oldTemp); });
    const IniFile ini;
    const TSessionSettings s = ReadSessionSettings(ini);
    QCOMPARE(s.PrivateDir, QDir(temp.path()).filePath(QStringLiteral("mensalto")));
    // Hidden entries are listed as well, so a dot file or folder made while reading would also
    // fail the test.
    QCOMPARE(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    QCOMPARE(s.LocalDatabase, GetSampleDatabaseDir());
    QVERIFY(s.LocalDatabase.endsWith(QStringLiteral("/Tessarine/Mensalto/MensaltoSample")));
    QCOMPARE(s.SessionType, 0);
    QCOMPARE(s.LockProtocol, 0);
    QCOMPARE(s.LockRetryCount, 10);
    QCOMPARE(s.LockWaitTime, 100);
    QCOMPARE(s.ProgressSteps, 10);
    QCOMPARE(s.RemoteAddress, QStringLiteral("127.0.0.1"));
    QCOMPARE(s.RemotePort, 5432);
    QCOMPARE(s.RemoteTimeout, 300);
    QCOMPARE(s.RemoteEncryptionPassword, QStringLiteral("bvumotreslik"));
}

void tst_SessionSettings::keys_data()
{
    // The key written and the field looked at are separate columns because one key can move
    // another field's default. All values are text, so that numbers, flags and strings fit one
    // table.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");
    // The default of LockRetryCount hangs on the protocol: 15 with LockProtocol 1, against 10 in
    // defaultsWithoutFile, where the protocol is 0.
    QTest::newRow("optimistic locking") << "LockProtocol" << "1" << "LockRetryCount" << "15";
    // A number out of range falls back to the default and is not moved to the nearest limit: 300
    // gives 0, as port 70000 gives 5432 and a timeout of -5 gives 300.
    QTest::newRow("lock protocol too large") << "LockProtocol" << "300" << "LockProtocol" << "0";
    QTest::newRow("session type") << "SessionType" << "1" << "SessionType" << "1";
    QTest::newRow("port out of range") << "Remote Port" << "70000" << "RemotePort" << "5432";
    QTest::newRow("port text") << "Remote Port" << "abc" << "RemotePort" << "5432";
    QTest::newRow("port") << "Remote Port" << "5433" << "RemotePort" << "5433";
    QTest::newRow("negative timeout") << "Remote Timeout" << "-5" << "RemoteTimeout" << "300";
    QTest::newRow("empty encryption key") << "Remote Encryption Password" << "" << "RemoteEncryptionPassword" << "bvumotreslik";
    // Text that is too long is shortened, not replaced by a default: 70 characters in, the first
    // 64 out.
    QTest::newRow("long user cut") << "Remote User" << QString(70, u'u') << "RemoteUser" << QString(64, u'u');
    // Reading leaves the sample's name as it was typed. It becomes a folder only in
    // ResolveLocalFolder, which connectionParameters tests.
    QTest::newRow("sample name kept") << "LocalDatabase" << "サンプルデータ" << "LocalDatabase" << "サンプルデータ";
    QTest::newRow("pinging") << "Remote Pinging" << "1" << "RemotePing" << "1";
}

void tst_SessionSettings::keys()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    IniFile ini;
    // The section is spelled in small letters here and as "Session Info" in the other tests. The
    // same reader has to find both, so the case of a section name must not matter.
    ini.writeString(QStringLiteral("session info"), key, value);
    const TSessionSettings s = ReadSessionSettings(ini);
    // Each field a row may name needs an entry here. The flag RemotePing goes through
    // QString::number as well and so reads "1" or "0".
    const QHash<QString, QString> fields = {
        {QStringLiteral("LockRetryCount"), QString::number(s.LockRetryCount)},
        {QStringLiteral("LockProtocol"), QString::number(s.LockProtocol)},
        {QStringLiteral("SessionType"), QString::number(s.SessionType)},
        {QStringLiteral("RemotePort"), QString::number(s.RemotePort)},
        {QStringLiteral("RemoteTimeout"), QString::number(s.RemoteTimeout)},
        {QStringLiteral("RemoteEncryptionPassword"), s.RemoteEncryptionPassword},
        {QStringLiteral("RemoteUser"), s.RemoteUser},
        {QStringLiteral("LocalDatabase"), s.LocalDatabase},
        {QStringLiteral("RemotePing"), QString::number(s.RemotePing)},
    };
    // A field missing from the map gives an empty string, so a row with a mistyped field name
    // fails as long as it expects some text.
    QCOMPARE(fields.value(field), expected);
}

void tst_SessionSettings::writeKeepsHandTypedKeys()
{
    IniFile ini;
    // These five keys stand for a file edited by hand. The write below must leave their places and
    // their values alone.
    ini.parse(QStringLiteral("[Session Info]\nRemote User=clerk\nRemoteUser Password=secret\nLockWaitTime=250\n"
                             "Remote Compression=3\nRemote Ping Interval=45\n"));
    TSessionSettings s = ReadSessionSettings(ini);
    s.SessionType = 1;
    s.RemoteDatabase = QStringLiteral("shop");
    // Password and user are changed in memory only. The checks after the write show that neither
    // replaces what the file says.
    s.RemotePassword = QStringLiteral("changed");
    s.RemoteUser = QStringLiteral("someone");
    WriteSessionSettings(ini, s);
    // The keys are compared in file order: the five typed ones stay in front and the eleven new
    // ones follow in the order they are written. A key added to WriteSessionSettings, or moved
    // there, has to be changed in this list too.
    QCOMPARE(ini.keys(QStringLiteral("Session Info")),
             (QStringList{"Remote User", "RemoteUser Password", "LockWaitTime", "Remote Compression", "Remote Ping Interval",
                          "LocalDatabase", "LockProtocol", "SessionType", "RemoteDatabase", "Remote Host", "Remote Address",
                          "Remote Port", "Remote Service", "Remote Timeout", "Remote Encrypt", "Remote Pinging"}));
    // A keepalive interval typed by hand goes back as it was read.
    QCOMPARE(ini.readString(QStringLiteral("Session Info"), QStringLiteral("Remote Ping Interval")), QStringLiteral("45"));
    QCOMPARE(ini.readString(QStringLiteral("Session Info"), QStringLiteral("RemoteUser Password")), QStringLiteral("secret"));
    QCOMPARE(ini.readString(QStringLiteral("Session Info"), QStringLiteral("Remote User")), QStringLiteral("clerk"));
    QCOMPARE(ReadSessionSettings(ini).SessionType, 1);
    // The whole text is searched, so the changed password would be found under whatever key it had
    // been written.
    QVERIFY(!ini.toText().contains(QStringLiteral("changed")));
}

// The keepalive (接続信号 and its seconds) set on the options' database page reaches the next run.
void tst_SessionSettings::keepaliveWrittenAndReadBack()
{
    IniFile ini;
    TSessionSettings s = ReadSessionSettings(ini);
    QVERIFY(!s.RemotePing);
    s.RemotePing = true;
    s.RemotePingInterval = 30;
    WriteSessionSettings(ini, s);
    // A second IniFile parsed from the first one's text stands in for the next start of the
    // program. Only what really got into the text can pass.
    IniFile next;
    next.parse(ini.toText());
    TSessionSettings read = ReadSessionSettings(next);
    QVERIFY(read.RemotePing);
    QCOMPARE(read.RemotePingInterval, 30);
    // Switching the signal off must not lose the seconds: the flag goes back to false while the
    // interval stays 30.
    read.RemotePing = false;
    WriteSessionSettings(next, read);
    QVERIFY(!ReadSessionSettings(next).RemotePing);
    QCOMPARE(ReadSessionSettings(next).RemotePingInterval, 30);
}

void tst_SessionSettings::connectionParameters()
{
    TSessionSettings s;
    // The sample's name is no path. It resolves to the same folder that defaultsWithoutFile
    // expects as the default.
    s.LocalDatabase = QStringLiteral("サンプルデータ");
    QCOMPARE(ResolveLocalFolder(s), GetSampleDatabaseDir());
    // Blanks around a typed path are dropped and the rest is used as it stands.
    s.LocalDatabase = QStringLiteral(" /srv/店 ");
    QCOMPARE(ResolveLocalFolder(s), QStringLiteral("/srv/店"));

    // With no host name the address is what the connection uses. Once a host is set further down,
    // it wins over the address, which is still filled in then.
    s.RemoteHost.clear();
    s.RemoteAddress = QStringLiteral("192.0.2.5");
    s.RemotePort = 5433;
    s.RemoteDatabase = QStringLiteral("shop");
    s.RemoteUser = QStringLiteral("clerk");
    s.RemotePassword = QStringLiteral("pw");
    s.RemoteTimeout = 300;
    PgConnectParams p = PostgresParams(s);
    QCOMPARE(p.host, QStringLiteral("192.0.2.5"));
    QCOMPARE(p.port, 5433);
    QCOMPARE(p.connectTimeoutSec, 300); // the options' タイムアウト, as it is
    QCOMPARE(p.user, QStringLiteral("clerk"));
    s.RemoteHost = QStringLiteral("db.example");
    // The override's user and password take the place of clerk and pw from the settings, while the
    // host still comes from the settings.
    p = PostgresParams(s, LoginOverride{true, QStringLiteral("boss"), QStringLiteral("pw2")});
    QCOMPARE(p.host, QStringLiteral("db.example"));
    QCOMPARE(p.user, QStringLiteral("boss"));
    QCOMPARE(p.password, QStringLiteral("pw2"));
    // The argument decides whether the password is in the text: false leaves it out, and true puts
    // it in so that fromConnInfo can read it back.
    QVERIFY(!p.toConnInfo(false).contains(QStringLiteral("pw2")));
    QCOMPARE(PgConnectParams::fromConnInfo(p.toConnInfo(true)).password, QStringLiteral("pw2"));
}

// The databases of the server, without the templates and the server's own "postgres". One dropped by another seat while the list
// is read is left out: the listing does not fail.
void tst_SessionSettings::serverDatabases()
{
    if (!PostgresAvailable())
        QSKIP("needs MENSALTO_TEST_PG");
    TestDatabase shop(DbEngine::PostgreSQL);
    TestDatabase gone(DbEngine::PostgreSQL);
    // DROP DATABASE ... WITH (FORCE) ends the sessions still open on the database, so this one is
    // closed before the drop can cut it.
    gone.closeConnection();
    const std::unique_ptr<Db> server = Db::openPostgres(TestPostgresServer());
    QStringList names;
    MT_TRY(names = ListServerDatabases(*server));
    QVERIFY(names.contains(shop.pgParams().database));
    QVERIFY(names.contains(gone.pgParams().database));
    // The server's own databases are no store's: not offered.
    QVERIFY(!names.contains(QStringLiteral("postgres")));
    QVERIFY(!names.contains(QStringLiteral("template0")) && !names.contains(QStringLiteral("template1")));

    // The list's view of the server is taken before the drop and its look-ups come after it, as
    // when the drop falls between the two.
    server->exec(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ"));
    // PostgreSQL takes the snapshot of a REPEATABLE READ transaction at its first query, not at
    // BEGIN. Without this query the snapshot would be taken after the drop, and the case would not
    // be tested.
    server->scalar(QStringLiteral("SELECT COUNT(*) FROM pg_database"));
    // The drop has to go over another connection, since DROP DATABASE is refused inside a
    // transaction block and server has one open.
    RunAsPostgresSuperuser(QStringLiteral("DROP DATABASE %1 WITH (FORCE)").arg(gone.pgParams().database));
    MT_TRY(names = ListServerDatabases(*server));
    server->exec(QStringLiteral("COMMIT"));
    QVERIFY(names.contains(shop.pgParams().database));
    QVERIFY(!names.contains(gone.pgParams().database));
}

QTEST_GUILESS_MAIN(tst_SessionSettings)
#include "tst_sessionsettings.moc"
