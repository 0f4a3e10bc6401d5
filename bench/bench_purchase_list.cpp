// Opening the purchase slip list and loading one slip: N slips (default 100,000) of 200 suppliers,
// a tenth of them held by payment statements, and one slip of 500 lines. The list is read into the
// list page's grid (the slips with their supplier and payment marks) and as the slip list report
// reads it; the big slip as the slip page loads it (header and lines with their foods). The floor
// runs the same SELECTs on the engine's own interface and only copies every value into memory. Each runs against its floor in
// alternating turns, the best of three of each counting.
// Usage: bench_purchase_list [N]. PostgreSQL is measured too when MENSALTO_TEST_PG names a server.

#include "BenchDatabases.h"
#include "PreparedFloor.h"
#include "Turns.h"
#include "data/Db.h"
#include "data/DbBulkInsert.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/Schema.h"
#include "purchasing/PurchaseList.h"
#include "purchasing/PurchaseSlipService.h"
#include "widgets/ui/DataGrid.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kSuppliers = 200;
constexpr int kFoods = 2000;
constexpr int kBigLines = 500;

void prepare(Db &db, int n)
{
    CreateOrUpgradeDatabase(db);
    DbTransaction tx(db);
    {
        DbBulkInsert s(db, QStringLiteral("Supplier"), {QStringLiteral("ID"), QStringLiteral("SupplierNo"),
                                                        QStringLiteral("SupplierName")});
        for (int i = 1; i <= kSuppliers; ++i)
            s.addRow(i, QStringLiteral("S%1").arg(i), QStringLiteral("仕入先 %1").arg(i));
        s.finish();
        DbBulkInsert f(db, QStringLiteral("FoodsPri"), {QStringLiteral("ID"), QStringLiteral("FoodsNo"),
                                                        QStringLiteral("FoodsName"), QStringLiteral("Number"),
                                                        QStringLiteral("Unit"), QStringLiteral("SiireUnit")});
        for (int i = 1; i <= kFoods; ++i)
            f.addRow(i, QStringLiteral("F%1").arg(i), QStringLiteral("材料 %1").arg(i), 1000.0, QStringLiteral("g"),
                     QStringLiteral("袋"));
        f.finish();
    }
    {
        DbBulkInsert m(db, QStringLiteral("SireMast"),
                       {QStringLiteral("ID"), QStringLiteral("SiireNo"), QStringLiteral("Card"), QStringLiteral("SupplierID"),
                        QStringLiteral("HachuDate"), QStringLiteral("SiireDate"), QStringLiteral("Fix_0"),
                        QStringLiteral("Taxjob"), QStringLiteral("SimeDate"), QStringLiteral("SihaDate"),
                        QStringLiteral("SumTotal"), QStringLiteral("Total")});
        for (int i = 1; i <= n; ++i) {
            const QDate d = QDate(2020, 1, 1).addDays(i % 1800);
            m.addRow(i, i, QStringLiteral("入荷"), 1 + i % kSuppliers, d, d, i % 3, 1, d, d.addMonths(1),
                     Currency::fromYen(1000 + i % 5000), Currency::fromYen(1100 + i % 5000));
        }
        m.finish();
        DbBulkInsert c(db, QStringLiteral("BuysClMat"), {QStringLiteral("ID"), QStringLiteral("SupplierID"),
                                                         QStringLiteral("SimeDate"), QStringLiteral("MoutFlg")});
        DbBulkInsert d(db, QStringLiteral("BuysClDel"), {QStringLiteral("ID"), QStringLiteral("Date"), QStringLiteral("Card"),
                                                         QStringLiteral("CardID"), QStringLiteral("ItemNo")});
        int statement = 0;
        for (int i = 10; i <= n; i += 10) {
            ++statement;
            c.addRow(statement, 1 + i % kSuppliers, QDate(2020, 1, 31), statement % 2 == 0);
        }
        c.finish();
        statement = 0;
        for (int i = 10; i <= n; i += 10)
            d.addRow(++statement, QDate(2020, 1, 31), QStringLiteral("1"), i, 1);
        d.finish();
        DbBulkInsert l(db, QStringLiteral("SireDetl"),
                       {QStringLiteral("ID"), QStringLiteral("ItemNo"), QStringLiteral("FoodsID"), QStringLiteral("Number"),
                        QStringLiteral("Kenpin"), QStringLiteral("Price"), QStringLiteral("SubTotal"),
                        QStringLiteral("JunPrice"), QStringLiteral("Taxation")});
        for (int k = 1; k <= kBigLines; ++k)
            l.addRow(1, k, 1 + k % kFoods, 2.0, true, Currency::fromYen(100), Currency::fromYen(200),
                     Currency::fromYen(100), QStringLiteral("課税"));
        l.finish();
    }
    tx.commit();
}

// ---- the floor, written apart from the program -------------------------------------------------

using namespace floors;

enum FloorStatement { SlipList, SlipHead, SlipLines };

