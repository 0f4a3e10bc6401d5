#pragma once

#include "common/Currency.h"
#include "common/StockArithmetic.h"
#include "data/Record.h"
#include "ledger/StockJournal.h"
#include "stock/TotalAverage.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class Db;

// Stock-taking (棚卸): for one date, how much of every stock-managed food was counted next to its
// book stock, valued at a chosen unit price. The header lives in `AdjuMast`, one row per list line
// (group rows included, stored with FoodsID 0) in `AdjuDetl`, and while stock keeping is on one
// journal row of kind "5" per line with a difference, so that book stock from that date on equals
// the count.
//
// Book stock, counted stock and difference are held in purchase units as the exact quotients of
// the content units they stand for (94 pieces at 12 a case are 94/12 cases, never 7.833), so that
// what was counted comes back, posts and prints as counted; they are shown at 3 decimals. The
// journal counts content units. Messages go through ShowMessage, database failures through
// ReportDbError.

// The first sort key (`SortCls1`) and the second (`SortCls2`).
namespace StockTakeSort {
inline constexpr int ByFood = 0;     // 材料順: no group rows
inline constexpr int ByClass = 1;    // 分類１順
inline constexpr int ByStorage = 2;  // 保管庫順
inline constexpr int BySupplier = 3; // 仕入先順
inline constexpr int ByNumber = 0;   // 番号順
inline constexpr int ByName = 1;     // アイウエオ順
} // namespace StockTakeSort
QStringList StockTakeSortNames();    // "材料順" ..
QStringList StockTakeSubKeyNames();  // "番号順", "アイウエオ順"

// The valuation bases (`PriceType`).
namespace StockTakeBasis {
inline constexpr int Standard = 0; // 標準単価
inline constexpr int Last = 1;     // 最終仕入単価
inline constexpr int Average = 2;  // 総平均単価
} // namespace StockTakeBasis
QStringList StockTakeBasisNames();

// One line of the list: a group row (caption only) or a food.
struct TanaLine {
    bool isGroup = false;
    QString caption; // group rows: "【...】"
    int FoodsID = 0;
    QString FoodsNo;
    QString FoodsName;
    double Number = 0; // content units per purchase unit
    QString Unit;
    QString SiireUnit;
    QString ClsLCode, ClsName;
    QString StorageCode, StorageName;
    qint64 SupplierID = 0;
    QString SupplierNo, SupplierName;
    // Totals in purchase units.
    double book = 0;
    double counted = 0;
    double difference = 0; // book - counted
    // The same as whole purchase units and loose content units (the case display).
    double bookCases = 0, bookLoose = 0;
    double countCases = 0, countLoose = 0;
    double diffCases = 0, diffLoose = 0;
    Currency price; // valuation price per purchase unit, whole yen
    Currency value; // counted x price
    QString Note;   // 摘要
    bool operator==(const TanaLine &) const = default;
};

struct StockTake {
    qint64 ID = 0;     // 0 for a new stock-take
    qint64 CardNo = 0; // 0: drawn at save
    QDate AdjuDate;
    QString EditAdju; // the stock-take's name (入出庫先)
    int SortCls1 = 0;
    int SortCls2 = 0;
    int PriceType = 0;
    int PriceRate = 100;
    QString EmpCode;
    QString Memo;
    QList<TanaLine> lines;
};

struct StockTakeEdit {
    StockTake take;
    std::optional<Record> asRead; // none for a new stock-take; else the header with the stamp of its lines
};

// A quantity in purchase units in content units: the product snapped at 9 decimals, so that a
// quotient by the contents multiplied back is the quantity it was divided from.
double TanaContents(double inCases, double perCase);
// A quantity in purchase units split into whole purchase units and loose content units, worked
// out from the content units it stands for (7 cases and 10 pieces for 94/12 cases at 12).
CaseSplit SplitTanaQuantity(double inCases, double perCase);
// The value of a quantity in purchase units at a price per purchase unit: the exact product,
// worked from the content units the quantity stands for, rounded once to whole yen by the mode
// (StockValue). Without contents the quantity is taken in purchase units as it is.
Currency TanaValue(int mode, Currency price, double inCases, double perCase);
// A difference in purchase units as the journal takes it, in content units: the exact quantity
// where it has at most 4 decimals; beyond them cut toward zero. The save and the journal rebuild
// both post it so.
double TanaJournalQuantity(double difference, double perCase);
// The journal row of one stock-take line (line itemNo, food foodsId, its difference in purchase units
// of perCase content units): a shortage out and a surplus in, dated on the stock-take; none when
// the quantity comes to 0. What the save and the journal rebuild write alike.
std::optional<StockMove> StockTakeMoveOf(int itemNo, int foodsId, double difference, double perCase, const QDate &date,
                                         qint64 cardNo);
