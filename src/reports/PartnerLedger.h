#pragma once

#include "common/Currency.h"
#include "ledger/Closing.h"
#include "ledger/PartnerBalances.h"

#include <QColor>
#include <QDate>
#include <QList>
#include <QPoint>
#include <QString>

class Db;

// The partner ledgers of both sides: the balance summary of every customer (supplier) for a
// period, and the ledger of one of them, line by line with its running balance. The sums follow
// the balance rule of the ledger folder (PartnerBalances.h); the lines below add up to the same
// figures: a ledger's last balance is the partner's balance of the summary.

// What differs between the customer and the supplier ledger: tables (through the closing side),
// texts, windows and reports.
struct LedgerSide {
    const ClosingRunSide *closing = nullptr;
    QString payDetl;             // "MInnDetl"
    QString windowClass;         // "TfmSaleLedger"
    QString caption;             // "得意先元帳"
    QString partyTitle;          // "得意先"
    QString partyIdTitle;        // "得意先ID" (hidden column)
    QString partyFieldCaption;   // "　得 意 先"
    QString itemTitle;           // "商品名"
    QString debitTitle;          // "売上額"
    QString creditTitle;         // "入金額"
    QString slipWord;            // "売上"
    QString paymentWord;         // "入金"
    QString claimWord;           // "請求"
    QString cashCaption;         // "現金販売含む"
    QString slipWindow;          // "TfmSalesSlip"
    QString paymentWindow;       // "TfmSaleDepoSlip"
    QString claimWindow;         // "TfmSaleClaimWri"
    QString balanceReport;       // "普通紙Ａ４（得意先残高集計表）"
    QString ledgerReport;        // "普通紙Ａ４（得意先元帳）"
    QString balanceHeading;      // "得意先残高集計表"
    QString ledgerHeading;       // "得意先元帳"
    QString balancePageFormat;   // "Page:%3d/%3d"
    QPoint balancePageAt;        // (1580, 128)
    QColor balanceTotalsColor;
    QColor ledgerTotalsColor;
};
const LedgerSide &CustomerLedgerSide();
const LedgerSide &SupplierLedgerSide();

// The summary of a period: one row per registered partner and the column totals.
struct BalanceSummary {
    QList<PartnerBalance> rows;
    Currency opening;
    Currency debit;
    Currency credit;
    Currency balance;
};
BalanceSummary BuildBalances(Db &db, const LedgerSide &side, const BalancePeriod &period);

// Kinds of ledger line, in their order within one date.
enum class LedgerKind { Opening = 0, CashSlip = 1, CreditSlip = 2, Payment = 3, ClosingTax = 4 };

struct LedgerLine {
    LedgerKind kind = LedgerKind::Opening;
    QDate date;
    qint64 slipNo = 0;      // slip number (slips, payments); 0 for the opening and tax lines
    qint64 lineNo = 0;      // the slip's line number, the closing's ID for a tax line
    qint64 recordId = 0;    // ID of the slip, payment slip or closing: where a zoom goes
    QString text;           // goods name, "＜伝票計消費税＞", "〔現金〕　小切手", "＜請求時消費税＞", "＜繰越＞"
    bool goods = false;     // a goods line: quantity, unit and price are shown
    double quantity = 0;
    QString unit;
    Currency price;
    Currency debit;         // what raises the balance
    Currency credit;        // what lowers it (payment lines, cash slip lines)

    // Set when the lines are put in order.
    bool showDate = true;   // false when date and kind repeat the line before
    bool groupEnd = false;  // the last line of its slip (or of a date's tax lines)
    Currency groupCredit;   // on a group's last line: what the group received
    Currency balance;       // on a group's last line: the running balance after it
};

struct Ledger {
    Currency opening;
    QList<LedgerLine> lines; // the opening line first
    Currency totalDebit;
    Currency totalCredit;
    Currency closing;        // the balance after the last line
};

// The ledger of one partner for the period, in the order of (date, kind, slip number as a number,
// line); the per-rate slip tax lines 9112 and 9113 are never shown. Raises DbError.
Ledger BuildLedger(Db &db, const LedgerSide &side, qint64 partnerId, const BalancePeriod &period);

// The kind word of the ledger's "伝票" column.
QString LedgerKindWord(const LedgerSide &side, LedgerKind kind);
