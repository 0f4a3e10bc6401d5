#pragma once

#include "ledger/ui/PaymentSlipWindow.h"

// "支払伝票": supplier payment slips, the payment-slip window with the supplier's tables and words,
// the supplier's payment terms and payment statements, and the report "普通紙Ａ４（支払伝票一覧表）".
class TfmSireDbitSlip : public PaymentSlipWindow {
    Q_OBJECT
public:
    explicit TfmSireDbitSlip(Services &services, QWidget *parent = nullptr);
};
