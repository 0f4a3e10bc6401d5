#include "purchasing/PurchaseSlipService.h"

#include "common/Conversions.h"
#include "common/Cp932.h"
#include "common/Messages.h"
#include "common/Rounding.h"
#include "data/DbQuery.h"
#include "data/FoundInfo.h"
#include "data/GatewayStatement.h"
#include "data/KeyList.h"
#include "data/Lookups.h"
#include "data/Record.h"
#include "data/RecordGateway.h"
#include "data/Schema.h"
#include "ledger/SlipStamp.h"
#include "ledger/TradeSlip.h"


#include <QVarLengthArray>

#include <algorithm>
#include <cmath>

namespace {

const QString SireMastTable = QStringLiteral("SireMast");
const QString SireDetlTable = QStringLiteral("SireDetl");
const QString PurchaseMoveCard = QString::fromUtf16(StockMoveKind::Purchase);

// A quantity beyond this many purchase units is taken for a typing slip.
constexpr double QuantityLimit = 1e9;

const TableDef &sireMast()
{
    return *FindTable(SireMastTable);
}

const TableDef &sireDetl()
{
    return *FindTable(SireDetlTable);
}

// The header's columns the save writes; the spare columns keep what they hold.
const RecordMapping<SireMastRow> &headMapping()
{
    static const RecordMapping<SireMastRow> mapping(
        sireMast(),
        {{"ID", &SireMastRow::ID},               {"SiireNo", &SireMastRow::SiireNo},
         {"Card", &SireMastRow::Card},           {"SupplierID", &SireMastRow::SupplierID},
         {"HachuDate", &SireMastRow::HachuDate}, {"SiireDate", &SireMastRow::SiireDate},
         {"Fix_0", &SireMastRow::Fix_0},         {"Taxjob", &SireMastRow::Taxjob},
         {"SimeDate", &SireMastRow::SimeDate},   {"SihaDate", &SireMastRow::SihaDate},
         {"SumTotal", &SireMastRow::SumTotal},   {"Tax", &SireMastRow::Tax},
         {"Total", &SireMastRow::Total},         {"Waribiki", &SireMastRow::Waribiki},
         {"Henpin", &SireMastRow::Henpin},       {"Memo", &SireMastRow::Memo},
         {"DNumber", &SireMastRow::DNumber},     {"KNumber", &SireMastRow::KNumber},
         {"JunTotal", &SireMastRow::JunTotal},   {"SireNote", &SireMastRow::SireNote},
         {"SumPrice1", &SireMastRow::SumPrice1}, {"SumPrice2", &SireMastRow::SumPrice2},
         {"SumPrice3", &SireMastRow::SumPrice3}, {"Tax1", &SireMastRow::Tax1},
         {"Tax2", &SireMastRow::Tax2}});
    return mapping;
}

// A food line's columns; its slip's ID is set apart.
const RecordMapping<SireDetlRow> &lineMapping()
{
    static const RecordMapping<SireDetlRow> mapping(
        sireDetl(), {{"ItemNo", &SireDetlRow::ItemNo},     {"FoodsID", &SireDetlRow::FoodsID},
                     {"Number", &SireDetlRow::Number},     {"Kenpin", &SireDetlRow::Kenpin},
                     {"Price", &SireDetlRow::Price},       {"SubTotal", &SireDetlRow::SubTotal},
                     {"Henpin", &SireDetlRow::Henpin},     {"Waribiki", &SireDetlRow::Waribiki},
                     {"JunPrice", &SireDetlRow::JunPrice}, {"Taxation", &SireDetlRow::Taxation}});
    return mapping;
}

SireMastRow headOf(const Record &record)
{
    SireMastRow row = headMapping().read(record);
    // A slip stored without a tax mode or deal kind reads back as none chosen.
    if (record.isNull(QStringLiteral("Taxjob")))
        row.Taxjob = PurchaseTaxMode::None;
    if (record.isNull(QStringLiteral("Fix_0")))
        row.Fix_0 = -1;
    return row;
}

QList<int> storedFoods(Db &db, qint64 id)
{
    DbQuery q(db, QStringLiteral("SELECT DISTINCT FoodsID FROM SireDetl WHERE ID = ? AND ItemNo < 9000 "
                                 "AND FoodsID IS NOT NULL"), Kept);
    q.bind(0, id).exec();
    QList<int> out;
    while (q.next())
        out << q.integer(0);
    return out;
}

// ---- checks -----------------------------------------------------------------------------------------

const TradeSlipSide &purchaseSide()
{
    static const TradeSlipSide side{
        .side = PartnerSide::Supplier,
        .mastTable = SireMastTable,
        .detlTable = SireDetlTable,
        .partnerTable = QStringLiteral("Supplier"),
        .partnerColumn = QStringLiteral("SupplierID"),
        .closingMast = QStringLiteral("BuysClMat"),
        .closingDetl = QStringLiteral("BuysClDel"),
        .moveCard = PurchaseMoveCard,
        .dateColumn = QStringLiteral("SiireDate"),
        .noPartnerMessage = QStringLiteral("仕入先を選択して下さい。"),
        .clearedAdverb = QStringLiteral("すでに"),
        .closedWords = QStringLiteral("に支払の締切処理が済んでいます。締切の取消しを行う必要があります。"),
        .numberBusyMessage = QStringLiteral("別のユーザーが関連データを使用中で保存できませんでした。"
                                            "もう一度、保存かキャンセルを実行する必要があります。"),
        .partnerGoneMessage = QStringLiteral("この伝票の仕入先は別のユーザーによって削除されました。仕入先を選択し直して下さい。"),
        .itemTable = QStringLiteral("FoodsPri"),
        .itemKeyColumn = QStringLiteral("ID"),
        .lineItemColumn = QStringLiteral("FoodsID"),
        .itemWord = QStringLiteral("材料"),
    };
    return side;
}

bool onCredit(const SireMastRow &head)
{
    return head.Fix_0 == PurchaseDealKind::CreditEach || head.Fix_0 == PurchaseDealKind::CreditClosing;
}

// A remark text within its column: encodable and within its bytes.
bool textFits(const QString &text, int bytes, const QString &field)
{
    if (!CanEncodeCp932(text)) {
        ShowWarning(QStringLiteral("%1に使用できない文字（%2）があります。").arg(field, FirstNonCp932Char(text)));
        return false;
    }
    if (Cp932ByteLength(text) > bytes) {
        ShowWarning(QStringLiteral("%1は半角%2文字（全角%3文字）以内で入力して下さい。").arg(field).arg(bytes).arg(bytes / 2));
        return false;
    }
    return true;
}

// The food lines to store, in row order, with each food's contents per purchase unit from the
// register; refuses rows outside 1 .. 8999, rows given twice, foods not in the register and
// quantities out of range, naming the line.
std::optional<QList<SireDetlRow>> foodLinesOf(Db &db, const QList<SireDetlRow> &lines)
{
    std::optional<QList<SireDetlRow>> inRows =
        ItemLinesInRowOrder(lines, [](const SireDetlRow &l) { return l.isFoodLine(); });
    if (!inRows)
        return std::nullopt;
    QList<SireDetlRow> out = std::move(*inRows);
    // The contents of every food of the slip, read in one statement.
    QList<qint64> foods;
    for (const SireDetlRow &l : out)
        foods << l.FoodsID;
    QHash<int, double> contents;
    RunForKeyList(db, QStringLiteral("SELECT ID, Number FROM FoodsPri WHERE ID IN (%1)"), foods,
                  [&contents](DbQuery &q) { contents.insert(q.integer(0), q.real(1)); });
    for (SireDetlRow &l : out) {
        if (!contents.contains(l.FoodsID)) {
            ShowWarning(QStringLiteral("%1行目の材料（ID %2）は材料台帳にありません。").arg(l.ItemNo).arg(l.FoodsID));
            return std::nullopt;
        }
        l.Contents = contents.value(l.FoodsID);
        const double qty = l.Number;
        bool inRange = std::isfinite(qty) && std::abs(qty) < QuantityLimit;
        if (inRange) {
            try {
                RoundUpTo(4, l.Contents * qty);
            } catch (const InvalidFloatOperation &) {
                inRange = false;
            }
        }
        if (!inRange) {
            ShowWarning(QStringLiteral("%1行目の数量が範囲外です。").arg(l.ItemNo));
            return std::nullopt;
        }
    }
    return out;
}

// Checks 1 to 7 of the save, what they ask of the database read beforehand; false when one refuses
// (its message shown).
bool passesInputChecks(const PurchaseSlipEdit &edit, const TradeSlipFacts &facts)
{
    const SireMastRow &head = edit.slip.head;
    const TradeSlipSide &side = purchaseSide();
    if (!PartnerChosen(side, head.SupplierID, facts) || !AfterClearedDate(side, head.SiireDate, facts.cleared))
        return false;
    if (head.HachuDate > head.SiireDate) {
        ShowWarning(QStringLiteral("入荷日は発注日以降の日付でなくてはなりません。"));
        return false;
    }
    if (head.SimeDate < head.SiireDate) {
        ShowWarning(QStringLiteral("締め日は入荷日以降の日付でなくてはなりません。"));
        return false;
    }
    if (head.SihaDate < head.SimeDate) {
        ShowWarning(QStringLiteral("支払日は締め日以降の日付でなくてはなりません。"));
        return false;
    }
    if (onCredit(head) && !NoClosingFrom(side, facts))
        return false;
    if (head.Taxjob < PurchaseTaxMode::Included || head.Taxjob > PurchaseTaxMode::OnStatement) {
        ShowWarning(QStringLiteral("消費税の区分を選択して下さい。"));
        return false;
    }
    if (edit.needsRecalc) {
        ShowWarning(QStringLiteral("無効な数値が入力されました。数量と単価を直して再計算して下さい。"));
        return false;
    }
    return textFits(head.Memo, 120, QStringLiteral("備考")) && textFits(head.SireNote, 40, QStringLiteral("摘要"));
}

// The purchase side of the shared save: the header's columns, the food lines checked against the
// register, their movements, and the last prices of the foods the slip had or has.
class PurchaseSave : public TradeSlipSave {
public:
    explicit PurchaseSave(const PurchaseSlipEdit &edit) : m_stored(edit.slip.head), m_edit(edit) {}

