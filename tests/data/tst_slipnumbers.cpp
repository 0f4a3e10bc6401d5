// Slip numbers from Cardtbl, the cleared-period test and the company values the shared
// calculations read, on the real tables of both engines.
#include "TestDatabase.h"

#include "data/SlipNumbers.h"
#include "data/FoundInfo.h"
#include "common/Tax.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"

#include <QThread>

#include <sqlite3.h>

#include <atomic>
#include <thread>

namespace {

std::optional<qint64> counter(Db &db, const QString &table)
{
    DbQuery q(db, QStringLiteral("SELECT CardNo FROM Cardtbl WHERE TableName = ?"));
    q.bind(0, table);
    if (!q.first() || q.isNull(0))
        return std::nullopt;
    return q.int64(0);
}

void setCounter(Db &db, const QString &table, std::optional<qint64> value)
{
    DbQuery q(db, QStringLiteral("UPDATE Cardtbl SET CardNo = ? WHERE TableName = ?"));
    q.bind(0, value).bind(1, table).exec();
}

} // namespace

class tst_SlipNumbers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { AddEngineRows(); }
    void assignSlipNumber_data();
    void assignSlipNumber();
    void nextCardNo();
    void numberIsGivenBackWithARolledBackSave();
    void secondSeatWaitsForTheFirstSave();
    void companyValues();
};

void tst_SlipNumbers::assignSlipNumber_data()
{
    QTest::addColumn<int>("counterBefore"); // -1: empty (null)
    QTest::addColumn<qint64>("typed");
    QTest::addColumn<qint64>("assigned");
    QTest::addColumn<qint64>("counterAfter");
    QTest::addColumn<qint64>("nextNew");
    QTest::newRow("new slip on a fresh counter") << -1 << qint64(0) << qint64(1) << qint64(1) << qint64(2);
    QTest::newRow("new slip") << 120 << qint64(0) << qint64(121) << qint64(121) << qint64(122);
    // Re-saving an old slip keeps its number and never sets the counter back.
    QTest::newRow("re-saved old slip") << 120 << qint64(5) << qint64(5) << qint64(120) << qint64(121);
    QTest::newRow("typed number above the counter") << 120 << qint64(500) << qint64(500) << qint64(500) << qint64(501);
    QTest::newRow("typed number equal to the counter") << 120 << qint64(120) << qint64(120) << qint64(120) << qint64(121);
    QTest::newRow("negative number counts as a new slip") << 120 << qint64(-3) << qint64(121) << qint64(121) << qint64(122);
}

void tst_SlipNumbers::assignSlipNumber()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(int, counterBefore);
    QFETCH(qint64, typed);
    QFETCH(qint64, assigned);
    QFETCH(qint64, counterAfter);
    QFETCH(qint64, nextNew);
    TestDatabase t(engine, TestSchema::Current);
    const QString sale = QStringLiteral("SaleMast");
    setCounter(t.db(), sale, counterBefore < 0 ? std::nullopt : std::optional<qint64>(counterBefore));
    {
        DbTransaction tx(t.db());
        QCOMPARE(AssignSlipNumber(t.db(), sale, typed), std::optional<qint64>(assigned));
        tx.commit();
    }
    QCOMPARE(counter(t.db(), sale), std::optional<qint64>(counterAfter));
    QCOMPARE(AssignSlipNumber(t.db(), sale, 0), std::optional<qint64>(nextNew));
    // Other counters are untouched.
    QCOMPARE(counter(t.db(), QStringLiteral("SireMast")), std::nullopt);
}

void tst_SlipNumbers::nextCardNo()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    qint64 no = 0;
    QVERIFY(NextCardNo(t.db(), QStringLiteral("SireMast"), no));
    QCOMPARE(no, qint64(1));
    no = 40;
    QVERIFY(NextCardNo(t.db(), QStringLiteral("SireMast"), no));
    QCOMPARE(no, qint64(40));
    no = 7;
    QVERIFY(NextCardNo(t.db(), QStringLiteral("SireMast"), no));
    QCOMPARE(no, qint64(7));
    QCOMPARE(counter(t.db(), QStringLiteral("SireMast")), std::optional<qint64>(40));
    // A table without a counter row: failure, the number unchanged, and the caller's save can go on.
    DbTransaction tx(t.db());
    no = 0;
    QVERIFY(!NextCardNo(t.db(), QStringLiteral("NoSuchTable"), no));
    QCOMPARE(no, qint64(0));
    QCOMPARE(AssignSlipNumber(t.db(), QStringLiteral("NoSuchTable"), 0), std::nullopt);
    QCOMPARE(AssignSlipNumber(t.db(), QStringLiteral("NoSuchTable"), 12), std::nullopt);
    QCOMPARE(AssignSlipNumber(t.db(), QStringLiteral("SaleMast"), 0), std::optional<qint64>(1));
    tx.commit();
}

