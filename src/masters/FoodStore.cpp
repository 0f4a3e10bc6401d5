// Reading, writing and deleting foods through the record layer, and what uses them.
#include "masters/Food.h"

#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/RecordGateway.h"
#include "data/RowLocks.h"

#include <set>
#include <tuple>

namespace {

const TableDef &foodTable()
{
    // Looked up on the first call and kept for the rest of the run.
    static const TableDef *table = FindTable(QStringLiteral("FoodsPri"));
    return *table;
}

// The columns the register edits; ID, LastDate and LastPrice come from the database.
const RecordMapping<FoodRow> &mapping()
{
    // Each pair serves both directions: rowOf reads through it and SaveFood writes through it.
    // LastPrice must stay out, or a save would write back the value the register had read.
    static const RecordMapping<FoodRow> m(foodTable(), {
        {"SupplierID", &FoodRow::SupplierID}, {"FoodsNo", &FoodRow::FoodsNo},
        {"FoodsName", &FoodRow::FoodsName},   {"Number", &FoodRow::Number},
        {"Unit", &FoodRow::Unit},             {"Price", &FoodRow::Price},
        {"TaxChk", &FoodRow::TaxChk},         {"SiireUnit", &FoodRow::SiireUnit},
        {"Yield", &FoodRow::Yield},           {"ClsLCode", &FoodRow::ClsLCode},
        {"ClsMCode", &FoodRow::ClsMCode},     {"StorageCode", &FoodRow::StorageCode},
        {"Taxation", &FoodRow::Taxation},     {"TekiZai", &FoodRow::TekiZai},
        {"NoStkFlg", &FoodRow::NoStkFlg},     {"MarkFlg0", &FoodRow::MarkFlg0},
        {"FreeBol", &FoodRow::FreeBol},       {"Ingr1", &FoodRow::Ingr1},
        {"Ingr2", &FoodRow::Ingr2},           {"Ingr3", &FoodRow::Ingr3},
        {"Ingr4", &FoodRow::Ingr4},           {"Ingr5", &FoodRow::Ingr5},
        {"Ingr6", &FoodRow::Ingr6},           {"Ingr7", &FoodRow::Ingr7},
        {"Ingr8", &FoodRow::Ingr8},           {"weight", &FoodRow::weight},
        {"Memo", &FoodRow::Memo},
    });
    return m;
}

// The captions of the detail page, named when a value is refused.
QHash<QString, QString> captions()
{
    // The keys are column names as in mapping(); SaveFood hands them to the gateway before it
    // writes.
    return {
        {QStringLiteral("FoodsNo"), QStringLiteral("材料コード")},   {QStringLiteral("FoodsName"), QStringLiteral("材料名")},
        {QStringLiteral("Unit"), QStringLiteral("容量単位")},        {QStringLiteral("SiireUnit"), QStringLiteral("仕入単位")},
        {QStringLiteral("Taxation"), QStringLiteral("課税区分")},    {QStringLiteral("ClsLCode"), QStringLiteral("分類－１")},
        {QStringLiteral("ClsMCode"), QStringLiteral("分類－２")},    {QStringLiteral("StorageCode"), QStringLiteral("保管場所")},
        {QStringLiteral("Memo"), QStringLiteral("備考")},            {QStringLiteral("Number"), QStringLiteral("内容量")},
        {QStringLiteral("Yield"), QStringLiteral("歩留り(%)")},      {QStringLiteral("TekiZai"), QStringLiteral("適正在庫数")},
        {QStringLiteral("Price"), QStringLiteral("標準単価")},       {QStringLiteral("weight"), QStringLiteral("重量(g)")},
    };
}

// Adds to the mapped fields the three that mapping() leaves out, then keeps the whole record as
// the snapshot that a later save or delete starts from.
FoodRow rowOf(const Record &record)
{
    FoodRow row = mapping().read(record);
    row.ID = record.int64(QStringLiteral("ID"));
    row.LastPrice = record.money(QStringLiteral("LastPrice"));
    row.LastDate = record.timestamp(QStringLiteral("LastDate"));
    // Copies of the row share this one read-only snapshot. The defaulted comparison of FoodRow
    // compares the pointer, so two separate loads of the same food are not equal even when their
    // fields are.
    row.stored = std::make_shared<const Record>(record);
    return row;
}

// One line of the uses of a food: its kind (the order of the list) and the number of the sheet or
// slip.
struct UseLine {
    // Serves both as the index into UseWords and as the first sort key.
    int kind;
    qint64 number;
    bool operator<(const UseLine &o) const { return std::tie(kind, number) < std::tie(o.kind, o.number); }
};

// Indexed by UseLine::kind, 0 to 5, so the order of the words is also the order of the printed
// uses.
const char16_t *const UseWords[] = {u"原価台帳　", u"仕入伝票　", u"売上伝票　", u"入出庫伝票　", u"棚卸伝票　", u"入出庫履歴　"};
constexpr int MaxUseLines = 10;

} // namespace

