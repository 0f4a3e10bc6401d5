#include "stock/StockBook.h"

#include "common/Cp932.h"
#include "common/Rounding.h"
#include "common/Tax.h"
#include "data/Db.h"
#include "data/DbQuery.h"
#include "data/FoundInfo.h"
#include "data/SqliteGroupSums.h"
#include "data/SqliteParallelRead.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

namespace {

// One row's quantity as a whole count of ten-thousandths, summed by the engine. The stored
// quantities hold at most four decimals, so the scaled value lies within a hair of a whole number
// and either engine's rounding of it gives that number; a sum of whole numbers below 2^53 is exact
// in double precision whatever the order of the rows (countOf reads it back). The journal's index
// on (FoodsID, DueDate, OutInFlag, NumberL, NumberR) covers these sums: no row is looked up.
QString countSum(const QString &quantity)
{
    return QStringLiteral("SUM(ROUND((%1) * 10000))").arg(quantity);
}

// A count summed by countSum; 0 for NULL (no rows).
qint64 countOf(const DbQuery &q, int column)
{
    return std::llround(q.real(column));
}

const QString NetQuantity = QStringLiteral("COALESCE(NumberL, 0) - COALESCE(NumberR, 0)");

// The counts of one food as a grouped sum over the journal gives them.
struct FoodCounts {
    int food = 0;
    std::array<qint64, 3> counts{};
    std::array<bool, 3> present{}; // the sum has rows (SQL's SUM is not NULL)
    bool noFood = false; // the rows of no food (FoodsID NULL), read as food 0
};

// Gives `split` the split read of the caller's or one of the function's own (`own`) on SQLite.
SqliteParallelRead *splitRead(Db &db, SqliteParallelRead *given, std::optional<SqliteParallelRead> &own)
{
    if (given || !db.isSqlite())
        return given;
    return &own.emplace(db);
}

// The sums `sums` (up to three countSum columns) of every food over the journal's rows that meet
// `condition`, as "SELECT FoodsID, sums FROM Stockfoods WHERE condition GROUP BY FoodsID" gives
// them: `dates` are that statement's parameters in their order. A food without such rows, or whose
// every sum is NULL, is left out. In ascending order of the foods, the rows of no food (FoodsID
// NULL) first, as food 0.
//
// Over a split read of several connections, each connection takes ranges of the food IDs in turn
// and reads food after food: the next food from the journal's food index, then its sums through
// the food-and-date index, which covers them. Each food's rows are the ones the grouped statement
// sums, read in the same index order, so that the figures are the same; and a food's seek reaches
// only its rows of the dates asked for, as the engine's skip over the index does for the whole
// statement, where a range of foods would read all their rows. The journal's food IDs are
// integers, as every writer stores them.
std::vector<FoodCounts> countsPerFood(Db &db, SqliteParallelRead *split, const QStringList &sums, const QString &condition,
                                      const QList<QDate> &dates)
{
    const int columns = int(sums.size());
    std::vector<FoodCounts> out;
    if (!split || split->connections() == 1) {
        DbQuery q(db, QStringLiteral("SELECT FoodsID, %1 FROM Stockfoods WHERE %2 GROUP BY FoodsID").arg(sums.join(QStringLiteral(", ")), condition));
        for (int i = 0; i < dates.size(); ++i)
            q.bind(i, dates[i]);
        q.exec();
        while (q.next()) {
            FoodCounts f;
            f.food = q.integer(0);
            f.noFood = q.isNull(0);
            for (int c = 0; c < columns; ++c) {
                f.counts[size_t(c)] = countOf(q, c + 1);
                f.present[size_t(c)] = !q.isNull(c + 1);
            }
            out.push_back(f);
        }
        return out;
    }
    std::vector<KeyRange> ranges;
    {
        // Two seeks into the food index: MIN and MAX asked in one statement would read the whole
        // index, SQLite seeks only for a lone MIN or MAX.
        DbQuery span(db, QStringLiteral("SELECT (SELECT MIN(FoodsID) FROM Stockfoods), (SELECT MAX(FoodsID) FROM Stockfoods)"));
        if (span.first() && !span.isNull(0))
            ranges = SplitKeyRange(span.int64(0), span.int64(1), split->connections() * 3);
    }
    QVariantList params;
    for (const QDate &d : dates)
        params << DbValue::param(d);
    const QString select = QStringLiteral("SELECT %1 FROM Stockfoods WHERE %2 AND FoodsID ").arg(sums.join(QStringLiteral(", ")), condition);
    // Piece 0 the rows of no food, then the ranges.
    std::vector<std::vector<FoodCounts>> pieces(ranges.size() + 1);
    split->run(int(pieces.size()), [&](const SqliteReadPart &part) {
        std::vector<FoodCounts> &into = pieces[size_t(part.piece)];
        std::vector<QByteArray> held;
        // The food's sums; none where it has no such rows.
        const auto read = [&](sqlite3_stmt *st, int food, bool noFood) {
            const int rc = sqlite3_step(st);
            if (rc != SQLITE_ROW)
                part.fail();
            FoodCounts f;
            f.food = food;
            f.noFood = noFood;
            for (int c = 0; c < columns; ++c) {
                f.counts[size_t(c)] = std::llround(sqlite3_column_double(st, c));
                f.present[size_t(c)] = sqlite3_column_type(st, c) != SQLITE_NULL;
            }
            if (std::find(f.present.begin(), f.present.end(), true) != f.present.end())
                into.push_back(f);
            sqlite3_reset(st);
        };
        if (part.piece == 0) {
            const SqliteStatement none = part.prepare(select + QStringLiteral("IS NULL"), params, held);
            read(none.get(), 0, true);
            return;
        }
        const KeyRange range = ranges[size_t(part.piece - 1)];
        const SqliteStatement food = part.prepare(select + QStringLiteral("= ?"), params, held);
        const SqliteStatement next = part.prepare(QStringLiteral("SELECT MIN(FoodsID) FROM Stockfoods WHERE FoodsID >= ? AND FoodsID <= ?"), {}, held);
        const int foodAt = int(params.size()) + 1;
        qint64 from = range.low;
        for (;;) {
            sqlite3_bind_int64(next.get(), 1, from);
            sqlite3_bind_int64(next.get(), 2, range.high);
            if (sqlite3_step(next.get()) != SQLITE_ROW)
                part.fail();
            const bool found = sqlite3_column_type(next.get(), 0) != SQLITE_NULL;
            const qint64 id = sqlite3_column_int64(next.get(), 0);
            sqlite3_reset(next.get());
            if (!found)
                break;
            sqlite3_bind_int64(food.get(), foodAt, id);
            read(food.get(), int(id), false);
            if (id == range.high)
                break;
            from = id + 1;
        }
    });
    for (std::vector<FoodCounts> &piece : pieces)
        out.insert(out.end(), piece.begin(), piece.end());
    return out;
}

QHash<int, StockQuantity> netCountPerFood(const std::vector<FoodCounts> &foods)
{
    QHash<int, StockQuantity> out;
    out.reserve(qsizetype(foods.size()));
    for (const FoodCounts &f : foods)
        out.insert(f.food, StockQuantity{f.counts[0]});
    return out;
}

QHash<int, double> roundedPerFood(const QHash<int, StockQuantity> &counts)
{
    QHash<int, double> out;
    out.reserve(counts.size());
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        out.insert(it.key(), it->rounded());
    return out;
}

StockFood readFood(const DbQuery &q, int first)
{
    StockFood f;
    f.ID = q.integer(first);
    f.FoodsNo = q.text(first + 1);
    f.FoodsName = q.text(first + 2);
    f.Number = q.real(first + 3);
    f.Unit = q.text(first + 4);
    f.SiireUnit = q.text(first + 5);
    f.ClsLCode = q.text(first + 6);
    f.StorageCode = q.text(first + 7);
    f.SupplierID = q.int64(first + 8);
    f.Price = q.money(first + 9);
    f.TaxChk = q.boolean(first + 10);
    f.Taxation = q.text(first + 11);
    f.LastPrice = q.money(first + 12);
    return f;
}

const QString FoodColumns = QStringLiteral("F.ID, F.FoodsNo, F.FoodsName, F.Number, F.Unit, F.SiireUnit, F.ClsLCode, "
                                           "F.StorageCode, F.SupplierID, F.Price, F.TaxChk, F.Taxation, F.LastPrice");
// NULL reads as false: a food whose flag was never set is stock-managed.
const QString StockManaged = QStringLiteral("COALESCE(F.NoStkFlg, 0) = 0");

} // namespace

