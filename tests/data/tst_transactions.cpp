// A transaction keeps all or nothing: a failure, a rollback or a killed process leaves the
// database exactly as it was.
#include "BuildPaths.h"
#include "ChildProcess.h"
#include "TestDatabase.h"

#include "data/DbQuery.h"
#include "data/DbTransaction.h"

#include <QProcess>

class tst_Transactions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { AddEngineRows(); }
    void failedStatementLeavesNothing();
    void commitKeepsEverything();
    void nestedGuardIsASavepoint();
    void commitAfterSwallowedFailureRaises();
    void saveInsideAReadIsRefused_data();
    void saveInsideAReadIsRefused();
    void readInsideASaveJoinsIt();
    void killedWriterLeavesDatabaseIntact();
};

namespace {
void createItems(Db &db)
{
    db.exec(QStringLiteral("CREATE TABLE items (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20))"));
}

qint64 count(Db &db, const QString &table = QStringLiteral("items"))
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toLongLong();
}

void insert(Db &db, int id)
{
    DbQuery q(db, QStringLiteral("INSERT INTO items (id, name) VALUES (?, ?)"));
    q.bind(0, id).bind(1, QStringLiteral("品目%1").arg(id)).exec();
}
} // namespace

void tst_Transactions::failedStatementLeavesNothing()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine);
    createItems(t.db());
    try {
        DbTransaction tx(t.db());
        insert(t.db(), 1);
        insert(t.db(), 2);
        insert(t.db(), 1); // duplicate key: raises
        tx.commit();
        QFAIL("the duplicate key was accepted");
    } catch (const DbError &e) {
        QCOMPARE(e.kind(), DbErrorKind::Duplicate);
    }
    QVERIFY(!t->inTransaction());
    QCOMPARE(count(t.db()), 0);
    // The connection is usable again afterwards.
    MT_TRY(insert(t.db(), 3));
    QCOMPARE(count(t.db()), 1);
}

void tst_Transactions::commitKeepsEverything()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine);
    createItems(t.db());
    {
        DbTransaction tx(t.db());
        for (int i = 0; i < 50; ++i)
            insert(t.db(), i);
        // Another connection sees nothing before the commit.
        auto other = t.connect();
        QCOMPARE(count(*other), 0);
        tx.commit();
    }
    auto other = t.connect();
    QCOMPARE(count(*other), 50);
}

void tst_Transactions::nestedGuardIsASavepoint()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine);
    createItems(t.db());
    DbTransaction outer(t.db());
    insert(t.db(), 1);
    {
        DbTransaction inner(t.db());
        QVERIFY(inner.isNested());
        insert(t.db(), 2);
        try {
            insert(t.db(), 2);
        } catch (const DbError &) {
        }
        // inner goes out of scope uncommitted: only its own rows are undone
    }
    {
        DbTransaction inner(t.db());
        insert(t.db(), 3);
        inner.commit();
    }
    outer.commit();
    DbQuery q(t.db(), QStringLiteral("SELECT id FROM items ORDER BY id"));
    q.exec();
    QList<int> ids;
    while (q.next())
        ids << q.integer(0);
    QCOMPARE(ids, (QList<int>{1, 3}));
}

void tst_Transactions::commitAfterSwallowedFailureRaises()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine);
    createItems(t.db());
    DbTransaction tx(t.db());
    insert(t.db(), 1);
    try {
        insert(t.db(), 1);
    } catch (const DbError &) {
        // a caller that ignores the failure and commits anyway
    }
    if (engine == DbEngine::PostgreSQL) {
        // PostgreSQL has thrown the whole transaction away: the commit must not look successful.
        QVERIFY_THROWS_EXCEPTION(DbError, tx.commit());
        QCOMPARE(count(t.db()), 0);
    } else {
        // SQLite undoes only the failed statement.
        MT_TRY(tx.commit());
        QCOMPARE(count(t.db()), 1);
    }
}

void tst_Transactions::saveInsideAReadIsRefused_data()
{
    QTest::addColumn<QString>("guard");
    QTest::newRow("a transaction") << "DbTransaction";
    QTest::newRow("a transaction of its own") << "OwnTransaction";
    QTest::newRow("a read snapshot around the read") << "ReadSnapshot";
}

