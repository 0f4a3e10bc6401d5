#pragma once

#include "common/Currency.h"
#include "ledger/PartnerLock.h"

#include <QDate>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class Db;

// The closing run of partner accounts: customer invoices (`SaleClMat` / `SaleClDel`) and supplier
// payment statements (`BuysClMat` / `BuysClDel`) are made the same way, so one engine serves both;
// a ClosingRunSide names the tables, columns and words of a side.
//
// Every credit slip of a partner belongs, by its closing date and due date, to a group (partner,
// closing date, due date). A closing of a group carries the partner's balance from the previous
// closing, subtracts the payments dated after the previous closing date up to this closing date,
// adds the group's slips line by line with their taxes and gives the new balance.
//
// The closings of a partner follow the order of (closing date, due date): the previous closing is
// the latest in that order, and a group that sorts before the partner's latest closing is refused.
// The database keeps one closing per partner, closing date and due date. Issuing runs under the
// closing lock of the side (one run at a time) with the partner's account locked alone, so that no
// slip or payment is saved into the group while it is closed. A run commits its closings by batches
// of partners, each closing in a savepoint of its own (a refused one is undone alone); a closing
// issued by itself is one transaction.

struct ClosingRunSide {
    PartnerSide side = PartnerSide::Customer;
    QString partnerTable;      // "Customer"
    QString partnerColumn;     // "CustomerID"
    QString partnerNameColumn; // "CustomerName"
    QString slipMast;          // "SaleMast"
    QString slipDetl;          // "SaleDetl"
    QString slipNoColumn;      // "SalesNo"
    QString slipDateColumn;    // "SalesDate"
    QString slipCondition;     // a further fixed condition on the slip header M, or empty
    QString itemTable;         // "CostMast": the register of the lines' items
    QString itemKeyColumn;     // "CostNo": its key
    QString lineItemColumn;    // "CostNo": the slip line's column that names the item
    QString lineCodeColumn;    // "GoodsNo": the slip line's code stored on the closing line
    QString itemNameColumn;    // "CostName"
    QString itemUnitColumn;    // "Unit"
    QString closingMast;       // "SaleClMat"
    QString closingDetl;       // "SaleClDel"
    QString paidColumn;        // "ConInMoney"
    QString doneFlagColumn;    // "MinnFlg"
    QString closingCodeColumn; // "GoodsNo"
    QString closingNameColumn; // "CostName"
    QString payMast;           // "MInnMast"
    QString payDateColumn;     // "MInnDate"
    QString paymentLabel;      // "＜御入金＞"
    QString slipWord;          // "売上": the preview's slip column for slip lines
    QString paymentWord;       // "入金": the same for payments
    QString lockName;          // the lock of the side's issued closings ("Cardtbl/SaleClMat"), held by the run
    // Words of the run's messages.
    QString documentWord;      // "請求書"
    QString markWord;          // "回収済み": the mark the issued-closings window sets
    QString issuedText;        // " 件の請求書を発行（締め処理）しました。"
    QString skippedText;       // " 件の請求書は別のユーザーによって既に発行済みでした。請求書で確認して下さい。"
};

// Line codes (`TSlipLineCode`) that a closing writes or reads.
namespace ClosingLineCode {
inline constexpr int LastGoodsLine = 8999;
inline constexpr int ContainedTax = 9101;
inline constexpr int ContainedStandard = 9102;
inline constexpr int ContainedReduced = 9103;
inline constexpr int SlipTax = 9111;
inline constexpr int SlipTaxStandard = 9112;
inline constexpr int SlipTaxReduced = 9113;
inline constexpr int ClosingTax = 9201;
inline constexpr int ClosingTaxStandard = 9202;
inline constexpr int ClosingTaxReduced = 9203;
} // namespace ClosingLineCode

// Line kinds (`TClaimLineKind`): "0" carry-forward, "1" slip line, "2" tax information, "3" payment.
namespace ClosingLineKind {
inline constexpr int CarryForward = 0;
inline constexpr int Slip = 1;
inline constexpr int Tax = 2;
inline constexpr int Payment = 3;
} // namespace ClosingLineKind

// An open group: slips of a partner with one closing date and due date that no closing holds yet.
struct ClosingGroup {
    qint64 partnerId = 0;
    QString partnerName;
    QDate closing;
    QDate due;
    Currency total; // sum of the slips' SumTotal
    int slips = 0;
};

// The open groups with a closing date up to endDate, by closing date, due date and partner; slips
// whose partner is gone are left out. A group whose slips' totals cannot be summed within the
// range of money is left out too and, when overflowing is given, put there (its total zero), so
// that one partner's figures never keep the others from being listed. Raises DbError.
QList<ClosingGroup> ListOpenClosings(Db &db, const ClosingRunSide &side, const QDate &endDate,
                                     QList<ClosingGroup> *overflowing = nullptr);
// The warning for the groups ListOpenClosings left out, naming each partner once: "次の得意先は
// 伝票の金額が大きすぎて合計できないため、一覧に表示できません。" and the names; empty for none.
QString OverflowingClosingsMessage(const ClosingRunSide &side, const QList<ClosingGroup> &overflowing);

