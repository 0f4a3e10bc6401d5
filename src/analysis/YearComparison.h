#pragma once

#include "analysis/SegmentSales.h"
#include "common/Currency.h"

#include <QColor>
#include <QDate>
#include <QString>

#include <optional>
#include <vector>

class Db;
class TPrevX;
struct PrintSettings;

// Sales of each calendar year against the year before, and of each month of one year against the
// same month a year earlier, per guest or per party, from the sales slip headers. Every slip
// counts; counts are 64-bit. A ratio is a real division x 100 cut toward zero at two decimals, and
// is empty when its divisor is 0.

// (a / b) x 100 cut at two decimals; none when b is 0.
std::optional<double> PercentOf(double a, double b);

struct YearComparisonRow {
    int year = 0;
    Currency sumPrice;
    qint64 numGuest = 0;
    std::optional<Currency> custPrice; // whole yen; none without guests
    std::optional<double> paSumPrice;
    std::optional<double> paNumGuest;
    std::optional<double> paCustPrice; // of the years' uncut spends, as the month page's total row
    std::optional<double> paZougenhi; // growth of sales over the year before
    std::optional<double> paRuikeihi; // running sales / running sales of the years before
};

// One row per year that has sales or follows a year with sales, up to today's calendar year, in
// ascending order.
std::vector<YearComparisonRow> QueryYearComparison(Db &db, SegmentUnit unit, QDate today);

struct MonthComparisonRow {
    bool total = false;
    int year = 0;
    int month = 0;  // 0 on the total row
    Currency coSumPrice;
    Currency zeSumPrice;
    std::optional<double> paSumPrice;
    qint64 coNumGuest = 0;
    qint64 zeNumGuest = 0;
    std::optional<double> paNumGuest;
    // Month rows: whole yen; the total row: two decimals, from the year's sums.
    std::optional<Currency> coCustPrice;
    std::optional<Currency> zeCustPrice;
    std::optional<double> paCustPrice;
    QDate condays() const { return month > 0 ? QDate(year, month, 1) : QDate(); }
};

// The total row first, then one row per month with sales in the year or in the year before;
// empty when neither year has sales.
std::vector<MonthComparisonRow> QueryMonthComparison(Db &db, SegmentUnit unit, int year);

// The grid texts of a ratio ("120.00 %") and of a spend (whole yen or two decimals).
QString PercentText(const std::optional<double> &value);

struct YearReportInput {
    SegmentUnit unit = SegmentUnit::Guest;
    QString storeNo;
    QString storeName;
    QDate today;
    QColor borderColor{0, 114, 168};   // the month grid's fixed border colour
    QColor stripeColor{219, 234, 242}; // its stripe colour
};
QString YearReportTitle(SegmentUnit unit);  // "売上前年比（客単価）"
QString MonthReportTitle(SegmentUnit unit); // "売上前年同月比（客単価）"
int YearReportPageCount(int rows);          // 26 rows a page
bool PrintYearComparison(TPrevX &canvas, const PrintSettings &settings, const YearReportInput &input,
                         const std::vector<YearComparisonRow> &rows);
bool PrintMonthComparison(TPrevX &canvas, const PrintSettings &settings, const YearReportInput &input, int year,
                          const std::vector<MonthComparisonRow> &rows);
