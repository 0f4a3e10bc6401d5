#pragma once

#include "common/Currency.h"
#include "ledger/Closing.h"
#include "ledger/PartnerLock.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

class Db;

// Issued closings of one side: the invoices of customers (SaleClMat with its lines in SaleClDel)
// or the payment statements of suppliers (BuysClMat, BuysClDel), as the closing runs store them.
// What both sides do with them lives here: listing them, a statement's lines with the running
// balance, the marks (collected / paid) edited in memory and written together under the side's
// lock, and the cancelling of a statement with every later one of its partner.

// The code column of the side's partner register ("CustomerNo"), by which pickers sort.
QString PartnerNoColumn(const ClosingRunSide &side);

// One issued invoice or payment statement.
struct IssuedClosing {
    qint64 ID = 0;
    qint64 partnerId = 0;
    QString partnerName; // empty when the partner is no longer in its register
    QDate SimeDate;      // closing date
    QDate SihaDate;      // collection or payment date
    Currency ZenClaim;   // previous balance
    Currency payments;   // ConInMoney / ConMoney
    Currency Kurikosi;
    Currency ConPrice;
    Currency ConTax;
    Currency ConTotal;
    Currency ConClaim;
    bool flag = false; // MinnFlg / MoutFlg as stored
};

// The closings with a closing date on or after `from`, of one partner or (partnerId 0) of all,
// ordered by closing date, due date and partner. Raises DbError.
QList<IssuedClosing> ListClosings(Db &db, const ClosingRunSide &side, const QDate &from, qint64 partnerId = 0);
// The same within a range of closing dates, both days included.
QList<IssuedClosing> ListClosingsBetween(Db &db, const ClosingRunSide &side, const QDate &from, const QDate &to,
                                         qint64 partnerId = 0);
// The statement of a window's list: the columns ID, SimeDate, SihaDate, ZenClaim, Payments,
// Kurikosi, ConPrice, ConTax, ConTotal, ConClaim, Flag, PartnerID and PartnerName, in the order of
// ListClosings; its parameters are the first closing date and, when onePartner, the partner's ID.
QString ClosingListSql(const ClosingRunSide &side, bool onePartner);
// One closing by its ID; nothing when it is gone. Raises DbError.
std::optional<IssuedClosing> LoadClosing(Db &db, const ClosingRunSide &side, qint64 id);
// Its lines: the carry-forward line first (its date is the zero date), then by date, kind, slip
// number and line code. Raises DbError.
QList<ClosingRunLine> LoadClosingLines(Db &db, const ClosingRunSide &side, qint64 id);

// A date the closing runs store for "no date" (the zero date 1899-12-30, or empty).
bool IsZeroDate(const QDate &date);

// Line codes whose amount is part of the closing's total besides the goods lines (slip tax of a
// tax-exclusive slip, tax of the closing), and the rate breakdowns that show no balance.
bool AddsToBalance(int itemNo);
bool IsRateBreakdown(int itemNo);

// A line of the detail as the window shows it: the kind word, whether its date shows and the
// running balance where one shows.
struct ClosingDetailRow {
    ClosingRunLine line;
    QString kind;      // slipWord, paymentWord or empty
    bool showDate = true;
    bool showAmount = true;
    std::optional<Currency> balance;
};

// The running balance over the lines, starting from the previous balance: slip lines add (goods
// lines and the codes of AddsToBalance), payments subtract, the carry-forward line shows the
// previous balance and no amount. A slip shows its date on its first line only and its balance on
// its last goods line and its tax lines; rate breakdowns show none.
QList<ClosingDetailRow> RunningBalance(const ClosingRunSide &side, const IssuedClosing &closing,
                                       const QList<ClosingRunLine> &lines);

