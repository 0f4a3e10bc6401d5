#pragma once

#include "common/Currency.h"
#include "common/Tax.h"
#include "data/FoundInfo.h"
#include "masters/EditSession.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>
#include <optional>
#include <vector>

class Db;
class Record;
class TPrevX;
struct PrintSettings;

// The goods register: the cost sheets of CostMast seen as the goods the business sells. A goods
// item is a cost sheet with the sale flag GoodsFlg and a goods number GoodsNo; the register
// filters and orders the sheets, sets and clears the sale flag, hands out goods numbers, edits the
// basic goods data of a sheet, deletes sheets that nothing uses and prints the goods list.

// The columns of a sheet the register reads and writes. A NULL number reads as 0, a NULL text as "".
struct GoodsRow {
    qint64 CostNo = 0;
    int GoodsNo = 0; // 0: none (stored as NULL)
    QString CostName;
    QString BunruiNo;
    QString KubunNo;
    QDate TourokuDate;
    Currency Genka;
    Currency Price;
    QString Unit;
    QString Taxation;
    bool TaxFlg = false;
    bool GoodsFlg = false;
    QDateTime LastDate;
    // The row as it was read or stored (the columns the register does not edit, and what a later
    // update compares with). Copies of a row share it.
    std::shared_ptr<const Record> stored;

    bool operator==(const GoodsRow &) const = default;
};

// The order and the filter of the list, by the item index of their combos.
namespace GoodsOrder {
inline constexpr int Entry = 0;    // "登録順": sheet number
inline constexpr int OneClass = 1; // "商品分類別": the sheets of one goods class
inline constexpr int ByClass = 2;  // "商品分類順": class, division, sheet number
inline constexpr int ByGoodsNo = 3; // "商品番号順"
} // namespace GoodsOrder
namespace GoodsFilter {
inline constexpr int All = 0;     // "すべての登録商品": every sheet
inline constexpr int ForSale = 1; // "販売対象商品": sheets not marked "not for sale"
inline constexpr int Goods = 2;   // "販売商品": sheets with the sale flag
} // namespace GoodsFilter

QStringList GoodsOrderNames();  // "登録順", "商品分類別", "商品分類順", "商品番号順"
QStringList GoodsFilterNames(); // "すべての登録商品", "販売対象商品", "販売商品"
QStringList GoodsTaxationNames(); // "課税", "軽８％", "非課税"

// The statement of the list and its parameters: every sheet with the columns the list shows, the
// class and division names among them, filtered and ordered as chosen; with the order
// "商品分類別" only the sheets of `bunruiNo`.
struct GoodsListStatement {
    QString sql;
    QVariantList params;
};
GoodsListStatement BuildGoodsQuery(int order, int filter, const QString &bunruiNo);

// The selling price without tax ("本体価格"): a price that includes tax loses it at today's rate of
// its taxation class, rounded by the company's mode; a price without tax is its own net price.
Currency GoodsNetPrice(const TaxCalendar &calendar, const QString &taxation, bool taxFlg, int mode, Currency price,
                       const QDate &today);
// The cost rate in percent ("原価率"): the material cost over the net price; 0 when the net price is
// not above 0.
double GoodsCostRate(Currency genka, Currency netPrice);

// The checks of a save: a goods class is required.
std::optional<Refusal> CheckGoods(const GoodsRow &row);

// --- Storage ------------------------------------------------------------------------------------
// Every routine raises DbError on a database failure.

std::optional<GoodsRow> LoadGoods(Db &db, qint64 costNo);

// Stores an edited sheet in one transaction when nobody changed it since it was read (else DbError
// ChangedByOther). SumTotal takes the material cost Genka; LastDate the time of the save; the
// columns the register does not edit keep what was read. Afterwards the row holds what was stored.
void SaveGoods(Db &db, GoodsRow &row);

// How many other sheets than `costNo` carry the goods number (0 for the number 0).
int CountOtherGoodsNo(Db &db, int goodsNo, qint64 costNo);

// Hands out the next goods number: one above the highest number stored, and above every number
// handed out before on any seat, so that two seats setting the sale flag at once never get the
// same number. The number is taken at once (in its own transaction when the caller runs none);
// one that is never saved leaves a gap.
int TakeNextGoodsNo(Db &db);

// What keeps a sheet from being deleted.
enum class GoodsUse {
    None,
    Component, // another sheet's recipe line uses it ("材料調書で使用しているため削除できません。")
    Sold,      // a sales slip line sells it ("伝票で使用しているため削除できません。")
    Forecast,  // the sales forecast names it
};
// The first use found; raises when it cannot be found out.
GoodsUse FindGoodsUse(Db &db, qint64 costNo);
// The refusal of a delete for a use; empty for none.
QString GoodsUseMessage(GoodsUse use);

// Deletes the stored sheet and its recipe lines in one transaction that first checks the uses
// again; ChangedByOther when another seat changed or deleted it since it was read.
GoodsUse DeleteGoods(Db &db, const GoodsRow &row);

// --- The list as shown and printed ---------------------------------------------------------------

struct GoodsListRow {
    qint64 CostNo = 0;
    bool GoodsFlg = false;
    int GoodsNo = 0;
    QString BunruiName;
    QString KubunName;
    QString CostName;
    Currency Price;
    Currency Genka;
    Currency JunPrice;
    double GenkaRate = 0;
};
// The rows of the list as filtered and ordered, with the net price and cost rate of today.
std::vector<GoodsListRow> ReadGoodsList(Db &db, int order, int filter, const QString &bunruiNo,
                                        const FoundInfoRow &company, const QDate &today = QDate::currentDate());

inline const QString GoodsListReportName = QStringLiteral("普通紙Ａ４（販売商品一覧表）");

// "販売商品一覧表": the rows on A4 portrait pages of 40, headed by the order and filter texts. False
// (nothing drawn) without rows.
bool PrintGoodsList(const std::vector<GoodsListRow> &rows, const QString &orderText, const QString &filterText,
                    TPrevX &canvas, const PrintSettings &settings, const QDate &today = QDate::currentDate());
