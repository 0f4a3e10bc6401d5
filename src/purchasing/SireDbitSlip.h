#pragma once

#include "ledger/PaymentSlip.h"
#include "ledger/PaymentSlipList.h"

// Supplier payment slips (`MOutMast`, `MOutDetl`): the money paid to suppliers, on the payment-slip
// routines of the ledger with the supplier's tables and words.

const PaymentSlipSide &SupplierPaymentSide();

inline std::optional<PaymentSlipEdit> LoadDbitSlip(Db &db, qint64 id)
{
    return LoadPaymentSlip(db, SupplierPaymentSide(), id);
}
inline bool SaveDbitSlip(Db &db, PaymentSlipEdit &edit)
{
    return SavePaymentSlip(db, SupplierPaymentSide(), edit);
}
inline bool DeleteDbitSlip(Db &db, const PaymentSlipEdit &edit)
{
    return DeletePaymentSlip(db, SupplierPaymentSide(), edit);
}
inline QList<PaymentListRow> ListDbitSlips(Db &db, const QDate &from, const QDate &to)
{
    return ListPaymentSlips(db, SupplierPaymentSide(), from, to);
}
// The supplier's payment terms as the slip's terms box shows them. Raises DbError.
inline PartnerTermsText SupplierTermsOf(Db &db, qint64 supplierId)
{
    return PartnerTermsOf(db, SupplierPaymentSide(), supplierId);
}

// The list report of payment slips dated from `from` through `to` (both included).
inline const QString DbitSlipListReportName = QStringLiteral("普通紙Ａ４（支払伝票一覧表）");
const PaymentListWords &DbitSlipListWords();
inline bool PrintDbitSlipList(Db &db, TPrevX &canvas, const PrintSettings &settings, const FoundInfoRow &company,
                              const QDate &from, const QDate &to, const QDate &today = QDate::currentDate())
{
    return PrintPaymentSlipList(db, SupplierPaymentSide(), DbitSlipListWords(), canvas, settings, company, from, to,
                                today);
}
