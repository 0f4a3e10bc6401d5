#include "sales/SalesSlip.h"

#include "common/Conversions.h"
#include "common/Messages.h"
#include "common/Rounding.h"
#include "data/DbError.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/FoundInfo.h"
#include "data/Lookups.h"
#include "data/Record.h"
#include "data/RecordGateway.h"
#include "data/RecipeLoad.h"
#include "data/Schema.h"
#include "data/SlipNumbers.h"
#include "ledger/ClosingQueries.h"
#include "ledger/PartnerLock.h"

#include <QSet>
#include <QStringList>

#include <algorithm>
#include <map>

namespace {

const QString SaleMastTable = QStringLiteral("SaleMast");
const QString SaleDetlTable = QStringLiteral("SaleDetl");
const QString SalesCard = QString::fromUtf16(StockMoveKind::Sales);

// ---- rows through the record layer ----------------------------------------------------------------

const TableDef &saleMast()
{
    return *FindTable(SaleMastTable);
}

const TableDef &saleDetl()
{
    return *FindTable(SaleDetlTable);
}

// The header's columns the save writes; DeliveryDate and the spare columns keep what they hold.
const RecordMapping<SaleMastRow> &headMapping()
{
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
    static const RecordMapping<SaleDetlRow> mapping(
        saleDetl(), {{"ItemNo", &SaleDetlRow::ItemNo},     {"GoodsNo", &SaleDetlRow::GoodsNo},
                     {"CostNo", &SaleDetlRow::CostNo},     {"Bikou", &SaleDetlRow::Bikou},
                     {"Number", &SaleDetlRow::Number},     {"Price", &SaleDetlRow::Price},
                     {"SubTotal", &SaleDetlRow::SubTotal}, {"Genka", &SaleDetlRow::Genka},
                     {"Waribiki", &SaleDetlRow::Waribiki}, {"Henpin", &SaleDetlRow::Henpin},
                     {"JunPrice", &SaleDetlRow::JunPrice}, {"Taxation", &SaleDetlRow::Taxation}});
    return mapping;
}

SaleMastRow headOf(const Record &record)
{
    SaleMastRow row = headMapping().read(record);
    // No guest type or age chosen.
    if (record.isNull(QStringLiteral("GuestType")))
        row.GuestType = -1;
    if (record.isNull(QStringLiteral("GuestAge")))
        row.GuestAge = -1;
    return row;
}

void insertLines(RecordGateway &gateway, qint64 id, const QList<SaleDetlRow> &lines)
{
    for (const SaleDetlRow &l : lines) {
        Record r = gateway.newRecord();
        lineMapping().write(l, r);
        r.set(QStringLiteral("ID"), id);
        gateway.insert(r);
    }
}

void insertTaxLines(RecordGateway &gateway, const SaleMastRow &head)
{
    const struct {
        int itemNo;
        Currency base;
        Currency tax;
    } rows[] = {
        {SaleLineCode::SlipTax, head.SumPrice1 + head.SumPrice2, head.Tax1 + head.Tax2},
        {SaleLineCode::SlipTaxStandard, head.SumPrice1, head.Tax1},
        {SaleLineCode::SlipTaxReduced, head.SumPrice2, head.Tax2},
    };
    for (const auto &row : rows) {
        Record r(saleDetl());
        r.set(QStringLiteral("ID"), head.ID);
        r.set(QStringLiteral("ItemNo"), row.itemNo);
        r.set(QStringLiteral("Price"), row.base);
        r.set(QStringLiteral("SubTotal"), row.tax);
        gateway.insert(r);
    }
}

void deleteLines(Db &db, qint64 id)
{
    DbQuery(db, QStringLiteral("DELETE FROM SaleDetl WHERE ID = ?")).bind(0, id).exec();
}

// ---- checks -----------------------------------------------------------------------------------------

bool customerExists(Db &db, qint64 customerId)
{
    if (customerId <= 0)
        return false;
    DbQuery q(db, QStringLiteral("SELECT ID FROM Customer WHERE ID = ?"));
    q.bind(0, customerId);
    return q.first();
}

QString quoted(const QDate &date)
{
    return u'"' + ShortDateText(date) + u'"';
}

QString closedMessage(const QDate &closing)
{
    return QStringLiteral("すでに") + quoted(closing) + QStringLiteral("に請求の締切処理が済んでいます。")
           + QStringLiteral("請求の取消しを行う必要があります。");
}

// The goods lines to store: refuses rows outside 1 .. 8999 and rows given twice.
std::optional<QList<SaleDetlRow>> goodsLinesOf(const QList<SaleDetlRow> &lines)
{
    QList<SaleDetlRow> out;
    QSet<int> rows;
    for (const SaleDetlRow &l : lines) {
        if (!l.isGoodsLine())
            continue;
        if (l.ItemNo < 1 || l.ItemNo > SaleLineCode::LastGoodsLine || rows.contains(l.ItemNo)) {
            ShowWarning(QStringLiteral("明細の行番号が正しくありません（%1）。").arg(l.ItemNo));
            return std::nullopt;
        }
        rows.insert(l.ItemNo);
        out << l;
    }
    std::sort(out.begin(), out.end(), [](const SaleDetlRow &a, const SaleDetlRow &b) { return a.ItemNo < b.ItemNo; });
    return out;
}

// Checks 1 to 6 of the save; false when one refuses (its message shown).
bool passesChecks(Db &db, const SaleMastRow &head)
{
    if (!customerExists(db, head.CustomerID)) {
        ShowWarning(QStringLiteral("得意先名の選択が必要です。"));
        return false;
    }
    QDate salesDate = head.SalesDate;
    if (IsInDeletedPeriod(db, salesDate)) {
        ShowWarning(quoted(salesDate) + QStringLiteral("までの伝票は削除済みです。") + quoted(salesDate.addDays(1))
                    + QStringLiteral("以降の伝票入力のみ有効です。"));
        return false;
    }
    if (IsClosingBeforeSale(head)) {
        ShowWarning(QStringLiteral("締め日は販売日以降の日付でなくてはなりません。"));
        return false;
    }
    if (IsDueBeforeClosing(head)) {
        ShowWarning(QStringLiteral("回収日は締め日以降の日付でなくてはなりません。"));
        return false;
    }
    if (head.Fix_0 != 0) {
        if (const std::optional<QDate> later = FindLaterClosing(db, head.CustomerID, head.SimeDate)) {
            ShowWarning(closedMessage(*later));
            return false;
        }
    }
    const QDate stockTake = GetLastAdjuDate(db);
    if (stockTake.isValid() && stockTake > head.SalesDate) {
        const QString question = ShortDateText(stockTake) + QStringLiteral(" に棚卸しが行われています。よろしいですか？");
        if (ShowMessage(MsgKind::Warning, MsgButtons::YesNo, question) != MsgAnswer::Yes)
            return false;
    }
    return true;
}

} // namespace

