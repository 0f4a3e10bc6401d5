#pragma once

#include "ledger/ui/IssuedClosingsWindow.h"

class TPrevX;
struct PrintSettings;

// "支払書": the payment statements the payment closing run issued, with their paid marks, their
// undo ("支払取り消し"), the zoom to a line's purchase or payment slip, and the payment list and
// statement.
class TfmSireClaimWri : public IssuedClosingsWindow {
    Q_OBJECT
public:
    TfmSireClaimWri(Services &services, Db &db, QWidget *parent = nullptr);
    ~TfmSireClaimWri() override;

    bool PrintPaymentList(TPrevX &canvas, const PrintSettings &settings);
    bool PrintPaymentStatement(TPrevX &canvas, const PrintSettings &settings);
};
