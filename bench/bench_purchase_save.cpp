// Saving purchase slips: N slips (default 2,000) of 5 food lines each, tax per slip, over 2,000
// foods with stock keeping on, each slip saved on its own through the purchase slip service (checks,
// supplier lock, number, header, lines, tax lines, purchase movements, last prices, one
// transaction). The fair floor writes the same rows the plainest way, one transaction per slip through
// statements prepared once (the engine's C API on SQLite, libpq on PostgreSQL), with the movements
// worked out beforehand: the save's checks (the supplier and its closing, the foods, the company's
// dates), the number, the header, the lines, the tax lines, the movements and the last prices (a
// slip of a later date keeps its own); every food's last price is then checked to be the service's. For reference, the same rows inserted with DbBulkInsert in one transaction are
// printed too. The service and the floor run in alternating turns, the best of three of each
// counting; every turn saves into a new database holding the registers alone, made before its clock
// starts. Usage: bench_purchase_save [N]
// PostgreSQL is measured too when MENSALTO_TEST_PG names a server.

#include "PreparedFloor.h"
#include "Turns.h"
#include "data/Db.h"
#include "data/DbBulkInsert.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/Schema.h"
#include "purchasing/PurchaseSlipService.h"
#include "purchasing/PurchaseState.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>

namespace {

constexpr int kFoods = 2000;
constexpr int kSuppliers = 100;
// The number is also written out elsewhere: slipAt multiplies the slip's index by 5 and the
// FoodsCheck statement has five placeholders. Change all three together.
constexpr int kLinesPerSlip = 5;

// What slipAt needs from a prepared database. foods and contents run in parallel: the same index
// gives a food's ID and its content.
struct Registers {
    QList<qint64> suppliers;
    QList<int> foods;
    QList<double> contents;
};

// Builds the schema and fills the registers in one transaction. The loops hold no random values,
// so every turn starts from the same suppliers and foods. The IDs returned are the ones the
// database gave out, read back through RETURNING.
Registers prepare(Db &db)
{
    CreateOrUpgradeDatabase(db);
    Registers r;
    DbTransaction tx(db);
    DbQuery s(db, QStringLiteral("INSERT INTO Supplier (SupplierNo, SupplierName, Fix_0, Taxjob, TaxFrac) "
                                 "VALUES (?, ?, 2, 1, 0) RETURNING ID"));
    for (int i = 1; i <= kSuppliers; ++i) {
        s.bind(0, QStringLiteral("S%1").arg(i)).bind(1, QStringLiteral("仕入先 %1").arg(i));
        if (s.first())
            r.suppliers << s.int64(0);
        s.finish();
    }
    DbQuery f(db, QStringLiteral("INSERT INTO FoodsPri (SupplierID, FoodsNo, FoodsName, Number, Unit, Price, Taxation, "
                                 "SiireUnit) VALUES (?, ?, ?, ?, 'g', ?, ?, '袋') RETURNING ID"));
    for (int i = 1; i <= kFoods; ++i) {
        // Every fourth food gets a fractional content: food 4 holds 0.333, food 5 holds 1000. The
        // same value goes into the Number column and into r.contents, so slip lines agree with the
        // register.
        const double contents = (i % 4 == 0) ? 0.333 : 1000;
        // The remainder runs from 0 to 99, so food 1 takes the second supplier and food 100 the
        // first. This needs the supplier loop to have filled the list.
        f.bind(0, r.suppliers[i % kSuppliers])
            .bind(1, QStringLiteral("F%1").arg(i))
            .bind(2, QStringLiteral("材料 %1").arg(i))
            .bind(3, contents)
            .bind(4, Currency::fromYen(100 + i % 900))
            .bind(5, QString::fromUtf16(i % 3 ? TaxClassStandard : TaxClassReduced));
        // ID and content are appended together or not at all, which keeps the two lists aligned.
        if (f.first()) {
            r.foods << f.integer(0);
            r.contents << contents;
        }
        f.finish();
    }
    // Turns on stock keeping. It runs before the commit, so the flag and the registers become
    // visible together.
    DbQuery(db, QStringLiteral("UPDATE FoundInfo SET StockFlg = ?")).bind(0, true).exec();
    tx.commit();
    return r;
}

// Slip i: its supplier, dates and five lines, with the figures worked out.
PurchaseSlipEdit slipAt(int i, const Registers &r)
{
    // Everything below follows from i and r alone. The service, the floor and the bulk insert can
    // therefore each build slip i for themselves and still write comparable rows.
    PurchaseSlipEdit edit;
    SireMastRow &h = edit.slip.head;
    // Slips 0, 4, 8 and so on are only ordered, the others received. Kenpin on the lines below
    // uses the same test, so change both together.
    h.Card = QString::fromUtf16(i % 4 ? PurchaseCard::Received : PurchaseCard::Ordered);
    h.SupplierID = r.suppliers[i % r.suppliers.size()];
    // The dates wrap after a year: slip 364 falls on 31 December 2025 and slip 365 is back on 1
    // January. Later slips can thus carry earlier dates, which is what the last price rule has to
    // cope with.
    h.SiireDate = QDate(2025, 1, 1).addDays(i % 365);
    h.HachuDate = h.SiireDate.addDays(-1);
    // The closing date is the last day of the purchase month, and payment is a month later. Slip
    // 40, dated 10 February 2025, closes on 28 February and is paid on 28 March. addMonths falls
    // back to the month's last day where needed, so 31 January gives 28 February.
    h.SimeDate = QDate(h.SiireDate.year(), h.SiireDate.month(), h.SiireDate.daysInMonth());
    h.SihaDate = h.SimeDate.addMonths(1);
    h.Fix_0 = 2;
    h.Taxjob = PurchaseTaxMode::PerSlip;
    for (int k = 0; k < kLinesPerSlip; ++k) {
        SireDetlRow l;
        l.ItemNo = k + 1;
        // i * 5 + k numbers the lines of all slips in one sequence, and the multiplier scatters
        // them over the foods. With 2,000 foods it acts as 1761, so slip 0 takes indexes 0, 1761,
        // 1522, 1283 and 1044. As 1761 shares no factor with 2,000, any 2,000 successive lines
        // meet each food once: a slip never repeats a food, and slip 400 has the foods of slip 0
        // again. The cast to quint64 comes first because the product outgrows an int.
        const int index = int((quint64(i) * 5 + k) * 2654435761u % quint64(r.foods.size()));
        l.FoodsID = r.foods[index];
        l.Contents = r.contents[index];
        // Quantities cycle through 1, 2 and 3, shifted by one per slip: slip 0 has 1, 2, 3, 1, 2.
        l.Number = 1 + (i + k) % 3;
        l.Kenpin = i % 4 != 0;
        // The price depends on the food's ID alone and lies between 100 and 999 yen. JunPrice,
        // which the floor writes as the last price, is the same amount.
        l.Price = Currency::fromYen(100 + l.FoodsID % 900);
        l.JunPrice = l.Price;
        l.Taxation = QString::fromUtf16(l.FoodsID % 3 ? TaxClassStandard : TaxClassReduced);
        edit.slip.lines << l;
    }
    PurchaseTaxContext context;
    context.taxMode = h.Taxjob;
    context.closingDate = h.SimeDate;
    // Has to follow the loop and the dates above, since the totals come from the finished lines,
    // the tax mode and the closing date.
    h.setTotals(CalcPurchaseSlip(edit.slip.lines, context));
    return edit;
}

// Returns the seconds taken, or -1 at the first slip that is not saved. The edit goes in with no
// ID or number set here, and the clock covers building each slip as well as saving it.
double viaService(Db &db, int n, const Registers &r)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < n; ++i) {
        PurchaseSlipEdit edit = slipAt(i, r);
        if (!SavePurchaseSlip(db, edit)) {
            std::fprintf(stderr, "slip %d was not saved\n", i);
            return -1;
        }
    }
    return timer.nsecsElapsed() / 1e9;
}