// A quantity in purchase units as the grid and the lists show it: at most 3 decimals; one that
// rounds to 0 there yet is not 0 (0.399 g of a 1000 g bag) by its first three digits ("0.000399").
QString TanaQuantityText(double inCases);

// The code a food shows: its ID when codeno is 0, else FoodsNo.
QString TanaFoodCode(const TanaLine &line, int codeno);
// The contents text of a line (ContentsUnitsText).
QString TanaContentsText(const TanaLine &line);

// Puts the food lines in the order of the keys (in memory) with a group row before each group
// when the first key is 1 to 3; earlier group rows are dropped.
QList<TanaLine> SortTanaLines(QList<TanaLine> lines, int sortCls1, int sortCls2, int codeno);

// The lines of a new stock-take: every stock-managed food with its book stock at the date
// (counted := book), valued on the basis at rate percent with the company's stock rounding,
// sorted by the keys. Raises DbError.
QList<TanaLine> BuildStockTakeLines(Db &db, const QDate &date, int basis, int rate, int sortCls1, int sortCls2,
                                    int codeno);
// The sum of the food lines' values. Raises CurrencyOverflow.
Currency StockTakeTotal(const QList<TanaLine> &lines);

// The cells of a line a user edits.
enum class TanaCell { Counted, Difference, Price, CountCases, CountLoose, DiffCases, DiffLoose, Note };

// Brings a food line up to date after one cell was typed: the typed figure cut at its decimals,
// the other of counted and difference from the book, then the value by the mode. In the case
// display a typed whole or loose figure joins the other part as the line holds it (every decimal
// of its loose units, though the grid shows 3), so that the same figures typed in either order
// give the same count. A text that is no number is refused with a message naming row and column
// and changes nothing. False when refused.
bool RecalcTanaLine(TanaLine &line, TanaCell cell, const QString &text, int mode, int row);

// The journal rows of a saved stock-take: per food line the difference in content units
// (TanaJournalQuantity, cut beyond 4 decimals), a shortage out and a surplus in, none for 0;
// dated on the stock-take.
QList<StockMove> StockTakeMovesOf(const StockTake &take);

// The stock-take with this ID, its lines by ItemNo regrouped by its keys (a stored first key 4 is
// read as 0 with second key 1); nothing when there is none. Raises DbError.
std::optional<StockTakeEdit> LoadStockTake(Db &db, qint64 id, int codeno);

// The latest stock-take, to preset a new one; nothing when there is none. Raises DbError.
std::optional<StockTake> LatestStockTake(Db &db);

// A date inside the cleared period: warns with the two-line message and answers true.
bool RefusesClearedStockTakeDate(Db &db, const QDate &date);
// A new stock-take on or before the latest one's date asks whether to go on; false on No.
bool ConfirmsNewStockTakeDate(Db &db, const QDate &date);

// Stores the stock-take: checks the name, the cleared period (its date, and a stored one's own
// date), the rate (1 to 100) and the texts
// against their columns (a message naming the field, nothing written), asks when a stock-take
// follows its date, then in one transaction the cleared period once more (another seat may have
// cleared the data while the question was open: the cleared-period warning, nothing written), the
// number, the header and the lines (refused with the "changed by another user" message when
// another seat changed or deleted the header or any line since this one read them) and the
// journal rows (replaced; none while stock keeping is off). SumPrice stores the total of the
// lines. True when stored; edit.asRead then holds the stored header with the stamp of its lines.
bool SaveStockTake(Db &db, StockTakeEdit &edit);

// Deletes the stock-take shown after asking: header, lines and journal rows in one transaction;
// refused when it is dated on or before the cleared-up-to date (the save's warning, before the
// question and again in the transaction) and when another seat changed or deleted the header or a
// line since it was read.
bool DeleteStockTake(Db &db, const StockTakeEdit &edit);
