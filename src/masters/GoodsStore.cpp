// Reading and writing goods (cost sheets) through the record layer.
#include "masters/Goods.h"

#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/InUse.h"
#include "data/Lookups.h"
#include "data/RecordGateway.h"
#include "data/RowLocks.h"
#include "data/SlipCounter.h"

namespace {

const TableDef &costTable()
{
    static const TableDef *table = FindTable(QStringLiteral("CostMast"));
    return *table;
}

// The columns the register edits; CostNo and LastDate come from the database.
const RecordMapping<GoodsRow> &mapping()
{
    static const RecordMapping<GoodsRow> m(costTable(), {
        {"CostName", &GoodsRow::CostName},       {"BunruiNo", &GoodsRow::BunruiNo},
        {"KubunNo", &GoodsRow::KubunNo},         {"TourokuDate", &GoodsRow::TourokuDate},
        {"Genka", &GoodsRow::Genka},             {"Price", &GoodsRow::Price},
        {"Unit", &GoodsRow::Unit},               {"Taxation", &GoodsRow::Taxation},
        {"TaxFlg", &GoodsRow::TaxFlg},           {"GoodsFlg", &GoodsRow::GoodsFlg},
        {"GoodsNo", &GoodsRow::GoodsNo},
    });
    return m;
}

// The captions of the detail page, named when a value is refused.
QHash<QString, QString> captions()
{
    return {
        {QStringLiteral("CostName"), QStringLiteral("商品名")}, {QStringLiteral("Unit"), QStringLiteral("販売単位")},
        {QStringLiteral("Taxation"), QStringLiteral("課税区分")}, {QStringLiteral("GoodsNo"), QStringLiteral("商品番号")},
        {QStringLiteral("Genka"), QStringLiteral("材料原価")}, {QStringLiteral("Price"), QStringLiteral("販売価格")},
    };
}

GoodsRow rowOf(const Record &record)
{
    GoodsRow row = mapping().read(record);
    row.CostNo = record.int64(QStringLiteral("CostNo"));
    row.LastDate = record.timestamp(QStringLiteral("LastDate"));
    row.stored = std::make_shared<const Record>(record);
    return row;
}

// The counter row of Cardtbl that keeps the last goods number handed out.
const QString GoodsNoCounter = QStringLiteral("CostMast");

} // namespace

std::optional<GoodsRow> LoadGoods(Db &db, qint64 costNo)
{
    RecordGateway gateway(db, costTable());
    if (std::optional<Record> record = gateway.load(QVariant(costNo)))
        return rowOf(*record);
    return std::nullopt;
}

void SaveGoods(Db &db, GoodsRow &row)
{
    if (!row.stored)
        throw std::invalid_argument("SaveGoods: a sheet that was never read");
    RecordGateway gateway(db, costTable());
    gateway.setCaptions(captions());
    Record record = *row.stored;
    mapping().write(row, record);
    if (row.GoodsNo == 0)
        record.setNull(QStringLiteral("GoodsNo"));
    record.set(QStringLiteral("SumTotal"), row.Genka);
    DbTransaction tx(db);
    gateway.update(record);
    tx.commit();
    row = rowOf(record);
}

int CountOtherGoodsNo(Db &db, int goodsNo, qint64 costNo)
{
    if (goodsNo == 0)
        return 0;
    DbQuery q(db, QStringLiteral("SELECT COUNT(*) FROM CostMast WHERE GoodsNo = ? AND CostNo <> ?"));
    q.bind(0, goodsNo).bind(1, costNo);
    return q.first() ? q.integer(0) : 0;
}

int TakeNextGoodsNo(Db &db)
{
    DbTransaction tx(db);
    DbQuery q(db, QStringLiteral("SELECT COALESCE(MAX(GoodsNo), 0) FROM CostMast"));
    const qint64 highest = q.first() ? q.int64(0) : 0;
    q.finish();
    // The counter first rises to the highest stored number, then hands out the next one: a seat
    // that takes a number at the same time waits for the counter row and gets the one after.
    std::optional<qint64> next;
    if (RaiseCounterTo(db, GoodsNoCounter, highest))
        next = NextCounterValue(db, GoodsNoCounter);
    tx.commit();
    return int(next ? *next : highest + 1);
}

GoodsUse FindGoodsUse(Db &db, qint64 costNo)
{
    if (IsCostUsedAsPart(db, int(costNo)))
        return GoodsUse::Component;
    if (IsCostSold(db, int(costNo)))
        return GoodsUse::Sold;
    if (!FindUses(db, {{QStringLiteral("Predicti"), QStringLiteral("CostNo")}}, QVariant(costNo)).isEmpty())
        return GoodsUse::Forecast;
    return GoodsUse::None;
}

GoodsUse DeleteGoods(Db &db, const GoodsRow &row)
{
    if (!row.stored)
        throw std::invalid_argument("DeleteGoods: a sheet that was never stored");
    // Saves of sales slips and cost sheets that name the item hold its lock shared.
    RowLocks lock(db, QStringLiteral("CostMast"), {row.CostNo}, RowLocks::Mode::Sole, RegisterDeleteWaitMs);
    lock.raiseWhenBusy();
    DbTransaction tx(db);
    const GoodsUse use = FindGoodsUse(db, row.CostNo);
    if (use != GoodsUse::None)
        return use;
    RecordGateway gateway(db, costTable());
    Record record = *row.stored;
    gateway.remove(record);
    DbQuery lines(db, QStringLiteral("DELETE FROM CostDetl WHERE CostNo = ?"));
    lines.bind(0, row.CostNo).exec();
    tx.commit();
    return GoodsUse::None;
}
