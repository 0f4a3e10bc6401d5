#include "ledger/TradeSlip.h"

#include "common/Conversions.h"
#include "common/Messages.h"
#include "data/DbError.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/FoundInfo.h"
#include "data/KeyList.h"
#include "data/Lookups.h"
#include "data/Schema.h"
#include "data/SlipNumbers.h"
#include "data/RowLocks.h"
#include "ledger/ClosingQueries.h"
#include "ledger/SlipQuestions.h"

namespace {

// The kind of a closing's lines that name the slips it holds.
const QString SlipLineCard = QStringLiteral("1");

QString quoted(const QDate &date)
{
    return u'"' + ShortDateText(date) + u'"';
}

const TableDef &tableOf(const QString &name)
{
    return *FindTable(name);
}

void deleteLines(Db &db, const TradeSlipSide &side, qint64 id)
{
    DbQuery(db, QStringLiteral("DELETE FROM %1 WHERE ID = ?").arg(side.detlTable), Kept).bind(0, id).exec();
}

// False, with the closed message, when a closing holds the stored slip id.
bool notHeld(Db &db, const TradeSlipSide &side, qint64 id)
{
    if (const std::optional<QDate> held = TradeSlipHeldBy(db, side, id)) {
        ShowWarning(TradeClosedMessage(side, *held));
        return false;
    }
    return true;
}

// False, with the side's message, when the partner is no longer in the register.
bool partnerStillThere(Db &db, const TradeSlipSide &side, qint64 partnerId)
{
    DbQuery q(db, QStringLiteral("SELECT ID FROM %1 WHERE ID = ?").arg(side.partnerTable), Kept);
    q.bind(0, partnerId);
    if (q.first())
        return true;
    ShowWarning(side.partnerGoneMessage);
    return false;
}

// False, with a message naming the line, when a line names an item that is not in the register,
// unless the stored slip id already named it (a slip whose item went long ago can still be saved).
bool itemsStillThere(Db &db, const TradeSlipSide &side, qint64 id, const QList<std::pair<int, qint64>> &items)
{
    if (side.itemTable.isEmpty())
        return true;
    QList<qint64> keys;
    for (const auto &item : items)
        if (item.second > 0)
            keys << item.second;
    // Every item of the slip in one statement; the stored slip is asked only about those gone.
    QSet<qint64> inRegister;
    RunForKeyList(db, QStringLiteral("SELECT %1 FROM %2 WHERE %1 IN (").arg(side.itemKeyColumn, side.itemTable) + QStringLiteral("%1)"),
                  keys, [&inRegister](DbQuery &q) { inRegister.insert(q.int64(0)); });
    QSet<qint64> checked;
    for (const auto &[row, key] : items) {
        if (key <= 0 || inRegister.contains(key) || checked.contains(key))
            continue;
        checked.insert(key);
        bool named = false;
        if (id > 0) {
            DbQuery onSlip(db, QStringLiteral("SELECT 1 FROM %1 WHERE ID = ? AND %2 = ?").arg(side.detlTable, side.lineItemColumn), Kept);
            onSlip.bind(0, id).bind(1, key);
            named = onSlip.first();
        }
        if (!named) {
            ShowWarning(QStringLiteral("%1行目の%2は登録されていません。別のユーザーによって削除された可能性があります。")
                            .arg(row)
                            .arg(side.itemWord));
            return false;
        }
    }
    return true;
}

} // namespace

bool SlipDatesAccepted(const QList<SlipDateField> &dates)
{
    for (const SlipDateField &d : dates)
        if (!SlipDateAccepted(d.caption, d.date, d.required))
            return false;
    return true;
}

std::optional<int> PartnerTaxRounding(Db &db, const TradeSlipSide &side, qint64 partnerId)
{
    DbQuery q(db, QStringLiteral("SELECT TaxFrac FROM %1 WHERE ID = ?").arg(side.partnerTable), Kept);
    q.bind(0, partnerId);
    if (!q.first())
        return std::nullopt;
    return q.integer(0);
}

bool PartnerChosen(Db &db, const TradeSlipSide &side, qint64 partnerId)
{
    if (partnerId > 0) {
        DbQuery q(db, QStringLiteral("SELECT ID FROM %1 WHERE ID = ?").arg(side.partnerTable), Kept);
        q.bind(0, partnerId);
        if (q.first())
            return true;
    }
    ShowWarning(side.noPartnerMessage);
    return false;
}