StockQuantity StockQuantity::of(double quantity)
{
    return StockQuantity{std::llround(quantity * 10000.0)};
}

double StockQuantity::rounded() const
{
    const qint64 magnitude = count < 0 ? -count : count;
    const qint64 thousandths = (magnitude + 5) / 10;
    return double(count < 0 ? -thousandths : thousandths) / 1000.0;
}

QHash<int, double> BookStockAt(Db &db, const QDate &asOf, SqliteParallelRead *read)
{
    std::optional<SqliteParallelRead> own;
    return roundedPerFood(netCountPerFood(countsPerFood(db, splitRead(db, read, own), {countSum(NetQuantity)},
                                                        QStringLiteral("OutInFlag = 1 AND DueDate <= ?"), {asOf})));
}

double BookStockOf(Db &db, int foodsId, const QDate &asOf)
{
    return BookStockCountOf(db, foodsId, asOf).rounded();
}

StockQuantity BookStockCountOf(Db &db, int foodsId, const QDate &asOf)
{
    // Read food after food (a history each): kept prepared.
    DbQuery q(db, QStringLiteral("SELECT %1 FROM Stockfoods WHERE FoodsID = ? AND OutInFlag = 1 AND DueDate <= ?")
                      .arg(countSum(NetQuantity)),
              Kept);
    q.bind(0, foodsId).bind(1, asOf);
    return q.first() ? StockQuantity{countOf(q, 0)} : StockQuantity();
}

