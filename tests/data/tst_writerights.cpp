// Write rights come from the database itself: file and folder permissions on SQLite, privileges on
// PostgreSQL. Asking changes nothing, and a database that cannot answer is a failure, never a
// missing right.
#include "BuildPaths.h"
#include "ChildProcess.h"
#include "TestDatabase.h"

#include "common/Messages.h"
#include "data/WriteRights.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_METATYPE(DbErrorKind)

class tst_WriteRights : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void sqlitePermissions_data();
    void sqlitePermissions();
    void postgresPrivileges();
    void failureIsNotAMissingRight_data();
    void failureIsNotAMissingRight();

private:
    QByteArray probeInChild(const QString &location);

    QTemporaryDir m_childDir;
    QString m_child = DbChildProgram();
};

namespace {
void createCardtbl(Db &db)
{
    db.exec(QStringLiteral("CREATE TABLE Cardtbl (ID INTEGER NOT NULL PRIMARY KEY, TableName VARCHAR(12), CardNo INTEGER)"));
}

bool runsAsRoot()
{
    return ::geteuid() == 0;
}
} // namespace

void tst_WriteRights::initTestCase()
{
    if (!runsAsRoot())
        return;
    // As root the probe runs as "nobody" (root may write anywhere). "nobody" may not be able to
    // reach the build folder (a clone inside a private folder), so it runs a copy of the child
    // program kept beside the test databases.
    QVERIFY(m_childDir.isValid());
    const QString copy = m_childDir.filePath(QStringLiteral("mt_dbchild"));
    QVERIFY(QFile::copy(m_child, copy));
    const auto readAndRun = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
        | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    QVERIFY(QFile::setPermissions(m_childDir.path(), readAndRun));
    QVERIFY(QFile::setPermissions(copy, readAndRun));
    m_child = copy;
}

// Runs the rights probe in a child process and gives its one line of output.
QByteArray tst_WriteRights::probeInChild(const QString &location)
{
    QProcess child;
    if (runsAsRoot()) {
        child.setChildProcessModifier([] {
            const gid_t nogroup = 65534;
            if (::setgroups(0, nullptr) != 0 || ::setgid(nogroup) != 0 || ::setuid(65534) != 0)
                ::_exit(3);
        });
    }
    child.start(m_child, {QStringLiteral("rights"), location});
    const QByteArray line = ReadChildLine(child);
    WaitForChildEnd(child);
    return line;
}

void tst_WriteRights::sqlitePermissions_data()
{
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("writable") << 0777 << 0666 << QByteArray("modify=1 ddl=1");
    QTest::newRow("read-only file") << 0777 << 0444 << QByteArray("modify=0 ddl=0");
    QTest::newRow("read-only folder") << 0555 << 0666 << QByteArray("modify=0 ddl=0");
}

void tst_WriteRights::sqlitePermissions()
{
    QFETCH(int, folderMode);
    QFETCH(int, fileMode);
    QFETCH(QByteArray, expected);
    TestDatabase t(DbEngine::SQLite);
    createCardtbl(t.db());
    QVERIFY(CanModifyCardtbl(t.db()));
    QVERIFY(!HasNoWriteRight(t.db()));
    t.closeConnection(); // the last connection folds the journal back into the file
    const QString file = Db::databaseFileIn(t.folder());
    QCOMPARE(::chmod(QFile::encodeName(file).constData(), mode_t(fileMode)), 0);
    QCOMPARE(::chmod(QFile::encodeName(t.folder()).constData(), mode_t(folderMode)), 0);
    const QByteArray answer = probeInChild(QStringLiteral("sqlite:") + file);
    ::chmod(QFile::encodeName(t.folder()).constData(), 0700);
    QCOMPARE(answer, expected);
}

