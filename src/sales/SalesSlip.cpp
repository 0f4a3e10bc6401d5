/*
 * Moves a sales slip between its database rows and the edit structure, and supplies the sales half
 * of the shared trade-slip routines. LoadSlip keeps the header record as it was read, and SaveSlip
 * and DeleteSlip hand that record on together with the names and messages of salesSide().
 * SalesSave answers the shared save from its own copy of the header; its checks have to succeed
 * before its line methods run, because they prepare the line list. The caller's slip takes over
 * the stored header only after a successful save.
 */
#include "sales/SalesSlip.h"

#include "common/Conversions.h"
#include "common/Messages.h"
#include "common/Rounding.h"
#include "data/DbQuery.h"
#include "data/FoundInfo.h"
#include "data/Lookups.h"
#include "data/Record.h"
#include "data/RecordGateway.h"
#include "data/RecipeLoad.h"
#include "data/Schema.h"
#include "ledger/TradeSlip.h"

#include <QStringList>

#include <map>

namespace {

const QString SaleMastTable = QStringLiteral("SaleMast");
const QString SaleDetlTable = QStringLiteral("SaleDetl");
const QString SalesCard = QString::fromUtf16(StockMoveKind::Sales);

// ---- rows through the record layer ----------------------------------------------------------------

const TableDef &saleMast()
{
    // The table has to be in the schema, as the result is dereferenced straight away.
    return *FindTable(SaleMastTable);
}

const TableDef &saleDetl()
{
    return *FindTable(SaleDetlTable);
}

// The header's columns the save writes; DeliveryDate and the spare columns keep what they hold.
const RecordMapping<SaleMastRow> &headMapping()
{
    // Built on the first call and used for reading as well as writing, so a column added here is
    // both loaded and stored.
    static const RecordMapping<SaleMastRow> mapping(
        saleMast(),
        {{"ID", &SaleMastRow::ID},               {"SalesNo", &SaleMastRow::SalesNo},
         {"Card", &SaleMastRow::Card},           {"CustomerID", &SaleMastRow::CustomerID},
         {"SalesDate", &SaleMastRow::SalesDate}, {"Fix_0", &SaleMastRow::Fix_0},
         {"TaxJob", &SaleMastRow::TaxJob},       {"SimeDate", &SaleMastRow::SimeDate},
         {"SihaDate", &SaleMastRow::SihaDate},   {"SumTotal", &SaleMastRow::SumTotal},
         {"Tax", &SaleMastRow::Tax},             {"Total", &SaleMastRow::Total},
         {"Waribiki", &SaleMastRow::Waribiki},   {"Henpin", &SaleMastRow::Henpin},
         {"Rieki", &SaleMastRow::Rieki},         {"Genka", &SaleMastRow::Genka},
         {"Memo", &SaleMastRow::Memo},           {"DNumber", &SaleMastRow::DNumber},
         {"KNumber", &SaleMastRow::KNumber},     {"JunTotal", &SaleMastRow::JunTotal},
         {"Man", &SaleMastRow::Man},             {"Woman", &SaleMastRow::Woman},
         {"InTime", &SaleMastRow::InTime},       {"OutTime", &SaleMastRow::OutTime},
         {"GuestType", &SaleMastRow::GuestType}, {"GuestAge", &SaleMastRow::GuestAge},
         {"SumPrice1", &SaleMastRow::SumPrice1}, {"SumPrice2", &SaleMastRow::SumPrice2},
         {"SumPrice3", &SaleMastRow::SumPrice3}, {"Tax1", &SaleMastRow::Tax1},
         {"Tax2", &SaleMastRow::Tax2}});
    return mapping;
}

// A goods line's columns; its slip's ID is set apart.
const RecordMapping<SaleDetlRow> &lineMapping()
{
    // Serves the save only. LoadSlip reads the lines with its own query, so a new column has to be
    // added there too.
    static const RecordMapping<SaleDetlRow> mapping(
        saleDetl(), {{"ItemNo", &SaleDetlRow::ItemNo},     {"GoodsNo", &SaleDetlRow::GoodsNo},
                     {"CostNo", &SaleDetlRow::CostNo},     {"Bikou", &SaleDetlRow::Bikou},
                     {"Number", &SaleDetlRow::Number},     {"Price", &SaleDetlRow::Price},
                     {"SubTotal", &SaleDetlRow::SubTotal}, {"Genka", &SaleDetlRow::Genka},
                     {"Waribiki", &SaleDetlRow::Waribiki}, {"Henpin", &SaleDetlRow::Henpin},
                     {"JunPrice", &SaleDetlRow::JunPrice}, {"Taxation", &SaleDetlRow::Taxation}});
    return mapping;
}

// Asks the record itself about NULL, so the result doesn't rest on what the mapping makes of one.
// SalesSave::writeHead is the counterpart and turns negative values back into NULL.
SaleMastRow headOf(const Record &record)
{
    SaleMastRow row = headMapping().read(record);
    // No guest type or age chosen: stored as nothing, or as -1 by older versions.
    if (record.isNull(QStringLiteral("GuestType")))
        row.GuestType = -1;
    if (record.isNull(QStringLiteral("GuestAge")))
        row.GuestAge = -1;
    return row;
}

// ---- checks -----------------------------------------------------------------------------------------

const TradeSlipSide &salesSide()
{
    // Designated initialisers have to keep the order in which TradeSlipSide declares its members.
    static const TradeSlipSide side{
        .side = PartnerSide::Customer,
        .mastTable = SaleMastTable,
        .detlTable = SaleDetlTable,
        .partnerTable = QStringLiteral("Customer"),
        .partnerColumn = QStringLiteral("CustomerID"),
        .closingMast = QStringLiteral("SaleClMat"),
        .closingDetl = QStringLiteral("SaleClDel"),
        .moveCard = SalesCard,
        .dateColumn = QStringLiteral("SalesDate"),
        .noPartnerMessage = QStringLiteral("得意先名の選択が必要です。"),
        .clearedAdverb = {},
        .closedWords = QStringLiteral("に請求の締切処理が済んでいます。請求の取消しを行う必要があります。"),
        .numberBusyMessage = {},
        .partnerGoneMessage = QStringLiteral("この伝票の得意先は別のユーザーによって削除されました。得意先を選択し直して下さい。"),
        .itemTable = QStringLiteral("CostMast"),
        .itemKeyColumn = QStringLiteral("CostNo"),
        .lineItemColumn = QStringLiteral("CostNo"),
        .itemWord = QStringLiteral("商品"),
    };
    return side;
}

// Checks 1 to 6 of the save, what they ask of the database read beforehand; false when one refuses
// (its message shown).
bool passesHeadChecks(const SaleMastRow &head, const TradeSlipFacts &facts)
{
    const TradeSlipSide &side = salesSide();
    // Stops at the first failure, so a slip without a customer doesn't go on to the date check.
    if (!PartnerChosen(side, head.CustomerID, facts) || !AfterClearedDate(side, head.SalesDate, facts.cleared))
        return false;
    if (IsClosingBeforeSale(head)) {
        ShowWarning(QStringLiteral("締め日は販売日以降の日付でなくてはなりません。"));
        return false;
    }
    if (IsDueBeforeClosing(head)) {
        ShowWarning(QStringLiteral("回収日は締め日以降の日付でなくてはなりません。"));
        return false;
    }
    // A slip whose Fix_0 is 0 skips the test for later closings.
    if (head.Fix_0 != 0 && !NoClosingFrom(side, facts))
        return false;
    // Comes last because it asks rather than refuses: placed earlier, the user could answer Yes
    // and still be turned away by another check.
    return ConfirmsStockTake(facts.stockTake, head.SalesDate);
}

// The sales side of the shared save: the header's columns, the goods lines and their movements
// through the recipes.
class SalesSave : public TradeSlipSave {
public:
    // Copies the header, so the ID and number assigned during the save don't reach the caller's
    // slip if it fails. The edit itself is held by reference and has to outlive this object.
    explicit SalesSave(const SalesSlipEdit &edit) : m_stored(edit.slip.head), m_edit(edit) {}

