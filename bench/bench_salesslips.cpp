// Saving sales slips: N slips (default 1,000, so that a run on both engines takes about two
// minutes on a loaded machine, most of it waiting for the disk) of 5 goods lines each, tax per
// slip, with stock keeping on over a recipe set of 2,000 cost sheets nested up to seven levels, each
// slip saved on its own through the sales slip service (checks, customer lock, number, header,
// lines, tax lines, recipes unfolded into sales movements, one transaction). The floor writes the
// same rows the plainest way, one transaction per slip through the engine's C API (SQLite) or
// libpq (PostgreSQL), with the movements worked out beforehand, the lines, the tax lines and the
// movements each in one statement of as many rows (as the save sends a slip's movements); its
// slips, lines and movements are checked row by row against the service's. The service and the
// floor run in alternating turns, the best of three of each counting; every turn saves into a new
// database holding the recipes and customers alone, made before its clock starts.
// Usage: bench_salesslips [N]
// PostgreSQL is measured too when MENSALTO_TEST_PG names a server.

#include "PreparedFloor.h"
#include "Turns.h"
#include "data/Db.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/RecipeLoad.h"
#include "data/Schema.h"
#include "sales/SalesSlip.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <memory>

namespace {

constexpr int kSheets = 2000;
constexpr int kLayers = 7;
constexpr int kFoods = 3000;
constexpr int kCustomers = 200;
constexpr int kLinesPerSlip = 5;

// Cost sheets in layers: a sheet of layer L holds foods and a component of layer L - 1, so that its
// recipe is L levels deep; about half of them are sold as goods.
void storeRecipes(Db &db, QList<int> &goods)
{
    QRandomGenerator rng(20260101);
    QList<QList<int>> byLayer(kLayers + 1);
    static const char *numbers[] = {"120", "1/3", "0.5", "2", "35.5", "1/4"};
    DbTransaction tx(db);
    DbQuery sheet(db, QStringLiteral("INSERT INTO CostMast (CostNo, CostName, SauceCk, Sauce, Price, Taxation, GoodsNo) "
                                     "VALUES (?, ?, ?, ?, ?, ?, ?)"));
    DbQuery line(db, QStringLiteral("INSERT INTO CostDetl (CostNo, ItemNo, FoodsID, NumberStr, Yield, clsid) "
                                    "VALUES (?, ?, ?, ?, ?, ?)"));
    for (int costNo = 1; costNo <= kSheets; ++costNo) {
        int layer = std::min(kLayers, 1 + int(std::log2(1.0 + rng.bounded(127))));
        while (layer > 1 && byLayer[layer - 1].isEmpty())
            --layer;
        const bool portioned = rng.bounded(3) == 0;
        sheet.bind(0, costNo)
            .bind(1, QStringLiteral("メニュー %1").arg(costNo))
            .bind(2, portioned)
            .bind(3, portioned ? double(2 + rng.bounded(20)) : 0.0)
            .bind(4, Currency::fromYen(300 + rng.bounded(1200)))
            .bind(5, QString::fromUtf16(costNo % 3 ? TaxClassStandard : TaxClassReduced))
            .bind(6, costNo)
            .exec();
        int item = 0;
        const int foods = 3 + int(rng.bounded(5));
        for (int i = 0; i < foods; ++i)
            line.bind(0, costNo).bind(1, ++item).bind(2, 1 + int(rng.bounded(kFoods)))
                .bind(3, QString::fromLatin1(numbers[rng.bounded(6)])).bind(4, double(70 + rng.bounded(31))).bind(5, 1)
                .exec();
        if (layer > 1) {
            const QList<int> &below = byLayer[layer - 1];
            line.bind(0, costNo).bind(1, ++item).bind(2, below[rng.bounded(below.size())])
                .bind(3, QString::fromLatin1(numbers[rng.bounded(6)])).bind(4, 100.0).bind(5, layer).exec();
        }
        byLayer[layer] << costNo;
        if (layer > 1 || rng.bounded(4) == 0)
            goods << costNo;
    }
    tx.commit();
}

QList<qint64> storeCustomers(Db &db)
{
    QList<qint64> ids;
    DbTransaction tx(db);
    DbQuery q(db, QStringLiteral("INSERT INTO Customer (CustomerNo, CustomerName, Fix_0, Taxjob, TaxFrac) "
                                 "VALUES (?, ?, 2, 1, 0) RETURNING ID"));
    for (int i = 1; i <= kCustomers; ++i) {
        q.bind(0, QStringLiteral("C%1").arg(i)).bind(1, QStringLiteral("得意先 %1").arg(i));
        if (q.first())
            ids << q.int64(0);
        q.finish();
    }
    DbQuery(db, QStringLiteral("UPDATE FoundInfo SET StockFlg = 1")).exec();
    tx.commit();
    return ids;
}

void prepare(Db &db, QList<int> &goods, QList<qint64> &customers)
{
    CreateOrUpgradeDatabase(db);
    storeRecipes(db, goods);
    customers = storeCustomers(db);
}

// Slip i: its customer, dates and five lines, with the figures worked out.
SalesSlipEdit slipAt(int i, const QList<int> &goods, const QList<qint64> &customers)
{
    SalesSlipEdit edit;
    SaleMastRow &h = edit.slip.head;
    h.CustomerID = customers[i % customers.size()];
    h.SalesDate = QDate(2025, 1, 1).addDays(i % 365);
    h.SimeDate = QDate(h.SalesDate.year(), h.SalesDate.month(), h.SalesDate.daysInMonth());
    h.SihaDate = h.SimeDate.addMonths(1);
    h.Fix_0 = 2;
    h.TaxJob = SalesTaxMode::PerSlip;
    h.Man = 1 + i % 4;
    h.GuestType = i % 6;
    h.GuestAge = i % 6;
    for (int k = 0; k < kLinesPerSlip; ++k) {
        SaleDetlRow l;
        l.ItemNo = k + 1;
        l.CostNo = goods[int((quint64(i) * 5 + k) * 2654435761u % quint64(goods.size()))];
        l.GoodsNo = l.CostNo;
        l.Number = 1 + (i + k) % 3;
        l.Price = Currency::fromYen(500 + (l.CostNo % 10) * 100);
        l.JunPrice = l.Price;
        l.Genka = Currency::fromYen(200 + (l.CostNo % 7) * 30);
        l.Taxation = QString::fromUtf16(l.CostNo % 3 ? TaxClassStandard : TaxClassReduced);
        edit.slip.lines << l;
    }
    SalesTaxContext context;
    context.taxMode = h.TaxJob;
    context.taxDate = h.SimeDate;
    h.setTotals(CalcSalesSlip(edit.slip.lines, context));
    return edit;
}

double viaService(Db &db, int n, const QList<int> &goods, const QList<qint64> &customers)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < n; ++i) {
        SalesSlipEdit edit = slipAt(i, goods, customers);
        if (!SaveSlip(db, edit)) {
            std::fprintf(stderr, "slip %d was not saved\n", i);
            return -1;
        }
    }
    return timer.nsecsElapsed() / 1e9;
}

