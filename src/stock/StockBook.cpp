#include "stock/StockBook.h"

#include "common/Cp932.h"
#include "common/Rounding.h"
#include "common/Tax.h"
#include "data/DbQuery.h"
#include "data/Db.h"
#include "data/FoundInfo.h"
#include "data/SqliteGroupSums.h"

#include <algorithm>
#include <cmath>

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

QHash<int, StockQuantity> netCountPerFood(DbQuery &q)
{
    q.exec();
    QHash<int, StockQuantity> out;
    while (q.next())
        out.insert(q.integer(0), StockQuantity{countOf(q, 1)});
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

QHash<int, double> BookStockAt(Db &db, const QDate &asOf)
{
    DbQuery q(db, QStringLiteral("SELECT FoodsID, %1 FROM Stockfoods WHERE OutInFlag = 1 AND DueDate <= ? "
                                 "GROUP BY FoodsID")
                      .arg(countSum(NetQuantity)));
    q.bind(0, asOf);
    return roundedPerFood(netCountPerFood(q));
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

QHash<int, StockQuantity> StockCountBefore(Db &db, const QDate &start)
{
    DbQuery q(db, QStringLiteral("SELECT FoodsID, %1 FROM Stockfoods WHERE OutInFlag = 1 AND DueDate < ? "
                                 "GROUP BY FoodsID")
                      .arg(countSum(NetQuantity)));
    q.bind(0, start);
    return netCountPerFood(q);
}

QHash<int, StockFlow> StockFlowBetween(Db &db, const QDate &from, const QDate &to)
{
    QHash<int, StockFlow> out;
    const QHash<int, StockFlowCount> counts = StockFlowCountBetween(db, from, to);
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        out.insert(it.key(), StockFlow{it->in.rounded(), it->out.rounded()});
    return out;
}

QHash<int, StockFlowCount> StockFlowCountBetween(Db &db, const QDate &from, const QDate &to)
{
    DbQuery q(db, QStringLiteral("SELECT FoodsID, %1, %2 FROM Stockfoods WHERE OutInFlag = 1 AND DueDate >= ? "
                                 "AND DueDate <= ? GROUP BY FoodsID")
                      .arg(countSum(QStringLiteral("COALESCE(NumberL, 0)")), countSum(QStringLiteral("COALESCE(NumberR, 0)"))));
    q.bind(0, from).bind(1, to).exec();
    QHash<int, StockFlowCount> out;
    while (q.next())
        out.insert(q.integer(0), StockFlowCount{StockQuantity{countOf(q, 1)}, StockQuantity{countOf(q, 2)}});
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
    const FoundInfoRow company = ReadFoundInfo(db);
    const TaxCalendar calendar = LoadTaxCalendar(db);
    DbQuery q(db, QStringLiteral("SELECT %1, M.Qty FROM FoodsPri F JOIN "
                                 "(SELECT FoodsID, %2 AS Qty FROM Stockfoods WHERE OutInFlag = 1 AND DueDate <= ? "
                                 "GROUP BY FoodsID) M ON M.FoodsID = F.ID WHERE %3 ORDER BY F.ID")
                      .arg(FoodColumns, countSum(NetQuantity), StockManaged));
    q.bind(0, asOf).exec();
    QList<StockListLine> out;
    while (q.next()) {
        StockListLine line;
        line.food = readFood(q, 0);
        line.quantity = StockQuantity{countOf(q, 13)}.rounded();
        line.split = SplitIntoCases(line.quantity, line.food.Number);
        line.unitPrice = StockUnitPrice(calendar, priceBase, company.TaxFrac_S, line.food, asOf);
        // The stock as counted, not its 3-decimal figure in purchase units: the value a stock-take
        // of the same count gives.
        line.amount = StockValue(company.TaxFrac_S, line.unitPrice, line.quantity, line.food.Number);
        out << line;
    }
    return out;
}

QString ContentsUnitsText(const QString &number, const QString &unit, const QString &siireUnit)
{
    const QString units = unit + u'/' + siireUnit;
    const int room = ContentsUnitsBytes - 1 - Cp932ByteLength(units);
    const int places = std::clamp(room, int(number.size()), std::max(5, int(number.size())));
    return QStringLiteral("%1 %2").arg(number, places).arg(units, -7);
}
