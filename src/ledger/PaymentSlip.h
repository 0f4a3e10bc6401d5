#pragma once

#include "common/Currency.h"
#include "data/Record.h"
#include "ledger/PartnerLock.h"

#include <QDate>
#include <QList>
#include <QString>

#include <array>
#include <optional>

class Db;

// Payment slips, the money received from customers and paid to suppliers: one header row (partner,
// date, slip number, memo, the total `SumMoney` and the five sums `Howto100` .. `Howto500` by the
// class of the payment method) with up to 99 lines, one per amount, each with its method code
// `HowtoNo` and, for notes, the note number and due date. Both sides keep the same layout in their
// own tables; a PaymentSlipSide names them, so one set of routines serves both.
//
// A slip that a closing took in (a line of kind "3" of an issued invoice or payment statement names
// it) is closed: it can no longer be changed or deleted, and no slip can be saved dated on or before
// a closing date of an issued closing of its partner.

struct PaymentSlipSide {
    PartnerSide side = PartnerSide::Customer;
    QString mastTable;         // "MInnMast"
    QString detlTable;         // "MInnDetl"
    QString dateColumn;        // "MInnDate"
    QString partnerColumn;     // "CustomerID"
    QString partnerTable;      // "Customer"
    QString partnerNoColumn;   // "CustomerNo"
    QString partnerNameColumn; // "CustomerName"
    QString closingMast;       // "SaleClMat"
    QString closingDetl;       // "SaleClDel"
    QString closingPaidColumn; // "ConInMoney": the payments of a closing
    // The words of the partner's terms: deal kinds 0 (cash), 1 (each slip) and 2 (by closing), and
    // the closing of deal kind 1.
    QStringList dealWords;      // "現金販売", "掛（都度請求）", "掛（締め請求）"
    QString sameDayClosing;     // "販売当日"
    // The refusals of the save and delete, in the words of the side.
    QString noPartnerMessage;       // no partner of the register chosen
    QString partnerGoneMessage;     // the partner deleted by another seat while the slip was edited
    QString noCodeMessage;          // no line has a method code; empty where a slip may have none
    QString valueWithoutCodeMessage; // a line has values but no code
    QString closedAfterMessage;     // a closing of the partner on or after the slip's date
    QString heldChangeMessage;      // a closed slip cannot be changed
    QString heldDeleteMessage;      // a closed slip cannot be deleted
};

inline constexpr int PaymentSlipRows = 99;

// `TPayMethodClass`: methods 101..115 cash, 201..215 transfer, 301..315 fees, 401..415 notes,
// 501..515 other. The class index 0..4 of a code, -1 for any other code.
int PayMethodClassOf(int howtoNo);
// "現金", "振込", "手数料", "手形", "その他" by class index; empty for any other.
QString PayMethodClassWord(int classIndex);

// One line as the user typed it: the cells' texts.
struct PaymentLine {
    QString code;
    QString amount;
    QString noteNo;
    QString dueDate;

    bool hasCode() const { return !code.trimmed().isEmpty(); }
    bool hasValues() const
    {
        return !amount.trimmed().isEmpty() || !noteNo.trimmed().isEmpty() || !dueDate.trimmed().isEmpty();
    }
    bool isEmpty() const { return !hasCode() && !hasValues(); }
};

struct PaymentSlip {
    qint64 ID = 0;        // 0 for a slip not stored yet
    qint64 CardNo = 0;    // 0: the next number of the counter on save
    QDate date;           // receipt or payment date
    qint64 partnerId = 0;
    QString memo;
    QList<PaymentLine> rows; // the line of row r (1..99) at index r - 1; shorter lists end early
};

struct PaymentSums {
    Currency SumMoney;                // every line
    std::array<Currency, 5> byClass;  // Howto100 .. Howto500; codes of no class count in SumMoney only
};
PaymentSums SumPaymentLines(const QList<PaymentLine> &rows);

struct PaymentSlipEdit {
    PaymentSlip slip;
    std::optional<Record> asRead; // the header as last read or stored; none for a new slip
};

// The slip with this ID, its lines in their rows; nothing when there is none. Raises DbError.
std::optional<PaymentSlipEdit> LoadPaymentSlip(Db &db, const PaymentSlipSide &side, qint64 id);

// The latest closing date of an issued closing of the partner on or after date; nothing when there
// is none. Raises DbError.
std::optional<QDate> FindClosingOnOrAfter(Db &db, const PaymentSlipSide &side, qint64 partnerId, const QDate &date);
// True when an issued closing holds the slip. Raises DbError.
bool IsPaymentSlipClosed(Db &db, const PaymentSlipSide &side, qint64 slipId);