    bool passesChecks(Db &db, const TradeSlipFacts &facts) override
    {
        if (!passesInputChecks(m_edit, facts))
            return false;
        m_lines = foodLinesOf(db, m_edit.slip.lines);
        if (!m_lines || !ConfirmsStockTake(facts.stockTake, m_stored.SiireDate))
            return false;
        m_calendar = facts.calendar;
        return true;
    }
    QList<TradeLineFigures> lineFigures() const override
    {
        QList<TradeLineFigures> figures;
        if (m_edit.needsRecalc)
            return figures; // refused as a whole by passesChecks
        for (const SireDetlRow &l : m_edit.slip.lines)
            if (l.isFoodLine())
                figures << TradeLineFigures{l.ItemNo, l.Number, l.Price, l.SubTotal};
        return figures;
    }
    QList<SlipDateField> dates() const override
    {
        return {{QStringLiteral("入荷日"), m_stored.SiireDate},
                {QStringLiteral("発注日"), m_stored.HachuDate, false},
                {QStringLiteral("締め日"), m_stored.SimeDate},
                {QStringLiteral("支払日"), m_stored.SihaDate}};
    }
    qint64 partnerId() const override { return m_stored.SupplierID; }
    QDate slipDate() const override { return m_stored.SiireDate; }
    QList<std::pair<int, qint64>> lineItems() const override
    {
        QList<std::pair<int, qint64>> items;
        for (const SireDetlRow &l : *m_lines)
            items.append({l.ItemNo, l.FoodsID});
        return items;
    }
    bool isCredit() const override { return onCredit(m_stored); }
    QDate closingDate() const override { return m_stored.SimeDate; }
    qint64 slipNumber() const override { return m_stored.SiireNo; }
    void beforeChange(Db &db, qint64 id) override { m_foods = storedFoods(db, id); }
    void writeHead(qint64 id, qint64 number, Record &record) override
    {
        m_stored.ID = id;
        m_stored.SiireNo = number;
        headMapping().write(m_stored, record);
    }
    QList<Record> lineRecords(const RecordGateway &details, qint64 id) override
    {
        m_stored.ID = id;
        QList<Record> records = ItemLineRecords(details, lineMapping(), id, *m_lines);
        if (m_stored.Taxjob == PurchaseTaxMode::PerSlip)
            records << TaxLineRecords(details, m_stored, IsNewTaxPeriod(m_calendar, m_stored.SimeDate));
        return records;
    }
    QList<StockMove> movesOf(Db &) override { return PurchaseMovesOf(m_stored, *m_lines); }
    void afterWrite(Db &db) override
    {
        for (const SireDetlRow &l : *m_lines)
            m_foods << l.FoodsID;
        RefreshLastPrices(db, m_foods);
    }

private:
    SireMastRow m_stored;
    const PurchaseSlipEdit &m_edit;
    std::optional<QList<SireDetlRow>> m_lines;
    TaxCalendar m_calendar;
    QList<int> m_foods; // the foods of the stored slip, then of the slip as saved
};

} // namespace

