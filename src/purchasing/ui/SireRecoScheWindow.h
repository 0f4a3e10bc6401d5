#pragma once

#include "ledger/ui/ClosingScheduleWindow.h"

class Db;
struct Services;

// "支払予定表": the payment statements still to pay (and with "支払済み含む" the paid ones of the
// display period), by payment date and supplier, for all suppliers or one; read only. The zoom
// opens a statement in the statements window; the print is "普通紙Ａ４（支払予定表）".
class TfmSireRecoSche : public ClosingScheduleWindow {
    Q_OBJECT
public:
    TfmSireRecoSche(Services &services, Db &db, QWidget *parent = nullptr);
};