bool AfterClearedDate(Db &db, const TradeSlipSide &side, const QDate &date)
{
    QDate cleared = date;
    if (!IsInDeletedPeriod(db, cleared))
        return true;
    ShowWarning(quoted(cleared) + side.clearedWords + quoted(cleared.addDays(1)) + QStringLiteral("以降の伝票入力のみ有効です。"));
    return false;
}

bool NoClosingFrom(Db &db, const TradeSlipSide &side, qint64 partnerId, const QDate &closingDate)
{
    if (const std::optional<QDate> later = LatestTradeClosing(db, side, partnerId, closingDate)) {
        ShowWarning(TradeClosedMessage(side, *later));
        return false;
    }
    return true;
}

namespace {
int stockTakeAnswered = 0; // StockTakeAnswered objects alive
} // namespace

StockTakeAnswered::StockTakeAnswered()
{
    ++stockTakeAnswered;
}

StockTakeAnswered::~StockTakeAnswered()
{
    --stockTakeAnswered;
}

bool ConfirmsStockTake(Db &db, const QDate &date)
{
    if (stockTakeAnswered > 0)
        return true;
    const QDate stockTake = GetLastAdjuDate(db);
    if (stockTake.isValid() && stockTake > date) {
        const QString question = ShortDateText(stockTake) + QStringLiteral(" に棚卸しが行われています。よろしいですか？");
        if (ShowMessage(MsgKind::Warning, MsgButtons::YesNo, question) != MsgAnswer::Yes)
            return false;
    }
    return true;
}

QString TradeClosedMessage(const TradeSlipSide &side, const QDate &closing)
{
    return QStringLiteral("すでに") + quoted(closing) + side.closedWords;
}

std::optional<QDate> LatestTradeClosing(Db &db, const TradeSlipSide &side, qint64 partnerId, const QDate &date)
{
    return LatestClosingFrom(db, side.closingMast, side.partnerColumn, partnerId, date);
}

std::optional<QDate> TradeSlipHeldBy(Db &db, const TradeSlipSide &side, qint64 slipId)
{
    return HoldingClosingDate(db, side.closingMast, side.closingDetl, SlipLineCard, slipId);
}

bool TakeLineRow(QSet<int> &rows, int itemNo)
{
    if (itemNo < 1 || itemNo > TradeLineCode::LastItemLine || rows.contains(itemNo)) {
        ShowWarning(QStringLiteral("明細の行番号が正しくありません（%1）。").arg(itemNo));
        return false;
    }
    rows.insert(itemNo);
    return true;
}

void InsertTaxLines(RecordGateway &details, qint64 id, const SlipTaxSums &sums, bool rateLines)
{
    const struct {
        int itemNo;
        Currency base;
        Currency tax;
    } rows[] = {
        {TradeLineCode::SlipTax, sums.standardBase + sums.reducedBase, sums.standardTax + sums.reducedTax},
        {TradeLineCode::SlipTaxStandard, sums.standardBase, sums.standardTax},
        {TradeLineCode::SlipTaxReduced, sums.reducedBase, sums.reducedTax},
    };
    QList<Record> records;
    for (const auto &row : rows) {
        if (row.itemNo != TradeLineCode::SlipTax && !rateLines)
            break;
        Record r(details.table());
        r.set(QStringLiteral("ID"), id);
        r.set(QStringLiteral("ItemNo"), row.itemNo);
        r.set(QStringLiteral("Price"), row.base);
        r.set(QStringLiteral("SubTotal"), row.tax);
        records << std::move(r);
    }
    details.insertAll(records);
}

