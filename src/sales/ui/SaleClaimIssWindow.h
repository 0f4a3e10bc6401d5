#pragma once

#include "ledger/ui/ClosingWindow.h"

// "請求締切": the invoice closing run, the closing window with the customer side of the closing
// engine and the invoice's words.
class TfmSaleClaimIss : public ClosingWindow {
    Q_OBJECT
public:
    explicit TfmSaleClaimIss(Services &services, QWidget *parent = nullptr);
};
