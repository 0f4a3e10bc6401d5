#include "stock/StockInquiry.h"

#include "common/Rounding.h"
#include "data/Db.h"
#include "data/DbQuery.h"
#include "data/SqliteParallelRead.h"
#include "ledger/StockJournal.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <optional>

namespace StockInquiry {

namespace {

QString groupKeyOf(const StockFood &food, int grouping)
{
    switch (grouping) {
    case GroupClass:
        return food.ClsLCode;
    case GroupStorage:
        return food.StorageCode;
    case GroupSupplier:
        return QString::number(food.SupplierID);
    default:
        return {};
    }
}

// Groups follow their code (suppliers their ID), foods within a group their code, then their ID.
bool groupOrder(const StockFood &a, const StockFood &b, int grouping)
{
    if (grouping == GroupSupplier) {
        if (a.SupplierID != b.SupplierID)
            return a.SupplierID < b.SupplierID;
    } else {
        const QString ka = groupKeyOf(a, grouping), kb = groupKeyOf(b, grouping);
        if (ka != kb)
            return ka < kb;
    }
    if (a.FoodsNo != b.FoodsNo)
        return a.FoodsNo < b.FoodsNo;
    return a.ID < b.ID;
}

QString headingOf(const QHash<QString, QString> &names, const QString &key)
{
    const auto it = names.constFind(key);
    return it == names.constEnd() ? QStringLiteral("【分類なし】") : QStringLiteral("【%1】").arg(*it);
}

QHash<QString, QString> groupNames(Db &db, int grouping)
{
    QHash<QString, QString> names;
    for (const GroupItem &item : GroupItems(db, grouping))
        names.insert(item.key, item.name);
    return names;
}

// A quantity in content units in purchase units, rounded at three decimals; 0 when the food has no
// contents.
double inPurchaseUnits(double content, double number)
{
    return number == 0 ? 0.0 : RoundHalfTo(3, content / number) + 0.0;
}

// Keeps the items of the chosen group, or orders them group by group; `food` reads an item's food.
template <typename T, typename FoodOf>
void filterAndOrder(QList<T> &items, int grouping, const std::optional<QString> &groupKey, FoodOf food)
{
    if (grouping == GroupNone)
        return;
    if (groupKey)
        items.removeIf([&](const T &item) { return groupKeyOf(food(item), grouping) != *groupKey; });
    std::stable_sort(items.begin(), items.end(),
                     [&](const T &a, const T &b) { return groupOrder(food(a), food(b), grouping); });
}

// The movements of one food in a period with the counterpart of each: a purchase its supplier, a
// sale its customer, an in/out line its own note, a stock-take its name. Each counterpart is a
// lookup by its own kind's key, made only for the rows of that kind (CASE runs one branch), so a
// row costs one or two key probes and no header table is read as a whole; the statement also stays
// cheap to plan, unlike one outer join per header table.
const QString HistoryRows =
    QStringLiteral("SELECT S.Card, S.NumberL, S.NumberR, S.DueDate, S.CardNo, CASE S.Card "
                   "WHEN '%1' THEN (SELECT P.SupplierName FROM SireMast M JOIN Supplier P ON P.ID = M.SupplierID "
                   "WHERE M.ID = S.CardID) "
                   "WHEN '%2' THEN (SELECT C.CustomerName FROM SaleMast T JOIN Customer C ON C.ID = T.CustomerID "
                   "WHERE T.ID = S.CardID) "
                   "WHEN '%3' THEN (SELECT D.EditShip FROM ShipDetl D WHERE D.ID = S.CardID AND D.ItemNo = S.ItemNo) "
                   "WHEN '%4' THEN (SELECT A.EditAdju FROM AdjuMast A WHERE A.ID = S.CardID) END "
                   "FROM Stockfoods S "
                   "WHERE S.FoodsID = ? AND S.OutInFlag = 1 AND S.DueDate >= ? AND S.DueDate <= ? "
                   "ORDER BY S.DueDate, S.Card, S.CardNo, S.ItemNo, S.RecordID")
        .arg(QStringView(StockMoveKind::Purchase), QStringView(StockMoveKind::Sales), QStringView(StockMoveKind::InOut),
             QStringView(StockMoveKind::StockTake));

} // namespace

QStringList GroupingNames()
{
    return {QStringLiteral("全材料"), QStringLiteral("分類１"), QStringLiteral("保管庫"), QStringLiteral("仕入先")};
}

QList<GroupItem> GroupItems(Db &db, int grouping)
{
    QString sql;
    switch (grouping) {
    case GroupClass:
        sql = QStringLiteral("SELECT Code, ClsName FROM ClsFoods1 ORDER BY Code COLLATE ja");
        break;
    case GroupStorage:
        sql = QStringLiteral("SELECT Code, StorageName FROM Storage ORDER BY Code COLLATE ja");
        break;
    case GroupSupplier:
        sql = QStringLiteral("SELECT ID, SupplierName FROM Supplier ORDER BY ID");
        break;
    default:
        return {};
    }
    DbQuery q(db, sql);
    q.exec();
    QList<GroupItem> out;
    while (q.next())
        out << GroupItem{q.text(0), q.text(1)};
    return out;
}

StockListResult stockList(Db &db, const QDate &asOf, int grouping, const std::optional<QString> &groupKey, int priceBase)
{
    QList<StockListLine> lines = StockListAt(db, asOf, priceBase);
    filterAndOrder(lines, grouping, groupKey, [](const StockListLine &l) -> const StockFood & { return l.food; });
    const bool headed = grouping != GroupNone && !groupKey;
    const QHash<QString, QString> names = headed ? groupNames(db, grouping) : QHash<QString, QString>();

    StockListResult result;
    Currency subtotal;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const StockListLine &line = lines[i];
        const QString key = groupKeyOf(line.food, grouping);
        if (headed && (i == 0 || groupKeyOf(lines[i - 1].food, grouping) != key)) {
            result.rows << StockListRow{RowKind::Heading, headingOf(names, key), {}, {}};
            subtotal = Currency();
        }
        result.rows << StockListRow{RowKind::Food, {}, line, {}};
        subtotal += line.amount;
        result.total += line.amount;
        ++result.foods;
        if (headed && (i + 1 == lines.size() || groupKeyOf(lines[i + 1].food, grouping) != key))
            result.rows << StockListRow{RowKind::Subtotal, {}, {}, subtotal};
    }
    return result;
}