std::optional<SalesSlipEdit> LoadSlip(Db &db, qint64 id)
{
    RecordGateway gateway(db, saleMast());
    std::optional<Record> record = gateway.load(id);
    if (!record)
        return std::nullopt;
    SalesSlipEdit edit;
    edit.slip.head = headOf(*record);
    edit.asRead = std::move(record);
    DbQuery q(db, QStringLiteral("SELECT S.ItemNo, S.GoodsNo, S.CostNo, C.CostName, S.Bikou, S.Number, C.Unit, "
                                 "S.Price, S.SubTotal, S.Genka, S.Waribiki, S.Henpin, S.JunPrice, S.Taxation "
                                 "FROM SaleDetl S LEFT JOIN CostMast C ON S.CostNo = C.CostNo "
                                 "WHERE S.ID = ? AND S.ItemNo < 9000 ORDER BY S.ItemNo"));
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
    return edit;
}

SalesTaxContext SalesTaxContextFor(Db &db, qint64 customerId, int taxMode, const QDate &closingDate)
{
    SalesTaxContext context;
    context.calendar = LoadTaxCalendar(db);
    context.taxMode = taxMode;
    context.taxDate = closingDate;
    DbQuery q(db, QStringLiteral("SELECT TaxFrac FROM Customer WHERE ID = ?"));
    q.bind(0, customerId);
    context.rounding = q.first() ? q.integer(0) : ReadFoundInfo(db).TaxFrac_H;
    return context;
}

QHash<int, GoodsPrice> LoadGoodsPrices(Db &db, const QList<int> &costNos)
{
    QHash<int, GoodsPrice> prices;
    DbQuery q(db, QStringLiteral("SELECT Price, TaxFlg, Taxation FROM CostMast WHERE CostNo = ?"));
    for (int costNo : costNos) {
        if (prices.contains(costNo))
            continue;
        q.bind(0, costNo);
        if (q.first())
            prices.insert(costNo, GoodsPrice{q.money(0), q.boolean(1), q.text(2)});
        q.finish();
    }
    return prices;
}

std::optional<QDate> FindLaterClosing(Db &db, qint64 customerId, const QDate &date)
{
    return LatestClosingFrom(db, QStringLiteral("SaleClMat"), QStringLiteral("CustomerID"), customerId, date);
}

std::optional<QDate> FindHoldingInvoice(Db &db, qint64 slipId)
{
    return HoldingClosingDate(db, QStringLiteral("SaleClMat"), QStringLiteral("SaleClDel"), QStringLiteral("1"), slipId);
}

bool IsClosingBeforeSale(const SaleMastRow &head)
{
    return head.SimeDate < head.SalesDate;
}

bool IsDueBeforeClosing(const SaleMastRow &head)
{
    return head.SihaDate < head.SimeDate;
}

