#include "sales/SalesSlip.h"

#include "common/Conversions.h"
#include "common/Messages.h"
#include "common/Rounding.h"
#include "data/DbError.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/FoundInfo.h"
#include "data/Lookups.h"
#include "data/RecipeLoad.h"
#include "data/Schema.h"
#include "data/SlipNumbers.h"
#include "ledger/PartnerLock.h"

#include <QSet>
#include <QStringList>

#include <map>
#include <variant>
#include <vector>

namespace {

const QString SaleMastTable = QStringLiteral("SaleMast");
const QString SaleDetlTable = QStringLiteral("SaleDetl");
const QString SalesCard = QString::fromUtf16(StockMoveKind::Sales);

// ---- the header's columns -----------------------------------------------------------------------

using HeadField = std::variant<QString SaleMastRow::*, int SaleMastRow::*, qint64 SaleMastRow::*,
                               double SaleMastRow::*, Currency SaleMastRow::*, QDate SaleMastRow::*,
                               QTime SaleMastRow::*>;
struct HeadMember {
    const char *column;
    HeadField field;
};

// The columns the save writes; DeliveryDate and the spare columns keep what they hold.
const std::vector<HeadMember> &headMembers()
{
    static const std::vector<HeadMember> members{
        {"SalesNo", &SaleMastRow::SalesNo},     {"Card", &SaleMastRow::Card},
        {"CustomerID", &SaleMastRow::CustomerID}, {"SalesDate", &SaleMastRow::SalesDate},
        {"Fix_0", &SaleMastRow::Fix_0},         {"TaxJob", &SaleMastRow::TaxJob},
        {"SimeDate", &SaleMastRow::SimeDate},   {"SihaDate", &SaleMastRow::SihaDate},
        {"SumTotal", &SaleMastRow::SumTotal},   {"Tax", &SaleMastRow::Tax},
        {"Total", &SaleMastRow::Total},         {"Waribiki", &SaleMastRow::Waribiki},
        {"Henpin", &SaleMastRow::Henpin},       {"Rieki", &SaleMastRow::Rieki},
        {"Genka", &SaleMastRow::Genka},         {"Memo", &SaleMastRow::Memo},
        {"DNumber", &SaleMastRow::DNumber},     {"KNumber", &SaleMastRow::KNumber},
        {"JunTotal", &SaleMastRow::JunTotal},   {"Man", &SaleMastRow::Man},
        {"Woman", &SaleMastRow::Woman},         {"InTime", &SaleMastRow::InTime},
        {"OutTime", &SaleMastRow::OutTime},     {"GuestType", &SaleMastRow::GuestType},
        {"GuestAge", &SaleMastRow::GuestAge},   {"SumPrice1", &SaleMastRow::SumPrice1},
        {"SumPrice2", &SaleMastRow::SumPrice2}, {"SumPrice3", &SaleMastRow::SumPrice3},
        {"Tax1", &SaleMastRow::Tax1},           {"Tax2", &SaleMastRow::Tax2},
    };
    return members;
}

QStringList headColumns()
{
    QStringList columns;
    for (const HeadMember &m : headMembers())
        columns << QString::fromLatin1(m.column);
    return columns;
}

QString marks(qsizetype count)
{
    QStringList list;
    for (qsizetype i = 0; i < count; ++i)
        list << QStringLiteral("?");
    return list.join(u", ");
}

void bindHead(DbQuery &q, const SaleMastRow &row)
{
    int i = 0;
    for (const HeadMember &m : headMembers())
        std::visit([&](auto member) { q.bind(i++, row.*member); }, m.field);
}

SaleMastRow readHeadRow(const DbQuery &q)
{
    SaleMastRow row;
    row.ID = q.int64(0);
    int i = 1;
    for (const HeadMember &m : headMembers()) {
        std::visit([&](auto member) {
            using M = std::remove_cvref_t<decltype(row.*member)>;
            if constexpr (std::is_same_v<M, QString>)
                row.*member = q.text(i);
            else if constexpr (std::is_same_v<M, int>)
                row.*member = q.integer(i);
            else if constexpr (std::is_same_v<M, qint64>)
                row.*member = q.int64(i);
            else if constexpr (std::is_same_v<M, double>)
                row.*member = q.real(i);
            else if constexpr (std::is_same_v<M, Currency>)
                row.*member = q.money(i);
            else if constexpr (std::is_same_v<M, QDate>)
                row.*member = q.date(i);
            else
                row.*member = q.time(i);
        }, m.field);
        ++i;
    }
    // No guest type or age chosen.
    if (q.isNull(QStringLiteral("GuestType")))
        row.GuestType = -1;
    if (q.isNull(QStringLiteral("GuestAge")))
        row.GuestAge = -1;
    return row;
}

bool sameHead(const SaleMastRow &a, const SaleMastRow &b)
{
    if (a.ID != b.ID)
        return false;
    for (const HeadMember &m : headMembers()) {
        const bool same = std::visit([&](auto member) { return a.*member == b.*member; }, m.field);
        if (!same)
            return false;
    }
    return true;
}

std::optional<SaleMastRow> readHead(Db &db, qint64 id)
{
    DbQuery q(db, QStringLiteral("SELECT ID, %1 FROM SaleMast WHERE ID = ?").arg(headColumns().join(u", ")));
    q.bind(0, id);
    if (!q.first())
        return std::nullopt;
    return readHeadRow(q);
}

qint64 insertHead(Db &db, const SaleMastRow &row)
{
    const QStringList columns = headColumns();
    DbQuery q(db, QStringLiteral("INSERT INTO SaleMast (%1) VALUES (%2) RETURNING ID")
                      .arg(columns.join(u", "), marks(columns.size())));
    bindHead(q, row);
    if (!q.first())
        throw DbError(DbErrorKind::Other, QStringLiteral("売上伝票を保存できませんでした。"));
    return q.int64(0);
}

void updateHead(Db &db, const SaleMastRow &row)
{
    QStringList sets;
    for (const QString &c : headColumns())
        sets << c + QStringLiteral(" = ?");
    DbQuery q(db, QStringLiteral("UPDATE SaleMast SET %1 WHERE ID = ?").arg(sets.join(u", ")));
    bindHead(q, row);
    q.bind(int(headMembers().size()), row.ID);
    q.exec();
    if (q.numRowsAffected() != 1)
        throw DbError(DbErrorKind::ChangedByOther, QStringLiteral("SaleMast"));
}

// The current header must still be the one the edit started from. The row is locked first, so that
// another seat's save of the same slip waits for this transaction and then finds it changed.
void checkUnchanged(Db &db, const SaleMastRow &asRead)
{
    DbQuery(db, QStringLiteral("UPDATE SaleMast SET ID = ID WHERE ID = ?")).bind(0, asRead.ID).exec();
    const std::optional<SaleMastRow> current = readHead(db, asRead.ID);
    if (!current || !sameHead(*current, asRead))
        throw DbError(DbErrorKind::ChangedByOther, QStringLiteral("SaleMast"));
}

// ---- lines ----------------------------------------------------------------------------------------

void insertLines(Db &db, qint64 id, const QList<SaleDetlRow> &lines)
{
    if (lines.isEmpty())
        return;
    DbQuery q(db, QStringLiteral("INSERT INTO SaleDetl (ID, ItemNo, GoodsNo, Bikou, Number, Price, SubTotal, Genka, "
                                 "CostNo, Waribiki, Henpin, JunPrice, Taxation) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (const SaleDetlRow &l : lines) {
        q.bind(0, id)
            .bind(1, l.ItemNo)
            .bind(2, l.GoodsNo)
            .bind(3, l.Bikou)
            .bind(4, l.Number)
            .bind(5, l.Price)
            .bind(6, l.SubTotal)
            .bind(7, l.Genka)
            .bind(8, l.CostNo)
            .bind(9, l.Waribiki)
            .bind(10, l.Henpin)
            .bind(11, l.JunPrice)
            .bind(12, l.Taxation)
            .exec();
    }
}

void insertTaxLines(Db &db, const SaleMastRow &head)
{
    DbQuery q(db, QStringLiteral("INSERT INTO SaleDetl (ID, ItemNo, Price, SubTotal) VALUES (?, ?, ?, ?)"));
    const struct {
        int itemNo;
        Currency base;
        Currency tax;
    } rows[] = {
        {SaleLineCode::SlipTax, head.SumPrice1 + head.SumPrice2, head.Tax1 + head.Tax2},
        {SaleLineCode::SlipTaxStandard, head.SumPrice1, head.Tax1},
        {SaleLineCode::SlipTaxReduced, head.SumPrice2, head.Tax2},
    };
    for (const auto &r : rows)
        q.bind(0, head.ID).bind(1, r.itemNo).bind(2, r.base).bind(3, r.tax).exec();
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

void checkTexts(const SaleMastRow &head, const QList<SaleDetlRow> &lines)
{
    CheckColumnText(SaleMastTable, QStringLiteral("Memo"), head.Memo);
    for (const SaleDetlRow &l : lines) {
        CheckColumnText(SaleDetlTable, QStringLiteral("Bikou"), l.Bikou);
        CheckColumnText(SaleDetlTable, QStringLiteral("Taxation"), l.Taxation);
    }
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
    std::optional<SaleMastRow> head = readHead(db, id);
    if (!head)
        return std::nullopt;
    SalesSlipEdit edit;
    edit.slip.head = *head;
    edit.asRead = *head;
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
    DbQuery q(db, QStringLiteral("SELECT SimeDate FROM SaleClMat WHERE CustomerID = ? AND SimeDate >= ? "
                                 "ORDER BY SimeDate DESC LIMIT 1"));
    q.bind(0, customerId).bind(1, date);
    if (!q.first())
        return std::nullopt;
    return q.date(0);
}

std::optional<QDate> FindHoldingInvoice(Db &db, qint64 slipId)
{
    DbQuery q(db, QStringLiteral("SELECT M.SimeDate FROM SaleClDel D JOIN SaleClMat M ON D.ID = M.ID "
                                 "WHERE D.Card = '1' AND D.CardID = ? ORDER BY M.SimeDate DESC LIMIT 1"));
    q.bind(0, slipId);
    if (!q.first())
        return std::nullopt;
    return q.date(0);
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
        checkTexts(head, *lines);
        const bool stockKeeping = ReadFoundInfo(db).StockFlg;
        const bool isNew = !edit.asRead;

        PartnerLock lock(db, PartnerSide::Customer, {head.CustomerID, isNew ? 0 : edit.asRead->CustomerID},
                         PartnerLockMode::Shared);
        if (!lock.acquired())
            throw DbError(DbErrorKind::RelatedBusy, QStringLiteral("Customer"));
        DbTransaction tx(db);
        SaleMastRow stored = head;
        if (!isNew) {
            stored.ID = edit.asRead->ID;
            checkUnchanged(db, *edit.asRead);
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

        if (isNew) {
            stored.ID = insertHead(db, stored);
        } else {
            updateHead(db, stored);
            DbQuery(db, QStringLiteral("DELETE FROM SaleDetl WHERE ID = ?")).bind(0, stored.ID).exec();
        }
        insertLines(db, stored.ID, *lines);
        if (stored.TaxJob == SalesTaxMode::PerSlip)
            insertTaxLines(db, stored);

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

        edit.slip.head = stored;
        edit.asRead = stored;
        return true;
    } catch (const std::exception &e) {
        ReportDbError(e);
        return false;
    }
}

bool DeleteSlip(Db &db, const SalesSlipEdit &edit)
{
    if (!edit.asRead || edit.asRead->ID <= 0) {
        ShowWarning(QStringLiteral("削除する伝票はありません。"));
        return false;
    }
    if (ShowMessage(MsgKind::Warning, MsgButtons::YesNo, QStringLiteral("伝票を削除します。よろしいですか？"))
        != MsgAnswer::Yes)
        return false;
    try {
        const SaleMastRow &asRead = *edit.asRead;
        PartnerLock lock(db, PartnerSide::Customer, {asRead.CustomerID}, PartnerLockMode::Shared);
        if (!lock.acquired())
            throw DbError(DbErrorKind::RelatedBusy, QStringLiteral("Customer"));
        DbTransaction tx(db);
        checkUnchanged(db, asRead);
        if (const std::optional<QDate> held = FindHoldingInvoice(db, asRead.ID)) {
            ShowWarning(closedMessage(*held));
            return false;
        }
        DbQuery(db, QStringLiteral("DELETE FROM SaleMast WHERE ID = ?")).bind(0, asRead.ID).exec();
        DbQuery(db, QStringLiteral("DELETE FROM SaleDetl WHERE ID = ?")).bind(0, asRead.ID).exec();
        DeleteStockMoves(db, SalesCard, asRead.ID);
        tx.commit();
        return true;
    } catch (const std::exception &e) {
        ReportDbError(e);
        return false;
    }
}
