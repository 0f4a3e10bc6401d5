// The sales forecast's requirement and its posting as purchase slips.
//  1. Requirement: the forecasts of 30 days for 500 goods unfolded through recipes of 2,000 cost
//     sheets up to six levels of lines deep, against a journal of J rows (default 2,000,000) of
//     3,000 foods: stock and open orders at the first day, the order of every food. Printed beside
//     the floor: one grouped SELECT of the journal (stock, "発注", "保留" per food, none where the
//     food has no such rows) read into memory, its figures checked against the requirement's. On
//     SQLite the floor reads on as many threads as the program may (up to four): read-only
//     connections of its own, each reading shares of the journal's rowids, by that grouped SELECT
//     or by the rows summed per food in a hash map (both each turn, the faster counting), the
//     shares added food by food. The two run in alternating turns, three times each, the best
//     time of each counting.
//  2. Posting: 50 suppliers x 40 ordered foods, one slip each through the purchase slip service
//     (checks, lock, number, header, lines, tax lines, journal rows, last prices; a transaction per
//     slip). The floor writes the same header, line, tax-line and journal rows (read back from the
//     posting's before its clock starts) and each food's last price straight on the engine (the
//     sqlite3 C interface, libpq), a prepared statement a row on SQLite, a statement a table for
//     each slip on PostgreSQL, the number from the counter and one commit per slip; its rows and last prices must equal the posting's. The two run in
//     alternating turns, three times each, the best time of each counting, each turn from the same
//     database (the turn before undone).
// Usage: bench_forecast [J]. PostgreSQL is measured too when MENSALTO_TEST_PG names a server.

#include "EngineRows.h"
#include "FloorReads.h"
#include "PreparedFloor.h"
#include "Turns.h"
#include "analysis/IngredientRequirement.h"
#include "analysis/OrderPosting.h"
#include "data/Db.h"
#include "data/DbBulkInsert.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/Schema.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr int kSheets = 2000;
constexpr int kLayers = 6;
constexpr int kFoods = 3000;
constexpr int kGoods = 500;
constexpr int kDays = 30;
constexpr int kSuppliers = 50;
constexpr int kLinesPerSlip = 40;
const QDate kFirstDay(2024, 5, 1);
// The journal's earlier slips, numbered apart from the slips the posting writes.
constexpr qint64 kOldSlips = 10000000;

// Layer 1 sheets hold only foods; a sheet of layer L > 1 holds foods and one component of layer
// L - 1, so that its recipe is L levels of lines deep. The goods are the sheets of the top layers.
void storeRecipes(Db &db, QList<int> &goods)
{
    QRandomGenerator rng(20240501);
    QList<QList<int>> byLayer(kLayers + 1);
    static const QString numbers[] = {QStringLiteral("120"), QStringLiteral("1/3"), QStringLiteral("0.5"),
                                      QStringLiteral("2"), QStringLiteral("35.5"), QStringLiteral("1/4")};
    DbBulkInsert sheets(db, QStringLiteral("CostMast"),
                        {QStringLiteral("CostNo"), QStringLiteral("CostName"), QStringLiteral("SauceCk"),
                         QStringLiteral("Sauce"), QStringLiteral("BunruiNo"), QStringLiteral("GoodsNo"),
                         QStringLiteral("GoodsFlg")});
    struct Line {
        int costNo, itemNo, clsid, foodsId;
        QString number;
        double yield;
    };
    QList<Line> lines;
    QList<std::pair<int, int>> layerOf;
    for (int costNo = 1; costNo <= kSheets; ++costNo) {
        const int layer = std::min(kLayers, 1 + (costNo - 1) * kLayers / kSheets);
        const bool portioned = rng.bounded(3) == 0;
        int item = 0;
        const int foods = 3 + int(rng.bounded(5));
        for (int i = 0; i < foods; ++i)
            lines.push_back({costNo, ++item, 1, 1 + int(rng.bounded(kFoods)), numbers[rng.bounded(6)],
                             double(70 + rng.bounded(31))});
        if (layer > 1) {
            const QList<int> &below = byLayer[layer - 1];
            lines.push_back({costNo, ++item, layer, below[rng.bounded(below.size())], numbers[rng.bounded(6)], 100.0});
        }
        byLayer[layer] << costNo;
        const bool sold = costNo > kSheets - kGoods;
        if (sold)
            goods << costNo;
        sheets.addRow(costNo, QStringLiteral("原価 %1").arg(costNo), portioned, portioned ? double(2 + rng.bounded(20)) : 0.0,
                      QStringLiteral("01"), sold ? costNo : 0, sold);
    }
    sheets.finish();
    DbBulkInsert detl(db, QStringLiteral("CostDetl"),
                      {QStringLiteral("CostNo"), QStringLiteral("ItemNo"), QStringLiteral("FoodsID"),
                       QStringLiteral("NumberStr"), QStringLiteral("Yield"), QStringLiteral("clsid")});
    for (const Line &l : lines)
        detl.addRow(l.costNo, l.itemNo, l.foodsId, l.number, l.yield, l.clsid);
    detl.finish();
}