QString PaymentClosedMessage(const QDate &closing)
{
    return TradeClosedMessage(purchaseSide(), closing);
}

namespace {

// The values of one line as read, each made once (SlipLinesDigest::addLine reads them by column).
struct LineValues {
    QVarLengthArray<QVariant, 32> values;
    const QVariant &value(int column) const { return values[column]; }
};

} // namespace

std::optional<PurchaseSlipEdit> LoadPurchaseSlip(Db &db, qint64 id)
{
    std::optional<Record> record = RecordGateway(db, SireMastTable).load(id);
    if (!record)
        return std::nullopt;
    PurchaseSlipEdit edit;
    edit.slip.head = headOf(*record);
    // One pass over every line of the slip: the digest of the lines as read (for the save's check
    // that no other seat changed them) and, for the lines below 9000, the line shown. Lines keep
    // their rows even when their food is no longer in the register, so that a re-save does not
    // drop them.
    const QStringList stamped = SlipLinesColumns(SireDetlTable, QStringLiteral("S"));
    const int food = int(stamped.size());
    const TableDef &detl = *FindTable(SireDetlTable);
    const auto at = [&detl](const char16_t *name) { return detl.columnIndex(QString::fromUtf16(name)); };
    const int itemNo = at(u"ItemNo"), foodsId = at(u"FoodsID"), number = at(u"Number"), kenpin = at(u"Kenpin"),
              price = at(u"Price"), subTotal = at(u"SubTotal"), henpin = at(u"Henpin"), waribiki = at(u"Waribiki"),
              junPrice = at(u"JunPrice"), taxation = at(u"Taxation");
    // Read on SQLite's own statement (GatewayStatement): each value is made only when it is asked
    // for, not every column of every row as the Qt driver makes them. On PostgreSQL the
    // connection's kept statement: planned once, where a statement of its own (ListStatement)
    // would be planned again for every slip.
    GatewayStatement q(db, QStringLiteral("SELECT %1, F.FoodsNo, F.FoodsName, F.Number, F.Unit, F.SiireUnit "
                                          "FROM SireDetl S LEFT JOIN FoodsPri F ON S.FoodsID = F.ID "
                                          "WHERE S.ID = ? ORDER BY S.ItemNo")
                               .arg(stamped.join(u", ")));
    q.bind(0, DbValue::param(id));
    SlipLinesDigest digest;
    // Each value of a line made once, for the digest and for the line shown.
    LineValues line;
    line.values.resize(food + 5);
    for (bool more = q.first(); more; more = q.next()) {
        for (int c = 0; c < food + 5; ++c)
            line.values[c] = q.value(c);
        digest.addLine(line, 0, food);
        const QVariant &item = line.value(itemNo);
        if (item.isNull() || DbValue::toInt64(item) >= 9000)
            continue;
        SireDetlRow &l = edit.slip.lines.emplace_back();
        l.ItemNo = DbValue::toInt(item);
        l.FoodsID = DbValue::toInt(line.value(foodsId));
        l.Number = DbValue::toReal(line.value(number));
        l.Kenpin = DbValue::toBool(line.value(kenpin));
        l.Price = DbValue::toMoney(line.value(price));
        l.SubTotal = DbValue::toMoney(line.value(subTotal));
        l.Henpin = DbValue::toMoney(line.value(henpin));
        l.Waribiki = DbValue::toMoney(line.value(waribiki));
        l.JunPrice = DbValue::toMoney(line.value(junPrice));
        l.Taxation = DbValue::toText(line.value(taxation));
        l.FoodsNo = DbValue::toText(line.value(food));
        l.FoodsName = DbValue::toText(line.value(food + 1));
        l.Contents = DbValue::toReal(line.value(food + 2));
        l.Unit = DbValue::toText(line.value(food + 3));
        l.SiireUnit = DbValue::toText(line.value(food + 4));
    }
    record->setPartsStamp(digest.result());
    edit.asRead = std::move(record);
    return edit;
}

