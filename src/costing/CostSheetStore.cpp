/*
 * Loads, saves and deletes cost sheets: one CostMast row plus its CostDetl lines, which are read
 * into and written from a CostSheetRecord through two column mappings. A save checks the values
 * first, then locks the foods and component sheets its lines name, and only inside the transaction
 * looks for vanished items, recipe cycles and changes by other users before it writes. The
 * LastDate stamp ties the calls together: the one obtained at load must be handed back to save or
 * delete, which raise ChangedByOther when the stored row has a different one. Refusals come back
 * as text or a status, while database failures travel as DbError.
 */
#include "costing/CostSheetStore.h"

#include "data/Lookups.h"

#include "common/RecipeUnfold.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/InUse.h"
#include "data/RecipeLoad.h"
#include "data/Record.h"
#include "data/RecordGateway.h"
#include "data/RowLocks.h"
#include "data/Schema.h"

#include <QHash>

#include <algorithm>

namespace {

// The table definition shared by the mapping and the gateways; the lookup result is dereferenced
// directly, so the schema has to define CostMast under exactly this name.
const TableDef &sheetTable()
{
    return *FindTable(QStringLiteral("CostMast"));
}

const TableDef &lineTable()
{
    return *FindTable(QStringLiteral("CostDetl"));
}

// Every column of CostMast the sheet window shows or the roll-up writes; Sauce, which may be empty,
// is read and written apart.
const RecordMapping<CostSheet> &sheetMapping()
{
    // Built once, on the first call. A new CostSheet field reaches the database only when it is
    // listed here, or is handled by hand as Sauce is in writeSheet and readSheet.
    static const RecordMapping<CostSheet> mapping(
        sheetTable(),
        {{"CostNo", &CostSheet::CostNo},       {"CostName", &CostSheet::CostName}, {"BunruiNo", &CostSheet::BunruiNo},
         {"KubunNo", &CostSheet::KubunNo},     {"TourokuDate", &CostSheet::TourokuDate},
         {"MakerNo", &CostSheet::MakerNo},     {"SumTotal", &CostSheet::SumTotal}, {"LossRate", &CostSheet::LossRate},
         {"Genka", &CostSheet::Genka},         {"Price", &CostSheet::Price},       {"SauceCk", &CostSheet::SauceCk},
         {"Perfoods", &CostSheet::Perfoods},   {"Bmp", &CostSheet::Bmp},           {"Bmp1", &CostSheet::Bmp1},
         {"Jpg", &CostSheet::Jpg},             {"Jpg1", &CostSheet::Jpg1},         {"Memo_1", &CostSheet::Memo_1},
         {"Memo_2", &CostSheet::Memo_2},       {"Resipi", &CostSheet::Resipi},     {"Bikou", &CostSheet::Bikou},
         {"LastDate", &CostSheet::LastDate},   {"NoStkFlg", &CostSheet::NoStkFlg}, {"Tani", &CostSheet::Tani},
         {"HiHanbai", &CostSheet::HiHanbai},   {"Unit", &CostSheet::Unit},         {"Taxation", &CostSheet::Taxation},
         {"TaxFlg", &CostSheet::TaxFlg},       {"GoodsNo", &CostSheet::GoodsNo},   {"GoodsCode", &CostSheet::GoodsCode},
         {"GoodsFlg", &CostSheet::GoodsFlg},   {"Ingr1", &CostSheet::Ingr1},       {"Ingr2", &CostSheet::Ingr2},
         {"Ingr3", &CostSheet::Ingr3},         {"Ingr4", &CostSheet::Ingr4},       {"Ingr5", &CostSheet::Ingr5},
         {"Ingr6", &CostSheet::Ingr6},         {"Ingr7", &CostSheet::Ingr7},       {"Ingr8", &CostSheet::Ingr8},
         {"FreeInt", &CostSheet::FreeInt}});
    return mapping;
}

// Pairs the CostDetl columns with the CostLine fields. FoodsID and clsid belong together: clsid
// tells whether the number in FoodsID is a food's or a component sheet's.
const RecordMapping<CostLine> &lineMapping()
{
    static const RecordMapping<CostLine> mapping(
        lineTable(), {{"CostNo", &CostLine::CostNo},     {"ItemNo", &CostLine::ItemNo}, {"FoodsID", &CostLine::FoodsID},
                      {"NumberStr", &CostLine::NumberStr}, {"Unit", &CostLine::Unit},   {"Price", &CostLine::Price},
                      {"Yield", &CostLine::Yield},         {"SubTotal", &CostLine::SubTotal}, {"Note", &CostLine::Note},
                      {"clsid", &CostLine::clsid},         {"Ingr1", &CostLine::Ingr1}, {"Ingr2", &CostLine::Ingr2},
                      {"Ingr3", &CostLine::Ingr3},         {"Ingr4", &CostLine::Ingr4}, {"Ingr5", &CostLine::Ingr5},
                      {"Ingr6", &CostLine::Ingr6},         {"Ingr7", &CostLine::Ingr7}, {"Ingr8", &CostLine::Ingr8}});
    return mapping;
}

// The captions of the sheet window's fields, named in the messages of refused values.
const QHash<QString, QString> &sheetCaptions()
{
    // Keyed by column name. A column without an entry, such as Genka, gets an empty caption, and
    // refusal() then leaves its message as it came.
    static const QHash<QString, QString> captions{
        {QStringLiteral("CostName"), QStringLiteral("商品名")},   {QStringLiteral("BunruiNo"), QStringLiteral("商品分類")},
        {QStringLiteral("KubunNo"), QStringLiteral("商品区分")},  {QStringLiteral("MakerNo"), QStringLiteral("作成者名")},
        {QStringLiteral("Tani"), QStringLiteral("仕上単位")},     {QStringLiteral("Unit"), QStringLiteral("販売単位")},
        {QStringLiteral("Taxation"), QStringLiteral("課税区分")}, {QStringLiteral("GoodsCode"), QStringLiteral("商品コード")},
        {QStringLiteral("Memo_1"), QStringLiteral("盛付け例-1")}, {QStringLiteral("Memo_2"), QStringLiteral("盛付け例-2")},
        {QStringLiteral("Resipi"), QStringLiteral("レシピ")},     {QStringLiteral("Bikou"), QStringLiteral("備考")},
        {QStringLiteral("LossRate"), QStringLiteral("減損率")},   {QStringLiteral("Sauce"), QStringLiteral("仕上容量")},
        {QStringLiteral("Price"), QStringLiteral("販売価格")},    {QStringLiteral("GoodsNo"), QStringLiteral("商品番号")}};
    return captions;
}

const QHash<QString, QString> &lineCaptions()
{
    static const QHash<QString, QString> captions{{QStringLiteral("NumberStr"), QStringLiteral("数量")},
                                                  {QStringLiteral("Unit"), QStringLiteral("単位")},
                                                  {QStringLiteral("Note"), QStringLiteral("備考")},
                                                  {QStringLiteral("Price"), QStringLiteral("単価")},
                                                  {QStringLiteral("Yield"), QStringLiteral("歩留")}};
    return captions;
}

// Fills the record from the sheet. It touches just the mapped columns and Sauce, so other columns
// of a record loaded from the table keep their stored values.
void writeSheet(const CostSheet &sheet, Record &record)
{
    sheetMapping().write(sheet, record);
    // An unset Sauce is written as an invalid QVariant, meaning null, so that readSheet can tell
    // "not entered" from 0.
    record.setValue(QStringLiteral("Sauce"), sheet.Sauce ? QVariant(*sheet.Sauce) : QVariant());
}

// The counterpart of writeSheet: a null Sauce leaves the optional empty instead of turning into 0.
CostSheet readSheet(const Record &record)
{
    CostSheet sheet = sheetMapping().read(record);
    if (!record.isNull(QStringLiteral("Sauce")))
        sheet.Sauce = record.real(QStringLiteral("Sauce"));
    return sheet;
}

// The first value of the record that its column refuses, as the refusal's message; empty when
// every value fits.
QString refusal(const Record &record, const QHash<QString, QString> &captions)
{
    const TableDef &table = record.table();
    for (qsizetype i = 0; i < table.columns.size(); ++i) {
        const ColumnDef &column = table.columns[i];
        const QString caption = captions.value(column.name);
        try {
            // Called only for its check: the result is dropped, and a DbError means the column
            // refuses the value. Columns are tried in table order, so with several bad values the
            // user hears of the first one.
            ColumnParam(table, column, record.value(int(i)), caption);
        } catch (const DbError &e) {
            // The user knows the field by its caption, not by the table and column behind it.
            QString message = e.message();
            const QString stored = ColumnMessageName(table, column, caption);
            // Only a leading column name is swapped for the caption, e.g. for 数量 the message then
            // begins with 「数量」; a message that starts otherwise is passed on unchanged.
            if (!caption.isEmpty() && message.startsWith(stored))
                message.replace(0, stored.size(), QStringLiteral("「%1」").arg(caption));
            return message;
        }
    }
    return QString();
}

// Raised rather than returned, so it leaves a save or delete before its commit is reached.
[[noreturn]] void changedByOther()
{
    throw DbError(DbErrorKind::ChangedByOther,
                  QStringLiteral("この原価調書は別のユーザーによって修正あるいは削除されました。"));
}

// The sheet's row as it is now, which must be as it was loaded.
Record loadAsLoaded(RecordGateway &sheets, int costNo, const QDateTime &loadedStamp)
{
    std::optional<Record> row = sheets.load(costNo);
    // A row that has been deleted and a row with another stamp are treated alike; the message
    // covers both cases.
    if (!row || row->timestamp(QStringLiteral("LastDate")) != loadedStamp)
        changedByOther();
    return std::move(*row);
}

// The first line, in the order given, that names a food or a component sheet no longer in its
// register and not already named by the stored sheet costNo (a sheet whose item went long ago can
// still be saved); nothing when every one is there.
std::optional<CostLine> lineWithItemGone(Db &db, int costNo, const std::vector<CostLine> &lines)
{
    DbQuery food(db, QStringLiteral("SELECT 1 FROM FoodsPri WHERE ID = ?"));
    DbQuery part(db, QStringLiteral("SELECT 1 FROM CostMast WHERE CostNo = ?"));
    DbQuery onSheet(db, QStringLiteral("SELECT 1 FROM CostDetl WHERE CostNo = ? AND FoodsID = ? AND clsid = ?"));
    for (const CostLine &l : lines) {
        // FoodsID is looked up in CostMast for a component and in FoodsPri for a food, so the same
        // number can exist in one register and be gone from the other.
        DbQuery &inRegister = l.isComponent() ? part : food;
        inRegister.bind(0, l.FoodsID);
        const bool there = inRegister.first();
        // The three queries are reused for each line, so a result is finished before the next
        // bind.
        inRegister.finish();
        if (there)
            continue;
        bool named = false;
        // A new sheet has no stored lines that could excuse a missing item. For an existing one
        // the stored lines must still be there, so this has to run before deleteLines. The match
        // includes clsid: a stored food 12 does not excuse a component sheet 12.
        if (costNo > 0) {
            onSheet.bind(0, costNo).bind(1, l.FoodsID).bind(2, l.clsid);
            named = onSheet.first();
            onSheet.finish();
        }
        if (!named)
            return l;
    }
    return std::nullopt;
}

// Removes all lines of the sheet without a transaction of its own; both callers run it inside
// theirs, together with the change to the sheet row.
void deleteLines(Db &db, int costNo)
{
    DbQuery(db, QStringLiteral("DELETE FROM CostDetl WHERE CostNo = ?")).bind(0, costNo).exec();
}

} // namespace

