#pragma once

#include "analysis/TaxWorksheets.h"

#include <QColor>
#include <QDate>
#include <QString>
#include <QStringList>

#include <vector>

class TPrevX;
struct PrintSettings;

// The printed consumption-tax worksheets, on A4 landscape: the simplified worksheet on one page,
// and the standard-taxation lists with the period total as their first row (26 rows a page; the
// lists by rate 25, under a two-row title band).

// What the page heads show besides the rows.
struct TaxReportHead {
    QString storeNo;
    QString storeName;
    QString yearItem; // "2024年度"
    QDate start;
    QDate end;
    QDate today = QDate::currentDate();
};

// "2024年度（2024/04/01～2025/03/31）": the year of the item, then the period.
QString TaxReportPeriodLine(const TaxReportHead &head);

// The colours of the worksheets: grid total rows; report title bands, total bands and stripes.
QColor TaxGridTotalColor();
QColor TaxReportTitleColor();
QColor TaxReportTotalColor();
QColor TaxStripeColor();

// The column titles of the standard-taxation grids and lists (columns 1 to n).
QStringList StandardSheetTitles(bool revised);

// Rows per page of the two list reports.
inline constexpr int StandardRowsPerPage = 26;
inline constexpr int RevisedRowsPerPage = 25;

// "簡易課税": the worksheet's captions and amounts. False without lines.
bool PrintTaxSimplified(TPrevX &canvas, const PrintSettings &settings, const TaxReportHead &head,
                        const std::vector<SimplifiedLine> &lines);
// "本則課税（税込）" / "本則課税（税抜）" (exclusive): the pre-change lists. False without lines.
bool PrintTaxStandard(TPrevX &canvas, const PrintSettings &settings, const TaxReportHead &head,
                      const std::vector<StandardSheetLine> &lines, bool exclusive);
// The same titles, by rate. False without lines.
bool PrintTaxStandardRevised(TPrevX &canvas, const PrintSettings &settings, const TaxReportHead &head,
                             const std::vector<StandardSheetLine> &lines, bool exclusive);