    bool passesChecks(Db &, const TradeSlipFacts &facts) override
    {
        // Tested ahead of the header checks: the save stores the figures as they stand, so figures
        // that could not be worked out must not get further.
        if (m_edit.needsRecalc) {
            ShowWarning(QStringLiteral("無効な数値が入力されました。数量と単価を直して再計算して下さい。"));
            return false;
        }
        if (!passesHeadChecks(m_stored, facts))
            return false;
        // Goods lines outside rows 1 .. 8999 or given twice are refused.
        m_lines = ItemLinesInRowOrder(m_edit.slip.lines, [](const SaleDetlRow &l) { return l.isGoodsLine(); });
        // The list is unset when rows are refused, and lineItems, lineRecords and movesOf
        // dereference it without a test.
        return m_lines.has_value();
    }
    // Reads the lines of the edit rather than m_lines, so it doesn't depend on passesChecks having
    // run.
    QList<TradeLineFigures> lineFigures() const override
    {
        QList<TradeLineFigures> figures;
        if (m_edit.needsRecalc)
            return figures; // refused as a whole by passesChecks
        for (const SaleDetlRow &l : m_edit.slip.lines)
            if (l.isGoodsLine())
                figures << TradeLineFigures{l.ItemNo, l.Number, l.Price, l.SubTotal};
        return figures;
    }
    QList<SlipDateField> dates() const override
    {
        return {{QStringLiteral("販売日"), m_stored.SalesDate},
                {QStringLiteral("締め日"), m_stored.SimeDate},
                {QStringLiteral("回収日"), m_stored.SihaDate}};
    }
    qint64 partnerId() const override { return m_stored.CustomerID; }
    QDate slipDate() const override { return m_stored.SalesDate; }
    QList<std::pair<int, qint64>> lineItems() const override
    {
        QList<std::pair<int, qint64>> items;
        for (const SaleDetlRow &l : *m_lines)
            items.append({l.ItemNo, l.CostNo});
        return items;
    }
    // Has to stay the same test as the one in passesHeadChecks that decides whether later closings
    // matter.
    bool isCredit() const override { return m_stored.Fix_0 != 0; }
    QDate closingDate() const override { return m_stored.SimeDate; }
    qint64 slipNumber() const override { return m_stored.SalesNo; }
    void writeHead(qint64 id, qint64 number, Record &record) override
    {
        // The final ID and number go into the copy first. movesOf takes the slip number from the
        // same copy, so for a new slip it has to run after this, or its movements would carry
        // number 0.
        m_stored.ID = id;
        m_stored.SalesNo = number;
        m_stored.Card = QString::fromUtf16(SaleCardText);
        // The mapping writes an unchosen guest type or age as the negative number, so setNull has
        // to come after it.
        headMapping().write(m_stored, record);
        // A guest type or age not chosen is stored as nothing.
        if (m_stored.GuestType < 0)
            record.setNull(QStringLiteral("GuestType"));
        if (m_stored.GuestAge < 0)
            record.setNull(QStringLiteral("GuestAge"));
    }
    QList<Record> lineRecords(const RecordGateway &details, qint64 id) override
    {
        // TaxLineRecords is given the header but no separate id, so the copy must hold the right
        // one by then.
        m_stored.ID = id;
        QList<Record> records = ItemLineRecords(details, lineMapping(), id, *m_lines);
        // Only tax mode 1 stores tax lines, placed behind the goods lines. LoadSlip leaves them
        // out again with its ItemNo < 9000.
        if (m_stored.TaxJob == SalesTaxMode::PerSlip)
            records << TaxLineRecords(details, m_stored, true);
        return records;
    }
    QList<StockMove> movesOf(Db &db) override
    {
        // An item sold on two rows is listed twice here; the movements are still worked out row by
        // row.
        QList<int> costNos;
        for (const SaleDetlRow &l : *m_lines)
            costNos << l.CostNo;
        return SalesMovesOf(LoadRecipeGraph(db, costNos), m_stored, *m_lines);
    }

private:
    SaleMastRow m_stored;
    const SalesSlipEdit &m_edit;
    std::optional<QList<SaleDetlRow>> m_lines;
};

} // namespace

