// A statement over a range of dates reads the table in stored order on SQLite when the range holds
// much of the table's dates, and through its index otherwise; PostgreSQL always gets the plain form.
#include "TestDatabase.h"

#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/RangeScan.h"

// Fills SaleMast, asks ChooseRangeScan how to read a date range, and checks both the choice and
// the SQL fragments it yields. The same range is then summed by the database and by a plain loop
// over the days, so a fragment that changed the result would show. Each case runs once per engine
// row.
class tst_RangeScan : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { AddEngineRows(); }
    void wideOrNarrow_data();
    void wideOrNarrow();
    void emptyTableIsNarrow();
};

void tst_RangeScan::wideOrNarrow_data()
{
    // The table holds one row a day from 2024-01-01 to 2024-12-30 (365 days).
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<bool>("wideOnSqlite");
    QTest::newRow("the whole year") << QDate(2024, 1, 1) << QDate(2024, 12, 31) << true;
    // April to June holds 91 of the 365 dates, about 25%, and is wide; the 31 days of October,
    // about 8%, are not. The limit lies between these two rows.
    QTest::newRow("a quarter") << QDate(2024, 4, 1) << QDate(2024, 6, 30) << true;
    QTest::newRow("a month") << QDate(2024, 10, 1) << QDate(2024, 10, 31) << false;
    // The range is far longer than the table's span, yet what counts is the share of stored dates
    // inside it, here all 365.
    QTest::newRow("five years around it") << QDate(2020, 1, 1) << QDate(2025, 12, 31) << true;
    // An invalid QDate leaves the start open. Only the 31 dates of January fall inside, so the
    // open start alone must not make the range wide.
    QTest::newRow("a month and the years before it") << QDate() << QDate(2024, 1, 31) << false;
    QTest::newRow("everything up to the autumn") << QDate() << QDate(2024, 9, 30) << true;
    QTest::newRow("before the first day") << QDate(2023, 1, 1) << QDate(2023, 12, 31) << false;
    QTest::newRow("after the last day") << QDate(2025, 1, 1) << QDate(2025, 12, 31) << false;
}

void tst_RangeScan::wideOrNarrow()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(bool, wideOnSqlite);
    TestDatabase t(engine, TestSchema::Current);
    {
        DbTransaction tx(t.db());
        DbQuery ins(t.db(), QStringLiteral("INSERT INTO SaleMast (SalesNo, SalesDate, SumTotal) VALUES (?, ?, ?)"));
        for (int d = 0; d < 365; ++d)
            ins.bind(0, d + 1).bind(1, QDate(2024, 1, 1).addDays(d)).bind(2, qint64(10000 * (d + 1))).exec();
        tx.commit();
    }
    const RangeScan scan = ChooseRangeScan(t.db(), QStringLiteral("SaleMast"), QStringLiteral("SalesDate"), from, to);
    const bool wide = engine == DbEngine::SQLite && wideOnSqlite;
    QCOMPARE(scan.wide, wide);
    QCOMPARE(scan.notIndexed(), wide ? QStringLiteral(" NOT INDEXED") : QString());
    // SQLite keeps the left table of a CROSS JOIN in the outer loop, so the planner cannot reorder
    // the join away from the stored-order read.
    QCOMPARE(scan.join(), wide ? QStringLiteral("CROSS JOIN") : QStringLiteral("JOIN"));

    // Either reading finds the same rows.
    DbQuery q(t.db(), QStringLiteral("SELECT COUNT(*), COALESCE(SUM(M.SumTotal), 0) FROM SaleMast M") + scan.notIndexed()
                          + QStringLiteral(" WHERE M.SalesDate BETWEEN ? AND ?"));
    // A comparison with NULL would match no row, so an open start is bound as a day before all
    // stored dates.
    q.bind(0, from.isValid() ? from : QDate(1900, 1, 1)).bind(1, to).exec();
    QVERIFY(q.next());
    qint64 count = 0, sum = 0;
    for (int d = 0; d < 365; ++d) {
        const QDate day = QDate(2024, 1, 1).addDays(d);
        // Up to 31 January with an open start, this counts 31 days and sums 10000 * (1 + ... + 31)
        // = 4960000.
        if ((!from.isValid() || day >= from) && day <= to) {
            ++count;
            sum += 10000 * (d + 1);
        }
    }
    QCOMPARE(q.int64(0), count);
    QCOMPARE(q.money(1).raw(), sum);
}

void tst_RangeScan::emptyTableIsNarrow()
{
    // No dates to weigh the range against: the plain form.
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    const RangeScan scan = ChooseRangeScan(t.db(), QStringLiteral("SaleMast"), QStringLiteral("SalesDate"), QDate(2024, 1, 1),
                                           QDate(2024, 12, 31));
    QVERIFY(!scan.wide);
}

QTEST_GUILESS_MAIN(tst_RangeScan)
#include "tst_rangescan.moc"