struct Shop {
    QList<qint64> suppliers;
    QList<int> goods;
};

Shop prepare(Db &db, qint64 journalRows)
{
    CreateOrUpgradeDatabase(db);
    Shop shop;
    DbTransaction tx(db);
    DbQuery(db, QStringLiteral("INSERT INTO ClsMenu (BunruiNo, BunruiName) VALUES ('01', '料理')")).exec();
    DbQuery s(db, QStringLiteral("INSERT INTO Supplier (SupplierNo, SupplierName, Fix_0, Fix_1, Fix_2, Fix_3, Taxjob, TaxFrac) "
                                 "VALUES (?, ?, 2, 31, 1, 10, 1, 0) RETURNING ID"));
    for (int i = 1; i <= kSuppliers; ++i) {
        s.bind(0, QStringLiteral("S%1").arg(i, 3, 10, QLatin1Char('0'))).bind(1, QStringLiteral("仕入先 %1").arg(i));
        if (s.first())
            shop.suppliers << s.int64(0);
        s.finish();
    }
    {
        DbBulkInsert foods(db, QStringLiteral("FoodsPri"),
                           {QStringLiteral("ID"), QStringLiteral("FoodsNo"), QStringLiteral("FoodsName"),
                            QStringLiteral("Number"), QStringLiteral("Unit"), QStringLiteral("SiireUnit"),
                            QStringLiteral("SupplierID"), QStringLiteral("Price"), QStringLiteral("TaxChk"),
                            QStringLiteral("Taxation"), QStringLiteral("TekiZai")});
        for (int i = 1; i <= kFoods; ++i)
            foods.addRow(i, QStringLiteral("F%1").arg(i), QStringLiteral("材料 %1").arg(i), double(100 * (1 + i % 10)),
                         QStringLiteral("g"), QStringLiteral("袋"), shop.suppliers[(i - 1) % kSuppliers],
                         Currency::fromYen(100 + i % 900), false, i % 3 == 0 ? QStringLiteral("軽８％") : QStringLiteral("課税"),
                         double(i % 7));
        foods.finish();
    }
    storeRecipes(db, shop.goods);
    {
        DbBulkInsert forecasts(db, QStringLiteral("Predicti"),
                               {QStringLiteral("Date"), QStringLiteral("CostNo"), QStringLiteral("GoodsNo"),
                                QStringLiteral("Number")});
        for (int d = 0; d < kDays; ++d)
            for (int g : shop.goods)
                forecasts.addRow(kFirstDay.addDays(d), g, g, double(1 + (g + d) % 9));
        forecasts.finish();
    }
    {
        // Four rows in five received, the rest ordered or on hold; dates over the two years before.
        DbBulkInsert journal(db, QStringLiteral("Stockfoods"),
                             {QStringLiteral("Card"), QStringLiteral("CardID"), QStringLiteral("ItemNo"),
                              QStringLiteral("FoodsID"), QStringLiteral("NumberL"), QStringLiteral("NumberR"),
                              QStringLiteral("OutInFlag"), QStringLiteral("WillDate"), QStringLiteral("DueDate"),
                              QStringLiteral("Pros"), QStringLiteral("CardNo")});
        const QString received = QStringLiteral("入荷"), ordered = QStringLiteral("発注"), held = QStringLiteral("保留");
        for (qint64 i = 0; i < journalRows; ++i) {
            const int food = 1 + int(i % kFoods);
            const QDate due = kFirstDay.addDays(-int(i % 730));
            const int kind = int(i % 5);
            const bool in = kind != 4 || i % 2 == 0;
            journal.addRow(QStringLiteral("2"), kOldSlips + i / 20, int(1 + i % 20), food, in ? 12.5 : 0.0,
                           in ? 0.0 : 3.25, kind < 4, due, due, kind < 4 ? received : (i % 2 ? ordered : held),
                           kOldSlips + i / 20);
        }
        journal.finish();
    }
    DbQuery(db, QStringLiteral("UPDATE FoundInfo SET StockFlg = ?")).bind(0, true).exec();
    tx.commit();
    return shop;
}