struct ClosingRunLine {
    QDate date;          // the zero date 1899-12-30 on the carry-forward line
    int kind = ClosingLineKind::Slip;
    qint64 cardId = 0;   // the slip's ID
    qint64 cardNo = 0;   // the slip's number
    int itemNo = 0;      // line code
    qint64 code = 0;     // the item's code (goods number, food ID)
    QString name;
    double number = 0;
    QString unit;
    Currency price;
    Currency subTotal;

    // True for the lines that a running balance adds (slip lines up to 8999, 9111, 9201) or
    // subtracts (payments); the others are information.
    bool addsToBalance() const;
    bool operator==(const ClosingRunLine &) const = default;
};

struct ClosingTotals {
    Currency ZenClaim;  // previous balance
    Currency paid;      // payments (ConInMoney / ConMoney)
    Currency Kurikosi;  // ZenClaim - paid
    Currency ConPrice;  // the group's line amounts
    Currency ConTax;    // slip taxes + the tax the closing computes
    Currency ConTotal;  // ConPrice + ConTax
    Currency ConClaim;  // Kurikosi + ConTotal
    bool operator==(const ClosingTotals &) const = default;
};

struct ClosingStatement {
    qint64 partnerId = 0;
    QDate closing;
    QDate due;
    QList<ClosingRunLine> lines; // sorted: carry-forward first, then by date, kind, slip, line (numbers)
    ClosingTotals totals;
    // The partner's latest closing, the previous one; invalid dates when there is none.
    QDate previousClosing;
    QDate previousDue;
    // True when the group sorts before the partner's latest closing: it cannot be issued.
    bool beforeLatest = false;
};

// Computes the closing of a group as it would be issued now. Raises DbError.
ClosingStatement ComputeClosing(Db &db, const ClosingRunSide &side, qint64 partnerId, const QDate &closing,
                                const QDate &due);

enum class IssueOutcome {
    Issued,
    AlreadyIssued, // a closing of the group exists (another seat issued it meanwhile)
    Refused,       // the group sorts before the partner's latest closing (message shown)
    Failed,        // a database failure (shown by ReportDbError)
    Busy,          // another seat held the partner's account for longer than the wait (no message)
};

// How long a closing run waits for a partner's account that seats saving slips hold.
inline constexpr int ClosingPartnerWaitMs = 1500;

// Issues the closing of one group in one transaction with the partner's account locked alone. The
// caller holds the side's closing lock (ClosingRunLock). The lock is tried again for up to waitMs
// while other seats hold the account, whileWaiting (when given) called between tries.
IssueOutcome IssueClosing(Db &db, const ClosingRunSide &side, qint64 partnerId, const QDate &closing, const QDate &due,
                          int waitMs = 0, const std::function<void()> &whileWaiting = {});

// The lock a seat holds beside the side's lock while marks of its issued closings are pending.
QString ClosingMarksLockName(const ClosingRunSide &side);
// Whether some seat, this one included, has marks of the side's issued closings pending.
bool ClosingMarksPending(Db &db, const ClosingRunSide &side);

// The side's closing lock for the length of a run; acquired() is false while another seat runs.
class ClosingRunLock {
public:
    ClosingRunLock(Db &db, const ClosingRunSide &side);
    ~ClosingRunLock();
    ClosingRunLock(const ClosingRunLock &) = delete;
    ClosingRunLock &operator=(const ClosingRunLock &) = delete;
    bool acquired() const { return m_acquired; }

private:
    Db &m_db;
    QString m_name;
    bool m_acquired = false;
};

struct ClosingRunCounts {
    int issued = 0;
    int skipped = 0; // issued meanwhile by another seat
    int failed = 0;  // refused or failed
    int busy = 0;    // groups of partners whose accounts other seats held throughout the wait
};

// Issues the ticked groups in the order given (a partner's earlier group before its later one):
// nothing ticked: "<document>を発行する伝票の締切にチェックが必要です。"; a ticked closing date after
// today asks "締め日に達していない伝票が含まれています。よろしいですか。" (No issues nothing); another
// seat running a closing of the side refuses the run. Then every group through IssueClosing, a
// failing group not stopping the run, progress(done) after each, and the result message by the
// counts. A partner whose account stays held by other seats for ClosingPartnerWaitMs is passed
// over (its later groups too, without waiting again); the result message then names the busy
// partners once, at the end of the run. whileWaiting is called while a lock is waited for (the
// window keeps its progress alive). Nothing issued when the run was refused.
ClosingRunCounts RunClosings(Db &db, const ClosingRunSide &side, const QList<ClosingGroup> &ticked, const QDate &today,
                             const std::function<void(int done)> &progress = {},
                             const std::function<void()> &whileWaiting = {});

// One line of a closing's preview: date (empty when date and kind repeat the line before), slip
// word, slip number, name, quantity, unit, unit price, amount, and the running balance on the last
// line of each slip (empty elsewhere and on the rate breakdowns); the carry-forward line shows the
// previous balance.
struct ClosingPreviewRow {
    QString date;
    QString slip;
    QString cardNo;
    QString name;
    QString number;
    QString unit;
    std::optional<Currency> price;
    std::optional<Currency> amount;
    std::optional<Currency> balance;
};
QList<ClosingPreviewRow> ClosingPreviewRows(const ClosingRunSide &side, const ClosingStatement &statement);
