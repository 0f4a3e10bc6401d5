// The segment sales by month over a 60-month window and the year-on-year year page, over 1,000,000
// sales slip headers (five years of a busy shop), each next to its floor: one plain GROUP BY of the
// same sums. Usage: bench_segments [slip headers]. PostgreSQL is measured too when
// MENSALTO_TEST_PG names a server.

#include "BenchDatabases.h"
#include "analysis/SegmentSales.h"
#include "analysis/YearComparison.h"
#include "data/Db.h"
#include "data/DbBulkInsert.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/Schema.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

namespace {

const QDate First(2020, 1, 1);
const QDate Today(2024, 12, 31);
const int Days = int(First.daysTo(Today)) + 1;

void fill(Db &db, int slips)
{
    DbTransaction tx(db);
    DbBulkInsert heads(db, QStringLiteral("SaleMast"),
                       {QStringLiteral("ID"), QStringLiteral("SalesNo"), QStringLiteral("SalesDate"), QStringLiteral("SumTotal"),
                        QStringLiteral("Man"), QStringLiteral("Woman"), QStringLiteral("InTime"), QStringLiteral("OutTime"),
                        QStringLiteral("GuestType"), QStringLiteral("GuestAge")});
    for (int s = 1; s <= slips; ++s) {
        const int hour = (s * 7) % 24;
        const bool noTimes = s % 50 == 0;
        const QTime in = noTimes ? QTime(0, 0) : QTime(hour, (s * 13) % 60);
        const QTime out = noTimes ? QTime(0, 0) : QTime((hour + 1) % 24, (s * 13) % 60);
        std::optional<int> woman;
        if (s % 5 != 0)
            woman.emplace(s % 3);
        heads.addRow(qint64(s), qint64(s), First.addDays(qint64(s) * 7919 % Days), Currency::fromYen(500 + (s * 37) % 20000), 1 + s % 4,
                     woman, in, out, s % 6, s % 7);
    }
    heads.finish();
    tx.commit();
}

double seconds(QElapsedTimer &t)
{
    const double s = t.nsecsElapsed() / 1e9;
    t.restart();
    return s;
}

void line(const char *engine, const QString &what, double layer, double floor)
{
    std::printf("%-10s %-40s %9.4f s   floor %9.4f s   ratio %7.2f\n", engine, qPrintable(what), layer, floor, layer / floor);
}

const QString kGuests = QStringLiteral("(COALESCE(Man,0) + COALESCE(Woman,0))");

// Sales, guests and the five day parts by month, the plainest way.
Currency floorMonthly(Db &db, const DateRange &p, int &rows)
{
    QString sql = QStringLiteral("SELECT year_of(SalesDate), month_of(SalesDate), SUM(SumTotal), SUM(") + kGuests + QStringLiteral(")");
    for (const auto &[lo, hi] : {std::pair{8, 11}, std::pair{11, 14}, std::pair{14, 17}, std::pair{17, 20}})
        sql += QStringLiteral(", SUM(CASE WHEN hour_of(InTime) >= %1 AND hour_of(InTime) < %2 THEN SumTotal ELSE 0 END)").arg(lo).arg(hi);
    sql += QStringLiteral(", SUM(CASE WHEN NOT (InTime = ? AND OutTime = ?) AND (hour_of(InTime) >= 20 OR hour_of(InTime) < 8)"
                          " THEN SumTotal ELSE 0 END)"
                          " FROM SaleMast WHERE SalesDate BETWEEN ? AND ? GROUP BY year_of(SalesDate), month_of(SalesDate)");
    DbQuery q(db, sql);
    q.bind(0, QTime(0, 0)).bind(1, QTime(0, 0)).bind(2, p.from).bind(3, p.to).exec();
    Currency total;
    rows = 0;
    while (q.next()) {
        total += q.money(2);
        ++rows;
    }
    return total;
}

Currency floorYears(Db &db, int &rows)
{
    DbQuery q(db, QStringLiteral("SELECT year_of(SalesDate), SUM(SumTotal), SUM(") + kGuests
                      + QStringLiteral(") FROM SaleMast GROUP BY year_of(SalesDate)"));
    q.exec();
    Currency total;
    rows = 0;
    while (q.next()) {
        total += q.money(1);
        ++rows;
    }
    return total;
}

void measure(const char *engine, Db &db)
{
    QElapsedTimer t;
    t.start();
    int rows = 0;
    const DateRange window = SegmentMonthWindow(-60, Today);
    floorMonthly(db, window, rows); // warms the engine's cache

    t.restart();
    const Currency monthlyFloor = floorMonthly(db, window, rows);
    const double floor1 = seconds(t);
    const SegmentResult monthly = QuerySegments(db, SegmentUnit::Guest, SegmentKind::Monthly, 0, window);
    const SegmentGridText grid = FillSegmentGrid(monthly);
    const double layer1 = seconds(t);
    if (monthly.rows.empty() || monthly.rows.front().sumPrice != monthlyFloor || monthly.detailCount() != rows)
        std::fprintf(stderr, "%s: monthly differs from its floor\n", engine);
    line(engine, QStringLiteral("segments by month, 60 months (%1 rows)").arg(grid.rows.size() - 2), layer1, floor1);

    t.restart();
    const Currency yearsFloor = floorYears(db, rows);
    const double floor2 = seconds(t);
    const std::vector<YearComparisonRow> years = QueryYearComparison(db, SegmentUnit::Guest, Today);
    const double layer2 = seconds(t);
    Currency sum;
    for (const YearComparisonRow &r : years)
        sum += r.sumPrice;
    if (sum != yearsFloor || int(years.size()) != rows)
        std::fprintf(stderr, "%s: the year page differs from its floor\n", engine);
    line(engine, QStringLiteral("year-on-year, year page (%1 years)").arg(years.size()), layer2, floor2);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int slips = argc > 1 ? std::max(100, std::atoi(argv[1])) : 1000000;
    QTemporaryDir dir;
    FillAndMeasureOnEachEngine(
        dir.path(), [&](Db &db) { fill(db, slips); },
        [&](const char *engine, Db &db) { measure(engine, db); });
    return 0;
}