std::optional<SalesSlipEdit> LoadSlip(Db &db, qint64 id)
{
    std::optional<Record> record = LoadSlipHead(db, SaleMastTable, SaleDetlTable, id);
    if (!record)
        return std::nullopt;
    SalesSlipEdit edit;
    // Has to read the record before the move on the next line takes its contents.
    edit.slip.head = headOf(*record);
    edit.asRead = std::move(record);
    // The LEFT JOIN keeps a line whose goods item is gone from the register; an inner join would
    // drop it from the slip, and the next save would store the slip without it. The columns are
    // read by position below, so both places change together.
    DbQuery q(db, QStringLiteral("SELECT S.ItemNo, S.GoodsNo, S.CostNo, C.CostName, S.Bikou, S.Number, C.Unit, "
                                 "S.Price, S.SubTotal, S.Genka, S.Waribiki, S.Henpin, S.JunPrice, S.Taxation "
                                 "FROM SaleDetl S LEFT JOIN CostMast C ON S.CostNo = C.CostNo "
                                 "WHERE S.ID = ? AND S.ItemNo < 9000 ORDER BY S.ItemNo"), Kept);
    q.bind(0, id).exec();
    while (q.next()) {
        SaleDetlRow l;
        l.ItemNo = q.integer(0);
        l.GoodsNo = q.integer(1);
        l.CostNo = q.integer(2);
        l.CostName = q.text(3);
        l.Bikou = q.text(4);
        l.Number = q.real(5);
        l.Unit = q.text(6);
        l.Price = q.money(7);
        l.SubTotal = q.money(8);
        l.Genka = q.money(9);
        l.Waribiki = q.money(10);
        l.Henpin = q.money(11);
        l.JunPrice = q.money(12);
        l.Taxation = q.text(13);
        edit.slip.lines << l;
    }
    // needsRecalc stays false: the stored figures count as worked out, and the slip can be saved
    // again without a calculation.
    return edit;
}

