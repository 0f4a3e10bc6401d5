#include "purchasing/PurchaseSlipService.h"

#include "common/Conversions.h"
#include "common/Cp932.h"
#include "common/Messages.h"
#include "common/Rounding.h"
#include "data/DbError.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/FoundInfo.h"
#include "data/Lookups.h"
#include "data/Record.h"
#include "data/RecordGateway.h"
#include "data/Schema.h"
#include "data/SlipNumbers.h"
#include "ledger/ClosingQueries.h"
#include "ledger/PartnerLock.h"

#include <QSet>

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

void insertLines(RecordGateway &gateway, qint64 id, const QList<SireDetlRow> &lines)
{
    for (const SireDetlRow &l : lines) {
        Record r(sireDetl());
        lineMapping().write(l, r);
        r.set(QStringLiteral("ID"), id);
        gateway.insert(r);
    }
}

void insertTaxLines(RecordGateway &gateway, const SireMastRow &head, bool newTaxPeriod)
{
    const struct {
        int itemNo;
        Currency base;
        Currency tax;
    } rows[] = {
        {PurchaseLineCode::SlipTax, head.SumPrice1 + head.SumPrice2, head.Tax1 + head.Tax2},
        {PurchaseLineCode::SlipTaxStandard, head.SumPrice1, head.Tax1},
        {PurchaseLineCode::SlipTaxReduced, head.SumPrice2, head.Tax2},
    };
    for (const auto &row : rows) {
        if (row.itemNo != PurchaseLineCode::SlipTax && !newTaxPeriod)
            break;
        Record r(sireDetl());
        r.set(QStringLiteral("ID"), head.ID);
        r.set(QStringLiteral("ItemNo"), row.itemNo);
        r.set(QStringLiteral("Price"), row.base);
        r.set(QStringLiteral("SubTotal"), row.tax);
        gateway.insert(r);
    }
}

QList<int> storedFoods(Db &db, qint64 id)
{
    DbQuery q(db, QStringLiteral("SELECT DISTINCT FoodsID FROM SireDetl WHERE ID = ? AND ItemNo < 9000 "
                                 "AND FoodsID IS NOT NULL"));
    q.bind(0, id).exec();
    QList<int> out;
    while (q.next())
        out << q.integer(0);
    return out;
}

void deleteLines(Db &db, qint64 id)
{
    DbQuery(db, QStringLiteral("DELETE FROM SireDetl WHERE ID = ?")).bind(0, id).exec();
}

// ---- checks -----------------------------------------------------------------------------------------

bool supplierExists(Db &db, qint64 supplierId)
{
    if (supplierId <= 0)
        return false;
    DbQuery q(db, QStringLiteral("SELECT ID FROM Supplier WHERE ID = ?"));
    q.bind(0, supplierId);
    return q.first();
}

QString quoted(const QDate &date)
{
    return u'"' + ShortDateText(date) + u'"';
}

