#pragma once

#include "common/Periods.h"
#include "print/ListReport.h"
#include "reports/PartnerLedger.h"

#include <QDate>
#include <QString>

class TPrevX;
struct PrintSettings;

// The four ledger reports, drawn from the rows the ledger windows show: the balance summary
// ("普通紙Ａ４（得意先残高集計表）", "普通紙Ａ４（仕入先残高集計表）") and the ledger of one partner
// ("普通紙Ａ４（得意先元帳）", "普通紙Ａ４（仕入先元帳）"), A4 portrait, 40 rows a page.

// What the page heads show besides the rows.
struct LedgerReportHead {
    QString storeNo;
    QString storeName;
    DateRange period;
    bool withCash = false; // the period line says so
    QDate today = QDate::currentDate();
};

// The balance summary: one row per partner, the totals line under the last row (below the frame
// when that row is the 40th of its page). Without partners one page with its head.
ListReport BalanceReportLayout(const LedgerSide &side, const BalanceSummary &summary, const LedgerReportHead &head);
// The ledger: every line (a line whose goods item is gone, with an empty name, too), then the
// totals line as one more row, alone on a next page when the lines fill the last one.
ListReport LedgerReportLayout(const LedgerSide &side, const Ledger &ledger, const QString &partyName,
                              const LedgerReportHead &head);

// Draw them; always True.
bool PrintBalanceReport(TPrevX &canvas, const PrintSettings &settings, const LedgerSide &side,
                        const BalanceSummary &summary, const LedgerReportHead &head);
bool PrintLedgerReport(TPrevX &canvas, const PrintSettings &settings, const LedgerSide &side, const Ledger &ledger,
                       const QString &partyName, const LedgerReportHead &head);
