#pragma once

#include "ledger/ui/ClosingScheduleWindow.h"

class Db;
struct Services;

inline const QString CollectionScheduleReportName = QStringLiteral("普通紙Ａ４（回収予定表）");

// "回収予定表": the invoices still to collect (and with "回収済み含む" the collected ones of the
// display period), by collection date and customer, for all customers or one; read only. The zoom
// opens the invoice in the issued-invoices window; the print is "普通紙Ａ４（回収予定表）".
class TfmSaleRecoSche : public ClosingScheduleWindow {
    Q_OBJECT
public:
    TfmSaleRecoSche(Services &services, Db &db, QWidget *parent = nullptr);
};