// The same rows inserted in bulk, worked out before the clock starts.
double viaBulk(Db &db, int n, const Registers &r)
{
    // IDs and numbers are given out here as i + 1, because the lines, tax lines and movements
    // refer to the header's ID and nothing is read back from the insert. That relies on SireMast
    // being empty, as it is in a newly prepared database.
    QList<PurchaseSlipEdit> slips;
    slips.reserve(n);
    for (int i = 0; i < n; ++i) {
        slips << slipAt(i, r);
        slips.back().slip.head.ID = i + 1;
        slips.back().slip.head.SiireNo = i + 1;
    }
    QElapsedTimer timer;
    timer.start();
    DbTransaction tx(db);
    {
        // Values are matched to columns by position, so the order in addRow must follow this list.
        // Headers go in first, ahead of the rows that carry their ID.
        DbBulkInsert heads(db, QStringLiteral("SireMast"),
                           {QStringLiteral("ID"), QStringLiteral("SiireNo"), QStringLiteral("Card"),
                            QStringLiteral("SupplierID"), QStringLiteral("HachuDate"), QStringLiteral("SiireDate"),
                            QStringLiteral("Fix_0"), QStringLiteral("Taxjob"), QStringLiteral("SimeDate"),
                            QStringLiteral("SihaDate"), QStringLiteral("SumTotal"), QStringLiteral("Tax"),
                            QStringLiteral("Total"), QStringLiteral("DNumber"), QStringLiteral("KNumber"),
                            QStringLiteral("JunTotal"), QStringLiteral("SumPrice1"), QStringLiteral("SumPrice2"),
                            QStringLiteral("SumPrice3"), QStringLiteral("Tax1"), QStringLiteral("Tax2")});
        for (const PurchaseSlipEdit &e : slips) {
            const SireMastRow &h = e.slip.head;
            heads.addRow(h.ID, h.SiireNo, h.Card, h.SupplierID, h.HachuDate, h.SiireDate, h.Fix_0, h.Taxjob,
                         h.SimeDate, h.SihaDate, h.SumTotal, h.Tax, h.Total, h.DNumber, h.KNumber, h.JunTotal,
                         h.SumPrice1, h.SumPrice2, h.SumPrice3, h.Tax1, h.Tax2);
        }
        heads.finish();
    }
    {
        DbBulkInsert lines(db, QStringLiteral("SireDetl"),
                           {QStringLiteral("ID"), QStringLiteral("ItemNo"), QStringLiteral("FoodsID"),
                            QStringLiteral("Number"), QStringLiteral("Kenpin"), QStringLiteral("Price"),
                            QStringLiteral("SubTotal"), QStringLiteral("Henpin"), QStringLiteral("Waribiki"),
                            QStringLiteral("JunPrice"), QStringLiteral("Taxation")});
        for (const PurchaseSlipEdit &e : slips) {
            for (const SireDetlRow &l : e.slip.lines)
                lines.addRow(e.slip.head.ID, l.ItemNo, l.FoodsID, l.Number, l.Kenpin, l.Price, l.SubTotal, l.Henpin,
                             l.Waribiki, l.JunPrice, l.Taxation);
        }
        lines.finish();
        // Tax lines share the table with the food lines but fill only four columns. Their item
        // numbers lie above 9000, which is how the floor's LastPrice statement leaves them out.
        DbBulkInsert taxes(db, QStringLiteral("SireDetl"),
                           {QStringLiteral("ID"), QStringLiteral("ItemNo"), QStringLiteral("Price"),
                            QStringLiteral("SubTotal")});
        for (const PurchaseSlipEdit &e : slips) {
            const SireMastRow &h = e.slip.head;
            // 9111 holds the two classes together, 9112 the first and 9113 the second. With sums
            // of 1,000 and 500 the three rows carry 1,500, 1,000 and 500.
            taxes.addRow(h.ID, 9111, h.SumPrice1 + h.SumPrice2, h.Tax1 + h.Tax2);
            taxes.addRow(h.ID, 9112, h.SumPrice1, h.Tax1);
            taxes.addRow(h.ID, 9113, h.SumPrice2, h.Tax2);
        }
        taxes.finish();
    }
    {
        DbBulkInsert moves(db, QStringLiteral("Stockfoods"),
                           {QStringLiteral("Card"), QStringLiteral("CardID"), QStringLiteral("ItemNo"),
                            QStringLiteral("WillDate"), QStringLiteral("DueDate"), QStringLiteral("FoodsID"),
                            QStringLiteral("NumberL"), QStringLiteral("NumberR"), QStringLiteral("Pros"),
                            QStringLiteral("OutInFlag"), QStringLiteral("CardNo")});
        // Here the movements are worked out while the clock runs, whereas viaFloor does it
        // beforehand.
        for (const PurchaseSlipEdit &e : slips)
            for (const StockMove &m : PurchaseMovesOf(e.slip.head, e.slip.lines))
                moves.addRow(QStringLiteral("2"), e.slip.head.ID, m.ItemNo, m.WillDate, m.DueDate, m.FoodsID,
                             m.NumberL, m.NumberR, m.Pros, m.OutInFlag, m.CardNo);
        moves.finish();
    }
    // The commit comes before the clock is read, so its cost is part of the time.
    tx.commit();
    return timer.nsecsElapsed() / 1e9;
}