QList<StockMove> SalesMovesOf(const RecipeGraph &recipes, const SaleMastRow &head, const QList<SaleDetlRow> &lines)
{
    QList<StockMove> moves;
    for (const SaleDetlRow &line : lines) {
        if (!line.isGoodsLine())
            continue;
        std::map<int, double> perFood;
        for (const UnfoldedFood &f : CalcUnfoldedQty(recipes, line.CostNo, line.Number))
            perFood[f.foodsId] += f.qty;
        for (const auto &[foodsId, qty] : perFood) {
            StockMove m;
            m.ItemNo = line.ItemNo;
            m.FoodsID = foodsId;
            m.NumberR = RoundHalfTo(4, qty);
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
    try {
        const SaleMastRow &head = edit.slip.head;
        if (!passesChecks(db, head))
            return false;
        const std::optional<QList<SaleDetlRow>> lines = goodsLinesOf(edit.slip.lines);
        if (!lines)
            return false;
        const bool stockKeeping = ReadFoundInfo(db).StockFlg;
        const bool isNew = !edit.asRead;
        const qint64 oldCustomer = isNew ? 0 : edit.asRead->int64(QStringLiteral("CustomerID"));

        PartnerLock lock(db, PartnerSide::Customer, {head.CustomerID, oldCustomer}, PartnerLockMode::Shared);
        if (!lock.acquired())
            throw DbError(DbErrorKind::RelatedBusy, QStringLiteral("Customer"));
        DbTransaction tx(db);
        SaleMastRow stored = head;
        if (!isNew) {
            stored.ID = edit.asRead->int64(QStringLiteral("ID"));
            if (const std::optional<QDate> held = FindHoldingInvoice(db, stored.ID)) {
                ShowWarning(closedMessage(*held));
                return false;
            }
        }
        // A closing may have run since the checks.
        if (stored.Fix_0 != 0) {
            if (const std::optional<QDate> later = FindLaterClosing(db, stored.CustomerID, stored.SimeDate)) {
                ShowWarning(closedMessage(*later));
                return false;
            }
        }
        const std::optional<qint64> number = AssignSlipNumber(db, SaleMastTable, stored.SalesNo);
        if (!number)
            throw DbError(DbErrorKind::Other, QStringLiteral("伝票番号を採番できませんでした。"));
        stored.SalesNo = *number;
        stored.Card = QString::fromUtf16(SaleCardText);

        // The header as it was read names the row: changed or deleted by another seat meanwhile,
        // the update raises ChangedByOther.
        RecordGateway heads(db, saleMast());
        Record record = isNew ? heads.newRecord() : *edit.asRead;
        headMapping().write(stored, record);
        if (isNew) {
            heads.insert(record);
            stored.ID = record.int64(QStringLiteral("ID"));
        } else {
            heads.update(record);
            deleteLines(db, stored.ID);
        }
        RecordGateway details(db, saleDetl());
        insertLines(details, stored.ID, *lines);
        if (stored.TaxJob == SalesTaxMode::PerSlip)
            insertTaxLines(details, stored);

        QList<StockMove> moves;
        if (stockKeeping) {
            QList<int> costNos;
            for (const SaleDetlRow &l : *lines)
                costNos << l.CostNo;
            moves = SalesMovesOf(LoadRecipeGraph(db, costNos), stored, *lines);
        }
        if (isNew)
            AddStockMoves(db, SalesCard, stored.ID, moves);
        else
            ReplaceStockMoves(db, SalesCard, stored.ID, moves);
        tx.commit();

        edit.slip.head = headOf(record);
        edit.asRead = std::move(record);
        return true;
    } catch (const std::exception &e) {
        ReportDbError(e);
        return false;
    }
}

bool DeleteSlip(Db &db, const SalesSlipEdit &edit)
{
    if (!edit.asRead) {
        ShowWarning(QStringLiteral("削除する伝票はありません。"));
        return false;
    }
    if (ShowMessage(MsgKind::Warning, MsgButtons::YesNo, QStringLiteral("伝票を削除します。よろしいですか？"))
        != MsgAnswer::Yes)
        return false;
    try {
        Record record = *edit.asRead;
        const qint64 id = record.int64(QStringLiteral("ID"));
        PartnerLock lock(db, PartnerSide::Customer, {record.int64(QStringLiteral("CustomerID"))},
                         PartnerLockMode::Shared);
        if (!lock.acquired())
            throw DbError(DbErrorKind::RelatedBusy, QStringLiteral("Customer"));
        DbTransaction tx(db);
        if (const std::optional<QDate> held = FindHoldingInvoice(db, id)) {
            ShowWarning(closedMessage(*held));
            return false;
        }
        RecordGateway heads(db, saleMast());
        heads.remove(record);
        deleteLines(db, id);
        DeleteStockMoves(db, SalesCard, id);
        tx.commit();
        return true;
    } catch (const std::exception &e) {
        ReportDbError(e);
        return false;
    }
}