// One grouped SELECT of the journal up to the first day: per food the stock and the two kinds of
// open orders in ten-thousandths, NULL where the food has no such rows, read into memory.
using Positions = QHash<int, std::array<std::optional<double>, 3>>;

const char *const kFloorGroupedSelect =
    "SELECT FoodsID + 0, "
    "SUM(ROUND((COALESCE(NumberL, 0) - COALESCE(NumberR, 0)) * 10000)) FILTER (WHERE OutInFlag = 1), "
    "SUM(ROUND(COALESCE(NumberL, 0) * 10000)) FILTER (WHERE COALESCE(OutInFlag, 0) = 0 AND Pros = ?), "
    "SUM(ROUND(COALESCE(NumberL, 0) * 10000)) FILTER (WHERE COALESCE(OutInFlag, 0) = 0 AND Pros = ?) "
    "FROM Stockfoods WHERE DueDate <= ?";

// PostgreSQL: the grouped SELECT through libpq.
double requirementFloor(floors::PgReader &pg, Positions &sums)
{
    QElapsedTimer timer;
    timer.start();
    const floors::PgReader::Result q =
        pg.query(floors::PgNumbered(QString::fromUtf8(kFloorGroupedSelect) + QStringLiteral(" GROUP BY FoodsID + 0")).constData(),
                 {QByteArray("発注"), QByteArray("保留"), floors::PgDay(kFirstDay)});
    sums.clear();
    for (int i = 0; i < q.rows(); ++i) {
        auto figure = [&](int c) { return q.null(i, c) ? std::nullopt : std::optional<double>(q.real(i, c)); };
        sums.insert(int(q.whole(i, 0)), {figure(1), figure(2), figure(3)});
    }
    return timer.nsecsElapsed() / 1e9;
}

