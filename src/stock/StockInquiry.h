#pragma once

#include "stock/StockBook.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

class Db;

// The three questions the stock inquiry asks of the journal, as plain results for its window and
// reports: the stock at a date and its value, a period's movements per food, and the history of
// one food. Every figure is a reading of StockBook.h; quantities are shown in purchase units.
//
// Grouping (the same choice on the first two): 0 all foods (by ID), 1 the food's class
// (ClsFoods1), 2 its storage (Storage), 3 its supplier (Supplier). A group item is the register
// row's code (the supplier's ID as text): with an item only that group's foods are listed; without
// one every food is listed group by group, each group under a heading "【name】" ("【分類なし】"
// when the food's code names no register row). Groups follow their code, the foods within a group
// their code (FoodsNo, then ID), so both engines list alike.
namespace StockInquiry {

inline constexpr int GroupNone = 0;
inline constexpr int GroupClass = 1;
inline constexpr int GroupStorage = 2;
inline constexpr int GroupSupplier = 3;

// The items of the grouping box ("全材料", "分類１", "保管庫", "仕入先").
QStringList GroupingNames();

// One row of a register a list may be filtered by.
struct GroupItem {
    QString key; // the code, or the supplier's ID as text
    QString name;
    bool operator==(const GroupItem &) const = default;
};
// The rows of the grouping's register by code (suppliers by ID); none for grouping 0.
QList<GroupItem> GroupItems(Db &db, int grouping);

enum class RowKind { Food, Heading, Subtotal };

// ---- the stock list ------------------------------------------------------------------------------

struct StockListRow {
    RowKind kind = RowKind::Food;
    QString heading;      // Heading: "【…】"
    StockListLine line;   // Food
    Currency subtotal;    // Subtotal: the group's amount
};
struct StockListResult {
    QList<StockListRow> rows;
    Currency total;
    int foods = 0; // food rows
};
// The stock at asOf (rows of that day included) of every stock-managed food with journal rows up
// to it, valued on the base (StockPriceStandard, StockPriceLast); grouped with a heading and a
// "小計" row per group when a grouping but no item is chosen.
StockListResult stockList(Db &db, const QDate &asOf, int grouping, const std::optional<QString> &groupKey, int priceBase);

// ---- the in/out summary --------------------------------------------------------------------------

struct InOutRow {
    RowKind kind = RowKind::Food; // Food or Heading
    QString heading;
    StockFood food;
    // purchase units, each rounded at three decimals; 0 for a food of contents 0
    double carryOver = 0; // 繰越: before the start
    double in = 0;        // 入庫 within the period
    double out = 0;       // 出庫 within the period
    double stock = 0;     // 在庫: the stock at the end in content units, in purchase units
};
struct InOutResult {
    QList<InOutRow> rows;
    int foods = 0;
};
// Every stock-managed food with journal rows before the end: carried in, in, out and the stock at
// the end of the period start..end.
InOutResult inOutSummary(Db &db, const QDate &start, const QDate &end, int grouping, const std::optional<QString> &groupKey);

// ---- the history of one food ---------------------------------------------------------------------

// At most this many lines; a longer history is cut and marked.
inline constexpr int HistoryLineLimit = 1000;
inline constexpr char16_t HistoryCutMarker[] = u"  ----  以下省略  ----";

// The label of a movement kind: "繰越", "仕入", "売上", "入出", "棚卸" (empty for another).
QString KindLabel(QStringView card);

// One slip's movements of the food on one day.
struct HistoryLine {
    QDate date;
    QString card; // the movement kind
    qint64 cardNo = 0;
    QString counterpart; // supplier, customer, the in/out line's note, the stock-take's name
    double in = 0;       // purchase units, rounded at three decimals
    double out = 0;
    double stock = 0; // running stock after the line: kept in content units, in purchase units
};
struct StockHistory {
    double carryOver = 0; // purchase units before the start
    QList<HistoryLine> lines;
    bool cut = false; // more lines than HistoryLineLimit: the rest is left out
    // over the lines shown: in and out at four decimals, and the last running stock (the
    // carry-over without lines)
    double totalIn = 0;
    double totalOut = 0;
    double finalStock = 0;
};
// The movements of one food from start to end, one line per date, kind and slip number. A food that
// is not stock-managed (or does not exist) has an empty history.
StockHistory history(Db &db, int foodsId, const QDate &start, const QDate &end);

} // namespace StockInquiry