SalesTaxContext SalesTaxContextFor(Db &db, qint64 customerId, int taxMode, const QDate &closingDate)
{
    SalesTaxContext context;
    context.calendar = LoadTaxCalendar(db);
    context.taxMode = taxMode;
    // Tax goes by the closing date, not the sales date: a slip sold before a change of tax period
    // but closed after it is judged by the new period.
    context.taxDate = closingDate;
    const std::optional<int> rounding = PartnerTaxRounding(db, salesSide(), customerId);
    // The test is on the optional, not its value, so a customer's rounding of 0 still counts as a
    // setting. The company's record is read only when the customer gives none.
    context.rounding = rounding ? *rounding : ReadFoundInfo(db).TaxFrac_H;
    return context;
}

QHash<int, GoodsPrice> LoadGoodsPrices(Db &db, const QList<int> &costNos)
{
    return LoadRegisterPrices<GoodsPrice>(db, QStringLiteral("SELECT Price, TaxFlg, Taxation FROM CostMast WHERE CostNo = ?"),
                                          costNos);
}

std::optional<QDate> FindLaterClosing(Db &db, qint64 customerId, const QDate &date)
{
    return LatestTradeClosing(db, salesSide(), customerId, date);
}

std::optional<QDate> FindHoldingInvoice(Db &db, qint64 slipId)
{
    return TradeSlipHeldBy(db, salesSide(), slipId);
}

bool IsClosingBeforeSale(const SaleMastRow &head)
{
    // Equal dates pass: a sale on 10 May may close on 10 May, but not on 9 May.
    return head.SimeDate < head.SalesDate;
}

bool IsDueBeforeClosing(const SaleMastRow &head)
{
    // Here too equal dates pass, so collection on the closing day is allowed.
    return head.SihaDate < head.SimeDate;
}

QList<StockMove> SalesMovesOf(const RecipeGraph &recipes, const SaleMastRow &head, const QList<SaleDetlRow> &lines)
{
    QList<StockMove> moves;
    for (const SaleDetlRow &line : lines) {
        if (!line.isGoodsLine())
            continue;
        // A fresh map for each line: two lines using the same food give two movements, while two
        // paths within one line are added up. A recipe that reaches food 7 with 0.5 and again with
        // 0.25 gives one movement of 0.75. The ordered map also puts the movements of a line in
        // ascending food ID.
        std::map<int, double> perFood;
        ForEachUnfoldedFood(recipes, line.CostNo, line.Number,
                            [&perFood](int foodsId, double qty) { perFood[foodsId] += qty; });
        for (const auto &[foodsId, qty] : perFood) {
            StockMove m;
            m.ItemNo = line.ItemNo;
            m.FoodsID = foodsId;
            // Rounded after the summing: two paths of 0.00004 make 0.0001, whereas rounding each
            // first would give 0.
            m.NumberR = RoundHalfTo(4, qty);
            // Set whatever the sign of the quantity, so a return line gets the same flag as a
            // sale.
            m.OutInFlag = true;
            m.WillDate = head.SalesDate;
            m.DueDate = head.SalesDate;
            m.Pros = QString::fromUtf16(SaleCardText);
            m.CardNo = head.SalesNo;
            moves << m;
        }
    }
    return moves;
}

bool SaveSlip(Db &db, SalesSlipEdit &edit)
{
    // The steps refer to edit, so edit must stay unchanged until SaveTradeSlip has returned.
    SalesSave steps(edit);
    std::optional<Record> record = SaveTradeSlip(db, salesSide(), edit.asRead, steps);
    if (!record)
        return false;
    // Taken from the record that came back, so the slip shows the ID and number as stored. The
    // same record then becomes asRead, the state the next save or delete starts from.
    edit.slip.head = headOf(*record);
    edit.asRead = std::move(record);
    return true;
}

bool DeleteSlip(Db &db, const SalesSlipEdit &edit)
{
    // Works from the header as read, so unsaved changes in the window have no say in which slip is
    // deleted.
    return DeleteTradeSlip(db, salesSide(), edit.asRead);
}