// On SQLite the floor may read on as many threads as the program: read-only connections of its
// own to the file, one a thread, each reading shares of the journal's rowids in one of two ways:
// the grouped SELECT over the share, or its rows (each row's three quantities, NULL where the row
// does not count for one) summed per food in a hash map as they come, SQLite grouping only by
// sorting the rows first. The shares' sums are added food by food (whole counts of
// ten-thousandths, exact).
void floorShare(sqlite3 *h, bool grouped, qint64 low, qint64 high, Positions &into)
{
    const QByteArray sql =
        grouped ? QByteArray(kFloorGroupedSelect) + " AND rowid BETWEEN ?4 AND ?5 GROUP BY FoodsID + 0"
                : QByteArray("SELECT FoodsID + 0, "
                             "CASE WHEN OutInFlag = 1 THEN ROUND((COALESCE(NumberL, 0) - COALESCE(NumberR, 0)) * 10000) END, "
                             "CASE WHEN COALESCE(OutInFlag, 0) = 0 AND Pros = ?1 THEN ROUND(COALESCE(NumberL, 0) * 10000) END, "
                             "CASE WHEN COALESCE(OutInFlag, 0) = 0 AND Pros = ?2 THEN ROUND(COALESCE(NumberL, 0) * 10000) END "
                             "FROM Stockfoods WHERE DueDate <= ?3 AND rowid BETWEEN ?4 AND ?5");
    const QByteArray ordered = QStringLiteral("発注").toUtf8(), held = QStringLiteral("保留").toUtf8();
    const QByteArray day = kFirstDay.toString(Qt::ISODate).toUtf8();
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(h, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "floor: %s\n", sqlite3_errmsg(h));
        std::exit(2);
    }
    sqlite3_bind_text(st, 1, ordered.constData(), int(ordered.size()), SQLITE_STATIC);
    sqlite3_bind_text(st, 2, held.constData(), int(held.size()), SQLITE_STATIC);
    sqlite3_bind_text(st, 3, day.constData(), int(day.size()), SQLITE_STATIC);
    sqlite3_bind_int64(st, 4, low);
    sqlite3_bind_int64(st, 5, high);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        std::array<std::optional<double>, 3> &f = into[sqlite3_column_int(st, 0)];
        for (int c = 0; c < 3; ++c)
            if (sqlite3_column_type(st, c + 1) != SQLITE_NULL)
                f[size_t(c)] = f[size_t(c)].value_or(0) + sqlite3_column_double(st, c + 1);
    }
    if (rc != SQLITE_DONE) {
        std::fprintf(stderr, "floor: %s\n", sqlite3_errmsg(h));
        std::exit(2);
    }
    sqlite3_finalize(st);
}

double requirementFloorInShares(const floors::ReadConnections &readers, bool grouped, Positions &sums)
{
    QElapsedTimer timer;
    timer.start();
    // Three shares a thread, each thread taking the next share not yet taken, so that one held up
    // by other work on the machine leaves its shares to the others.
    const auto ranges = readers.ranges("Stockfoods", readers.count() * 3);
    std::vector<Positions> shares = readers.run<Positions>(int(ranges.size()), [&](sqlite3 *h, int i, Positions &share) {
        floorShare(h, grouped, ranges[size_t(i)].first, ranges[size_t(i)].second, share);
    });
    sums = std::move(shares.front());
    for (size_t i = 1; i < shares.size(); ++i)
        for (auto it = shares[i].cbegin(); it != shares[i].cend(); ++it) {
            std::array<std::optional<double>, 3> &f = sums[it.key()];
            for (size_t c = 0; c < 3; ++c)
                if (it.value()[c])
                    f[c] = f[c].value_or(0) + *it.value()[c];
        }
    return timer.nsecsElapsed() / 1e9;
}

// Whether the requirement shows the floor's sums: each figure present where the floor has one, and
// within the rounding at three decimals of the floor's sum in purchase units.
bool sameFigures(const Requirement &r, const Positions &sums)
{
    for (const RequirementLine &l : r.lines) {
        const std::array<std::optional<double>, 3> none{};
        const std::array<std::optional<double>, 3> &f = sums.contains(l.FoodsID) ? sums[l.FoodsID] : none;
        const std::optional<double> shown[] = {l.stock, l.ordered, l.onHold};
        for (int i = 0; i < 3; ++i) {
            if (shown[i].has_value() != f[i].has_value())
                return false;
            if (f[i] && std::fabs(*shown[i] - *f[i] / 10000 / l.Contents) > 0.0005 + 1e-9)
                return false;
        }
    }
    return true;
}

OrderPostingRun postingRun(const Shop &shop)
{
    OrderPostingRun run;
    run.orderDate = kFirstDay;
    run.from = kFirstDay;
    run.to = kFirstDay.addDays(kDays - 1);
    run.newOp = 2;
    run.suppliers = shop.suppliers;
    // Foods i and i + 50 ... belong to the same supplier: 40 of each.
    for (int i = 1; i <= kSuppliers * kLinesPerSlip; ++i)
        run.orders << FoodOrder{i, double(1 + i % 6)};
    return run;
}