// The lock row of a side is the Cardtbl row named after its closings' table ("SaleClMat").
// The stamp of the side's lock row (Cardtbl.LastTime): when marks were last saved or closings
// last cancelled. Invalid when never, or when the row is missing (see HasLockRow). Raises DbError.
QDateTime ReadLockStamp(Db &db, const ClosingRunSide &side);
bool HasLockRow(Db &db, const ClosingRunSide &side);
// The same for any lock row of Cardtbl, by its TableName ("Predicti" for the forecasts), and the
// stamp written with the current time in the caller's transaction.
QDateTime ReadLockStamp(Db &db, const QString &tableName);
bool HasLockRow(Db &db, const QString &tableName);
void StampLockRow(Db &db, const QString &tableName);

// The marks of one side's closings edited on one seat: kept in memory as closing ID -> new flag,
// written together in one transaction that also stamps the lock row. From the first change until
// they are saved or dropped the seat holds the side's lock, so that only one seat at a time edits
// marks or cancels closings; a crashed seat leaves no lock behind.
class ClosingMarks {
public:
    ClosingMarks(Db &db, const ClosingRunSide &side);
    ~ClosingMarks();
    ClosingMarks(const ClosingMarks &) = delete;
    ClosingMarks &operator=(const ClosingMarks &) = delete;

    const ClosingRunSide &side() const { return m_side; }

    // Notes the lock row's stamp as the list is read: a seat that saved marks or cancelled closings
    // after that makes the next lock() refuse, so that marks are never set on a stale list.
    void noteListRead();

    enum class LockResult {
        Taken,   // held now (or already)
        Busy,    // another seat holds it: "別のユーザーがこのページを編集中です。"
        Changed, // another seat changed marks or closings since the list was read: the message
                 // "別のユーザーによって修正あるいは削除されました。表示データを更新します。"; the caller
                 // reads the list again
        NoRow,   // the lock row is missing: nothing shown
    };
    // Takes the side's lock; shows the message of a refusal. Raises DbError.
    LockResult lock();
    bool locked() const { return m_locked; }

    // Flips the mark of a closing whose stored mark is `stored`. A flip back to the stored mark
    // leaves nothing pending for that closing. Needs the lock.
    void toggle(qint64 id, bool stored);
    // The mark to show for a closing whose stored mark is `stored`.
    bool shown(qint64 id, bool stored) const;
    bool hasPending() const { return !m_pending.isEmpty(); }
    const QHash<qint64, bool> &pending() const { return m_pending; }

    // Writes the pending marks and stamps the lock row in one transaction, then releases the lock.
    // Nothing pending: nothing is written and the lock is released. On failure nothing is stored,
    // the marks stay pending and the lock stays held. Raises DbError.
    void save();
    // Drops the pending marks and releases the lock.
    void cancel();
    // Drops the pending marks of some closings (that are gone); the lock stays as it is.
    void forget(const QList<qint64> &ids);

    // Stamps the lock row in the caller's transaction (after a cancelling of closings).
    void stamp();

private:
    void release();
    QString lockName() const;

    Db &m_db;
    const ClosingRunSide &m_side;
    QHash<qint64, bool> m_pending;
    QDateTime m_seenStamp;
    bool m_seenRead = false;
    bool m_locked = false;
    bool m_marksLocked = false;
};

// What the cancelling of a closing would remove: the closing and every other one of its partner
// closed on or after its closing date (the same date included), with how many of them are marked.
struct CancelPlan {
    qint64 partnerId = 0;
    QDate from;
    QList<qint64> ids;
    int marked = 0;
};
// Nothing when the closing is gone. Raises DbError.
std::optional<CancelPlan> PlanCancel(Db &db, const ClosingRunSide &side, qint64 id);

enum class CancelResult { Cancelled, Gone, PartnerBusy };
// Removes the closings of PlanCancel with all their lines in one transaction, with the partner's
// account locked against its closing run, and stamps the lock row; `marks` must hold the lock.
// Pending marks of removed closings are dropped. The slips and payments they covered are left
// alone and are open to the next closing again. `removed` receives how many went. Raises DbError
// (nothing removed).
CancelResult CancelClosings(Db &db, ClosingMarks &marks, qint64 id, int *removed = nullptr);
