#pragma once

#include "ledger/ui/IssuedClosingsWindow.h"

// "請求書": the invoices the closing run issued, with their collected marks, their cancelling
// ("請求取り消し"), the zoom to a line's sales or payment slip, and the invoice list and statement.
class TfmSaleClaimWri : public IssuedClosingsWindow {
    Q_OBJECT
public:
    TfmSaleClaimWri(Services &services, Db &db, QWidget *parent = nullptr);
};