QHash<int, StockPosition> StockPositionsAt(Db &db, const QDate &asOf, const QString &ordered, const QString &onHold)
{
    const QString open = QStringLiteral("COALESCE(OutInFlag, 0) = 0 AND Pros = ?");
    const QString in = QStringLiteral("COALESCE(NumberL, 0)");
    const QString stock = QStringLiteral("OutInFlag = 1");
    QHash<int, StockPosition> out;
    const auto keep = [&out](int foodsId, const StockPosition &p) {
        if (p.stock || p.ordered || p.onHold)
            out.insert(foodsId, p);
    };
    if (db.isSqlite()) {
        // The journal read in stored order by ranges of its rowids, split over the connections of
        // one snapshot, each row's three quantities (NULL where the row does not count for one)
        // summed per food in memory: SQLite would group the millions of rows by sorting them on one
        // thread. The counts are whole numbers below 2^53, so that the pieces' sums added up are
        // the one statement's, exactly.
        SqliteParallelRead read(db);
        const std::vector<KeyRange> ranges = SqliteRowidPieces(read, QStringLiteral("Stockfoods"));
        const auto quantity = [](const QString &value, const QString &condition) {
            return QStringLiteral("CASE WHEN %1 THEN ROUND((%2) * 10000) END").arg(condition, value);
        };
        const QString sql = QStringLiteral("SELECT FoodsID + 0, %1, %2, %3 FROM Stockfoods NOT INDEXED "
                                           "WHERE DueDate <= ? AND rowid BETWEEN ? AND ?")
                                .arg(quantity(NetQuantity, stock), quantity(in, open), quantity(in, open));
        const auto sums = SqliteGroupSumsInParts(
            read, sql, {DbValue::param(ordered), DbValue::param(onHold), DbValue::param(asOf)}, ranges);
        const auto figure = [](const QVariant &v) -> std::optional<double> {
            if (v.isNull())
                return std::nullopt;
            return StockQuantity{std::llround(v.toDouble())}.rounded();
        };
        for (const auto &[foodsId, values] : sums)
            keep(int(foodsId), StockPosition{figure(values[0]), figure(values[1]), figure(values[2])});
        return out;
    }
    // Each figure sums its own rows only, so that it is NULL where the food has none: three sums a
    // row, with no separate counts of the rows. Grouped by FoodsID + 0: one sequential scan with
    // the groups kept in memory.
    auto sum = [](const QString &quantity, const QString &condition) {
        return QStringLiteral("%1 FILTER (WHERE %2)").arg(countSum(quantity), condition);
    };
    DbQuery q(db, QStringLiteral("SELECT FoodsID + 0, %1, %2, %3 FROM Stockfoods WHERE DueDate <= ? GROUP BY FoodsID + 0")
                      .arg(sum(NetQuantity, stock), sum(in, open), sum(in, open)));
    q.bind(0, ordered).bind(1, onHold).bind(2, asOf).exec();
    while (q.next()) {
        auto figure = [&](int column) -> std::optional<double> {
            if (q.isNull(column))
                return std::nullopt;
            return StockQuantity{countOf(q, column)}.rounded();
        };
        keep(q.integer(0), StockPosition{figure(1), figure(2), figure(3)});
    }
    return out;
}

