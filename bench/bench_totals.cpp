// The sales totals by goods (2,000 goods) and by customer (10,000 customers) over 1,000,000 sales
// slip lines for a month and for a fiscal year, and the purchase ranking by ingredient over
// 500,000 purchase lines, each next to its floor: one plain GROUP BY of the same sums.
// Usage: bench_totals [sales lines] [purchase lines]. PostgreSQL is measured too when
// MENSALTO_TEST_PG names a server.

#include "BenchDatabases.h"
#include "data/Db.h"
#include "data/DbBulkInsert.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/Schema.h"
#include "reports/Totals.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace {

const QDate First(2024, 4, 1);
const int Days = 365;
const int Customers = 10000;
const int Goods = 2000;
const int Suppliers = 500;
const int Foods = 1000;
const int LinesPerSlip = 5;

void fill(Db &db, int salesLines, int purchaseLines)
{
    DbTransaction tx(db);
    {
        DbBulkInsert bulk(db, QStringLiteral("Customer"), {QStringLiteral("CustomerNo"), QStringLiteral("CustomerName")});
        for (int i = 0; i < Customers; ++i)
            bulk.addRow(QStringLiteral("C%1").arg(i, 7, 10, QChar(u'0')), QStringLiteral("得意先 %1").arg(i));
        bulk.finish();
    }
    db.exec(QStringLiteral("INSERT INTO ClsMenu (BunruiNo, BunruiName) VALUES ('01', '料理')"));
    {
        DbBulkInsert bulk(db, QStringLiteral("CostMast"), {QStringLiteral("CostName"), QStringLiteral("BunruiNo")});
        for (int i = 0; i < Goods; ++i)
            bulk.addRow(QStringLiteral("商品 %1").arg(i), QStringLiteral("01"));
        bulk.finish();
    }
    {
        DbBulkInsert heads(db, QStringLiteral("SaleMast"),
                           {QStringLiteral("ID"), QStringLiteral("CustomerID"), QStringLiteral("SalesDate"), QStringLiteral("SalesNo")});
        DbBulkInsert lines(db, QStringLiteral("SaleDetl"),
                           {QStringLiteral("ID"), QStringLiteral("ItemNo"), QStringLiteral("CostNo"), QStringLiteral("Number"),
                            QStringLiteral("Price"), QStringLiteral("SubTotal"), QStringLiteral("Genka"), QStringLiteral("Henpin")});
        const int slips = salesLines / LinesPerSlip;
        for (int s = 1; s <= slips; ++s) {
            heads.addRow(qint64(s), qint64(1 + (s * 7919) % Customers), First.addDays((s * 31) % Days), qint64(s));
            for (int l = 1; l <= LinesPerSlip; ++l) {
                const bool ret = (s + l) % 40 == 0;
                const double n = ret ? -1.0 : 1.0 + l % 3;
                lines.addRow(qint64(s), l, qint64(1 + (s * 13 + l) % Goods), n, Currency::fromYen(500),
                             Currency::fromYen(qint64(500 * n)), Currency::fromYen(180),
                             ret ? Currency::fromYen(-500) : Currency());
            }
        }
        heads.finish();
        lines.finish();
    }
    {
        DbBulkInsert bulk(db, QStringLiteral("Supplier"), {QStringLiteral("SupplierNo"), QStringLiteral("SupplierName")});
        for (int i = 0; i < Suppliers; ++i)
            bulk.addRow(QStringLiteral("S%1").arg(i), QStringLiteral("仕入先 %1").arg(i));
        bulk.finish();
        DbBulkInsert foods(db, QStringLiteral("FoodsPri"), {QStringLiteral("FoodsName")});
        for (int i = 0; i < Foods; ++i)
            foods.addRow(QStringLiteral("材料 %1").arg(i));
        foods.finish();
    }
    {
        DbBulkInsert heads(db, QStringLiteral("SireMast"),
                           {QStringLiteral("ID"), QStringLiteral("SupplierID"), QStringLiteral("SiireDate"), QStringLiteral("SiireNo"),
                            QStringLiteral("Card")});
        DbBulkInsert lines(db, QStringLiteral("SireDetl"),
                           {QStringLiteral("ID"), QStringLiteral("ItemNo"), QStringLiteral("FoodsID"), QStringLiteral("Number"),
                            QStringLiteral("Price"), QStringLiteral("SubTotal"), QStringLiteral("JunPrice")});
        const int slips = purchaseLines / LinesPerSlip;
        for (int s = 1; s <= slips; ++s) {
            heads.addRow(qint64(s), qint64(1 + s % Suppliers), First.addDays((s * 17) % Days), qint64(s),
                         s % 10 == 0 ? QStringLiteral("発注") : QStringLiteral("入荷"));
            for (int l = 1; l <= LinesPerSlip; ++l)
                lines.addRow(qint64(s), l, qint64(1 + (s * 7 + l) % Foods), 1.5 + l, Currency::fromYen(108),
                             Currency::fromDouble(108 * (1.5 + l)), Currency::fromYen(100));
        }
        heads.finish();
        lines.finish();
    }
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

// How an engineer who knows SQLite joins the lines to their slips over a period that spans the
// table: the lines read in stored order, each finding its slip by its rowid, no index walked.
QString joinOf(Db &db, bool wholeTable, const QString &lines, const QString &slips)
{
    if (db.isSqlite() && wholeTable)
        return QStringLiteral("FROM %1 D NOT INDEXED CROSS JOIN %2 M NOT INDEXED ON D.ID = M.ID").arg(lines, slips);
    return QStringLiteral("FROM %1 D JOIN %2 M ON D.ID = M.ID").arg(lines, slips);
}

// The figures of one key as the totals show them: quantity, gross, returns, discounts, net, profit.
struct Figures {
    double quantity = 0;
    Currency money[5];
    bool operator==(const Figures &o) const
    {
        return quantity == o.quantity && std::equal(std::begin(money), std::end(money), std::begin(o.money));
    }
};

// The sales of the period grouped by one column, the plainest way.
std::map<qint64, Figures> floorSales(Db &db, const QString &column, const DateRange &p, bool wholeTable)
{
    DbQuery q(db, QStringLiteral("SELECT %1, SUM(CASE WHEN D.Price > 0 THEN D.Number ELSE 0 END),"
                                 " SUM(D.SubTotal + ABS(COALESCE(D.Henpin, 0)) + ABS(COALESCE(D.Waribiki, 0))),"
                                 " SUM(COALESCE(D.Henpin, 0)), SUM(COALESCE(D.Waribiki, 0)), SUM(D.SubTotal),"
                                 " SUM(D.Genka * D.Number) %2"
                                 " WHERE M.SalesDate BETWEEN ? AND ? AND D.ItemNo < 9000 GROUP BY %1")
                      .arg(column, joinOf(db, wholeTable, QStringLiteral("SaleDetl"), QStringLiteral("SaleMast"))));
    q.bind(0, p.from).bind(1, p.to).exec();
    std::map<qint64, Figures> out;
    while (q.next()) {
        Figures &f = out[q.int64(0)];
        f.quantity = q.real(1);
        for (int m = 0; m < 4; ++m)
            f.money[m] = q.money(2 + m);
        f.money[4] = f.money[3] - Currency::fromRaw(std::llround(q.real(6)));
    }
    return out;
}

Currency floorPurchases(Db &db, const DateRange &p, bool wholeTable, int &rows)
{
    DbQuery q(db, QStringLiteral("SELECT D.FoodsID, SUM(D.JunPrice * D.Number) %1"
                                 " WHERE M.SiireDate BETWEEN ? AND ? AND M.Card = '入荷' AND D.ItemNo < 9000"
                                 " GROUP BY D.FoodsID")
                      .arg(joinOf(db, wholeTable, QStringLiteral("SireDetl"), QStringLiteral("SireMast"))));
    q.bind(0, p.from).bind(1, p.to).exec();
    double total = 0;
    rows = 0;
    while (q.next()) {
        total += q.real(1);
        ++rows;
    }
    return Currency::fromRaw(qint64(total));
}

void measure(const char *engine, Db &db)
{
    QElapsedTimer t;
    t.start();
    const DateRange month{QDate(2024, 10, 1), QDate(2024, 10, 31)};
    const DateRange year{First, QDate(2025, 3, 31)};
    floorSales(db, QStringLiteral("D.CostNo"), year, true); // warms the engine's cache
    struct Case {
        const char *name;
        int key;
        QString column;
    };
    for (const Case &c : {Case{"sales totals by goods", 1, QStringLiteral("D.CostNo")},
                          Case{"sales totals by customer", 0, QStringLiteral("M.CustomerID")}})
        for (const auto &[periodName, period] : {std::pair{"month", month}, std::pair{"year", year}}) {
            t.restart();
            // The data span the year: the year's lines are the whole table, the month's a twelfth.
            const std::map<qint64, Figures> floorRows = floorSales(db, c.column, period, period.from == year.from);
            const double floor = seconds(t);
            const std::vector<TotalsRow> result = QuerySalesTotals(db, c.key, period, 0);
            const double layer = seconds(t);
            std::map<qint64, Figures> rows;
            for (const TotalsRow &r : result) {
                Figures &f = rows[r.keyId];
                f.quantity = r.quantity;
                std::copy(r.money.begin(), r.money.end(), f.money);
            }
            if (rows != floorRows)
                std::fprintf(stderr, "%s: %s differ: %zu rows, floor %zu\n", engine, c.name, rows.size(), floorRows.size());
            line(engine, QStringLiteral("%1, %2").arg(QString::fromLatin1(c.name), QString::fromLatin1(periodName)), layer, floor);
        }
    t.restart();
    int rows = 0;
    floorPurchases(db, year, true, rows);
    const double floor = seconds(t);
    const std::vector<RankLine> ranking = RankLines(QueryPurchaseRanking(db, 1, year, 0));
    const double layer = seconds(t);
    if (int(ranking.size()) != rows)
        std::fprintf(stderr, "%s: the ranking holds %zu rows, the floor %d\n", engine, ranking.size(), rows);
    line(engine, QStringLiteral("purchase ranking by ingredient, year"), layer, floor);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int salesLines = argc > 1 ? std::max(100, std::atoi(argv[1])) : 1000000;
    const int purchaseLines = argc > 2 ? std::max(100, std::atoi(argv[2])) : 500000;

    QTemporaryDir dir;
    FillAndMeasureOnEachEngine(
        dir.path(), [&](Db &db) { fill(db, salesLines, purchaseLines); },
        [&](const char *engine, Db &db) { measure(engine, db); });
    return 0;
}
