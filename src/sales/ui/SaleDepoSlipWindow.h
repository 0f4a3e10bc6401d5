#pragma once

#include "ledger/ui/PaymentSlipWindow.h"

// "入金伝票": customer payment slips, the payment-slip window with the customer's tables and words,
// the customer's collection terms and invoice history, and the report "普通紙Ａ４（入金伝票一覧表）".
class TfmSaleDepoSlip : public PaymentSlipWindow {
    Q_OBJECT
public:
    explicit TfmSaleDepoSlip(Services &services, QWidget *parent = nullptr);
};
