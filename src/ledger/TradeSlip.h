#pragma once

#include "data/DbQuery.h"
#include "data/Record.h"
#include "data/RecordGateway.h"
#include "ledger/LineFigures.h"
#include "ledger/PartnerLock.h"
#include "ledger/SlipStamp.h"
#include "ledger/StockJournal.h"
#include "ledger/TradeRows.h"

#include "common/Tax.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

class Db;

// The save and delete that sales slips and purchase slips share: a header row with item lines and
// (in tax mode 1) tax lines in a lines table, the stock movements of the slip, the partner's
// account locked while the slip changes, and the closings of the partner that hold the slip or
// follow it. Both sides keep this layout in their own tables; a TradeSlipSide names them and the
// words of the side's messages, so that one sequence serves both. What really differs (the
// header's columns, the lines' checks, the movements, a purchase slip's last prices) each side
// adds through TradeSlipSave.

struct TradeSlipSide {
    PartnerSide side = PartnerSide::Customer;
    QString mastTable;     // "SaleMast"
    QString detlTable;     // "SaleDetl"
    QString partnerTable;  // "Customer"
    QString partnerColumn; // "CustomerID"
    QString closingMast;   // "SaleClMat"
    QString closingDetl;   // "SaleClDel"
    QString moveCard;      // the stock-journal kind of the slip's movements
    QString dateColumn;    // "SalesDate": the slip's own date, which the cleared-up-to date refuses
    // The words of the side's messages.
    QString noPartnerMessage;   // no partner of the register chosen
    QString clearedAdverb;      // before "削除済みです。" in the cleared-period refusal: "すでに" or nothing
    QString closedWords;        // after "すでに" and the quoted closing date: "に請求の締切処理が…"
    QString numberBusyMessage;  // the counter gave no number; empty: a database failure
    // The partner deleted by another seat while the slip was edited.
    QString partnerGoneMessage; // "この伝票の得意先は別のユーザーによって削除されました。…"
    // The register of the lines' items: a line naming an item that another seat deleted meanwhile
    // is refused.
    QString itemTable;          // "CostMast"
    QString itemKeyColumn;      // "CostNo"
    QString lineItemColumn;     // "CostNo": the line's column naming the item
    QString itemWord;           // "商品"
};

// ---- what the slip's figures depend on -------------------------------------------------------------

// The partner's tax rounding (`TaxFrac`); nothing for a partner not in the register. Raises
// DbError.
std::optional<int> PartnerTaxRounding(Db &db, const TradeSlipSide &side, qint64 partnerId);

// The register prices of some items (goods or foods), each read once: `sql` selects the price, the
// flag that it includes tax and the taxation class of the item whose key it is given; Price is
// built from those three. Items not in the register are left out. Raises DbError.
template <class Price> QHash<int, Price> LoadRegisterPrices(Db &db, const QString &sql, const QList<int> &keys)
{
    QHash<int, Price> prices;
    DbQuery q(db, sql);
    for (int key : keys) {
        if (prices.contains(key))
            continue;
        q.bind(0, key);
        if (q.first())
            prices.insert(key, Price{q.money(0), q.boolean(1), q.text(2)});
        q.finish();
    }
    return prices;
}

// ---- checks before anything is locked; each shows its refusal (warning) and gives false -----------

// What the checks before the locks ask of the database, read in one statement (one round trip to a
// server): the partner, the company row's dates and flag, the partner's closings and the latest
// stock-take. The save reads them once and gives them to the side's checks.
struct TradeSlipFacts {
    bool partnerFound = false;          // the partner is in the register
    QDate cleared;                      // the cleared-up-to date (invalid when none)
    std::optional<QDate> laterClosing;  // the partner's latest closing on or after the slip's closing date
    QDate stockTake;                    // the latest stock-take (invalid when none)
    TaxCalendar calendar;               // the company's tax-change date
    bool stockKeeping = false;          // the company keeps stock (FoundInfo.StockFlg)
};
// The facts for a slip of the partner with the closing date. Raises DbError.
TradeSlipFacts ReadTradeSlipFacts(Db &db, const TradeSlipSide &side, qint64 partnerId, const QDate &closingDate);

