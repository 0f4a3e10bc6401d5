#include "stock/StockInquiry.h"

#include "common/Rounding.h"
#include "data/DbQuery.h"
#include "ledger/StockJournal.h"

#include <QHash>

#include <algorithm>
#include <cmath>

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
// sale its customer, an in/out line its own note, a stock-take its name. Each join reaches only its
// own kind's header (by the row's kind and ID), so one pass over the food's journal rows reads all.
const QString HistoryRows =
    QStringLiteral("SELECT S.Card, S.NumberL, S.NumberR, S.DueDate, S.CardNo, "
                   "CASE S.Card WHEN '%1' THEN P.SupplierName WHEN '%2' THEN C.CustomerName WHEN '%3' THEN D.EditShip "
                   "WHEN '%4' THEN A.EditAdju END "
                   "FROM Stockfoods S "
                   "LEFT OUTER JOIN SireMast M ON S.Card = '%1' AND M.ID = S.CardID "
                   "LEFT OUTER JOIN Supplier P ON P.ID = M.SupplierID "
                   "LEFT OUTER JOIN SaleMast T ON S.Card = '%2' AND T.ID = S.CardID "
                   "LEFT OUTER JOIN Customer C ON C.ID = T.CustomerID "
                   "LEFT OUTER JOIN ShipDetl D ON S.Card = '%3' AND D.ID = S.CardID AND D.ItemNo = S.ItemNo "
                   "LEFT OUTER JOIN AdjuMast A ON S.Card = '%4' AND A.ID = S.CardID "
                   "WHERE S.FoodsID = ? AND S.OutInFlag = 1 AND S.DueDate >= ? AND S.DueDate <= ? "
                   "ORDER BY S.DueDate, S.Card, S.CardNo, S.ItemNo, S.RecordID")
        .arg(QStringView(StockMoveKind::Purchase), QStringView(StockMoveKind::Sales), QStringView(StockMoveKind::InOut),
             QStringView(StockMoveKind::StockTake));

struct HistoryRow {
    QString card;
    qint64 cardNo = 0;
    QDate date;
    double in = 0, out = 0;
    QString counterpart;
};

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
        sql = QStringLiteral("SELECT Code, ClsName FROM ClsFoods1 ORDER BY Code");
        break;
    case GroupStorage:
        sql = QStringLiteral("SELECT Code, StorageName FROM Storage ORDER BY Code");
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
    const QHash<int, double> carried = StockBefore(db, start);
    const QHash<int, StockFlow> flows = StockFlowBetween(db, start, end);
    QList<InOutRow> foods;
    for (const StockFood &food : StockManagedFoods(db)) {
        const bool hasCarry = carried.contains(food.ID);
        const auto flow = flows.constFind(food.ID);
        if (!hasCarry && flow == flows.constEnd())
            continue;
        InOutRow row;
        row.food = food;
        row.carryOver = inPurchaseUnits(carried.value(food.ID), food.Number);
        if (flow != flows.constEnd()) {
            row.in = inPurchaseUnits(flow->in, food.Number);
            row.out = inPurchaseUnits(flow->out, food.Number);
        }
        row.stock = RoundHalfTo(3, row.carryOver + row.in - row.out) + 0.0;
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
    StockHistory h;
    DbQuery food(db, QStringLiteral("SELECT F.Number FROM FoodsPri F WHERE F.ID = ? AND COALESCE(F.NoStkFlg, 0) = 0"));
    food.bind(0, foodsId);
    if (!food.first())
        return h;
    const double number = food.real(0);
    h.carryOver = inPurchaseUnits(BookStockOf(db, foodsId, start.addDays(-1)), number);
    h.finalStock = h.carryOver;

    QList<HistoryRow> moves;
    {
        DbQuery q(db, HistoryRows);
        q.bind(0, foodsId).bind(1, start).bind(2, end).exec();
        while (q.next()) {
            HistoryRow m;
            m.card = q.text(0);
            m.in = q.real(1);
            m.out = q.real(2);
            m.date = q.date(3);
            m.cardNo = q.int64(4);
            if (m.card == StockMoveKind::CarryForward)
                m.counterpart = QStringLiteral("データ整理による繰越在庫");
            else
                m.counterpart = q.text(5);
            moves << m;
        }
    }

    qint64 totalIn = 0, totalOut = 0; // ten-thousandths
    double running = h.carryOver;
    for (qsizetype i = 0; i < moves.size();) {
        const HistoryRow &first = moves[i];
        StockQuantity in, out;
        qsizetype j = i;
        for (; j < moves.size() && moves[j].date == first.date && moves[j].card == first.card
               && moves[j].cardNo == first.cardNo;
             ++j) {
            in += StockQuantity::of(moves[j].in);
            out += StockQuantity::of(moves[j].out);
        }
        i = j;
        if (h.lines.size() == HistoryLineLimit) {
            h.cut = true;
            break;
        }
        HistoryLine line;
        line.date = first.date;
        line.card = first.card;
        line.cardNo = first.cardNo;
        line.counterpart = first.counterpart;
        line.in = inPurchaseUnits(double(in.count) / 10000.0, number);
        line.out = inPurchaseUnits(double(out.count) / 10000.0, number);
        running = RoundHalfTo(3, line.in + running - line.out) + 0.0;
        line.stock = running;
        totalIn += std::llround(line.in * 10000.0);
        totalOut += std::llround(line.out * 10000.0);
        h.lines << line;
    }
    h.totalIn = double(totalIn) / 10000.0;
    h.totalOut = double(totalOut) / 10000.0;
    if (!h.lines.isEmpty())
        h.finalStock = h.lines.last().stock;
    return h;
}

} // namespace StockInquiry
