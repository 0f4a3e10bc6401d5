#include "ledger/TradeSlip.h"

#include "common/ClearedPeriod.h"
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

// False, with the closed message, when a closing of date `closing` holds or follows the slip.
bool notClosed(const TradeSlipSide &side, const std::optional<QDate> &closing)
{
    if (closing) {
        ShowWarning(TradeClosedMessage(side, *closing));
        return false;
    }
    return true;
}

// False, with the closed message, when a closing holds the stored slip id.
bool notHeld(Db &db, const TradeSlipSide &side, qint64 id)
{
    return notClosed(side, TradeSlipHeldBy(db, side, id));
}

QString partnerSelect(const TradeSlipSide &side)
{
    return QStringLiteral("SELECT ID FROM %1 WHERE ID = ?").arg(side.partnerTable);
}

// What a save's checks ask, all read in one statement of scalar subqueries: one round trip to a
// server, where a statement each cost one apiece. Each part is asked only when wanted.
struct FactsWanted {
    qint64 partnerId = 0;
    std::optional<QDate> closingFrom; // the partner's latest closing on or after this date
    bool company = false;             // the latest stock-take, the tax-change date, stock keeping
    QList<qint64> itemKeys;           // how many of these items are in the register (one key list piece)
    qint64 heldSlip = 0;              // the closing that holds this stored slip
};

struct FactsRead {
    TradeSlipFacts facts;
    std::optional<qint64> itemsFound; // with itemKeys
    std::optional<QDate> heldBy;      // with heldSlip
};

FactsRead readFacts(Db &db, const TradeSlipSide &side, const FactsWanted &wanted)
{
    QStringList columns{partnerSelect(side), CompanyColumnSelect(QStringLiteral("DelDate"))};
    QVariantList values{DbValue::param(wanted.partnerId)};
    if (wanted.closingFrom) {
        columns << LatestClosingFromSelect(side.closingMast, side.partnerColumn);
        values << DbValue::param(wanted.partnerId) << DbValue::param(*wanted.closingFrom);
    }
    if (wanted.company)
        columns << LastAdjuDateSelect() << CompanyColumnSelect(QStringLiteral("TaxDate"))
                << CompanyColumnSelect(QStringLiteral("StockFlg"));
    if (!wanted.itemKeys.isEmpty()) {
        columns << QStringLiteral("SELECT COUNT(DISTINCT %1) FROM %2 WHERE %1 IN (%3)")
                       .arg(side.itemKeyColumn, side.itemTable, KeyListMarks(wanted.itemKeys.size()));
        for (qint64 key : wanted.itemKeys)
            values << DbValue::param(key);
    }
    if (wanted.heldSlip > 0) {
        columns << HoldingClosingDateSelect(side.closingMast, side.closingDetl);
        values << DbValue::param(SlipLineCard) << DbValue::param(wanted.heldSlip);
    }
    DbQuery q(db, QStringLiteral("SELECT (") + columns.join(QStringLiteral("), (")) + u')', Kept);
    for (int i = 0; i < values.size(); ++i)
        q.sqlQuery().bindValue(i, values[i]);
    if (!q.first())
        throw DbError(DbErrorKind::Other, QStringLiteral("伝票の保存前の確認を読み込めませんでした。"));
    FactsRead read;
    int c = 0;
    read.facts.partnerFound = !q.isNull(c++);
    read.facts.cleared = q.date(c++);
    if (wanted.closingFrom) {
        if (!q.isNull(c))
            read.facts.laterClosing = q.date(c);
        ++c;
    }
    if (wanted.company) {
        read.facts.stockTake = q.date(c++);
        read.facts.calendar = TaxCalendar(q.date(c++));
        // Read as the company row is read: a flag not set is the schema's default.
        static const bool defaultStockKeeping = DefaultFoundInfo().StockFlg;
        read.facts.stockKeeping = q.isNull(c) ? defaultStockKeeping : q.boolean(c);
        ++c;
    }
    if (!wanted.itemKeys.isEmpty())
        read.itemsFound = q.int64(c++);
    if (wanted.heldSlip > 0 && !q.isNull(c))
        read.heldBy = q.date(c);
    return read;
}

// The items the lines name (keys above 0).
QList<qint64> itemKeysOf(const QList<std::pair<int, qint64>> &items)
{
    QList<qint64> keys;
    for (const auto &item : items)
        if (item.second > 0)
            keys << item.second;
    return keys;
}