QHash<int, double> StockBefore(Db &db, const QDate &start)
{
    return roundedPerFood(StockCountBefore(db, start));
}

QHash<int, StockQuantity> StockCountBefore(Db &db, const QDate &start, SqliteParallelRead *read)
{
    std::optional<SqliteParallelRead> own;
    return netCountPerFood(countsPerFood(db, splitRead(db, read, own), {countSum(NetQuantity)},
                                         QStringLiteral("OutInFlag = 1 AND DueDate < ?"), {start}));
}

QHash<int, StockFlow> StockFlowBetween(Db &db, const QDate &from, const QDate &to)
{
    QHash<int, StockFlow> out;
    const QHash<int, StockFlowCount> counts = StockFlowCountBetween(db, from, to);
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        out.insert(it.key(), StockFlow{it->in.rounded(), it->out.rounded()});
    return out;
}

StockPeriodCounts StockCountsOfPeriod(Db &db, const QDate &start, const QDate &end, SqliteParallelRead *read)
{
    std::optional<SqliteParallelRead> own;
    SqliteParallelRead *split = splitRead(db, read, own);
    StockPeriodCounts out;
    if (!split || split->connections() == 1 || !start.isValid() || !end.isValid()) {
        out.carried = StockCountBefore(db, start, split);
        out.flows = StockFlowCountBetween(db, start, end, split);
        return out;
    }
    // Each food's rows read once: those up to the later of the day before the start and the end
    // hold both, each sum taking the rows that its own statement takes.
    const QString before = QStringLiteral("DueDate < ?");
    const QString within = QStringLiteral("DueDate >= ? AND DueDate <= ?");
    const auto sum = [](const QString &condition, const QString &quantity) {
        return QStringLiteral("SUM(CASE WHEN %1 THEN ROUND((%2) * 10000) END)").arg(condition, quantity);
    };
    const std::vector<FoodCounts> foods =
        countsPerFood(db, split,
                      {sum(before, NetQuantity), sum(within, QStringLiteral("COALESCE(NumberL, 0)")),
                       sum(within, QStringLiteral("COALESCE(NumberR, 0)"))},
                      QStringLiteral("OutInFlag = 1 AND DueDate < ?"), {start, start, end, start, end, std::max(start, end.addDays(1))});
    for (const FoodCounts &f : foods) {
        if (f.present[0])
            out.carried.insert(f.food, StockQuantity{f.counts[0]});
        if (f.present[1])
            out.flows.insert(f.food, StockFlowCount{StockQuantity{f.counts[1]}, StockQuantity{f.counts[2]}});
    }
    return out;
}

QHash<int, StockFlowCount> StockFlowCountBetween(Db &db, const QDate &from, const QDate &to, SqliteParallelRead *read)
{
    std::optional<SqliteParallelRead> own;
    const std::vector<FoodCounts> foods =
        countsPerFood(db, splitRead(db, read, own),
                      {countSum(QStringLiteral("COALESCE(NumberL, 0)")), countSum(QStringLiteral("COALESCE(NumberR, 0)"))},
                      QStringLiteral("OutInFlag = 1 AND DueDate >= ? AND DueDate <= ?"), {from, to});
    QHash<int, StockFlowCount> out;
    out.reserve(qsizetype(foods.size()));
    for (const FoodCounts &f : foods)
        out.insert(f.food, StockFlowCount{StockQuantity{f.counts[0]}, StockQuantity{f.counts[1]}});
    return out;
}