// The floor's statements on the engine's own interface (the sqlite3 C interface on the program's
// connection, libpq on a connection of its own): the list's slips with their supplier and payment
// marks; the slip's header; its lines with their foods.
std::unique_ptr<Floor> floorOf(Db &db)
{
    std::unique_ptr<Floor> floor = FloorOf(db);
    floor->prepare(SlipList,
                   "SELECT M.ID, M.HachuDate, M.SiireDate, M.SiireNo, M.SupplierID, S.SupplierName, M.SumTotal, M.Card, "
                   "M.Fix_0, M.SimeDate, C.CardID, C.Paid FROM SireMast M LEFT JOIN Supplier S ON S.ID = M.SupplierID "
                   "LEFT JOIN (SELECT D.CardID, MAX(CASE WHEN B.MoutFlg <> 0 THEN 1 ELSE 0 END) AS Paid "
                   "FROM BuysClDel D JOIN BuysClMat B ON D.ID = B.ID WHERE D.Card = '1' GROUP BY D.CardID) C "
                   "ON C.CardID = M.ID ORDER BY M.HachuDate, M.SiireDate, M.SiireNo, M.ID",
                   0);
    floor->prepare(SlipHead, "SELECT * FROM SireMast WHERE ID = $1", 1);
    floor->prepare(SlipLines,
                   "SELECT S.ItemNo, S.FoodsID, S.Number, S.Kenpin, S.Price, S.SubTotal, S.Henpin, S.Waribiki, S.JunPrice, "
                   "S.Taxation, F.FoodsNo, F.FoodsName, F.Number, F.Unit, F.SiireUnit FROM SireDetl S "
                   "LEFT JOIN FoodsPri F ON S.FoodsID = F.ID WHERE S.ID = $1 AND S.ItemNo < 9000 ORDER BY S.ItemNo",
                   1);
    return floor;
}

// A statement run and every value of every row copied into memory; the number of rows.
qint64 readAll(Floor &floor, int statement, const QList<QByteArray> &params)
{
    std::vector<QByteArray> values;
    qint64 rows = 0;
    floor.scan(statement, params, [&](const QList<QByteArrayView> &row) {
        for (const QByteArrayView v : row)
            values.push_back(v.toByteArray());
        ++rows;
    });
    return rows;
}

void measure(const char *engine, Db &db, int n)
{
    prepare(db, n);
    qint64 listed = 0, lines = 0;
    DataGrid grid;
    grid.setColumns({DataColumn(QStringLiteral("HachuDate"), QStringLiteral("発注日"), 80, FieldKind::Date),
                     DataColumn(QStringLiteral("SupplierName"), QStringLiteral("仕入先名"), 400),
                     DataColumn(QStringLiteral("SumTotal"), QStringLiteral("合計金額"), 100, FieldKind::Money)});
    // Each against its floor in alternating turns, the best of three of each counting; all only
    // read.
    qint64 floorListed = 0, floorLines = 0;
    const std::unique_ptr<Floor> floor = floorOf(db);
    const auto listFloor = [&] { floorListed = readAll(*floor, SlipList, {}); };
    const TurnTimes page = BestOfAlternatingTurns(
        [&] {
            DbQuery q(db, PurchaseListSql(false, false));
            grid.open(q);
        },
        listFloor);
    const TurnTimes list = BestOfAlternatingTurns([&] { listed = LoadPurchaseList(db, QDate()).size(); }, listFloor);
    const TurnTimes slip = BestOfAlternatingTurns([&] { lines = LoadPurchaseSlip(db, 1)->slip.lines.size(); },
                                                  [&] {
                                                      readAll(*floor, SlipHead, {"1"});
                                                      floorLines = readAll(*floor, SlipLines, {"1"});
                                                  });
    if (floorListed != listed || floorLines != lines || grid.recordCount() != listed)
        std::fprintf(stderr, "%s: the floor read %lld slips and %lld lines\n", engine, static_cast<long long>(floorListed),
                     static_cast<long long>(floorLines));
    std::printf("%-10s list of %lld slips: list page %8.3f s (floor %8.3f s, ratio %.2f), report rows %8.3f s "
                "(floor %8.3f s, ratio %.2f);   slip of %lld lines %8.4f s (floor %8.4f s, ratio %.2f)\n",
                engine, static_cast<long long>(listed), page.program, page.floor, page.ratio(), list.program, list.floor,
                list.ratio(), static_cast<long long>(lines), slip.program, slip.floor, slip.ratio());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int n = argc > 1 ? std::atoi(argv[1]) : 100000;
    {
        QTemporaryDir dir;
        SqliteOptions o;
        o.create = true;
        auto db = Db::openFolder(dir.path(), o);
        measure("SQLite", *db, n);
    }
    if (const auto server = BenchPostgresServer()) {
        BenchPostgresDatabase pg(*server);
        measure("PostgreSQL", *pg.open(), n);
    }
    return 0;
}