// False, with a message naming the line, when a line names an item that is not in the register,
// unless the stored slip id already named it (a slip whose item went long ago can still be saved).
bool itemsStillThere(Db &db, const TradeSlipSide &side, qint64 id, const QList<std::pair<int, qint64>> &items)
{
    if (side.itemTable.isEmpty())
        return true;
    const QList<qint64> keys = itemKeysOf(items);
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

TradeSlipFacts ReadTradeSlipFacts(Db &db, const TradeSlipSide &side, qint64 partnerId, const QDate &closingDate)
{
    FactsWanted wanted;
    wanted.partnerId = partnerId;
    wanted.closingFrom = closingDate;
    wanted.company = true;
    return readFacts(db, side, wanted).facts;
}

bool PartnerChosen(const TradeSlipSide &side, qint64 partnerId, const TradeSlipFacts &facts)
{
    if (partnerId > 0 && facts.partnerFound)
        return true;
    ShowWarning(side.noPartnerMessage);
    return false;
}

bool AfterClearedDate(Db &db, const TradeSlipSide &side, const QDate &date)
{
    return AfterClearedDate(side, date, LoadDelDate(db));
}

bool AfterClearedDate(const TradeSlipSide &side, const QDate &date, const QDate &delDate)
{
    QDate cleared = date;
    if (!IsInDeletedPeriod(cleared, delDate))
        return true;
    ShowWarning(ClearedPeriodRefusal(cleared, {}, side.clearedAdverb));
    return false;
}

bool NoClosingFrom(const TradeSlipSide &side, const TradeSlipFacts &facts)
{
    return notClosed(side, facts.laterClosing);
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
    return stockTakeAnswered > 0 || ConfirmsStockTake(GetLastAdjuDate(db), date);
}

bool ConfirmsStockTake(const QDate &stockTake, const QDate &date)
{
    if (stockTakeAnswered > 0)
        return true;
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

QList<Record> TaxLineRecords(const RecordGateway &details, qint64 id, const SlipTaxSums &sums, bool rateLines)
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
    return records;
}

std::optional<Record> SaveTradeSlip(Db &db, const TradeSlipSide &side, const std::optional<Record> &asRead,
                                    TradeSlipSave &steps)
{
    try {
        // A stored slip of the cleared period stays as it is, even when given a later date.
        const auto storedAfterCleared = [&](const QDate &cleared) {
            return !asRead || AfterClearedDate(side, asRead->date(side.dateColumn), cleared);
        };
        if (!SlipDatesAccepted(steps.dates()) || !LineFiguresHold(steps.lineFigures()))
            return std::nullopt;
        const TradeSlipFacts facts = ReadTradeSlipFacts(db, side, steps.partnerId(), steps.closingDate());
        if (!steps.passesChecks(db, facts) || !storedAfterCleared(facts.cleared))
            return std::nullopt;
        const bool stockKeeping = facts.stockKeeping;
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
        // What was checked before the locks may have changed meanwhile: read again, all in one
        // statement, and judged in the order of the checks, the first refusal speaking. The items
        // are counted when they fit one key list; a count short of them (or a longer list) is
        // looked at item by item.
        FactsWanted again;
        again.partnerId = steps.partnerId();
        again.heldSlip = id;
        if (steps.isCredit())
            again.closingFrom = steps.closingDate();
        const QList<QList<qint64>> itemPieces =
            side.itemTable.isEmpty() ? QList<QList<qint64>>() : KeyListPieces(itemKeysOf(items));
        if (itemPieces.size() == 1)
            again.itemKeys = itemPieces.front();
        const FactsRead now = readFacts(db, side, again);
        if (!now.facts.partnerFound) {
            ShowWarning(side.partnerGoneMessage);
            return std::nullopt;
        }
        const bool allItemsFound =
            itemPieces.isEmpty()
            || (now.itemsFound && *now.itemsFound == qint64(QSet<qint64>(again.itemKeys.cbegin(), again.itemKeys.cend()).size()));
        if (!AfterClearedDate(side, steps.slipDate(), now.facts.cleared) || !storedAfterCleared(now.facts.cleared)
            || (!allItemsFound && !itemsStillThere(db, side, id, items)))
            return std::nullopt;
        if (!isNew) {
            if (!notClosed(side, now.heldBy))
                return std::nullopt;
            steps.beforeChange(db, id);
        }
        // A closing may have run since the checks.
        if (steps.isCredit() && !notClosed(side, now.facts.laterClosing))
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
        QList<Record> lines = steps.lineRecords(details, id);
        record.setPartsStamp(InsertSlipLines(db, details, id, lines));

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
