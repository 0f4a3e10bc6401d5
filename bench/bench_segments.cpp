// The segment sales by month over a 60-month window and the year-on-year year page, over 1,000,000
// sales slip headers (five years of a busy shop), each next to its floor: the same sums in one
// GROUP BY written apart from the program, as the engine's own functions and a plain scan give
// them. Usage: bench_segments [slip headers]. PostgreSQL is measured too when MENSALTO_TEST_PG names
// a server.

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

#include <array>
#include <cstdio>
#include <map>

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

// The figures of one month or year as the floor sums them: amount, guests and the five day parts,
// in ten-thousandths of a yen.
struct FloorRow {
    qint64 amount = 0;
    qint64 guests = 0;
    std::array<qint64, DayPartCount> parts{};
};

// Sales, guests and the five day parts by month over the window, written as an engineer who knows
// the engine would, with none of the program's statements or SQL functions: on SQLite the month
// and the hour are cut from the stored ISO texts and the window, which spans the whole table, is
// read by a plain scan; on PostgreSQL they come from date_trunc and EXTRACT.
std::map<QString, FloorRow> floorMonthly(Db &db, const DateRange &p)
{
    const bool sqlite = db.isSqlite();
    const QString month = sqlite ? QStringLiteral("substr(SalesDate, 1, 7)") : QStringLiteral("to_char(SalesDate, 'YYYY-MM')");
    const QString hour = sqlite ? QStringLiteral("CAST(substr(InTime, 1, 2) AS INTEGER)")
                                : QStringLiteral("CAST(EXTRACT(HOUR FROM InTime) AS INTEGER)");
    QString sql = QStringLiteral("SELECT m, SUM(SumTotal), SUM(g)");
    for (const auto &[lo, hi] : {std::pair{8, 11}, std::pair{11, 14}, std::pair{14, 17}, std::pair{17, 20}})
        sql += QStringLiteral(", SUM(CASE WHEN h >= %1 AND h < %2 THEN SumTotal ELSE 0 END)").arg(lo).arg(hi);
    sql += QStringLiteral(", SUM(CASE WHEN timed AND (h >= 20 OR h < 8) THEN SumTotal ELSE 0 END) FROM (SELECT ") + month
           + QStringLiteral(" AS m, SumTotal, ") + kGuests + QStringLiteral(" AS g, ") + hour
           + QStringLiteral(" AS h, NOT (InTime = ? AND OutTime = ?) AS timed FROM SaleMast")
           + (sqlite ? QStringLiteral(" NOT INDEXED") : QString())
           + QStringLiteral(" WHERE SalesDate BETWEEN ? AND ?) T GROUP BY m");
    DbQuery q(db, sql);
    q.bind(0, QTime(0, 0)).bind(1, QTime(0, 0)).bind(2, p.from).bind(3, p.to).exec();
    std::map<QString, FloorRow> rows;
    while (q.next()) {
        FloorRow &r = rows[q.text(0)];
        r.amount = q.money(1).raw();
        r.guests = q.int64(2);
        for (int i = 0; i < DayPartCount; ++i)
            r.parts[std::size_t(i)] = q.money(3 + i).raw();
    }
    return rows;
}

bool sameMonths(const SegmentResult &program, const std::map<QString, FloorRow> &floor)
{
    if (program.detailCount() != int(floor.size()))
        return false;
    for (std::size_t i = 1; i < program.rows.size(); ++i) {
        const SegmentRow &r = program.rows[i];
        const auto at = floor.find(r.date.toString(QStringLiteral("yyyy-MM")));
        if (at == floor.end() || r.sumPrice.raw() != at->second.amount || r.numGuest != at->second.guests)
            return false;
        for (int k = 0; k < DayPartCount; ++k)
            if (r.dayParts[std::size_t(k)] != at->second.parts[std::size_t(k)] / Currency::Scale)
                return false;
    }
    return true;
}

// Sales and guests by year over the whole table: the year cut from the stored text on SQLite,
// EXTRACT on PostgreSQL; a plain scan either way.
std::map<int, FloorRow> floorYears(Db &db)
{
    const QString year = db.isSqlite() ? QStringLiteral("CAST(substr(SalesDate, 1, 4) AS INTEGER)")
                                       : QStringLiteral("CAST(EXTRACT(YEAR FROM SalesDate) AS INTEGER)");
    DbQuery q(db, QStringLiteral("SELECT ") + year + QStringLiteral(", SUM(SumTotal), SUM(") + kGuests
                      + QStringLiteral(") FROM SaleMast") + (db.isSqlite() ? QStringLiteral(" NOT INDEXED") : QString())
                      + QStringLiteral(" WHERE SalesDate IS NOT NULL GROUP BY 1"));
    q.exec();
    std::map<int, FloorRow> rows;
    while (q.next()) {
        FloorRow &r = rows[q.integer(0)];
        r.amount = q.money(1).raw();
        r.guests = q.int64(2);
    }
    return rows;
}

bool sameYears(const std::vector<YearComparisonRow> &program, const std::map<int, FloorRow> &floor)
{
    std::size_t withSales = 0;
    for (const YearComparisonRow &r : program) {
        const auto at = floor.find(r.year);
        if (at == floor.end()) {
            if (r.sumPrice != Currency() || r.numGuest != 0)
                return false;
            continue;
        }
        ++withSales;
        if (r.sumPrice.raw() != at->second.amount || r.numGuest != at->second.guests)
            return false;
    }
    return withSales == floor.size();
}

void measure(const char *engine, Db &db)
{
    QElapsedTimer t;
    t.start();
    const DateRange window = SegmentMonthWindow(-60, Today);
    floorMonthly(db, window); // warms the engine's cache

    // The best of three runs of each, alternating: other work on the machine only ever slows a run.
    double floor1 = 1e9, layer1 = 1e9, floor2 = 1e9, layer2 = 1e9;
    std::map<QString, FloorRow> months;
    SegmentResult monthly;
    SegmentGridText grid;
    std::map<int, FloorRow> yearsFloor;
    std::vector<YearComparisonRow> years;
    for (int run = 0; run < 3; ++run) {
        t.restart();
        months = floorMonthly(db, window);
        floor1 = std::min(floor1, seconds(t));
        monthly = QuerySegments(db, SegmentUnit::Guest, SegmentKind::Monthly, 0, window);
        grid = FillSegmentGrid(monthly);
        layer1 = std::min(layer1, seconds(t));
        yearsFloor = floorYears(db);
        floor2 = std::min(floor2, seconds(t));
        years = QueryYearComparison(db, SegmentUnit::Guest, Today);
        layer2 = std::min(layer2, seconds(t));
    }
    if (!sameMonths(monthly, months))
        std::fprintf(stderr, "%s: monthly differs from its floor\n", engine);
    line(engine, QStringLiteral("segments by month, 60 months (%1 rows)").arg(grid.rows.size() - 2), layer1, floor1);
    if (!sameYears(years, yearsFloor))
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