// Returns nullopt when there is no such sheet. The LastDate in the result is the stamp a later
// save or delete compares.
std::optional<CostSheetRecord> LoadCostSheet(Db &db, int costNo)
{
    RecordGateway sheets(db, sheetTable());
    const std::optional<Record> row = sheets.load(costNo);
    if (!row)
        return std::nullopt;
    CostSheetRecord result;
    result.sheet = readSheet(*row);
    RecordGateway lines(db, lineTable());
    for (const Record &line : lines.loadWhere(QStringLiteral("CostNo"), costNo))
        result.lines.push_back(lineMapping().read(line));
    // Lines are put in ItemNo order here; lines with equal numbers keep the order in which they
    // were read.
    std::stable_sort(result.lines.begin(), result.lines.end(),
                     [](const CostLine &a, const CostLine &b) { return a.ItemNo < b.ItemNo; });
    return result;
}

// Looks at sales lines only. CostSheetDeleteRefusal checks more, so false here does not mean that
// the sheet can be deleted.
bool IsUsedInSales(Db &db, int costNo)
{
    return !FindUses(db, {{QStringLiteral("SaleDetl"), QStringLiteral("CostNo")}}, costNo).isEmpty();
}

// Inserts when CostNo is not above 0, otherwise replaces the stored sheet and all its lines.
// Refused and Ask are returned before the first write. After Ask the caller calls again with
// confirmedUsedByOthers set, and every check runs anew. The caller's record is changed only after
// the commit, so a refusal or an exception leaves the user's input as it was.
SheetSaveResult SaveCostSheet(Db &db, CostSheetRecord &record, bool confirmedUsedByOthers)
{
    const auto refused = [](const QString &message) {
        return SheetSaveResult{SheetSaveResult::Status::Refused, message};
    };
    CostSheet sheet = record.sheet;
    if (sheet.CostName.trimmed().isEmpty())
        return refused(QString::fromUtf16(CostNameRequiredText));
    if (sheet.BunruiNo.trimmed().isEmpty())
        return refused(QString::fromUtf16(BunruiRequiredText));
    // With SauceCk set, a missing quantity counts as 1, but an entered 0 or negative one is
    // refused below. Without SauceCk the value is stored as it is, even when empty.
    if (sheet.SauceCk && !sheet.Sauce)
        sheet.Sauce = 1.0;
    if (sheet.SauceCk && !(*sheet.Sauce > 0.0))
        return refused(QString::fromUtf16(PortionsRequiredText));

    RecordGateway sheets(db, sheetTable());
    RecordGateway lines(db, lineTable());
    sheets.setCaptions(sheetCaptions());
    lines.setCaptions(lineCaptions());

    // Every value is checked before anything is written.
    Record sheetRow = sheets.newRecord();
    // For a new sheet this record is the one inserted later; for an existing sheet it serves only
    // the check, and the values are written again into the stored row.
    writeSheet(sheet, sheetRow);
    if (const QString why = refusal(sheetRow, sheetCaptions()); !why.isEmpty())
        return refused(why);
    std::vector<CostLine> kept;
    std::vector<Record> lineRows;
    for (const CostLine &line : record.lines) {
        if (line.FoodsID <= 0)
            continue;
        CostLine l = line;
        // Still 0 for a new sheet; the real number is set just before the lines are inserted.
        l.CostNo = sheet.CostNo;
        Record row = lines.newRecord();
        lineMapping().write(l, row);
        if (const QString why = refusal(row, lineCaptions()); !why.isEmpty())
            return refused(QStringLiteral("%1 行目：%2").arg(l.ItemNo).arg(why));
        kept.push_back(l);
        lineRows.push_back(std::move(row));
    }

    // A delete of a food or a component sheet named by a line waits for this save to end, and then
    // finds the line as a use; one that ended before is seen below.
    QList<qint64> foods, parts;
    for (const CostLine &l : kept)
        (l.isComponent() ? parts : foods) << l.FoodsID;
    // Both lock objects are declared before the transaction and so are destroyed after it, which
    // keeps them alive until the save has ended either way.
    RowLocks foodLocks(db, QStringLiteral("FoodsPri"), foods, RowLocks::Mode::Shared);
    foodLocks.raiseWhenBusy();
    RowLocks partLocks(db, QStringLiteral("CostMast"), parts, RowLocks::Mode::Shared);
    partLocks.raiseWhenBusy();
    DbTransaction tx(db);
    if (const std::optional<CostLine> gone = lineWithItemGone(db, sheet.CostNo, kept))
        return refused(QStringLiteral("%1行目の%2は登録されていません。別のユーザーによって削除された可能性があります。")
                           .arg(gone->ItemNo)
                           .arg(gone->isComponent() ? QStringLiteral("原価調書") : QStringLiteral("材料")));
    // A new sheet has no number yet, so no component can contain it and no other sheet can use it;
    // both checks are for existing sheets only.
    if (sheet.CostNo > 0) {
        // A component that holds this sheet, at any depth, would make it contain itself.
        QList<int> components;
        for (const CostLine &l : kept)
            if (l.isComponent())
                components << l.FoodsID;
        const RecipeGraph graph = LoadRecipeGraph(db, components);
        // For example, sheet 5 gets component 8 while 8 already holds 5: the chain is not empty
        // and the save is refused with it. Recipes are unfolded by following components, so the
        // stored ones must stay free of such loops.
        for (int component : components)
            if (const QList<int> chain = graph.wouldCloseCycle(sheet.CostNo, component); !chain.isEmpty())
                return refused(QString::fromUtf8(RecipeCycleError(chain).what()));
        if (!confirmedUsedByOthers && IsCostUsedAsPart(db, sheet.CostNo))
            return {SheetSaveResult::Status::Ask, QString::fromUtf16(UsedByOtherSheetsQuestion)};

        // The stamp is compared inside the transaction, just before the update. Writing into the
        // loaded row, not a new record, preserves the columns the mapping does not cover.
        Record stored = loadAsLoaded(sheets, sheet.CostNo, record.sheet.LastDate);
        writeSheet(sheet, stored);
        sheets.update(stored);
        sheetRow = std::move(stored);
        // Lines are not matched one by one with the stored ones: the old set is deleted and the
        // kept lines are inserted below, in the same transaction.
        deleteLines(db, sheet.CostNo);
    } else {
        sheets.insert(sheetRow);
    }
    // After an insert the row holds the new sheet's number, which the lines need as their key;
    // after an update it is the number the sheet already had.
    const int costNo = sheetRow.integer(QStringLiteral("CostNo"));
    for (std::size_t i = 0; i < lineRows.size(); ++i) {
        lineRows[i].setValue(QStringLiteral("CostNo"), costNo);
        kept[i].CostNo = costNo;
        lines.insert(lineRows[i]);
    }
    tx.commit();

    sheet.CostNo = costNo;
    // The stamp is taken from the written row, so the same record can be saved again without being
    // mistaken for another user's change.
    sheet.LastDate = sheetRow.timestamp(QStringLiteral("LastDate"));
    record.sheet = sheet;
    record.lines = std::move(kept);
    return {};
}

