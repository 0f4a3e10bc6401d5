#pragma once

#include "ledger/PaymentSlip.h"
#include "ledger/PaymentSlipList.h"

#include <QDate>
#include <QList>
#include <QString>

class Db;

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
// The customer's invoices by closing date and collection date. Raises DbError.
inline QList<ClosingHistoryRow> LoadClaimHistory(Db &db, qint64 customerId)
{
    return LoadClosingHistory(db, CustomerPaymentSide(), customerId);
}

// The customer's collection terms as the slip's terms box shows them. Raises DbError.
inline PartnerTermsText CustomerTermsOf(Db &db, qint64 customerId)
{
    return PartnerTermsOf(db, CustomerPaymentSide(), customerId);
}

// The list report of payment slips dated from `from` through `to` (both included).
inline const QString DepoSlipListReportName = QStringLiteral("普通紙Ａ４（入金伝票一覧表）");
const PaymentListWords &DepoSlipListWords();
inline bool PrintDepoSlipList(Db &db, TPrevX &canvas, const PrintSettings &settings, const FoundInfoRow &company,
                              const QDate &from, const QDate &to, const QDate &today = QDate::currentDate())
{
    return PrintPaymentSlipList(db, CustomerPaymentSide(), DepoSlipListWords(), canvas, settings, company, from, to,
                                today);
}