using namespace floors;

// Ties each prepared statement to the later calls that run it. The statements are prepared in the
// order listed here.
enum Statement { Counter, Header, Line, TaxLine, Move, LastPrice, SupplierCheck, DatesCheck, FoodsCheck };

// The same rows, one transaction per slip through statements prepared once.
double viaFloor(Db &db, int n, const Registers &r)
{
    std::unique_ptr<Floor> floor = FloorOf(db);
    // The last argument of prepare is the number of distinct parameters: 0 here, 20 for the
    // header, and 3 for LastPrice although $2 appears twice in it. COALESCE makes a null counter
    // yield 1 as its first number.
    floor->prepare(Counter, "UPDATE Cardtbl SET CardNo = COALESCE(CardNo, 0) + 1 WHERE TableName = 'SireMast' "
                            "RETURNING CardNo", 0);
    // ID is left to the database and comes back through RETURNING, since every other row of the
    // slip needs it.
    floor->prepare(Header, "INSERT INTO SireMast (SiireNo, Card, SupplierID, HachuDate, SiireDate, Fix_0, Taxjob, "
                           "SimeDate, SihaDate, SumTotal, Tax, Total, DNumber, KNumber, JunTotal, SumPrice1, SumPrice2, "
                           "SumPrice3, Tax1, Tax2) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, "
                           "$15, $16, $17, $18, $19, $20) RETURNING ID", 20);
    floor->prepare(Line, "INSERT INTO SireDetl (ID, ItemNo, FoodsID, Number, Kenpin, Price, SubTotal, Henpin, Waribiki, "
                         "JunPrice, Taxation) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11)", 11);
    floor->prepare(TaxLine, "INSERT INTO SireDetl (ID, ItemNo, Price, SubTotal) VALUES ($1, $2, $3, $4)", 4);
    floor->prepare(Move, "INSERT INTO Stockfoods (Card, CardID, ItemNo, WillDate, DueDate, FoodsID, NumberL, NumberR, "
                         "Pros, OutInFlag, CardNo) VALUES ('2', $1, $2, $3, $4, $5, $6, $7, $8, $9, $10)", 10);
    // A received line's price becomes its food's last price unless a slip of a later date already
    // holds one (a slip saved now has the highest number, so it wins on its own date).
    floor->prepare(LastPrice, "UPDATE FoodsPri SET LastPrice = $1 WHERE ID = $2 AND NOT EXISTS (SELECT 1 FROM SireDetl D "
                              "JOIN SireMast M ON M.ID = D.ID WHERE D.FoodsID = $2 AND D.Kenpin = 1 AND D.ItemNo < 9000 "
                              "AND M.SiireDate > $3)", 3);
    // The checks a save makes: the supplier is still there and its period not closed, the foods are
    // still there, and the dates the slip must not fall on or before.
    floor->prepare(SupplierCheck, "SELECT S.ID, (SELECT MAX(C.SimeDate) FROM BuysClMat C WHERE C.SupplierID = S.ID "
                                  "AND C.SimeDate >= $1) FROM Supplier S WHERE S.ID = $2", 2);
    floor->prepare(DatesCheck, "SELECT F.DelDate, F.TaxDate, (SELECT MAX(AdjuDate) FROM AdjuMast) FROM FoundInfo F "
                               "ORDER BY F.RecordID LIMIT 1", 0);
    floor->prepare(FoodsCheck, "SELECT ID, Number FROM FoodsPri WHERE ID IN ($1, $2, $3, $4, $5)", 5);
    // A slip with its movements ready, so that the timed loop only turns values into text and runs
    // statements.
    struct Slip {
        PurchaseSlipEdit edit;
        QList<StockMove> moves;
    };
    QList<Slip> slips;
    slips.reserve(n);
    for (int i = 0; i < n; ++i) {
        Slip s{slipAt(i, r), {}};
        // Set before the movements are worked out from the header. The rows written later take the
        // number that Counter returns, not this one.
        s.edit.slip.head.SiireNo = i + 1;
        s.moves = PurchaseMovesOf(s.edit.slip.head, s.edit.slip.lines);
        slips << s;
    }
    QElapsedTimer timer;
    timer.start();
    for (const Slip &s : slips) {
        const SireMastRow &h = s.edit.slip.head;
        floor->exec("BEGIN");
        // Exactly one row means the supplier exists. Its second column is the latest closing on or
        // after the slip's closing date; MAX over no rows is null, which arrives as an empty
        // value, so anything else there means the period is closed.
        const QList<QList<QByteArray>> supplier = floor->rows(SupplierCheck, {text(h.SimeDate), text(h.SupplierID)});
        if (supplier.size() != 1 || !supplier[0][1].isEmpty())
            throw std::runtime_error("the floor's supplier check failed");
        if (floor->rows(DatesCheck, {}).size() != 1)
            throw std::runtime_error("the floor's dates check failed");
        QList<QByteArray> foods;
        for (const SireDetlRow &l : s.edit.slip.lines)
            foods << text(qint64(l.FoodsID));
        if (floor->rows(FoodsCheck, foods).isEmpty())
            throw std::runtime_error("the floor's foods check failed");
        // The order is fixed by the data: the header needs the number, and the lines, tax lines
        // and movements need the header's ID. Being in the slip's transaction, the raised counter
        // is committed together with the rows it numbers.
        const qint64 no = floor->run(Counter, {});
        const qint64 id = floor->run(Header, {text(no), text(h.Card), text(h.SupplierID), text(h.HachuDate),
                                              text(h.SiireDate), text(qint64(h.Fix_0)), text(qint64(h.Taxjob)),
                                              text(h.SimeDate), text(h.SihaDate), text(h.SumTotal), text(h.Tax),
                                              text(h.Total), text(h.DNumber), text(h.KNumber), text(h.JunTotal),
                                              text(h.SumPrice1), text(h.SumPrice2), text(h.SumPrice3), text(h.Tax1),
                                              text(h.Tax2)});
        for (const SireDetlRow &l : s.edit.slip.lines)
            floor->run(Line, {text(id), text(qint64(l.ItemNo)), text(qint64(l.FoodsID)), text(l.Number),
                              text(l.Kenpin), text(l.Price), text(l.SubTotal), text(l.Henpin), text(l.Waribiki),
                              text(l.JunPrice), text(l.Taxation)});
        floor->run(TaxLine, {text(id), "9111", text(h.SumPrice1 + h.SumPrice2), text(h.Tax1 + h.Tax2)});
        floor->run(TaxLine, {text(id), "9112", text(h.SumPrice1), text(h.Tax1)});
        floor->run(TaxLine, {text(id), "9113", text(h.SumPrice2), text(h.Tax2)});
        for (const StockMove &m : s.moves)
            floor->run(Move, {text(id), text(qint64(m.ItemNo)), text(m.WillDate), text(m.DueDate),
                              text(qint64(m.FoodsID)), text(m.NumberL), text(m.NumberR), text(m.Pros),
                              text(qint64(m.OutInFlag)), text(no)});
        // Runs after the slip's own lines are in, which do not block it because only a strictly
        // later date does. Slip 730 has the foods of slip 330 but is dated 1 January against 27
        // November, so it leaves those last prices alone. Lines of ordered slips are skipped.
        for (const SireDetlRow &l : s.edit.slip.lines)
            if (l.Kenpin)
                floor->run(LastPrice, {text(l.JunPrice), text(qint64(l.FoodsID)), text(h.SiireDate)});
        floor->exec("COMMIT");
    }
    return timer.nsecsElapsed() / 1e9;
}

