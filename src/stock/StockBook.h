#pragma once

#include "common/Currency.h"
#include "common/StockArithmetic.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

class Db;
class SqliteParallelRead;
class TaxCalendar;

// Reading the stock movement journal `Stockfoods` (written by ledger/StockJournal.h). There is no
// stock field anywhere: every stock figure of the program (inquiry, stock-take, cost of sales,
// data clear) is a sum over the journal, and comes from here.
//
// The rule. Only rows with OutInFlag set count (a purchase line not yet received has it off); a
// row counts on its DueDate (WillDate and Pros play no part). Quantities are in content units
// (FoodsPri.Unit) and may be negative.
//
// Exact sums. Every writer rounds a quantity at four decimals, so each row is read as a whole
// count of ten-thousandths and the counts are added as integers: a sum never depends on the order
// in which the engine adds the rows, and both engines give the same figure. A sum is then rounded
// half away from zero at three decimals (StockQuantity::rounded), the precision every stock figure
// is shown and compared at.
//
// Foods not stock-managed (FoodsPri.NoStkFlg set) keep journal rows like any other food but are
// never listed: the per-food sums below hold them (a caller asking for one food gets its figure),
// the listings (StockManagedFoods, StockListAt) leave them out. A food whose flag was never set
// (NULL) is stock-managed.
//
// Every function raises DbError when the database cannot be read.
//
// On SQLite the sums of every food are read split over several connections in one snapshot
// (SqliteParallelRead), the foods shared out among them, each food's rows summed as one statement
// over the whole journal sums them. A function given `read` reads in that split read, so that a
// caller reading more in the same snapshot passes its own; without one it makes its own.

// A sum of journal quantities: a whole count of ten-thousandths of a content unit.
struct StockQuantity {
    qint64 count = 0;

    // The count of one quantity as a writer stored it (nearest ten-thousandth).
    static StockQuantity of(double quantity);
    // The sum, rounded half away from zero at three decimals: 1.0005 gives 1.001, -2.5005 -2.501.
    double rounded() const;
    StockQuantity &operator+=(StockQuantity other)
    {
        count += other.count;
        return *this;
    }
    bool operator==(const StockQuantity &) const = default;
};

// ---- sums per food ------------------------------------------------------------------------------

// The book stock of every food with counting rows at date asOf: in minus out over its rows with
// DueDate <= asOf (rows of that day included), rounded at three decimals. A food without such rows
// is not in the map (its stock is 0).
QHash<int, double> BookStockAt(Db &db, const QDate &asOf, SqliteParallelRead *read = nullptr);
// The same for one food (0 when it has no counting rows).
double BookStockOf(Db &db, int foodsId, const QDate &asOf);
// The same, the exact sum before its rounding.
StockQuantity BookStockCountOf(Db &db, int foodsId, const QDate &asOf);

// What the journal holds of every food at date asOf, read in one pass over its rows with
// DueDate <= asOf: the book stock (as BookStockAt) and the open orders of two states: the NumberL
// of the rows not yet counting (OutInFlag off) whose Pros is `ordered` ("発注") or `onHold`
// ("保留"), each rounded at three decimals. A figure is missing where the food has no such rows; a
// food with none of the three is not in the map. On SQLite the pass is split over the connections
// of one snapshot (SqliteParallelRead), with the same figures.
struct StockPosition {
    std::optional<double> stock;
    std::optional<double> ordered;
    std::optional<double> onHold;
};
QHash<int, StockPosition> StockPositionsAt(Db &db, const QDate &asOf, const QString &ordered, const QString &onHold);

// The carry-over into a period that starts on `start`: the book stock per food over rows with
// DueDate < start (rows of that day excluded).
QHash<int, double> StockBefore(Db &db, const QDate &start);
// The same, the exact sums before their rounding.
QHash<int, StockQuantity> StockCountBefore(Db &db, const QDate &start, SqliteParallelRead *read = nullptr);