// ---- the posting's floor, written apart from the program ---------------------------------------

using namespace floors;

const char *const kHeadColumns = "Card, SupplierID, HachuDate, SiireDate, Fix_0, Taxjob, SimeDate, SihaDate, SumTotal, "
                                 "Tax, Total, Waribiki, Henpin, Memo, DNumber, KNumber, JunTotal, SireNote, SumPrice1, "
                                 "SumPrice2, SumPrice3, Tax1, Tax2";
const char *const kLineColumns = "ItemNo, FoodsID, Number, Kenpin, Price, SubTotal, Henpin, Waribiki, JunPrice, Taxation, Bikou";
const char *const kMoveColumns = "Card, ItemNo, WillDate, DueDate, FoodsID, NumberL, NumberR, Pros, OutInFlag";

QByteArray cellText(const QVariant &v)
{
    if (v.isNull())
        return QByteArray();
    if (v.typeId() == QMetaType::Double)
        return QByteArray::number(v.toDouble(), 'g', 17);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? "1" : "0";
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(Qt::ISODate).toUtf8();
    return v.toString().toUtf8();
}

QList<QList<QByteArray>> rowsOf(Db &db, const QString &sql, qint64 fromId)
{
    QList<QList<QByteArray>> rows;
    DbQuery q(db, sql);
    q.bind(0, fromId).exec();
    while (q.next()) {
        QList<QByteArray> row;
        for (int c = 0; c < q.columnCount(); ++c)
            row << cellText(q.value(c));
        rows << row;
    }
    return rows;
}

// A slip as the posting stored it: the texts of its header's, lines' and journal rows' columns.
struct StoredSlip {
    QList<QByteArray> head;
    QList<QList<QByteArray>> lines, moves;
};

QList<StoredSlip> storedSlips(Db &db, qint64 fromId)
{
    QList<StoredSlip> slips;
    QHash<QByteArray, qsizetype> at;
    for (const QList<QByteArray> &h :
         rowsOf(db, QStringLiteral("SELECT ID, %1 FROM SireMast WHERE ID >= ? ORDER BY ID").arg(QLatin1String(kHeadColumns)), fromId)) {
        at.insert(h[0], slips.size());
        slips.push_back({h.mid(1), {}, {}});
    }
    for (const QList<QByteArray> &l :
         rowsOf(db, QStringLiteral("SELECT ID, %1 FROM SireDetl WHERE ID >= ? ORDER BY ID, ItemNo").arg(QLatin1String(kLineColumns)), fromId))
        slips[at.value(l[0])].lines << l.mid(1);
    for (const QList<QByteArray> &m :
         rowsOf(db, QStringLiteral("SELECT CardID, %1 FROM Stockfoods WHERE Card = '2' AND CardID >= ? AND CardID < %2 "
                                   "ORDER BY CardID, ItemNo")
                        .arg(QLatin1String(kMoveColumns))
                        .arg(kOldSlips),
                fromId))
        slips[at.value(m[0])].moves << m.mid(1);
    return slips;
}

// The slips' rows from ID fromId on, without their IDs and numbers, and the foods' last prices.
QByteArray postedRows(Db &db, qint64 fromId)
{
    QByteArray all;
    for (const StoredSlip &s : storedSlips(db, fromId)) {
        for (const QList<QList<QByteArray>> &rows : {QList<QList<QByteArray>>{s.head}, s.lines, s.moves})
            for (const QList<QByteArray> &row : rows)
                all += row.join('\t') + '\n';
    }
    for (const QList<QByteArray> &p : rowsOf(db, QStringLiteral("SELECT ID, LastPrice FROM FoodsPri WHERE ID >= ? ORDER BY ID"), 0))
        all += p.join('\t') + '\n';
    return all;
}

QByteArray marks(int from, int count)
{
    QByteArray m;
    for (int i = 0; i < count; ++i)
        m += (i ? ", $" : "$") + QByteArray::number(from + i);
    return m;
}

