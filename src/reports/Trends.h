#pragma once

#include "common/Currency.h"
#include "common/Periods.h"

#include <QDate>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

class Db;
class TPrevX;
struct PrintSettings;

// The twelve-month trends of sales and purchases over one fiscal year: one row per customer,
// goods item or goods class (sales) or per supplier or ingredient (purchases), twelve monthly sums
// of the goods lines (item numbers below 9000) as gross amount (returns and discounts added back)
// or as quantity. Sales count every slip; purchases the received (入荷) slips only.
//
// One grouped query per build (key, month), pivoted here into the months of the year.

enum class TrendSide { Sales, Purchases };
enum class TrendMeasure { Amount, Quantity };

// The fiscal years of the year list: the calendar years five back to this one, "yyyy年度", oldest
// first, and the index of the fiscal year that holds today.
struct TrendYears {
    QStringList items;
    int current = 0;
};
TrendYears TrendYearList(int fiscalStartMonth, const QDate &today);
// The fiscal year that begins in `year`: the 1st of the start month to the day before the same
// day twelve months on.
DateRange TrendPeriod(int year, int fiscalStartMonth);
// The year of a list item ("2023年度" -> 2023); 0 when the text does not begin with one.
int TrendYearOf(const QString &item);
// "4月" ... "3月": the months of a year beginning with `firstMonth`.
QStringList TrendMonthTitles(int firstMonth);

struct TrendRow {
    qint64 id = 0; // Customer.ID, CostMast.CostNo, Supplier.ID, FoodsPri.ID; 0 for a goods class
    QString code;  // ClsMenu.BunruiNo for a goods class
    QString name;
    // Month 0 is the year's first; nothing where the key had no lines that month.
    std::array<std::optional<Currency>, 12> amounts;
    std::array<std::optional<double>, 12> quantities;
};

// The rows of a key (sales: 0 customer, 1 goods item, 2 goods class; purchases: 0 supplier,
// 1 ingredient) over the fiscal year that begins on year.from, in key order. Only keys still in
// their register appear. `partyId` (customer or supplier, 0: all) filters every key but 0.
// Raises DbError.
std::vector<TrendRow> QueryTrend(Db &db, TrendSide side, int key, TrendMeasure measure, const DateRange &year,
                                 qint64 partyId);

// A month's cell as the grid holds it: the sum's plain text, empty without lines.
QString TrendCellText(const TrendRow &row, int month, TrendMeasure measure);

// The A4 landscape report, drawn from the grid's texts: 30 rows to a page, the name and the
// twelve cells rounded to whole units. Pages are counted from `records` (the rows of the result),
// so an empty year prints its one empty grid row on page 1 of 0.
struct TrendReport {
    QString reportName; // the job title
    QString heading;    // "得意先別売上推移表"
    QString nameTitle;  // "得意先"
    QString storeNo;
    QString storeName;
    DateRange period;
    QString measure; // the measure list's text
    QDate today;
    QStringList monthTitles;
    QList<QStringList> rows; // the grid's rows: the name, then the twelve cell texts
    int records = 0;
    QString pageFormat = QStringLiteral("Page:%3d/%3d");
    QPoint pageAt{2455, 114};
};
bool PrintTrend(TPrevX &canvas, const PrintSettings &settings, const TrendReport &report);
