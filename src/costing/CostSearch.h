#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>
#include <vector>

class Db;
struct CostSheet;

// The narrowing and order of the cost-sheet list ("商品絞込・並べ替え"): the conditions the search
// dialog gathers, kept by the sheet window from one search to the next, and the statement they
// give. Every value typed goes into the statement as a bound parameter.

// The price comparison, in the order of the dialog's list: "～", "＝", "以上", "以下".
enum class PriceCompare { None = -1, Between = 0, Equal = 1, AtLeast = 2, AtMost = 3 };
QStringList PriceCompareNames();

// The sort orders, in the order of the dialog's list.
QStringList CostSortNames();

struct CostSearchFilter {
    QString code;             // the sheet's number (codeno 0) or code (codeno 1, 2); empty: any
    QString name;             // part of the name
    QString bunruiNo;         // class; empty: any
    QString kubunNo;          // division; empty: any
    std::optional<QDate> from; // registration date from, only when ticked
    std::optional<QDate> to;
    QString priceFrom;        // first price value
    QString priceTo;          // second price value ("～" only); empty: no upper bound
    PriceCompare compare = PriceCompare::None;
    int sort = -1;            // index into CostSortNames(), -1: by CostNo

    bool operator==(const CostSearchFilter &) const = default;
};

struct CostSearchStatement {
    QString sql;
    QVariantList params; // in the order of the "?" (as DbValue::param gives them)
};

// The columns the sheet list reads of every sheet.
inline constexpr char CostListColumns[] =
    "CostNo, CostName, BunruiNo, KubunNo, TourokuDate, Price, Genka, TaxFlg, Taxation, FreeInt, GoodsCode, GoodsNo, Bmp";

// Why the conditions cannot be searched: a number box (the sheet number when codeno is 0, the
// prices) holding something else than a number. Empty when they can.
QString CostSearchRefusal(const CostSearchFilter &filter, int codeno);

// The statement of the list: every sheet with CostNo above 0, narrowed by the conditions set and
// ordered by the sort chosen (CostNo last, so that equal keys keep one order). An empty price
// counts as 0, except the second value of "～", which leaves the range open upwards.
CostSearchStatement CostSearchSql(const CostSearchFilter &filter, int codeno);

// The sheets of the list as the search gives them, in its order, with the list's columns
// (CostListColumns) filled. Throws DbError when the list cannot be read.
std::vector<CostSheet> ReadCostList(Db &db, const CostSearchFilter &filter, int codeno);