void tst_SlipNumbers::numberIsGivenBackWithARolledBackSave()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    const QString sale = QStringLiteral("SaleMast");
    {
        DbTransaction tx(t.db());
        QCOMPARE(AssignSlipNumber(t.db(), sale, 0), std::optional<qint64>(1));
        QCOMPARE(AssignSlipNumber(t.db(), sale, 900), std::optional<qint64>(900));
        // the save fails: the guard rolls back
    }
    QCOMPARE(counter(t.db(), sale), std::nullopt);
    QCOMPARE(AssignSlipNumber(t.db(), sale, 0), std::optional<qint64>(1));
}

// The number is taken inside the save's transaction: a second seat saving at the same time waits
// for the first save and then gets the next number, never the same one.
void tst_SlipNumbers::secondSeatWaitsForTheFirstSave()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    const QString sale = QStringLiteral("SaleMast");
    setCounter(t.db(), sale, 41);

    DbTransaction first(t.db());
    QCOMPARE(AssignSlipNumber(t.db(), sale, 0), std::optional<qint64>(42));

    std::atomic<bool> done{false};
    std::atomic<bool> waiting{false}; // SQLite: the second seat met the first one's lock
    std::atomic<qint64> seatProcess{0}; // PostgreSQL: the second seat's server process
    std::optional<qint64> second;
    QString failure;
    std::thread seat([&] {
        try {
            auto db = t.connect();
            if (db->isSqlite()) {
                // Notes that the seat waits, and goes on waiting for as long as the lock is held.
                sqlite3_busy_handler(
                    db->sqliteHandle(),
                    [](void *flag, int) {
                        static_cast<std::atomic<bool> *>(flag)->store(true);
                        sqlite3_sleep(1);
                        return 1;
                    },
                    &waiting);
            } else {
                seatProcess = db->scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
            }
            DbTransaction tx(*db);
            second = AssignSlipNumber(*db, sale, 0);
            tx.commit();
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
        done = true;
    });
    // Commit the first save only once the second seat is seen waiting for it (or has ended early,
    // which fails below).
    std::unique_ptr<Db> observer = engine == DbEngine::PostgreSQL ? t.connect() : nullptr;
    while (!done && !waiting) {
        if (observer && seatProcess != 0) {
            DbQuery q(*observer, QStringLiteral("SELECT COUNT(*) FROM pg_locks WHERE pid = ? AND NOT granted"));
            q.bind(0, qint64(seatProcess));
            waiting = q.first() && q.int64(0) > 0;
        }
        if (!waiting)
            QThread::msleep(1);
    }
    const bool finishedEarly = done;
    first.commit();
    seat.join();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY(!finishedEarly);
    QCOMPARE(second, std::optional<qint64>(43));
    QCOMPARE(counter(t.db(), sale), std::optional<qint64>(43));
}

void tst_SlipNumbers::companyValues()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    // Fresh company row: the default tax date, nothing cleared.
    QCOMPARE(LoadTaxCalendar(t.db()).taxDate(), QDate(2019, 10, 1));
    QCOMPARE(LoadDelDate(t.db()), QDate());
    QDate slip(2001, 1, 1);
    QVERIFY(!IsInDeletedPeriod(t.db(), slip));
    QCOMPARE(slip, QDate(2001, 1, 1));

    // A tax date stored with a time of day counts as its date.
    DbQuery(t.db(), QStringLiteral("UPDATE FoundInfo SET TaxDate = ?, DelDate = ?"))
        .bind(0, QDateTime(QDate(2021, 4, 1), QTime(15, 30)))
        .bind(1, QDate(2023, 3, 31))
        .exec();
    const TaxCalendar calendar = LoadTaxCalendar(t.db());
    QCOMPARE(calendar.taxDate(), QDate(2021, 4, 1));
    QCOMPARE(calendar.ratePercent(QString::fromUtf16(TaxClassStandard), QDate(2021, 3, 31)), 8);
    QCOMPARE(calendar.ratePercent(QString::fromUtf16(TaxClassStandard), QDate(2021, 4, 1)), 10);

    slip = QDate(2023, 3, 31);
    QVERIFY(IsInDeletedPeriod(t.db(), slip));
    QCOMPARE(slip, QDate(2023, 3, 31));
    slip = QDate(2022, 5, 6);
    QVERIFY(IsInDeletedPeriod(t.db(), slip));
    QCOMPARE(slip, QDate(2023, 3, 31));
    slip = QDate(2023, 4, 1);
    QVERIFY(!IsInDeletedPeriod(t.db(), slip));
    QCOMPARE(slip, QDate(2023, 4, 1));
}


QTEST_GUILESS_MAIN(tst_SlipNumbers)
#include "tst_slipnumbers.moc"
