#pragma once

#include "common/Currency.h"
#include "ledger/PaymentSlip.h"

#include <QDate>
#include <QList>
#include <QString>

class Db;
class TPrevX;
struct PrintSettings;
struct FoundInfoRow;
struct CustomerRow;

// Customer payment slips (`MInnMast`, `MInnDetl`): the money received from customers, on the
// payment-slip routines of the ledger with the customer's tables and words.

const PaymentSlipSide &CustomerPaymentSide();

inline std::optional<PaymentSlipEdit> LoadDepoSlip(Db &db, qint64 id)
{
    return LoadPaymentSlip(db, CustomerPaymentSide(), id);
}
inline bool SaveDepoSlip(Db &db, PaymentSlipEdit &edit)
{
    return SavePaymentSlip(db, CustomerPaymentSide(), edit);
}
inline bool DeleteDepoSlip(Db &db, const PaymentSlipEdit &edit)
{
    return DeletePaymentSlip(db, CustomerPaymentSide(), edit);
}
inline QList<PaymentListRow> ListDepoSlips(Db &db, const QDate &from, const QDate &to)
{
    return ListPaymentSlips(db, CustomerPaymentSide(), from, to);
}

// The customers to pick from, by number.
struct CustomerChoice {
    qint64 ID = 0;
    QString CustomerNo;
    QString CustomerName;
};
QList<CustomerChoice> ReadCustomerChoices(Db &db);

// One issued invoice of a customer as the payment slip's history shows it.
struct ClaimHistoryRow {
    QDate SimeDate;
    QDate SihaDate;
    Currency ZenClaim;
    Currency ConInMoney;
    Currency ConTotal;
    Currency ConClaim;
};
// The customer's invoices by closing date and collection date. Raises DbError.
QList<ClaimHistoryRow> LoadClaimHistory(Db &db, qint64 customerId);

// The amount the history's pastes put into a row: "売上額貼り付け" the invoice's sales with tax,
// "残高貼り付け" its amount claimed, "残高回収合計一致" the amount claimed less the other rows'
// amounts (otherRows: the amount cells of every other row).
enum class HistoryPaste { Sales, Balance, BalanceLessOthers };
Currency PasteAmount(HistoryPaste paste, const ClaimHistoryRow &invoice, const QStringList &otherRows);

// The customer's collection terms as the slip's terms box shows them.
struct CustomerTermsText {
    QString deal;       // 【取引区分】
    QString closing;    // 【締め日】
    QString collection; // 【回収予定日】
    QString method;     // 【回収方法】
};
CustomerTermsText DescribeCustomerTerms(Db &db, const CustomerRow &customer);

// The list report of payment slips dated from `from` through `to` (both included): A4 landscape,
// 30 rows a page. False, drawing nothing, when no slip lies in the range. Raises DbError.
inline const QString DepoSlipListReportName = QStringLiteral("普通紙Ａ４（入金伝票一覧表）");
bool PrintDepoSlipList(Db &db, TPrevX &canvas, const PrintSettings &settings, const FoundInfoRow &company,
                       const QDate &from, const QDate &to, const QDate &today = QDate::currentDate());
