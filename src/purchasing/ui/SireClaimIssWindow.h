#pragma once

#include "ledger/ui/ClosingWindow.h"

// "支払締切": the payment closing run, the closing window with the supplier side of the closing
// engine and the payment statement's words.
class TfmSireClaimIss : public ClosingWindow {
    Q_OBJECT
public:
    explicit TfmSireClaimIss(Services &services, QWidget *parent = nullptr);
};