InOutResult inOutSummary(Db &db, const QDate &start, const QDate &end, int grouping, const std::optional<QString> &groupKey)
{
    // The sums and the foods read in one snapshot, split over several connections on SQLite.
    std::optional<SqliteParallelRead> read;
    if (db.isSqlite())
        read.emplace(db);
    const StockPeriodCounts period = StockCountsOfPeriod(db, start, end, read ? &*read : nullptr);
    const QHash<int, StockQuantity> &carried = period.carried;
    const QHash<int, StockFlowCount> &flows = period.flows;
    const QList<StockFood> managed = StockManagedFoods(db);
    read.reset();
    QList<InOutRow> foods;
    for (const StockFood &food : managed) {
        const bool hasCarry = carried.contains(food.ID);
        const auto flow = flows.constFind(food.ID);
        if (!hasCarry && flow == flows.constEnd())
            continue;
        InOutRow row;
        row.food = food;
        // The stock at the end is worked in content units and shown in purchase units, so that it
        // is the stock list's figure for that day, not a sum of three rounded figures.
        StockQuantity stock = carried.value(food.ID);
        row.carryOver = inPurchaseUnits(stock.rounded(), food.Number);
        if (flow != flows.constEnd()) {
            row.in = inPurchaseUnits(flow->in.rounded(), food.Number);
            row.out = inPurchaseUnits(flow->out.rounded(), food.Number);
            stock.count += flow->in.count - flow->out.count;
        }
        row.stock = inPurchaseUnits(stock.rounded(), food.Number);
        foods << row;
    }
    filterAndOrder(foods, grouping, groupKey, [](const InOutRow &r) -> const StockFood & { return r.food; });
    const bool headed = grouping != GroupNone && !groupKey;
    const QHash<QString, QString> names = headed ? groupNames(db, grouping) : QHash<QString, QString>();

    InOutResult result;
    for (qsizetype i = 0; i < foods.size(); ++i) {
        const QString key = groupKeyOf(foods[i].food, grouping);
        if (headed && (i == 0 || groupKeyOf(foods[i - 1].food, grouping) != key)) {
            InOutRow heading;
            heading.kind = RowKind::Heading;
            heading.heading = headingOf(names, key);
            result.rows << heading;
        }
        result.rows << foods[i];
        ++result.foods;
    }
    return result;
}