// What came in and went out of a food within a period, each rounded at three decimals.
struct StockFlow {
    double in = 0;  // sum of NumberL
    double out = 0; // sum of NumberR
    bool operator==(const StockFlow &) const = default;
};
// The flows per food over the counting rows with from <= DueDate <= to. A food without such rows
// is not in the map.
QHash<int, StockFlow> StockFlowBetween(Db &db, const QDate &from, const QDate &to);
// The same, the exact sums before their rounding.
struct StockFlowCount {
    StockQuantity in;
    StockQuantity out;
};
QHash<int, StockFlowCount> StockFlowCountBetween(Db &db, const QDate &from, const QDate &to, SqliteParallelRead *read = nullptr);
// Both sums of a period from `start` to `end` at once: the carry-over (as StockCountBefore) and
// the flows (as StockFlowCountBetween), the same figures. A split read on SQLite reads each food's
// rows once for both.
struct StockPeriodCounts {
    QHash<int, StockQuantity> carried;
    QHash<int, StockFlowCount> flows;
};
StockPeriodCounts StockCountsOfPeriod(Db &db, const QDate &start, const QDate &end, SqliteParallelRead *read = nullptr);

// ---- single movements ---------------------------------------------------------------------------

// One counting journal row.
struct StockMovement {
    QString Card;      // the movement kind (StockMoveKind)
    qint64 CardID = 0; // the source slip's header ID
    int ItemNo = 0;
    int FoodsID = 0;
    double NumberL = 0; // in, content units
    double NumberR = 0; // out, content units
    QDate DueDate;
    QString Pros;
    qint64 CardNo = 0;  // the source slip's number
    bool operator==(const StockMovement &) const = default;
};
// The counting rows of one food with from <= DueDate <= to, by date, kind, slip number and line.
QList<StockMovement> StockMovementsOf(Db &db, int foodsId, const QDate &from, const QDate &to);

// ---- foods and their stock value ------------------------------------------------------------------

// A stock-managed food with what the stock figures and their valuation read of it.
struct StockFood {
    int ID = 0;
    QString FoodsNo;
    QString FoodsName;
    double Number = 0; // content units per purchase unit
    QString Unit;      // content unit
    QString SiireUnit; // purchase unit
    QString ClsLCode;
    QString StorageCode;
    qint64 SupplierID = 0;
    Currency Price;     // standard price
    bool TaxChk = false; // the standard price includes tax
    QString Taxation;   // taxation class
    Currency LastPrice; // last purchase price
};
// Every stock-managed food (NoStkFlg not set), by ID.
QList<StockFood> StockManagedFoods(Db &db);

// The contents text of the stock lists and their prints: the contents right-aligned in five places
// and "unit/purchase unit" after them, whole within ContentsUnitsBytes code page 932 bytes whenever
// the two fit there side by side: a long unit ("本/ケース") takes places of the padding rather than
// being cut.
inline constexpr int ContentsUnitsBytes = 13;
QString ContentsUnitsText(const QString &number, const QString &unit, const QString &siireUnit);

// The valuation bases of stock ([StockData] CostPrice): "標準単価" and "最終仕入単価".
inline constexpr int StockPriceStandard = 0;
inline constexpr int StockPriceLast = 1;
QStringList StockPriceBaseNames();

// The unit price a food's stock is valued at on date (PickUnitPrice with the food's price, tax flag
// and class, average price none): the standard price without its tax, or the last purchase price
// when it is not 0 (else the standard value again). mode is the purchasing side's rounding
// (FoundInfo.TaxFrac_S).
Currency StockUnitPrice(const TaxCalendar &calendar, int priceBase, int mode, const StockFood &food, const QDate &date);

// One line of the stock list: a food, its book stock in content units, that stock in purchase
// units split into cases and loose content units (SplitIntoCases), and its value: the stock in
// content units at the unit price per purchase unit, to whole yen once (StockValue), as a
// stock-take of the same count values it.
struct StockListLine {
    StockFood food;
    double quantity = 0; // content units, rounded at three decimals
    CaseSplit split;     // inCases: purchase units; cases and loose
    Currency unitPrice;
    Currency amount;
};
// The stock list at date asOf: every stock-managed food with counting rows up to that date, by ID,
// valued on the base priceBase with the company's rounding of the purchasing side and tax dates.
QList<StockListLine> StockListAt(Db &db, const QDate &asOf, int priceBase);
