#pragma once

#include "common/Currency.h"
#include "common/Periods.h"

#include <QList>
#include <QString>

#include <optional>

class Db;

// Cost of sales from the stock-takes, month by month: what the food really cost (last month's
// stock value + this month's received purchases - this month's stock value) against the month's
// sales and the recipe cost recorded on the sales slips; the foods with the largest stock-take loss
// of a month, and the goods whose recipes use a food.
//
// A month's stock value is its latest stock-take (by date, then ID), so an opening count taken at
// the start of a month does not add to the count at its end; the value of a December count is the
// opening stock of January. Only received purchase slips (入荷) count. Money is summed exactly; the
// rates are worked out here from the exact sums, and have no value for a month without sales.

struct CostOfSalesMonth {
    int YearNo = 0;
    int MonthNo = 0;
    Currency Sale;    // 売上高: net sales (SaleMast.JunTotal)
    Currency ZenTana; // 前月棚卸高: last month's stock value
    Currency Sire;    // 当月仕入高: received purchases (SireMast.JunTotal)
    Currency Tana;    // 当月棚卸高: this month's stock value
    Currency Genka;   // 売上原価: recipe cost of the goods sold (SaleMast.Genka)

    Currency Siyou() const { return ZenTana + Sire - Tana; } // 当月使用高
    Currency JituRieki() const { return Sale - Siyou(); }    // 実際利益
    Currency TanaRieki() const { return Sale - Genka; }      // 理論利益
    Currency Lossgaku() const { return Siyou() - Genka; }    // ロス額

    // Percent of the month's sales; nothing when the sales are 0.
    std::optional<double> JituRate() const { return percentOfSale(JituRieki()); }    // 実際利益率
    std::optional<double> TanaRate() const { return percentOfSale(TanaRieki()); }    // 理論利益率
    std::optional<double> CostRate() const { return percentOfSale(Siyou()); }        // 実際原価率
    std::optional<double> SaleRate() const { return percentOfSale(Genka); }          // 理論原価率
    std::optional<double> LossRate() const { return percentOfSale(Lossgaku()); }     // ロス率

    std::optional<double> percentOfSale(Currency value) const;
};

// Whether the month is one a data clear emptied: its last day on or before the cleared-up-to date
// (FoundInfo.DelDate; invalid: none).
bool IsClearedMonth(int year, int month, const QDate &cleared);

// The months of the window that have sales, received purchases, a stock-take or a stock-take in the
// month before, in year and month order. The months a data clear emptied show nothing, those after
// it what they showed before it. Raises DbError; CurrencyOverflow for sums out of range.
QList<CostOfSalesMonth> CostOfSalesMonths(Db &db, const DateRange &window);

// The window of the [Analysis] setting Between (months back, the current one included) around today.
DateRange CostOfSalesMonthWindow(int between, const QDate &today);

// "yyyy年mm月～yyyy年mm月": the window as the status bar shows it.
QString CostOfSalesPeriodText(const DateRange &window);

// A rate as the grids show it ("66.7%"), and as the reports print it ("66.7 %" right-justified in
// 13 characters); empty for no rate.
QString RateText(const std::optional<double> &rate);
QString RatePrintText(const std::optional<double> &rate);

// One food of a month's loss ranking: a stock-take line that counted less than the book.
struct LossRankingRow {
    int FoodsID = 0;
    QString FoodsNo;
    QString FoodsName;
    double Number = 0; // contents per purchase unit
    QString Unit;
    QString SiireUnit;
    double Difference = 0; // book - counted, purchase units
    Currency CostPrice;    // value per purchase unit
    Currency SaiPrice;     // the loss: Difference x CostPrice cut toward zero to whole yen
    double ACase = 0;      // whole purchase units of the difference
    double ABara = 0;      // the rest in content units, rounded at 3 decimals
};

// The stock-take lines of the month with a positive difference, by loss descending (ties by food
// and line), at most 40; none for a cleared month. Raises DbError.
QList<LossRankingRow> LossRanking(Db &db, int year, int month);

// One goods item whose own recipe lines use a food.
struct GoodsUsingFoodRow {
    int CostNo = 0;
    int GoodsNo = 0;
    QString CostName;
    QString NumberStr; // the quantity texts of its lines, as stored (" + " between several)
    double quantity = 0; // the sum of the lines' quantities, each rounded at 2 decimals
};

// The sellable sheets (GoodsFlg) with food lines (kind 1) of foodsId, one row per sheet, by summed
// quantity descending, then goods number; at most 40. A quantity text that is no number (or a
// fraction with divisor 0) counts 0. Raises DbError.
QList<GoodsUsingFoodRow> GoodsUsingFood(Db &db, int foodsId);