// ---- the floor ------------------------------------------------------------------------------------

using namespace floors;

enum Statement { Counter, Header };

// A slip's lines, tax lines and movements each go in as one statement of as many rows (as the save
// sends its movements), prepared once for each number of rows.
constexpr int kLineRows = 1000, kTaxRows = 2000, kMoveRows = 3000;
constexpr int kMaxMovesToAStatement = 100;

int rowsStatement(Floor &floor, int kind, int rows)
{
    const int id = kind + rows;
    if (!floor.prepared(id)) {
        if (kind == kLineRows)
            floor.prepare(id, "INSERT INTO SaleDetl (ID, ItemNo, GoodsNo, Bikou, Number, Price, SubTotal, Genka, CostNo, "
                              "Waribiki, Henpin, JunPrice, Taxation) VALUES " + ValueRows(rows, 13), rows * 13);
        else if (kind == kTaxRows)
            floor.prepare(id, "INSERT INTO SaleDetl (ID, ItemNo, Price, SubTotal) VALUES " + ValueRows(rows, 4), rows * 4);
        else
            floor.prepare(id, "INSERT INTO Stockfoods (CardID, ItemNo, WillDate, DueDate, FoodsID, NumberL, NumberR, Pros, "
                              "OutInFlag, CardNo, Card) VALUES " + ValueRows(rows, 10, "'3'"), rows * 10);
    }
    return id;
}