PurchaseTaxContext PurchaseTaxContextFor(Db &db, qint64 supplierId, int taxMode, const QDate &closingDate)
{
    PurchaseTaxContext context;
    context.calendar = LoadTaxCalendar(db);
    context.taxMode = taxMode;
    context.closingDate = closingDate;
    const std::optional<int> rounding = PartnerTaxRounding(db, purchaseSide(), supplierId);
    context.rounding = rounding ? *rounding : ReadFoundInfo(db).TaxFrac_S;
    return context;
}

QHash<int, FoodPrice> LoadFoodPrices(Db &db, const QList<int> &foodIds)
{
    return LoadRegisterPrices<FoodPrice>(db, QStringLiteral("SELECT Price, TaxChk, Taxation FROM FoodsPri WHERE ID = ?"),
                                         foodIds);
}

std::optional<QDate> FindLaterPaymentClosing(Db &db, qint64 supplierId, const QDate &date)
{
    return LatestTradeClosing(db, purchaseSide(), supplierId, date);
}

std::optional<QDate> FindHoldingStatement(Db &db, qint64 slipId)
{
    return TradeSlipHeldBy(db, purchaseSide(), slipId);
}

QList<StockMove> PurchaseMovesOf(const SireMastRow &head, const QList<SireDetlRow> &lines)
{
    QList<StockMove> moves;
    for (const SireDetlRow &line : lines) {
        if (!line.isFoodLine() || line.isDiscount())
            continue;
        StockMove m;
        m.ItemNo = line.ItemNo;
        m.FoodsID = line.FoodsID;
        m.NumberL = RoundUpTo(4, line.Contents * line.Number);
        m.NumberR = 0;
        m.OutInFlag = line.Kenpin;
        m.WillDate = head.HachuDate;
        m.DueDate = head.SiireDate;
        m.Pros = head.Card;
        m.CardNo = head.SiireNo;
        moves << m;
    }
    return moves;
}