QList<StockMovement> StockMovementsOf(Db &db, int foodsId, const QDate &from, const QDate &to)
{
    DbQuery q(db, QStringLiteral("SELECT Card, CardID, ItemNo, FoodsID, NumberL, NumberR, DueDate, Pros, CardNo "
                                 "FROM Stockfoods WHERE FoodsID = ? AND OutInFlag = 1 AND DueDate >= ? AND DueDate <= ? "
                                 "ORDER BY DueDate, Card, CardNo, ItemNo, RecordID"));
    q.bind(0, foodsId).bind(1, from).bind(2, to).exec();
    QList<StockMovement> out;
    while (q.next()) {
        StockMovement m;
        m.Card = q.text(0);
        m.CardID = q.int64(1);
        m.ItemNo = q.integer(2);
        m.FoodsID = q.integer(3);
        m.NumberL = q.real(4);
        m.NumberR = q.real(5);
        m.DueDate = q.date(6);
        m.Pros = q.text(7);
        m.CardNo = q.int64(8);
        out << m;
    }
    return out;
}

QList<StockFood> StockManagedFoods(Db &db)
{
    DbQuery q(db, QStringLiteral("SELECT %1 FROM FoodsPri F WHERE %2 ORDER BY F.ID").arg(FoodColumns, StockManaged));
    q.exec();
    QList<StockFood> out;
    while (q.next())
        out << readFood(q, 0);
    return out;
}

QStringList StockPriceBaseNames()
{
    return {QStringLiteral("標準単価"), QStringLiteral("最終仕入単価")};
}

Currency StockUnitPrice(const TaxCalendar &calendar, int priceBase, int mode, const StockFood &food, const QDate &date)
{
    return PickUnitPrice(calendar, priceBase, mode, food.Taxation, date, food.TaxChk, food.Price, food.LastPrice,
                         Currency());
}


QList<StockListLine> StockListAt(Db &db, const QDate &asOf, int priceBase)
{
    // One snapshot for every read, split over several connections on SQLite.
    std::optional<SqliteParallelRead> own;
    SqliteParallelRead *split = splitRead(db, nullptr, own);
    const FoundInfoRow company = ReadFoundInfo(db);
    const TaxCalendar calendar = LoadTaxCalendar(db);
    QList<StockListLine> out;
    const auto add = [&](const DbQuery &q, StockQuantity count) {
        StockListLine line;
        line.food = readFood(q, 0);
        line.quantity = count.rounded();
        line.split = SplitIntoCases(line.quantity, line.food.Number);
        line.unitPrice = StockUnitPrice(calendar, priceBase, company.TaxFrac_S, line.food, asOf);
        // The stock as counted, not its 3-decimal figure in purchase units: the value a stock-take
        // of the same count gives.
        line.amount = StockValue(company.TaxFrac_S, line.unitPrice, line.quantity, line.food.Number);
        out << line;
    };
    if (split && split->connections() > 1) {
        // The sums read in pieces, then joined to the foods here, as the engine joins them below.
        QHash<int, StockQuantity> counts;
        for (const FoodCounts &f : countsPerFood(db, split, {countSum(NetQuantity)}, QStringLiteral("OutInFlag = 1 AND DueDate <= ?"), {asOf}))
            if (!f.noFood) // joins no food
                counts.insert(f.food, StockQuantity{f.counts[0]});
        DbQuery q(db, QStringLiteral("SELECT %1 FROM FoodsPri F WHERE %2 ORDER BY F.ID").arg(FoodColumns, StockManaged));
        q.exec();
        while (q.next()) {
            const auto found = counts.constFind(q.integer(0));
            if (found != counts.constEnd())
                add(q, *found);
        }
        return out;
    }
    DbQuery q(db, QStringLiteral("SELECT %1, M.Qty FROM FoodsPri F JOIN "
                                 "(SELECT FoodsID, %2 AS Qty FROM Stockfoods WHERE OutInFlag = 1 AND DueDate <= ? "
                                 "GROUP BY FoodsID) M ON M.FoodsID = F.ID WHERE %3 ORDER BY F.ID")
                      .arg(FoodColumns, countSum(NetQuantity), StockManaged));
    q.bind(0, asOf).exec();
    while (q.next())
        add(q, StockQuantity{countOf(q, 13)});
    return out;
}

QString ContentsUnitsText(const QString &number, const QString &unit, const QString &siireUnit)
{
    const QString units = unit + u'/' + siireUnit;
    const int room = ContentsUnitsBytes - 1 - Cp932ByteLength(units);
    const int places = std::clamp(room, int(number.size()), std::max(5, int(number.size())));
    return QStringLiteral("%1 %2").arg(number, places).arg(units, -7);
}