double viaFloor(Floor &floor, int n, const QList<int> &goods, const QList<qint64> &customers,
                const RecipeGraph &recipes)
{
    floor.prepare(Counter, "UPDATE Cardtbl SET CardNo = COALESCE(CardNo, 0) + 1 WHERE TableName = 'SaleMast' "
                           "RETURNING CardNo", 0);
    floor.prepare(Header, "INSERT INTO SaleMast (SalesNo, Card, CustomerID, SalesDate, Fix_0, TaxJob, SimeDate, SihaDate, "
                          "SumTotal, Tax, Total, Waribiki, Henpin, Rieki, Genka, Memo, DNumber, KNumber, JunTotal, Man, "
                          "Woman, GuestType, GuestAge, SumPrice1, SumPrice2, SumPrice3, Tax1, Tax2) VALUES ($1, $2, $3, "
                          "$4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16, $17, $18, $19, $20, $21, $22, $23, "
                          "$24, $25, $26, $27, $28) RETURNING ID", 28);
    // The rows, worked out before the clock starts.
    struct Slip {
        SalesSlipEdit edit;
        QList<StockMove> moves;
    };
    QList<Slip> slips;
    slips.reserve(n);
    for (int i = 0; i < n; ++i) {
        Slip s{slipAt(i, goods, customers), {}};
        s.edit.slip.head.SalesNo = i + 1;
        s.moves = SalesMovesOf(recipes, s.edit.slip.head, s.edit.slip.lines);
        slips << s;
    }
    QElapsedTimer timer;
    timer.start();
    for (const Slip &s : slips) {
        const SaleMastRow &h = s.edit.slip.head;
        floor.exec("BEGIN");
        const qint64 no = floor.run(Counter, {});
        const qint64 id = floor.run(Header, {text(no), text(h.Card), text(h.CustomerID), text(h.SalesDate),
                                             text(qint64(h.Fix_0)), text(qint64(h.TaxJob)), text(h.SimeDate),
                                             text(h.SihaDate), text(h.SumTotal), text(h.Tax), text(h.Total),
                                             text(h.Waribiki), text(h.Henpin), text(h.Rieki), text(h.Genka),
                                             QByteArray(), text(h.DNumber), text(qint64(h.KNumber)), text(h.JunTotal),
                                             text(qint64(h.Man)), text(qint64(h.Woman)), text(qint64(h.GuestType)),
                                             text(qint64(h.GuestAge)), text(h.SumPrice1), text(h.SumPrice2),
                                             text(h.SumPrice3), text(h.Tax1), text(h.Tax2)});
        QList<QByteArray> lines;
        for (const SaleDetlRow &l : s.edit.slip.lines)
            lines += QList<QByteArray>{text(id), text(qint64(l.ItemNo)), text(qint64(l.GoodsNo)), QByteArray(),
                                       text(l.Number), text(l.Price), text(l.SubTotal), text(l.Genka),
                                       text(qint64(l.CostNo)), text(l.Waribiki), text(l.Henpin), text(l.JunPrice),
                                       text(l.Taxation)};
        floor.run(rowsStatement(floor, kLineRows, int(s.edit.slip.lines.size())), lines);
        floor.run(rowsStatement(floor, kTaxRows, 3),
                  {text(id), "9111", text(h.SumPrice1 + h.SumPrice2), text(h.Tax1 + h.Tax2), text(id), "9112",
                   text(h.SumPrice1), text(h.Tax1), text(id), "9113", text(h.SumPrice2), text(h.Tax2)});
        for (qsizetype from = 0; from < s.moves.size(); from += kMaxMovesToAStatement) {
            const int rows = int(std::min<qsizetype>(kMaxMovesToAStatement, s.moves.size() - from));
            QList<QByteArray> params;
            for (qsizetype i = from; i < from + rows; ++i) {
                const StockMove &m = s.moves[i];
                params += QList<QByteArray>{text(id), text(qint64(m.ItemNo)), text(m.WillDate), text(m.DueDate),
                                            text(qint64(m.FoodsID)), text(m.NumberL), text(m.NumberR), text(m.Pros), "1",
                                            text(no)};
            }
            floor.run(rowsStatement(floor, kMoveRows, rows), params);
        }
        floor.exec("COMMIT");
    }
    return timer.nsecsElapsed() / 1e9;
}

