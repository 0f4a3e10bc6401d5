#pragma once

#include "print/ListReport.h"
#include "stock/CostOfSales.h"
#include "stock/StockInquiryReports.h"

#include <QList>

// The cost-of-sales reports, drawn from the rows the windows show after their last refresh:
// "[A4横]　棚卸原価計算（利益率）" and "[A4横]　棚卸原価計算（原価率）" (A4 landscape, 24 months a page)
// and "[A4横]　材料別棚卸ロス順位表" (A4 portrait despite its name, 40 rows). The period line of all
// three is the range of the month list ("期間：2024年4月～2025年3月"), also on the loss ranking,
// which itself covers one month of it.

// Which monthly list.
enum class CostOfSalesList { ProfitRate, CostRate };

// The period line of a month list; empty without months.
QString CostOfSalesPeriodLine(const QList<CostOfSalesMonth> &months);

ListReport CostOfSalesMonthReport(CostOfSalesList which, const StockReportHead &head,
                                  const QList<CostOfSalesMonth> &months);
ListReport LossRankingReport(const StockReportHead &head, const QList<CostOfSalesMonth> &months,
                             const QList<LossRankingRow> &rows);