void RefreshLastPrices(Db &db, const QList<int> &foodIds)
{
    QList<qint64> ids;
    for (int id : foodIds)
        if (id > 0)
            ids << id;
    // Each food takes the net unit price of its newest received purchase: a line with a quantity
    // bought, neither a return (quantity below zero) nor a discount (price below zero). A food
    // without such a line keeps its last price. One statement for all.
    RunForKeyList(db,
                  QStringLiteral("UPDATE FoodsPri SET LastPrice = COALESCE((SELECT COALESCE(D.JunPrice, 0) "
                                 "FROM SireDetl D JOIN SireMast M ON D.ID = M.ID "
                                 "WHERE D.FoodsID = FoodsPri.ID AND D.Kenpin = ? AND D.Number > 0 "
                                 "AND COALESCE(D.Price, 0) >= 0 AND COALESCE(D.JunPrice, 0) >= 0 AND D.ItemNo < 9000 "
                                 "ORDER BY M.SiireDate DESC, M.SiireNo DESC, M.ID DESC, D.ItemNo DESC LIMIT 1), LastPrice) "
                                 "WHERE ID IN (%1)"),
                  ids, {}, {DbValue::param(true)});
}

bool SavePurchaseSlip(Db &db, PurchaseSlipEdit &edit)
{
    PurchaseSave steps(edit);
    std::optional<Record> record = SaveTradeSlip(db, purchaseSide(), edit.asRead, steps);
    if (!record)
        return false;
    edit.slip.head = headOf(*record);
    edit.asRead = std::move(record);
    edit.needsRecalc = false;
    return true;
}

bool DeletePurchaseSlip(Db &db, const PurchaseSlipEdit &edit)
{
    // The last prices of the slip's foods are worked out again without it.
    QList<int> foods;
    TradeSlipDelete steps;
    steps.beforeRemove = [&foods](Db &db, qint64 id) { foods = storedFoods(db, id); };
    steps.afterRemove = [&foods](Db &db) { RefreshLastPrices(db, foods); };
    return DeleteTradeSlip(db, purchaseSide(), edit.asRead, steps);
}