// Stores the slip. Checks in this order and stops at the first that fails, with its message
// (warning), storing nothing:
//   1. a partner of the register;
//   2. a date from 1900/01/01 through 9999/12/31, after the cleared-up-to date;
//   3. at least one line with a method code (where the side asks for one);
//   4. no line with an amount, note number or due date but no code;
//   5. every code a whole number from 0 to 32767 and every amount a number;
//   6. every filled due date a valid date;
//   7. no closing of the partner on or after the date.
// Then, in one transaction with the partner's account locked (the old and the new partner of a
// changed slip), the partner must still be in the register and the date after the cleared-up-to
// date (the stored date of a changed slip too, checked before the locks as well); a slip that a closing holds is refused, and so is one that another seat changed or deleted
// since it was read (its header or any line); check 7 is made again; the slip number comes from the counter.
// The header stores SumMoney and the five class sums; a line is stored for every row with a code,
// ItemNo its row, an empty due date as NULL. True when stored: edit then holds the stored slip.
// A database failure is shown by ReportDbError and gives False.
bool SavePaymentSlip(Db &db, const PaymentSlipSide &side, PaymentSlipEdit &edit);

// Deletes the slip after "伝票を削除します。よろしいですか？" (Yes/No): header and lines in one
// transaction with the partner's account locked. A slip dated on or before the cleared-up-to date
// is refused with the save's message (before the question and again in the transaction); so is one
// that a closing holds, or that another seat changed or deleted since it was read. Without a stored slip: "削除する伝票はありま
// せん。". True when deleted.
bool DeletePaymentSlip(Db &db, const PaymentSlipSide &side, const PaymentSlipEdit &edit);

// One slip of a list.
struct PaymentListRow {
    qint64 ID = 0;
    QDate date;
    qint64 CardNo = 0;
    qint64 partnerId = 0;
    QString partnerName; // empty when the partner is gone
    Currency SumMoney;
    std::array<Currency, 5> byClass;
    QString memo;
    bool closed = false; // a closing holds it
};
// The slips dated from `from` through `to` (both included; an invalid date leaves that end open),
// by date and slip number. Raises DbError.
QList<PaymentListRow> ListPaymentSlips(Db &db, const PaymentSlipSide &side, const QDate &from, const QDate &to);

// The partners to pick from, by number.
struct PartnerChoice {
    qint64 ID = 0;
    QString No;
    QString Name;
};
QList<PartnerChoice> ReadPartnerChoices(Db &db, const PaymentSlipSide &side);

// A partner's terms as the slip's terms box shows them.
struct PartnerTermsText {
    QString deal;       // 【取引区分】
    QString closing;    // 【締め日】
    QString due;        // 【回収予定日】 / 【支払予定日】
    QString method;     // 【回収方法】 / 【支払方法】
};
// "［" class word "］" method name of a method code; "----" for codes of 100 and below.
QString UsualMethodText(Db &db, int howtoNo);
// The terms of a partner of the register (`Fix_0` deal kind, `Fix_1` closing day, `Fix_2` month and
// `Fix_3` day of payment, `Fix_4` usual method): "情報なし" and "----" for a partner without a deal
// kind or not in the register. Raises DbError.
PartnerTermsText PartnerTermsOf(Db &db, const PaymentSlipSide &side, qint64 partnerId);

// One issued closing of a partner as the slip's history shows it.
struct ClosingHistoryRow {
    QDate SimeDate;
    QDate SihaDate;
    Currency ZenClaim;
    Currency paid;
    Currency ConTotal;
    Currency ConClaim;
};
// The partner's issued closings by closing date and due date. Raises DbError.
QList<ClosingHistoryRow> LoadClosingHistory(Db &db, const PaymentSlipSide &side, qint64 partnerId);

// The amount the history's pastes put into a row: the closing's total of slips with tax
// ("売上額貼り付け", "仕入額貼り付け"), its balance ("残高貼り付け"), or its balance less the
// other rows' amounts ("残高回収合計一致", "残高支払合計一致"; otherRows: the amount cells of every
// other row, texts that are no number counting 0).
enum class HistoryPaste { Sales, Balance, BalanceLessOthers };
Currency PasteAmount(HistoryPaste paste, const ClosingHistoryRow &closing, const QStringList &otherRows);