bool isCredit(const SireMastRow &head)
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
    QList<SireDetlRow> out;
    QSet<int> rows;
    for (const SireDetlRow &l : lines) {
        if (!l.isFoodLine())
            continue;
        if (l.ItemNo < 1 || l.ItemNo > PurchaseLineCode::LastFoodLine || rows.contains(l.ItemNo)) {
            ShowWarning(QStringLiteral("明細の行番号が正しくありません（%1）。").arg(l.ItemNo));
            return std::nullopt;
        }
        rows.insert(l.ItemNo);
        out << l;
    }
    std::sort(out.begin(), out.end(), [](const SireDetlRow &a, const SireDetlRow &b) { return a.ItemNo < b.ItemNo; });
    DbQuery q(db, QStringLiteral("SELECT Number FROM FoodsPri WHERE ID = ?"));
    QHash<int, double> contents;
    for (SireDetlRow &l : out) {
        if (!contents.contains(l.FoodsID)) {
            q.bind(0, l.FoodsID);
            if (!q.first()) {
                ShowWarning(QStringLiteral("%1行目の材料（ID %2）は材料台帳にありません。").arg(l.ItemNo).arg(l.FoodsID));
                return std::nullopt;
            }
            contents.insert(l.FoodsID, q.real(0));
            q.finish();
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

// Checks 1 to 7 of the save; false when one refuses (its message shown).
bool passesInputChecks(Db &db, const PurchaseSlipEdit &edit)
{
    const SireMastRow &head = edit.slip.head;
    if (!supplierExists(db, head.SupplierID)) {
        ShowWarning(QStringLiteral("仕入先を選択して下さい。"));
        return false;
    }
    QDate cleared = head.SiireDate;
    if (IsInDeletedPeriod(db, cleared)) {
        ShowWarning(quoted(cleared) + QStringLiteral("までの伝票はすでに削除済みです。") + quoted(cleared.addDays(1))
                    + QStringLiteral("以降の伝票入力のみ有効です。"));
        return false;
    }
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
    if (isCredit(head)) {
        if (const std::optional<QDate> later = FindLaterPaymentClosing(db, head.SupplierID, head.SimeDate)) {
            ShowWarning(PaymentClosedMessage(*later));
            return false;
        }
    }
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

bool confirmsStockTake(Db &db, const SireMastRow &head)
{
    const QDate stockTake = GetLastAdjuDate(db);
    if (stockTake.isValid() && stockTake > head.SiireDate) {
        const QString question = ShortDateText(stockTake) + QStringLiteral(" に棚卸しが行われています。よろしいですか？");
        if (ShowMessage(MsgKind::Warning, MsgButtons::YesNo, question) != MsgAnswer::Yes)
            return false;
    }
    return true;
}

} // namespace

QString PaymentClosedMessage(const QDate &closing)
{
    return QStringLiteral("すでに") + quoted(closing) + QStringLiteral("に支払の締切処理が済んでいます。")
           + QStringLiteral("締切の取消しを行う必要があります。");
}

std::optional<PurchaseSlipEdit> LoadPurchaseSlip(Db &db, qint64 id)
{
    RecordGateway gateway(db, sireMast());
    std::optional<Record> record = gateway.load(id);
    if (!record)
        return std::nullopt;
    PurchaseSlipEdit edit;
    edit.slip.head = headOf(*record);
    edit.asRead = std::move(record);
    // Lines keep their rows even when their food is no longer in the register, so that a re-save
    // does not drop them.
    DbQuery q(db, QStringLiteral("SELECT S.ItemNo, S.FoodsID, S.Number, S.Kenpin, S.Price, S.SubTotal, S.Henpin, "
                                 "S.Waribiki, S.JunPrice, S.Taxation, F.FoodsNo, F.FoodsName, F.Number, F.Unit, "
                                 "F.SiireUnit "
                                 "FROM SireDetl S LEFT JOIN FoodsPri F ON S.FoodsID = F.ID "
                                 "WHERE S.ID = ? AND S.ItemNo < 9000 ORDER BY S.ItemNo"));
    q.bind(0, id).exec();
    while (q.next()) {
        SireDetlRow l;
        l.ItemNo = q.integer(0);
        l.FoodsID = q.integer(1);
        l.Number = q.real(2);
        l.Kenpin = q.boolean(3);
        l.Price = q.money(4);
        l.SubTotal = q.money(5);
        l.Henpin = q.money(6);
        l.Waribiki = q.money(7);
        l.JunPrice = q.money(8);
        l.Taxation = q.text(9);
        l.FoodsNo = q.text(10);
        l.FoodsName = q.text(11);
        l.Contents = q.real(12);
        l.Unit = q.text(13);
        l.SiireUnit = q.text(14);
        edit.slip.lines << l;
    }
    return edit;
}

PurchaseTaxContext PurchaseTaxContextFor(Db &db, qint64 supplierId, int taxMode, const QDate &closingDate)
{
    PurchaseTaxContext context;
    context.calendar = LoadTaxCalendar(db);
    context.taxMode = taxMode;
    context.closingDate = closingDate;
    DbQuery q(db, QStringLiteral("SELECT TaxFrac FROM Supplier WHERE ID = ?"));
    q.bind(0, supplierId);
    context.rounding = q.first() ? q.integer(0) : ReadFoundInfo(db).TaxFrac_S;
    return context;
}

QHash<int, FoodPrice> LoadFoodPrices(Db &db, const QList<int> &foodIds)
{
    QHash<int, FoodPrice> prices;
    DbQuery q(db, QStringLiteral("SELECT Price, TaxChk, Taxation FROM FoodsPri WHERE ID = ?"));
    for (int id : foodIds) {
        if (prices.contains(id))
            continue;
        q.bind(0, id);
        if (q.first())
            prices.insert(id, FoodPrice{q.money(0), q.boolean(1), q.text(2)});
        q.finish();
    }
    return prices;
}

std::optional<QDate> FindLaterPaymentClosing(Db &db, qint64 supplierId, const QDate &date)
{
    return LatestClosingFrom(db, QStringLiteral("BuysClMat"), QStringLiteral("SupplierID"), supplierId, date);
}

std::optional<QDate> FindHoldingStatement(Db &db, qint64 slipId)
{
    return HoldingClosingDate(db, QStringLiteral("BuysClMat"), QStringLiteral("BuysClDel"), QStringLiteral("1"), slipId);
}

QList<StockMove> PurchaseMovesOf(const SireMastRow &head, const QList<SireDetlRow> &lines)
{
    QList<StockMove> moves;
    for (const SireDetlRow &line : lines) {
        if (!line.isFoodLine())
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
    QList<int> ids = foodIds;
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    DbQuery newest(db, QStringLiteral("SELECT D.JunPrice FROM SireDetl D JOIN SireMast M ON D.ID = M.ID "
                                      "WHERE D.FoodsID = ? AND D.Kenpin = ? AND D.Number <> 0 AND D.ItemNo < 9000 "
                                      "ORDER BY M.SiireDate DESC, M.SiireNo DESC, M.ID DESC, D.ItemNo DESC LIMIT 1"));
    DbQuery update(db, QStringLiteral("UPDATE FoodsPri SET LastPrice = ? WHERE ID = ?"));
    for (int id : ids) {
        if (id <= 0)
            continue;
        newest.bind(0, id).bind(1, true);
        if (!newest.first())
            continue;
        const Currency price = newest.money(0);
        newest.finish();
        update.bind(0, price).bind(1, id).exec();
    }
}

bool SavePurchaseSlip(Db &db, PurchaseSlipEdit &edit)
{
    try {
        if (!passesInputChecks(db, edit))
            return false;
        const std::optional<QList<SireDetlRow>> lines = foodLinesOf(db, edit.slip.lines);
        if (!lines)
            return false;
        const SireMastRow &head = edit.slip.head;
        if (!confirmsStockTake(db, head))
            return false;
        const bool stockKeeping = ReadFoundInfo(db).StockFlg;
        const TaxCalendar calendar = LoadTaxCalendar(db);
        const bool isNew = !edit.asRead;
        const qint64 oldSupplier = isNew ? 0 : edit.asRead->int64(QStringLiteral("SupplierID"));

        PartnerLock lock(db, PartnerSide::Supplier, {head.SupplierID, oldSupplier}, PartnerLockMode::Shared);
        if (!lock.acquired())
            throw DbError(DbErrorKind::RelatedBusy, QStringLiteral("Supplier"));
        DbTransaction tx(db);
        SireMastRow stored = head;
        QList<int> foods;
        if (!isNew) {
            stored.ID = edit.asRead->int64(QStringLiteral("ID"));
            if (const std::optional<QDate> held = FindHoldingStatement(db, stored.ID)) {
                ShowWarning(PaymentClosedMessage(*held));
                return false;
            }
            foods = storedFoods(db, stored.ID);
        }
        // A closing may have run since the checks.
        if (isCredit(stored)) {
            if (const std::optional<QDate> later = FindLaterPaymentClosing(db, stored.SupplierID, stored.SimeDate)) {
                ShowWarning(PaymentClosedMessage(*later));
                return false;
            }
        }
        const std::optional<qint64> number = AssignSlipNumber(db, SireMastTable, stored.SiireNo);
        if (!number) {
            ShowWarning(QStringLiteral("別のユーザーが関連データを使用中で保存できませんでした。"
                                       "もう一度、保存かキャンセルを実行する必要があります。"));
            return false;
        }
        stored.SiireNo = *number;

        // The header as it was read names the row: changed or deleted by another seat meanwhile,
        // the update raises ChangedByOther.
        RecordGateway heads(db, sireMast());
        Record record = isNew ? heads.newRecord() : *edit.asRead;
        headMapping().write(stored, record);
        if (isNew) {
            heads.insert(record);
            stored.ID = record.int64(QStringLiteral("ID"));
        } else {
            heads.update(record);
            deleteLines(db, stored.ID);
        }
        RecordGateway details(db, sireDetl());
        insertLines(details, stored.ID, *lines);
        if (stored.Taxjob == PurchaseTaxMode::PerSlip)
            insertTaxLines(details, stored, IsNewTaxPeriod(calendar, stored.SimeDate));

        const QList<StockMove> moves = stockKeeping ? PurchaseMovesOf(stored, *lines) : QList<StockMove>();
        if (isNew)
            AddStockMoves(db, PurchaseMoveCard, stored.ID, moves);
        else
            ReplaceStockMoves(db, PurchaseMoveCard, stored.ID, moves);

        for (const SireDetlRow &l : *lines)
            foods << l.FoodsID;
        RefreshLastPrices(db, foods);
        tx.commit();

        edit.slip.head = headOf(record);
        edit.asRead = std::move(record);
        edit.needsRecalc = false;
        return true;
    } catch (const std::exception &e) {
        ReportDbError(e);
        return false;
    }
}

bool DeletePurchaseSlip(Db &db, const PurchaseSlipEdit &edit)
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
        PartnerLock lock(db, PartnerSide::Supplier, {record.int64(QStringLiteral("SupplierID"))},
                         PartnerLockMode::Shared);
        if (!lock.acquired())
            throw DbError(DbErrorKind::RelatedBusy, QStringLiteral("Supplier"));
        DbTransaction tx(db);
        if (const std::optional<QDate> held = FindHoldingStatement(db, id)) {
            ShowWarning(PaymentClosedMessage(*held));
            return false;
        }
        const QList<int> foods = storedFoods(db, id);
        RecordGateway heads(db, sireMast());
        heads.remove(record);
        deleteLines(db, id);
        DeleteStockMoves(db, PurchaseMoveCard, id);
        RefreshLastPrices(db, foods);
        tx.commit();
        return true;
    } catch (const std::exception &e) {
        ReportDbError(e);
        return false;
    }
}