// Returns the reason why the sheet must stay, or an empty string. Use as a component is tested
// first and has its own message; uses in SaleDetl and Predicti share the second one.
QString CostSheetDeleteRefusal(Db &db, int costNo)
{
    if (IsCostUsedAsPart(db, costNo))
        return QString::fromUtf16(UsedAsComponentText);
    const QList<Use> uses = FindUses(db,
                                     {{QStringLiteral("SaleDetl"), QStringLiteral("CostNo")},
                                      {QStringLiteral("Predicti"), QStringLiteral("CostNo")}},
                                     costNo);
    if (!uses.isEmpty())
        return QString::fromUtf16(UsedElsewhereText);
    return QString();
}

// Returns an empty string once the sheet is deleted, or the refusal text with nothing removed. A
// busy lock or a changed stamp is raised instead.
QString DeleteCostSheet(Db &db, int costNo, const QDateTime &loadedStamp)
{
    RecordGateway sheets(db, sheetTable());
    // Saves of sales slips and cost sheets that name the item hold its lock shared.
    RowLocks lock(db, QStringLiteral("CostMast"), {costNo}, RowLocks::Mode::Sole, RegisterDeleteWaitMs);
    lock.raiseWhenBusy();
    DbTransaction tx(db);
    Record row = loadAsLoaded(sheets, costNo, loadedStamp);
    // Asked again under the lock even if the caller has already done so: a save that finished in
    // the meantime may have added a line naming this sheet.
    if (const QString why = CostSheetDeleteRefusal(db, costNo); !why.isEmpty())
        return why;
    sheets.remove(row);
    deleteLines(db, costNo);
    tx.commit();
    return QString();
}