qint64 rowCount(Db &db, const char *table)
{
    // A table name cannot be a bound parameter, so it is put into the SQL text; the callers pass
    // literals.
    DbQuery q(db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(QString::fromLatin1(table)));
    return q.first() ? q.int64(0) : 0;
}

// Every food's last price, by food: the service's and the floor's must be the same.
std::map<qint64, qint64> lastPrices(Db &db)
{
    // Prices are kept as raw integers so that they compare exactly, and -1 keeps a food without a
    // last price apart from one priced at zero.
    std::map<qint64, qint64> prices;
    DbQuery q(db, QStringLiteral("SELECT ID, LastPrice FROM FoodsPri"));
    q.exec();
    while (q.next())
        prices[q.int64(0)] = q.isNull(1) ? -1 : q.money(1).raw();
    return prices;
}

// What a run left behind. lines counts every SireDetl row, tax lines included: 5 + 3 per slip, so
// 16,000 for 2,000 slips. commits is only printed, while the other fields are compared between the
// service and the floor.
struct Written {
    qint64 lines = 0;
    qint64 movements = 0;
    qint64 commits = 0;
    std::map<qint64, qint64> lastPrices;
};

Written writtenIn(Db &db)
{
    return {rowCount(db, "SireDetl"), rowCount(db, "Stockfoods"), db.commitCount(), lastPrices(db)};
}