qint64 movementCount(Db &db)
{
    DbQuery q(db, QStringLiteral("SELECT COUNT(*) FROM Stockfoods"));
    return q.first() ? q.int64(0) : 0;
}

// The slips, their lines and their movements as written. Both sides start from a new database, so
// their slips' identities and numbers match too.
QByteArray writtenRows(Db &db)
{
    return RowsDigest(db, {"SELECT ID, SalesNo, Card, CustomerID, SalesDate, Fix_0, TaxJob, SimeDate, SihaDate, SumTotal, "
                           "Tax, Total, Waribiki, Henpin, Rieki, Genka, DNumber, KNumber, JunTotal, Man, Woman, GuestType, "
                           "GuestAge, SumPrice1, SumPrice2, SumPrice3, Tax1, Tax2 FROM SaleMast ORDER BY ID",
                           "SELECT ID, ItemNo, GoodsNo, Number, Price, SubTotal, Genka, CostNo, Waribiki, Henpin, JunPrice, "
                           "Taxation FROM SaleDetl ORDER BY ID, ItemNo",
                           "SELECT Card, CardID, ItemNo, WillDate, DueDate, FoodsID, NumberL, NumberR, Pros, OutInFlag, "
                           "CardNo FROM Stockfoods ORDER BY CardID, ItemNo, FoodsID, NumberL, NumberR"});
}

void measure(const char *engine, const std::optional<PgConnectParams> &server, const QString &folder, int n)
{
    int turns = 0;
    qint64 moves = 0, floorMoves = 0;
    QByteArray rows, floorRows;
    const TurnTimes t = BestOfAlternatingTurns(
        [&] {
            TurnDatabase d(folder, server, QStringLiteral("_service%1").arg(++turns));
            QList<int> goods;
            QList<qint64> customers;
            prepare(d.db(), goods, customers);
            const double s = viaService(d.db(), n, goods, customers);
            if (s < 0)
                std::exit(1);
            if (rows.isEmpty()) {
                moves = movementCount(d.db());
                rows = writtenRows(d.db());
            }
            return s;
        },
        [&] {
            TurnDatabase d(folder, server, QStringLiteral("_floor%1").arg(++turns));
            QList<int> goods;
            QList<qint64> customers;
            prepare(d.db(), goods, customers);
            const RecipeGraph recipes = LoadRecipeGraph(d.db());
            double s = 0;
            {
                std::unique_ptr<Floor> f = FloorOf(d.db());
                s = viaFloor(*f, n, goods, customers, recipes);
            }
            if (floorRows.isEmpty()) {
                floorMoves = movementCount(d.db());
                floorRows = writtenRows(d.db());
            }
            return s;
        });
    std::printf("%-10s slips %7d  service %8.2f s (%7.0f slips/s, %lld movements)  floor %8.2f s (%7.0f slips/s, "
                "%lld movements)  ratio %.2f%s\n",
                engine, n, t.program, n / t.program, static_cast<long long>(moves), t.floor, n / t.floor,
                static_cast<long long>(floorMoves), t.ratio(), rows == floorRows ? "" : "  (THE FLOOR'S ROWS DIFFER)");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::atoi(argv[1]) : 1000;
    QTemporaryDir dir;
    measure("SQLite", std::nullopt, dir.path(), n);
    if (const auto server = BenchPostgresServer())
        measure("PostgreSQL", server, dir.path(), n);
    return 0;
}