std::optional<Record> SaveTradeSlip(Db &db, const TradeSlipSide &side, const std::optional<Record> &asRead,
                                    TradeSlipSave &steps)
{
    try {
        // A stored slip of the cleared period stays as it is, even when given a later date.
        const auto storedAfterCleared = [&] { return !asRead || AfterClearedDate(db, side, asRead->date(side.dateColumn)); };
        if (!SlipDatesAccepted(steps.dates()) || !LineFiguresHold(steps.lineFigures()) || !steps.passesChecks(db)
            || !storedAfterCleared())
            return std::nullopt;
        const bool stockKeeping = ReadFoundInfo(db).StockFlg;
        const bool isNew = !asRead;
        const qint64 oldPartner = isNew ? 0 : asRead->int64(side.partnerColumn);
        const QList<std::pair<int, qint64>> items = steps.lineItems();

        // Kept until the transaction has ended: a delete of the partner or of an item waits for
        // them, so that it either sees this slip or the slip sees the row gone.
        // The partner's account and the items are taken together (one round trip to a server).
        QList<RowLockKeys> lockedRows{{PartnerLockTable(side.side), {steps.partnerId(), oldPartner}}};
        if (!side.itemTable.isEmpty()) {
            QList<qint64> itemKeys;
            for (const auto &item : items)
                itemKeys << item.second;
            lockedRows.append({side.itemTable, itemKeys});
        }
        const RowLocks locks(db, lockedRows, RowLocks::Mode::Shared);
        locks.raiseWhenBusy();
        DbTransaction tx(db);
        qint64 id = isNew ? 0 : asRead->int64(QStringLiteral("ID"));
        // What was checked before the locks may have changed meanwhile.
        if (!partnerStillThere(db, side, steps.partnerId()) || !AfterClearedDate(db, side, steps.slipDate())
            || !storedAfterCleared() || !itemsStillThere(db, side, id, items))
            return std::nullopt;
        if (!isNew) {
            if (!notHeld(db, side, id))
                return std::nullopt;
            steps.beforeChange(db, id);
        }
        // A closing may have run since the checks.
        if (steps.isCredit() && !NoClosingFrom(db, side, steps.partnerId(), steps.closingDate()))
            return std::nullopt;
        const std::optional<qint64> number = AssignSlipNumber(db, side.mastTable, steps.slipNumber());
        if (!number) {
            if (side.numberBusyMessage.isEmpty())
                throw DbError(DbErrorKind::Other, QStringLiteral("伝票番号を採番できませんでした。"));
            ShowWarning(side.numberBusyMessage);
            return std::nullopt;
        }

        // The header as it was read names the row: changed or deleted by another seat meanwhile,
        // the update raises ChangedByOther. Its row is then locked, and the lines as read are
        // compared, so that a change of the lines alone is noticed too.
        RecordGateway heads(db, tableOf(side.mastTable));
        Record record = isNew ? heads.newRecord() : *asRead;
        steps.writeHead(id, *number, record);
        if (isNew) {
            heads.insert(record);
            id = record.int64(QStringLiteral("ID"));
        } else {
            heads.update(record);
            CheckSlipLinesAsRead(db, side.detlTable, *asRead);
            deleteLines(db, side, id);
        }
        RecordGateway details(db, tableOf(side.detlTable));
        steps.writeLines(details, id);
        record.setPartsStamp(SlipLinesStamp(db, side.detlTable, id));

        const QList<StockMove> moves = stockKeeping ? steps.movesOf(db) : QList<StockMove>();
        if (isNew)
            AddStockMoves(db, side.moveCard, id, moves);
        else
            ReplaceStockMoves(db, side.moveCard, id, moves);
        steps.afterWrite(db);
        tx.commit();
        return record;
    } catch (const std::exception &e) {
        ReportDbError(e);
        return std::nullopt;
    }
}

bool DeleteTradeSlip(Db &db, const TradeSlipSide &side, const std::optional<Record> &asRead, const TradeSlipDelete &steps)
{
    try {
        // A slip of the cleared period is neither changed nor deleted.
        if (asRead && !AfterClearedDate(db, side, asRead->date(side.dateColumn)))
            return false;
        if (!AsksToDeleteSlip(asRead.has_value()))
            return false;
        Record record = *asRead;
        const qint64 id = record.int64(QStringLiteral("ID"));
        PartnerLock lock(db, side.side, {record.int64(side.partnerColumn)}, PartnerLockMode::Shared);
        lock.raiseWhenBusy(side.partnerTable);
        DbTransaction tx(db);
        // A clear may have run while the question was open.
        if (!AfterClearedDate(db, side, asRead->date(side.dateColumn)) || !notHeld(db, side, id))
            return false;
        if (steps.beforeRemove)
            steps.beforeRemove(db, id);
        RecordGateway heads(db, tableOf(side.mastTable));
        heads.remove(record);
        CheckSlipLinesAsRead(db, side.detlTable, *asRead);
        deleteLines(db, side, id);
        DeleteStockMoves(db, side.moveCard, id);
        if (steps.afterRemove)
            steps.afterRemove(db);
        tx.commit();
        return true;
    } catch (const std::exception &e) {
        ReportDbError(e);
        return false;
    }
}