// A date the slip stores, named by its caption; a required one must be given. Every date given must
// lie in 1900/01/01 .. 9999/12/31 (SlipDateAccepted).
struct SlipDateField {
    QString caption; // "販売日"
    QDate date;
    bool required = true;
};
bool SlipDatesAccepted(const QList<SlipDateField> &dates);

// A partner of the register (partnerId is the one the facts were read for).
bool PartnerChosen(const TradeSlipSide &side, qint64 partnerId, const TradeSlipFacts &facts);
// The slip's date after the cleared-up-to date: of the company row, or the one given.
bool AfterClearedDate(Db &db, const TradeSlipSide &side, const QDate &date);
bool AfterClearedDate(const TradeSlipSide &side, const QDate &date, const QDate &cleared);
// No closing of the partner on or after the closing date the facts were read for (for a slip on
// credit).
bool NoClosingFrom(const TradeSlipSide &side, const TradeSlipFacts &facts);
// No stock-take after the date, or the user goes on after being asked (Yes/No): the latest
// stock-take read now, or the one given.
bool ConfirmsStockTake(Db &db, const QDate &date);
bool ConfirmsStockTake(const QDate &stockTake, const QDate &date);
// While one lives, ConfirmsStockTake asks nothing and goes on: for work that saves several slips
// after asking the question once for all of them.
class StockTakeAnswered {
public:
    StockTakeAnswered();
    ~StockTakeAnswered();
    StockTakeAnswered(const StockTakeAnswered &) = delete;
    StockTakeAnswered &operator=(const StockTakeAnswered &) = delete;
};

// The message of a slip refused because a closing of date `closing` holds or follows it.
QString TradeClosedMessage(const TradeSlipSide &side, const QDate &closing);
// The latest closing date of the partner on or after date; nothing when there is none. Raises
// DbError.
std::optional<QDate> LatestTradeClosing(Db &db, const TradeSlipSide &side, qint64 partnerId, const QDate &date);
// The closing date of the closing that holds the slip; nothing when none does. Raises DbError.
std::optional<QDate> TradeSlipHeldBy(Db &db, const TradeSlipSide &side, qint64 slipId);

// Takes an item line's row: false, with "明細の行番号が正しくありません（n）。", for a row outside
// 1 .. 8999 or one already taken.
bool TakeLineRow(QSet<int> &rows, int itemNo);

// The item lines among lines (isLine), in row order; nothing when a row is refused (TakeLineRow).
template <class Line, class IsLine>
std::optional<QList<Line>> ItemLinesInRowOrder(const QList<Line> &lines, IsLine isLine)
{
    QList<Line> out;
    QSet<int> rows;
    for (const Line &l : lines) {
        if (!isLine(l))
            continue;
        if (!TakeLineRow(rows, l.ItemNo))
            return std::nullopt;
        out << l;
    }
    std::sort(out.begin(), out.end(), [](const Line &a, const Line &b) { return a.ItemNo < b.ItemNo; });
    return out;
}

// ---- writing the lines -------------------------------------------------------------------------------

// The rows of a slip's lines, which the side inserts together (RecordGateway::insertAll: one
// statement for up to 100 of them on a server).

// The item lines of slip id, each through the side's mapping.
template <class Line>
QList<Record> ItemLineRecords(const RecordGateway &details, const RecordMapping<Line> &mapping, qint64 id,
                              const QList<Line> &lines)
{
    QList<Record> records;
    records.reserve(lines.size() + 3);
    for (const Line &l : lines) {
        Record r(details.table());
        mapping.write(l, r);
        r.set(QStringLiteral("ID"), id);
        records << std::move(r);
    }
    return records;
}

// The tax lines of a slip in tax mode 1: the line of both rates together and, where rateLines, one
// line per rate.
struct SlipTaxSums {
    Currency standardBase;
    Currency standardTax;
    Currency reducedBase;
    Currency reducedTax;
};
QList<Record> TaxLineRecords(const RecordGateway &details, qint64 id, const SlipTaxSums &sums, bool rateLines);
template <class Head> QList<Record> TaxLineRecords(const RecordGateway &details, const Head &head, bool rateLines)
{
    return TaxLineRecords(details, head.ID, SlipTaxSums{head.SumPrice1, head.Tax1, head.SumPrice2, head.Tax2}, rateLines);
}

