// Write rights come from the database itself: file and folder permissions on SQLite, privileges on
// PostgreSQL. Asking changes nothing.
#include "TestDatabase.h"

#include "data/WriteRights.h"

#include <QFile>
#include <QProcess>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

class tst_WriteRights : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sqlitePermissions_data();
    void sqlitePermissions();
    void postgresPrivileges();
};

namespace {
void createCardtbl(Db &db)
{
    db.exec(QStringLiteral("CREATE TABLE Cardtbl (ID INTEGER NOT NULL PRIMARY KEY, TableName VARCHAR(12), CardNo INTEGER)"));
}

// Runs the rights probe in a child process; as root the child becomes "nobody", since root may
// write anywhere.
QByteArray probeInChild(const QString &location)
{
    QProcess child;
    if (::geteuid() == 0) {
        child.setChildProcessModifier([] {
            const gid_t nogroup = 65534;
            if (::setgroups(0, nullptr) != 0 || ::setgid(nogroup) != 0 || ::setuid(65534) != 0)
                ::_exit(3);
        });
    }
    child.start(QStringLiteral(MT_DBCHILD), {QStringLiteral("rights"), location});
    if (!child.waitForFinished(30000))
        return "timeout";
    return child.readAllStandardOutput().trimmed() + child.readAllStandardError().trimmed();
}
} // namespace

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
    QCOMPARE(probeInChild(QStringLiteral("sqlite:") + file), expected);
    ::chmod(QFile::encodeName(t.folder()).constData(), 0700);
}

void tst_WriteRights::postgresPrivileges()
{
    if (!PostgresAvailable())
        QSKIP("needs MENSALTO_TEST_PG");
    TestDatabase t(DbEngine::PostgreSQL);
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

QTEST_GUILESS_MAIN(tst_WriteRights)
#include "tst_writerights.moc"