void tst_WriteRights::postgresPrivileges()
{
    if (!PostgresAvailable())
        QSKIP("needs MENSALTO_TEST_PG");
    TestDatabase t(DbEngine::PostgreSQL);
    QVERIFY(!CanModifyCardtbl(t.db())); // no counter table yet: nothing to modify, and no error
    createCardtbl(t.db());
    QVERIFY(CanModifyCardtbl(t.db()));
    QVERIFY(ProbeWriteRight(t.db()));
    QVERIFY(!HasNoWriteRight(t.db()));

    // A clerk who may update the counters but not change the tables: the maintenance test refuses.
    const TestRole reader(QStringLiteral("pw"));
    t->exec(QStringLiteral("GRANT USAGE ON SCHEMA public TO %1").arg(reader.name()));
    t->exec(QStringLiteral("GRANT SELECT, UPDATE ON Cardtbl TO %1").arg(reader.name()));
    PgConnectParams p = t.pgParams();
    p.user = reader.name();
    p.password = QStringLiteral("pw");
    {
        auto clerk = Db::openPostgres(p);
        QVERIFY(CanModifyCardtbl(*clerk));
        QVERIFY(!ProbeWriteRight(*clerk));
        QVERIFY(HasNoWriteRight(*clerk));
    }
    t->exec(QStringLiteral("REVOKE UPDATE ON Cardtbl FROM %1").arg(reader.name()));
    {
        auto reader = Db::openPostgres(p);
        QVERIFY(!CanModifyCardtbl(*reader));
    }
    t->exec(QStringLiteral("REVOKE ALL ON Cardtbl FROM %1").arg(reader.name()));
    t->exec(QStringLiteral("REVOKE ALL ON SCHEMA public FROM %1").arg(reader.name()));
}

void tst_WriteRights::failureIsNotAMissingRight_data()
{
    QTest::addColumn<DbEngine>("engine");
    QTest::addColumn<QString>("probe");
    for (DbEngine engine : TestEngines()) {
        for (const char *probe : {"CanModifyCardtbl", "ProbeWriteRight", "HasNoWriteRight", "CheckWriteRight"})
            QTest::newRow(qPrintable(EngineName(engine) + u':' + QLatin1String(probe))) << engine << QString::fromLatin1(probe);
    }
}

// A connection that is lost (the server ended it) or closed cannot tell what its user may do: the
// probe raises the failure as what it is, and the one with a message shows that failure instead
// of "no right".
void tst_WriteRights::failureIsNotAMissingRight()
{
    QFETCH(DbEngine, engine);
    QFETCH(QString, probe);
    TestDatabase t(engine);
    createCardtbl(t.db());
    std::unique_ptr<Db> seat = t.connect();
    QVERIFY(CanModifyCardtbl(*seat) && ProbeWriteRight(*seat));
    DbErrorKind expected;
    if (engine == DbEngine::PostgreSQL) {
        const qint64 pid = seat->scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
        QVERIFY(t->scalar(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid)).toBool());
        expected = DbErrorKind::ServerUnreachable;
    } else {
        seat->connection().close();
        expected = DbErrorKind::NoData;
    }

    ScriptedMessages messages;
    if (probe == u"CheckWriteRight") {
        QVERIFY(!CheckWriteRight(*seat));
        QCOMPARE(messages.texts(), QStringList{DbErrorText(DbError(expected, QString()))});
    } else {
        try {
            if (probe == u"CanModifyCardtbl")
                CanModifyCardtbl(*seat);
            else if (probe == u"ProbeWriteRight")
                ProbeWriteRight(*seat);
            else
                HasNoWriteRight(*seat);
            QFAIL("a connection that cannot answer gave an answer");
        } catch (const DbError &e) {
            QCOMPARE(e.kind(), expected);
        }
        QVERIFY(messages.texts().isEmpty());
    }
    // The connection remembers the lost server, whichever probe met it.
    QCOMPARE(seat->serverLost(), engine == DbEngine::PostgreSQL);
}

QTEST_GUILESS_MAIN(tst_WriteRights)
#include "tst_writerights.moc"