// ---- the save and the delete --------------------------------------------------------------------------

// What a side adds to the shared save. SaveTradeSlip checks the dates and the lines' figures, reads
// the facts (ReadTradeSlipFacts), then calls, in this order: passesChecks (before anything is
// locked; false ends the save, its message shown), then in the transaction
// beforeChange (a stored slip only, once no closing holds it), writeHead, lineRecords, movesOf
// (while stock keeping is on) and afterWrite.
class TradeSlipSave {
public:
    virtual ~TradeSlipSave() = default;
    // The slip's dates: its own date first, then the closing and due dates.
    virtual QList<SlipDateField> dates() const = 0;
    virtual bool passesChecks(Db &db, const TradeSlipFacts &facts) = 0;
    // The figures of the item lines, which SaveTradeSlip checks (LineFiguresHold) before anything
    // else.
    virtual QList<TradeLineFigures> lineFigures() const = 0;
    virtual qint64 partnerId() const = 0;
    // The slip's own date, checked against the cleared-up-to date.
    virtual QDate slipDate() const = 0;
    // The row and the register item (side.itemTable's key) of each line, read after passesChecks.
    virtual QList<std::pair<int, qint64>> lineItems() const = 0;
    // A slip on credit: a closing of its partner on or after closingDate() refuses it.
    virtual bool isCredit() const = 0;
    virtual QDate closingDate() const = 0;
    // The number kept or typed; 0 takes the next of the counter.
    virtual qint64 slipNumber() const = 0;
    virtual void beforeChange(Db &, qint64 /*id*/) {}
    // The header with its ID (0 for a new slip) and number into record: a fresh row or the header
    // as it was read.
    virtual void writeHead(qint64 id, qint64 number, Record &record) = 0;
    // The rows of the item and tax lines of the stored slip id, which the save inserts.
    virtual QList<Record> lineRecords(const RecordGateway &details, qint64 id) = 0;
    virtual QList<StockMove> movesOf(Db &db) = 0;
    virtual void afterWrite(Db &) {}
};

// Stores a slip. After the side's checks, in one transaction with the partner's account locked (the
// old partner of asRead too) and the lines' items locked shared, the partner must still be in the
// register, the date after the cleared-up-to date and every item a line names still in the
// register (or already named by the stored slip); a stored slip dated on or before the cleared-up-to
// date is refused whatever its new date (before the locks and again in the transaction); a slip
// that a closing holds is refused, and so is
// one that another seat changed or deleted since it was read (its header or any of its lines: the
// header as read carries the digest of its lines, LoadSlipHead), and a credit slip is checked again
// against the partner's closings; the number comes from the counter (a slip without one takes the next; a kept
// number raises the counter to it and never lowers it); the header is inserted or updated, the
// lines replaced, and the slip's earlier movements replaced by the new ones while stock keeping is
// on, by none otherwise. The stored header; nothing when refused (message shown) or when the
// database failed (ReportDbError).
std::optional<Record> SaveTradeSlip(Db &db, const TradeSlipSide &side, const std::optional<Record> &asRead,
                                    TradeSlipSave &steps);

// What a side adds to the shared delete, in the transaction: before the rows go (once no closing
// holds the slip) and after they went.
struct TradeSlipDelete {
    std::function<void(Db &, qint64 id)> beforeRemove;
    std::function<void(Db &)> afterRemove;
};

// Deletes the slip shown, after "伝票を削除します。よろしいですか？" (Yes/No): its header, its lines
// and its movements, in one transaction with the partner's account locked. A slip dated on or
// before the cleared-up-to date is refused with the save's message (before the question, and again
// in the transaction); so is one that a closing holds, or that another seat changed or deleted
// since it was read (header or lines). Without a stored slip: "削除する伝票はありません。". True
// when deleted.
bool DeleteTradeSlip(Db &db, const TradeSlipSide &side, const std::optional<Record> &asRead,
                     const TradeSlipDelete &steps = {});
