#pragma once

#include "ledger/ui/IssuedClosingsWindow.h"

// "支払書": the payment statements the payment closing run issued, with their paid marks, their
// undo ("支払取り消し"), the zoom to a line's purchase or payment slip, and the payment list and
// statement.
class TfmSireClaimWri : public IssuedClosingsWindow {
    Q_OBJECT
public:
    TfmSireClaimWri(Services &services, Db &db, QWidget *parent = nullptr);
};