std::optional<FoodRow> LoadFood(Db &db, qint64 id)
{
    RecordGateway gateway(db, foodTable());
    if (std::optional<Record> record = gateway.load(QVariant(id)))
        return rowOf(*record);
    return std::nullopt;
}

void SaveFood(Db &db, FoodRow &row)
{
    RecordGateway gateway(db, foodTable());
    gateway.setCaptions(captions());
    // Starting from the stored record leaves the columns that mapping() does not write as they
    // were read.
    Record record = row.stored ? *row.stored : gateway.newRecord();
    // The cut name goes into a copy, so the caller's row stays as it was if anything below throws;
    // it is replaced only after the commit.
    FoodRow saved = row;
    saved.FoodsName = CutFoodName(row.FoodsName);
    mapping().write(saved, record);
    // The reading of LastPrice and the update belong to one transaction, and the commit is reached
    // only when the write has returned without an exception.
    DbTransaction tx(db);
    if (row.stored) {
        // The last purchase price is the purchase slips': a slip saved since the food was read keeps
        // what it wrote.
        DbQuery q(db, QStringLiteral("SELECT LastPrice FROM FoodsPri WHERE ID = ?"));
        q.bind(0, row.ID);
        // A NULL price is passed on as NULL instead of becoming 0.
        if (q.first())
            record.setValue(QStringLiteral("LastPrice"), q.isNull(0) ? QVariant() : QVariant::fromValue(q.money(0)));
        q.finish();
        gateway.update(record);
    } else {
        gateway.insert(record);
    }
    tx.commit();
    // Rebuilding the row gives the caller the ID, the cut name, the new LastDate and a fresh
    // snapshot. With that snapshot the next save of the same row is an update, not a second
    // insert.
    row = rowOf(record);
}

bool IsFoodCodeDuplicate(Db &db, qint64 id, const QString &code, std::optional<int> supplierID)
{
    if (code.isEmpty())
        return false;
    QString sql = QStringLiteral("SELECT COUNT(*) FROM FoodsPri WHERE ID <> ? AND FoodsNo = ?");
    // A food with a NULL supplier counts as supplier 0. The third placeholder exists only in this
    // case, so the bind below depends on the same condition.
    if (supplierID)
        sql += QStringLiteral(" AND COALESCE(SupplierID, 0) = ?");
    DbQuery q(db, sql);
    q.bind(0, id).bind(1, code);
    if (supplierID)
        q.bind(2, *supplierID);
    return q.first() && q.int64(0) > 0;
}