// Measures one engine and prints its two result lines. Without a server the databases are made for
// SQLite in the folder.
void measure(const char *engine, const std::optional<PgConnectParams> &server, const QString &folder, int n)
{
    // Shared by both lambdas, so each turn gets a database name of its own.
    int turns = 0;
    // Filled on the first turn of each side only; later turns write the same slips, and the
    // reading happens after the time has been taken.
    std::optional<Written> service, floor;
    const TurnTimes t = BestOfAlternatingTurns(
        [&] {
            TurnDatabase d(folder, server, QStringLiteral("_service%1").arg(++turns));
            const Registers r = prepare(d.db());
            const double s = viaService(d.db(), n, r);
            // Stops here because a time of -1 would otherwise count as the best turn.
            if (s < 0)
                std::exit(1);
            if (!service)
                service = writtenIn(d.db());
            return s;
        },
        [&] {
            TurnDatabase d(folder, server, QStringLiteral("_floor%1").arg(++turns));
            const Registers r = prepare(d.db());
            const double s = viaFloor(d.db(), n, r);
            if (!floor)
                floor = writtenIn(d.db());
            return s;
        });
    // Compared before any figure is printed, so a ratio appears only when both sides wrote equally
    // many rows and the same last price for each food ID.
    if (service->lastPrices != floor->lastPrices || service->lines != floor->lines || service->movements != floor->movements) {
        std::printf("%s: the floor's rows or last prices differ from the service's\n", engine);
        std::exit(1);
    }
    // Run once and outside the alternating turns, as it serves for reference only.
    TurnDatabase bulkDb(folder, server, QStringLiteral("_bulk"));
    const Registers rb = prepare(bulkDb.db());
    const double bulk = viaBulk(bulkDb.db(), n, rb);
    std::printf("%-10s slips %7d  service %8.2f s (%8.0f slips/s, %lld lines, %lld movements, %lld commits)  "
                "floor, a transaction per slip %7.2f s (%8.0f slips/s, %lld lines, %lld movements)  ratio %.2f\n",
                engine, n, t.program, n / t.program, static_cast<long long>(service->lines),
                static_cast<long long>(service->movements), static_cast<long long>(service->commits), t.floor, n / t.floor,
                static_cast<long long>(floor->lines), static_cast<long long>(floor->movements), t.ratio());
    std::printf("%-10s for reference: the same rows in one transaction (DbBulkInsert) %7.2f s (%9.0f slips/s)  "
                "ratio %.1f\n",
                engine, bulk, n / bulk, t.program / bulk);
    // Shows this engine's results before the next one starts, even when the output goes to a file
    // or a pipe.
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::atoi(argv[1]) : 2000;
    // Holds the databases made in a folder and is removed with its contents when main returns.
    QTemporaryDir dir;
    measure("SQLite", std::nullopt, dir.path(), n);
    if (const auto server = BenchPostgresServer())
        measure("PostgreSQL", server, dir.path(), n);
    return 0;
}
