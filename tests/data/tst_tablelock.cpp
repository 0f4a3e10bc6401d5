// The table locks of long runs on both engines: another seat's save under way holds a run off for
// the time it is given, then the run is refused with nothing begun; afterwards the connection waits
// for other seats as it did before.
#include "TestDatabase.h"

#include "data/DbError.h"
#include "data/DbQuery.h"
#include "data/TableLock.h"

#include <QSemaphore>
#include <QThread>
#include <QTest>

#include <optional>
#include <thread>

class tst_TableLock : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { AddEngineRows(); }
    void anotherSeatHoldsTheRunOff_data();
    void anotherSeatHoldsTheRunOff();
    void theConnectionWaitsAsBeforeAfterwards();
};

void tst_TableLock::anotherSeatHoldsTheRunOff_data()
{
    QTest::addColumn<bool>("otherSaves");     // the other seat's transaction writes (a save), or only reads
    QTest::addColumn<QString>("otherDid");    // what it has done so far
    QTest::addColumn<QStringList>("tables");  // held against writers
    QTest::addColumn<QStringList>("readersToo");
    QTest::addColumn<bool>("sqliteRefused");
    QTest::addColumn<bool>("postgresRefused");
    const QString write = QStringLiteral("UPDATE SaleMast SET SalesNo = SalesNo WHERE ID = -1");
    const QString read = QStringLiteral("SELECT DelDate FROM FoundInfo");
    const QStringList slips{QStringLiteral("SaleMast"), QStringLiteral("SaleDetl")};
    const QStringList company{QStringLiteral("FoundInfo")};
    QTest::newRow("a save writing a held table") << true << write << slips << QStringList() << true << true;
    QTest::newRow("a save that read a table not held") << true << read << slips << QStringList() << true << false;
    QTest::newRow("a save that read a table held against readers") << true << read << slips << company << true << true;
    QTest::newRow("a report reading a table held against writers") << false << read << (slips + company) << QStringList()
                                                                   << false << false;
    QTest::newRow("a report reading a table held against readers") << false << read << slips << company << false << true;
}

void tst_TableLock::anotherSeatHoldsTheRunOff()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(bool, otherSaves);
    QFETCH(QString, otherDid);
    QFETCH(QStringList, tables);
    QFETCH(QStringList, readersToo);
    QFETCH(bool, sqliteRefused);
    QFETCH(bool, postgresRefused);
    TestDatabase t(engine, TestSchema::Current);
    Db &db = t.db();
    std::unique_ptr<Db> other = t.connect();
    std::optional<DbTransaction> otherTx;
    otherTx.emplace(*other, otherSaves ? TxMode::Write : TxMode::ReadSnapshot);
    DbQuery(*other, otherDid).exec();

    std::optional<DbTransaction> tx;
    std::optional<DbErrorKind> failed;
    try {
        BeginLocked(db, tx, tables, 50, readersToo);
    } catch (const DbError &e) {
        failed = e.kind();
    }
    if (engine == DbEngine::SQLite ? sqliteRefused : postgresRefused) {
        QCOMPARE(failed, std::optional<DbErrorKind>(DbErrorKind::RelatedBusy));
        QVERIFY(!tx);
        QVERIFY(!db.inTransaction());
    } else {
        QCOMPARE(failed, std::nullopt);
        QVERIFY(tx && tx->isActive());
        DbQuery(db, QStringLiteral("UPDATE SaleMast SET SalesNo = SalesNo WHERE ID = -1")).exec();
        tx->commit();
    }
}

// The run's own wait holds while it takes its locks; later statements, and the connection after the
// run, wait for other seats as the connection was told to (here for as long as it takes).
void tst_TableLock::theConnectionWaitsAsBeforeAfterwards()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    Db &db = t.db();
    const QString waitBefore = db.isPostgres() ? db.scalar(QStringLiteral("SHOW lock_timeout")).toString() : QString();
    {
        std::optional<DbTransaction> tx;
        BeginLocked(db, tx, {QStringLiteral("SaleMast")}, 50, {QStringLiteral("FoundInfo")});
        if (db.isPostgres())
            QCOMPARE(db.scalar(QStringLiteral("SHOW lock_timeout")).toString(), waitBefore);
        tx->commit();
    }
    if (db.isPostgres()) {
        QCOMPARE(db.scalar(QStringLiteral("SHOW lock_timeout")).toString(), waitBefore);
        return;
    }
    QCOMPARE(db.sqliteBusyTimeoutMs(), TestBusyTimeoutMs);

    // Another seat holds the write lock and lets it go a moment later: a save of this connection
    // waits for it rather than failing at once. (The moment only gives a connection that no longer
    // waits the chance to show it; one that waits passes however long the moment lasts.)
    QSemaphore held;
    std::thread seat([&] {
        std::unique_ptr<Db> other = t.connect();
        DbTransaction otherTx(*other);
        held.release();
        QThread::msleep(100);
        otherTx.commit();
    });
    held.acquire();
    std::optional<DbErrorKind> failed;
    try {
        DbTransaction save(db);
        DbQuery(db, QStringLiteral("UPDATE SaleMast SET SalesNo = SalesNo WHERE ID = -1")).exec();
        save.commit();
    } catch (const DbError &e) {
        failed = e.kind();
    }
    seat.join();
    QCOMPARE(failed, std::nullopt);
}

QTEST_GUILESS_MAIN(tst_TableLock)
#include "tst_tablelock.moc"
