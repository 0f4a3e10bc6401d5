#pragma once

#include "common/Currency.h"
#include "common/Tax.h"
#include "data/SqliteParallelRead.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class Db;

// The consumption-tax worksheets of a fiscal year: for every closing date and partner, the
// tax-inclusive taxable and the non-taxable sales and purchases, taken from what the slips,
// invoices and payment statements stored (never re-read from today's registers, never
// recomputed), then the simplified-taxation worksheet and the standard-taxation lists.
//
// Two aggregations exist. Periods that start before the company's tax-change date take the
// "pre-change" one (one taxable column for sales and for purchases); periods from it take the
// "revised" one, which splits every taxable amount into the standard 10 % and the reduced 8 %
// rate. Only the period start decides: a period across the tax-change date counts wholly as one
// before it.

// Where a row's amounts come from (`CardNo`); 0 marks the total row.
namespace TaxSheetSource {
inline constexpr int Total = 0;
inline constexpr int CashSales = 1;      // cash sales slips: "売上" "現金"
inline constexpr int CreditSales = 2;    // invoices (and credit slips): "売上" "売掛"
inline constexpr int CashPurchases = 3;  // received cash purchase slips: "仕入" "現金"
inline constexpr int CreditPurchases = 4; // payment statements (and credit slips): "仕入" "買掛"
} // namespace TaxSheetSource

struct TaxSheetRow {
    int YearNo = 0;  // of the closing date; 0 on the total row
    int MonthNo = 0;
    int DayNo = 0;   // of the closing date; 31 on cash rows (the month's last day)
    QDate SimeDate;  // the row's (latest) closing date; today on the total row
    int CardNo = 0;  // TaxSheetSource
    qint64 ID = 0;   // customer or supplier
    QString Card;    // "売上" / "仕入"
    QString CType;   // "現金" / "売掛" / "買掛"
    QString CSName;  // the partner's name ("" when it is gone)
    // Tax-inclusive taxable and non-taxable amounts. The revised aggregation fills the rate
    // columns too; SalePrice = CustPrice10 + CustPrice8 and SuppPrice = SuppPrice10 + SuppPrice8.
    Currency SalePrice;
    Currency CustPrice10;
    Currency CustPrice8;
    Currency SaleNonPc;
    Currency SuppPrice;
    Currency SuppPrice10;
    Currency SuppPrice8;
    Currency SuppNonPc;

    bool isTotal() const { return CardNo == TaxSheetSource::Total; }
    bool isSales() const { return CardNo == TaxSheetSource::CashSales || CardNo == TaxSheetSource::CreditSales; }
    // The row's date: YearNo/MonthNo/DayNo with the day clamped to the month; invalid on the total row.
    QDate lineDate() const;
    bool operator==(const TaxSheetRow &) const = default;
};

// True when a period starting on `periodStart` takes the revised aggregation and tabs.
bool TaxSheetRevised(QDate periodStart, QDate taxChangeDate);

// The worksheet of a period: the total row first, then one row per closing date (pre-change) or
// month (revised), source and partner, ordered by year, month, day, (closing date,) source and
// partner. No row at all, not even the total, when nothing lies in the period. `today` stamps the
// total row. Raises DbError; CurrencyOverflow when a sum leaves the range of money.
// On SQLite the slips, invoices and statements are read split over up to `sqliteThreads`
// connections in one snapshot (SqliteParallelRead); the figures are the same as one connection's.
std::vector<TaxSheetRow> BuildTaxWorksheet(Db &db, QDate periodStart, QDate periodEnd, bool revised,
                                           QDate today = QDate::currentDate(), int sqliteThreads = SqliteReadThreads());

// ---- the fiscal year list and the period ----

// "2019年度" .. : six years up to this calendar year, oldest first, and the one that holds today
// (item 4 when today's month lies before the start month, else item 5).
struct TaxYearList {
    QStringList items;
    int selected = 5;
};
TaxYearList TaxYearItems(QDate today, int fiscalStartMonth);
// The fiscal year of the number in the first four characters of an item: from the 1st of the start
// month to the last day of the month eleven months on. Invalid dates for a text without a year.
struct TaxPeriod {
    QDate start;
    QDate end;
};
TaxPeriod TaxYearPeriod(const QString &yearItem, int fiscalStartMonth);
// The item of the fiscal year a period start lies in ("2021年度").
QString TaxYearItemOf(QDate periodStart, int fiscalStartMonth);
// "yyyy/MM/dd～yyyy/MM/dd".
QString TaxPeriodText(QDate start, QDate end);

// ---- simplified taxation ----

// The deemed purchase rate in percent of a business category: 0..5 give 90, 80, 70, 60, 50, 40;
// any other 60.
int DeemedPurchaseRate(int category);

struct SimplifiedLine {
    QString caption;
    QString amount; // plain decimal text, no separators
};
// Which of the three worksheets a period start takes: 'A' before 2014/04/01 (5 %), 'B' before the
// tax-change date (8 %), 'C' from it (10 % and 8 %).
char SimplifiedWorksheetKind(QDate periodStart, QDate taxChangeDate);
// The lines of the worksheet from the period's total row; none for an empty worksheet. Every
// product and quotient is exact before it is cut toward zero to yen, hundreds or thousands.
std::vector<SimplifiedLine> SimplifiedWorksheet(const std::vector<TaxSheetRow> &rows, int category,
                                                QDate periodStart, QDate taxChangeDate);

// ---- standard taxation ----

enum class StandardSheet {
    Inclusive,        // pre-change, as stored
    Exclusive,        // pre-change, tax-exclusive
    RevisedInclusive, // by rate, as stored
    RevisedExclusive, // by rate, tax-exclusive
};

// One row of a standard-taxation list: the texts of the first columns and the amounts of the
// others (an empty amount is an empty cell). Pre-change lists: taxable sales, taxable purchases,
// non-taxable sales, non-taxable purchases. Revised lists: sales 10 %, sales 8 %, purchases 10 %,
// purchases 8 %, non-taxable sales, non-taxable purchases.
struct StandardSheetLine {
    bool total = false;
    QDate date; // invalid on the total row
    QString card;
    QString ctype;
    QString name;
    std::vector<std::optional<Currency>> amounts;
};

// How tax-exclusive amounts are made: RemoveTax with the company's rounding (`Beam1End`) at each
// line's own date, and a total row that is the sum of the converted lines; or, with `convertAt`,
// every row (the total included) converted at that one date.
struct TaxExclusion {
    TaxCalendar calendar;
    int rounding = 0;
    std::optional<QDate> convertAt;
};

// The lines of a list from the worksheet rows (total first). Non-taxable amounts are never
// converted. The pre-change exclusive list leaves the purchase column of a sales row (and the
// sales column of a purchase row) empty. Raises CurrencyOverflow.
std::vector<StandardSheetLine> StandardSheetLines(const std::vector<TaxSheetRow> &rows, StandardSheet sheet,
                                                  const TaxExclusion &exclusion);