// `rows` groups of `perRow` parameter marks each, numbered on: "($1, $2), ($3, $4)".
QByteArray rowMarks(int rows, int perRow)
{
    QByteArray m;
    for (int r = 0; r < rows; ++r)
        m += (r ? ", (" : "(") + marks(1 + r * perRow, perRow) + ")";
    return m;
}

// The counter and the header; statements of k lines, of k journal rows and of k last prices (a
// statement id apart for each k).
enum PostingStatement { Counter, Header, Lines = 1000, Moves = 2000, LastPrices = 3000 };

// The statement of k rows of a kind, and its number of parameters.
std::pair<QByteArray, int> rowsStatement(int kind, int k)
{
    if (kind == Lines)
        return {QByteArray("INSERT INTO SireDetl (ID, ") + kLineColumns + ") VALUES " + rowMarks(k, 12), k * 12};
    if (kind == Moves)
        return {QByteArray("INSERT INTO Stockfoods (CardID, CardNo, ") + kMoveColumns + ") VALUES " + rowMarks(k, 11), k * 11};
    QByteArray cases, ids;
    for (int i = 0; i < k; ++i) {
        cases += " WHEN $" + QByteArray::number(1 + 2 * i) + " THEN CAST($" + QByteArray::number(2 + 2 * i) + " AS BIGINT)";
        ids += (i ? ", $" : "$") + QByteArray::number(1 + 2 * i);
    }
    return {"UPDATE FoodsPri SET LastPrice = CASE ID" + cases + " END WHERE ID IN (" + ids + ")", 2 * k};
}

// Each food's price from the slip's lines, the last line of a food counting, as the parameters
// of one row each.
QList<QList<QByteArray>> lastPrices(const StoredSlip &s)
{
    QList<QList<QByteArray>> out;
    QHash<QByteArray, qsizetype> at;
    for (const QList<QByteArray> &l : s.lines) {
        if (l[0].toInt() >= 9000) // a tax line
            continue;
        if (const auto it = at.constFind(l[1]); it != at.cend())
            out[*it][1] = l[8];
        else {
            at.insert(l[1], out.size());
            out.push_back({l[1], l[8]});
        }
    }
    return out;
}

// The same rows straight on the engine: per slip the next number from the counter, the header,
// its lines and tax lines, its journal rows and its foods' last prices (the price of its line, the
// newest one), one commit per slip. On SQLite a prepared statement a row (no round trips to save);
// on PostgreSQL one statement a table for each slip, as the posting's own journal rows go in
// whole. The statements are prepared before the clock starts.
double postingFloor(Floor &floor, const QList<StoredSlip> &slips, bool rowByRow)
{
    floor.prepare(Counter, "UPDATE Cardtbl SET CardNo = COALESCE(CardNo, 0) + 1 WHERE TableName = 'SireMast' "
                           "RETURNING CardNo", 0);
    floor.prepare(Header, QByteArray("INSERT INTO SireMast (SiireNo, ") + kHeadColumns + ") VALUES (" + marks(1, 24) +
                              ") RETURNING ID", 24);
    const auto need = [&](int kind, qsizetype rows) {
        const int k = rowByRow ? 1 : int(rows);
        if (rows && !floor.prepared(kind + k)) {
            const auto [sql, params] = rowsStatement(kind, k);
            floor.prepare(kind + k, sql, params);
        }
    };
    for (const StoredSlip &s : slips) {
        need(Lines, s.lines.size());
        need(Moves, s.moves.size());
        need(LastPrices, lastPrices(s).size());
    }
    // The rows of a kind, each led by `lead`: one statement each, or all in one.
    const auto write = [&](int kind, const QList<QByteArray> &lead, const QList<QList<QByteArray>> &rows) {
        if (rows.isEmpty())
            return;
        QList<QByteArray> params;
        for (const QList<QByteArray> &row : rows) {
            params += lead + row;
            if (rowByRow) {
                floor.run(kind + 1, params);
                params.clear();
            }
        }
        if (!rowByRow)
            floor.run(kind + int(rows.size()), params);
    };
    QElapsedTimer timer;
    timer.start();
    for (const StoredSlip &s : slips) {
        floor.exec("BEGIN");
        const QByteArray no = text(floor.run(Counter, {}));
        const QByteArray id = text(floor.run(Header, QList<QByteArray>{no} + s.head));
        write(Lines, {id}, s.lines);
        write(LastPrices, {}, lastPrices(s));
        write(Moves, {id, no}, s.moves);
        floor.exec("COMMIT");
    }
    return timer.nsecsElapsed() / 1e9;
}