// A save begun while the connection is inside a read (window events run during a long read) is
// refused with its message before it sends anything: the read goes on, and nothing of the save is
// written, neither then nor when the read ends. Once the read is over, the same save goes through.
void tst_Transactions::saveInsideAReadIsRefused()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, guard);
    TestDatabase t(engine);
    createItems(t.db());
    for (int id = 1; id <= 3; ++id)
        insert(t.db(), id);
    const auto save = [&](int first) {
        if (guard == u"OwnTransaction") {
            OwnTransaction tx(t.db());
            insert(t.db(), first);
            insert(t.db(), first + 1);
            tx.commit();
        } else {
            DbTransaction tx(t.db());
            insert(t.db(), first);
            insert(t.db(), first + 1);
            tx.commit();
        }
    };
    {
        std::optional<DbTransaction> snapshot;
        std::optional<DbReadTransaction> read;
        if (guard == u"ReadSnapshot")
            snapshot.emplace(t.db(), TxMode::ReadSnapshot);
        else
            read.emplace(t.db());
        QVERIFY(t->inReadTransaction());
        QCOMPARE(count(t.db()), 3);
        try {
            save(10);
            QFAIL("a save inside a read was done");
        } catch (const DbError &e) {
            QCOMPARE(DbErrorText(e), QString::fromUtf16(DbTransaction::SavedNothingWhileRead));
        }
        QVERIFY(t->inReadTransaction());
        QCOMPARE(t->transactionDepth(), 1);
        QCOMPARE(count(t.db()), 3);
        if (snapshot)
            MT_TRY(snapshot->commit());
    }
    QVERIFY(!t->inTransaction());
    QCOMPARE(count(*t.connect()), 3);
    MT_TRY(save(10));
    QCOMPARE(count(*t.connect()), 5);
}

// A read inside a save joins it: it sees what the save has written so far, and the save commits.
void tst_Transactions::readInsideASaveJoinsIt()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine);
    createItems(t.db());
    {
        DbTransaction tx(t.db());
        insert(t.db(), 1);
        {
            DbReadTransaction read(t.db());
            QVERIFY(!read.ownsTransaction());
            QVERIFY(t->inWriteTransaction());
            QCOMPARE(count(t.db()), 1);
            // Work of the save that keeps its own guard still writes.
            OwnTransaction own(t.db());
            insert(t.db(), 2);
            MT_TRY(own.commit());
        }
        QCOMPARE(t->transactionDepth(), 1);
        MT_TRY(tx.commit());
    }
    QCOMPARE(count(*t.connect()), 2);
    // A read of its own begins and ends its transaction.
    {
        DbReadTransaction read(t.db());
        QVERIFY(read.ownsTransaction());
        QVERIFY(t->inReadTransaction());
    }
    QVERIFY(!t->inTransaction());
}

void tst_Transactions::killedWriterLeavesDatabaseIntact()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine);
    t->exec(QStringLiteral("CREATE TABLE big (n INTEGER NOT NULL, payload VARCHAR(1000))"));
    DbQuery seed(t.db(), QStringLiteral("INSERT INTO big (n, payload) VALUES (?, ?)"));
    for (int i = 0; i < 10; ++i)
        seed.bind(0, -i).bind(1, QStringLiteral("既存")).exec();

    QProcess child;
    child.start(DbChildProgram(), {QStringLiteral("transaction"), t.childLocation(), QStringLiteral("50000")});
    QCOMPARE(ReadChildLine(child), QByteArray("ready"));
    child.kill();
    QVERIFY(WaitForChildEnd(child));
    t.endOtherSessions(); // and its server process, with the locks it held

    t.reopen();
    QCOMPARE(count(t.db(), QStringLiteral("big")), 10);
    if (engine == DbEngine::SQLite)
        QCOMPARE(t->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    // And the database takes writes again at once.
    MT_TRY(t->exec(QStringLiteral("INSERT INTO big (n, payload) VALUES (1, 'x')")));
}

QTEST_GUILESS_MAIN(tst_Transactions)
#include "tst_transactions.moc"