QString KindLabel(QStringView card)
{
    if (card == StockMoveKind::CarryForward)
        return QStringLiteral("繰越");
    if (card == StockMoveKind::Purchase)
        return QStringLiteral("仕入");
    if (card == StockMoveKind::Sales)
        return QStringLiteral("売上");
    if (card == StockMoveKind::InOut)
        return QStringLiteral("入出");
    if (card == StockMoveKind::StockTake)
        return QStringLiteral("棚卸");
    return {};
}

StockHistory history(Db &db, int foodsId, const QDate &start, const QDate &end)
{
    // Histories are read food after food from one window: the statements stay prepared on the
    // connection. Their plan does not depend on the values (the journal's food-and-date index, one
    // key probe per counterpart), so PostgreSQL's generic plan, taken after five runs, is as good as
    // a fresh one and saves its planning.
    StockHistory h;
    DbQuery food(db, QStringLiteral("SELECT F.Number FROM FoodsPri F WHERE F.ID = ? AND COALESCE(F.NoStkFlg, 0) = 0"), Kept);
    food.bind(0, foodsId);
    if (!food.first())
        return h;
    const double number = food.real(0);
    food.finish();
    // The running stock is carried in content units and shown in purchase units: a sum of line
    // figures rounded in purchase units would drift from the stock (12 cans at 7 a case are 1.714
    // cases, where seven lines of 0.143 come to 1.001 per case).
    StockQuantity running = BookStockCountOf(db, foodsId, start.addDays(-1));
    h.carryOver = inPurchaseUnits(running.rounded(), number);
    h.finalStock = h.carryOver;

    // The rows come in line order: each line is closed when the next one starts, and reading stops
    // at the first line beyond the limit.
    qint64 totalIn = 0, totalOut = 0; // ten-thousandths
    HistoryLine line;
    StockQuantity in, out;
    bool open = false;
    auto close = [&] {
        line.in = inPurchaseUnits(double(in.count) / 10000.0, number);
        line.out = inPurchaseUnits(double(out.count) / 10000.0, number);
        running.count += in.count - out.count;
        line.stock = inPurchaseUnits(running.rounded(), number);
        totalIn += std::llround(line.in * 10000.0);
        totalOut += std::llround(line.out * 10000.0);
        h.lines << line;
    };
    DbQuery q(db, HistoryRows, Kept);
    q.bind(0, foodsId).bind(1, start).bind(2, end).exec();
    while (q.next()) {
        const QString card = q.text(0);
        const QDate date = q.date(3);
        const qint64 cardNo = q.int64(4);
        if (!open || date != line.date || card != line.card || cardNo != line.cardNo) {
            if (open)
                close();
            if (h.lines.size() == HistoryLineLimit) {
                h.cut = true;
                open = false;
                break;
            }
            if (h.lines.isEmpty())
                h.lines.reserve(HistoryLineLimit);
            line.date = date;
            line.card = card;
            line.cardNo = cardNo;
            line.counterpart = card == StockMoveKind::CarryForward ? QStringLiteral("データ整理による繰越在庫") : q.text(5);
            in = out = StockQuantity();
            open = true;
        }
        in += StockQuantity::of(q.real(1));
        out += StockQuantity::of(q.real(2));
    }
    if (open)
        close();
    h.totalIn = double(totalIn) / 10000.0;
    h.totalOut = double(totalOut) / 10000.0;
    if (!h.lines.isEmpty())
        h.finalStock = h.lines.last().stock;
    return h;
}

} // namespace StockInquiry