QStringList ListFoodUsage(Db &db, qint64 id)
{
    // The set sorts by kind and number and drops repeats: purchase slip 105 found both by its
    // lines and by the journal is listed once.
    std::set<UseLine> lines;
    const auto collect = [&](int kind, const QString &sql) {
        DbQuery q(db, sql);
        q.bind(0, id);
        q.exec();
        while (q.next())
            lines.insert({kind, q.int64(0)});
    };
    // Ten numbers per query are enough: the final list holds at most ten, and one that is not
    // among the ten lowest of its query cannot get into it.
    const QString limit = QStringLiteral(" ORDER BY 1 LIMIT %1").arg(MaxUseLines);
    const auto slipLines = [&](int kind, const char *detail, const char *header, const char *number) {
        // The LEFT JOIN keeps a slip line whose header is not found; it still counts as a use,
        // under the number 0.
        collect(kind, QStringLiteral("SELECT DISTINCT COALESCE(m.%3, 0) FROM %1 d LEFT JOIN %2 m ON m.ID = d.ID "
                                     "WHERE d.FoodsID = ?")
                              .arg(QLatin1String(detail), QLatin1String(header), QLatin1String(number))
                          + limit);
    };
    const auto journal = [&](int kind, const char *card) {
        collect(kind, QStringLiteral("SELECT DISTINCT COALESCE(CardNo, 0) FROM Stockfoods WHERE FoodsID = ? AND Card = '%1'")
                              .arg(QLatin1String(card))
                          + limit);
    };
    // A cost line counts only with a sheet number above 0 and clsid 1; a NULL in either fails the
    // comparison and drops out.
    collect(0, QStringLiteral("SELECT DISTINCT CostNo FROM CostDetl WHERE FoodsID = ? AND CostNo > 0 AND clsid = 1") + limit);
    slipLines(1, "SireDetl", "SireMast", "SiireNo");
    journal(1, "2");
    journal(2, "3");
    slipLines(3, "ShipDetl", "ShipMast", "ShipNo");
    journal(3, "4");
    slipLines(4, "AdjuDetl", "AdjuMast", "CardNo");
    journal(4, "5");
    // A journal row of no known kind is a use too; only carry-forward rows are none.
    collect(5, QStringLiteral("SELECT DISTINCT COALESCE(CardNo, 0) FROM Stockfoods WHERE FoodsID = ? "
                              "AND COALESCE(Card, '') NOT IN ('1', '2', '3', '4', '5')")
                   + limit);

    QStringList out;
    // The limit runs across the kinds: 7 cost sheets and 6 purchase slips give all 7 sheets and
    // the 3 lowest slip numbers.
    for (const UseLine &line : lines) {
        if (out.size() == MaxUseLines)
            break;
        out << QString::fromUtf16(UseWords[line.kind]) + QString::number(line.number);
    }
    return out;
}

// The order matters: lock, transaction, check, delete. With the lock held alone, a slip that names
// the food cannot be saved between the check and the delete. The lock is declared before the
// transaction and so is destroyed after it, which keeps it held until the transaction has ended.
DeleteResult DeleteFood(Db &db, const FoodRow &row, QStringList *uses)
{
    if (!row.stored)
        throw std::invalid_argument("DeleteFood: a food that was never stored");
    // Saves of slips and cost sheets that name the food hold its lock shared.
    RowLocks lock(db, QStringLiteral("FoodsPri"), {row.ID}, RowLocks::Mode::Sole, RegisterDeleteWaitMs);
    // Leaves by an exception when the lock was not obtained, before anything is read or deleted.
    lock.raiseWhenBusy();
    DbTransaction tx(db);
    const QStringList found = ListFoodUsage(db, row.ID);
    if (!found.isEmpty()) {
        if (uses)
            *uses = found;
        // Nothing has been written at this point, so the transaction ends without a commit.
        return DeleteResult::InUse;
    }
    // Carry-forward rows of the journal go with the food.
    DbQuery(db, QStringLiteral("DELETE FROM Stockfoods WHERE FoodsID = ? AND Card = '1'")).bind(0, row.ID).exec();
    RecordGateway gateway(db, foodTable());
    // The gateway works on a copy, as the snapshot is const. If the removal throws, the commit is
    // not reached, so the journal rows deleted above are not lost on their own.
    Record record = *row.stored;
    gateway.remove(record);
    tx.commit();
    return DeleteResult::Deleted;
}