void measure(const char *engine, Db &db, qint64 journalRows)
{
    QElapsedTimer build;
    build.start();
    const Shop shop = prepare(db, journalRows);
    std::printf("%-10s data: %d sheets, %d goods x %d days, %lld journal rows (built in %.1f s)\n", engine, kSheets,
                kGoods, kDays, static_cast<long long>(journalRows), build.nsecsElapsed() / 1e9);

    // Program and floor in alternating turns, the best of three of each counting, so that neither
    // pays alone for a cold cache or the first reading of freshly written pages. Both only read.
    std::optional<Requirement> r;
    Positions sums;
    // On SQLite both of the floor's ways each turn, the faster counting; each way's best beside.
    std::unique_ptr<floors::ReadConnections> readers;
    std::unique_ptr<floors::PgReader> pg;
    if (db.isSqlite())
        readers = std::make_unique<floors::ReadConnections>(db.sqliteHandle());
    else
        pg = std::make_unique<floors::PgReader>(db);
    Positions rowSums;
    double bestGrouped = 1e9, bestRows = 1e9;
    const TurnTimes req = BestOfAlternatingTurns(
        [&] { r = CalcRequirement(db, kFirstDay, kFirstDay.addDays(kDays - 1)); },
        [&] {
            if (!readers)
                return requirementFloor(*pg, sums);
            const double grouped = requirementFloorInShares(*readers, true, sums);
            const double rows = requirementFloorInShares(*readers, false, rowSums);
            bestGrouped = std::min(bestGrouped, grouped);
            bestRows = std::min(bestRows, rows);
            return std::min(grouped, rows);
        });
    const double requirement = req.program, floor = req.floor;
    int orders = 0;
    for (const RequirementLine &l : r->lines)
        orders += l.order > 0;
    const bool sameSums = sameFigures(*r, sums) && (!readers || sameFigures(*r, rowSums));
    if (readers)
        std::printf("%-10s requirement %6.3f s (%lld foods, %d to order)  floor on %lld threads in shares of the rowids, "
                    "the faster of: grouped journal SELECT %6.3f s, rows summed in a hash map %6.3f s (%lld groups)  "
                    "%6.3f s  ratio %.2f%s\n",
                    engine, requirement, static_cast<long long>(r->lines.size()), orders,
                    static_cast<long long>(readers->count()), bestGrouped, bestRows,
                    static_cast<long long>(sums.size()), floor, requirement / floor, sameSums ? "" : "  FIGURES DIFFER");
    else
        std::printf("%-10s requirement %6.3f s (%lld foods, %d to order)  floor: grouped journal SELECT %6.3f s "
                    "(%lld groups)  ratio %.2f%s\n",
                    engine, requirement, static_cast<long long>(r->lines.size()), orders, floor,
                    static_cast<long long>(sums.size()), requirement / floor, sameSums ? "" : "  FIGURES DIFFER");

    // The posting writes slips: every turn starts from the database as prepared, no slip posted,
    // the counter where it was and no food with a last price; after each turn its rows are read
    // (to be checked against the posting's) and undone, outside the timing. The engine's own ID
    // counters are not wound back: they only name the new rows. The posting runs once first,
    // untimed, for the rows the floor writes again.
    bool counterRow = false;
    std::optional<qint64> counter;
    {
        DbQuery c(db, QStringLiteral("SELECT CardNo FROM Cardtbl WHERE TableName = 'SireMast'"));
        counterRow = c.first();
        if (counterRow && !c.isNull(0))
            counter = c.int64(0);
    }
    const auto nextSlipId = [&db] {
        return db.scalar(QStringLiteral("SELECT COALESCE(MAX(ID), 0) + 1 FROM SireMast")).toLongLong();
    };
    const auto undo = [&](qint64 firstId) {
        DbTransaction tx(db);
        DbQuery(db, QStringLiteral("DELETE FROM Stockfoods WHERE Card = '2' AND CardID >= ? AND CardID < ?"))
            .bind(0, firstId)
            .bind(1, kOldSlips)
            .exec();
        DbQuery(db, QStringLiteral("DELETE FROM SireDetl WHERE ID >= ?")).bind(0, firstId).exec();
        DbQuery(db, QStringLiteral("DELETE FROM SireMast WHERE ID >= ?")).bind(0, firstId).exec();
        if (counterRow)
            DbQuery(db, QStringLiteral("UPDATE Cardtbl SET CardNo = ? WHERE TableName = 'SireMast'")).bind(0, counter).exec();
        else
            DbQuery(db, QStringLiteral("DELETE FROM Cardtbl WHERE TableName = 'SireMast'")).exec();
        DbQuery(db, QStringLiteral("UPDATE FoodsPri SET LastPrice = NULL")).exec();
        tx.commit();
    };
    qint64 firstId = nextSlipId();
    int posted = PostOrderSlips(db, postingRun(shop)).posted;
    const QList<StoredSlip> slips = storedSlips(db, firstId);
    const QByteArray programRows = postedRows(db, firstId);
    undo(firstId);
    bool same = true;
    const TurnTimes post = BestOfAlternatingTurns(
        [&] {
            firstId = nextSlipId();
            const double s = TimedSeconds([&] { posted = PostOrderSlips(db, postingRun(shop)).posted; });
            same = same && postedRows(db, firstId) == programRows;
            undo(firstId);
            return s;
        },
        [&] {
            firstId = nextSlipId();
            double s = 0;
            {
                const std::unique_ptr<Floor> floor = FloorOf(db);
                s = postingFloor(*floor, slips, db.isSqlite());
            }
            same = same && postedRows(db, firstId) == programRows;
            undo(firstId);
            return s;
        });
    const double posting = post.program, plain = post.floor;
    std::printf("%-10s posting %d slips x %d lines %6.3f s  floor: the same rows and last prices, %s, a commit per slip "
                "%6.3f s  ratio %.2f%s\n",
                engine, posted, kLinesPerSlip, posting, db.isSqlite() ? "a statement a row" : "a statement a table for each slip",
                plain, posting / plain, same ? "" : "  ROWS DIFFER");
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const qint64 journalRows = argc > 1 ? std::atoll(argv[1]) : 2000000;
    {
        QTemporaryDir dir;
        SqliteOptions o;
        o.create = true;
        auto db = Db::openFolder(dir.path(), o);
        measure("SQLite", *db, journalRows);
    }
    if (!qEnvironmentVariableIsEmpty("MENSALTO_TEST_PG")) {
        PgConnectParams server = PgConnectParams::fromConnInfo(qEnvironmentVariable("MENSALTO_TEST_PG"));
        if (server.database.isEmpty())
            server.database = QStringLiteral("postgres");
        const QString name = QStringLiteral("mt_bench_forecast_%1").arg(QCoreApplication::applicationPid());
        {
            auto admin = Db::openPostgres(server);
            admin->exec(QStringLiteral("CREATE DATABASE %1").arg(name));
        }
        PgConnectParams p = server;
        p.database = name;
        {
            auto db = Db::openPostgres(p);
            measure("PostgreSQL", *db, journalRows);
        }
        auto admin = Db::openPostgres(server);
        admin->exec(QStringLiteral("DROP DATABASE %1 WITH (FORCE)").arg(name));
    }
    return 0;
}
