#pragma once

#include "common/Currency.h"
#include "common/Tax.h"
#include "data/FoundInfo.h"
#include "masters/EditSession.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

class Db;
class Record;
class TPrevX;
struct PrintSettings;

// The food register (table FoodsPri): the ingredients the business buys, one row per food and
// supplier, with the purchase unit and contents, the standard price and its tax treatment, the
// yield, the target stock, the classes and storage place and the nutrient values.

// The columns of a food that the register reads and writes. A NULL number reads as 0, a NULL text
// as "". LastPrice is the purchase slips' (the last price paid, without tax): the register shows
// it and never writes it.
struct FoodRow {
    qint64 ID = 0; // 0 for a food not stored yet
    int SupplierID = 0; // 0 for none
    QString FoodsNo;
    QString FoodsName;
    double Number = 0; // contents of one purchase unit, in Unit
    QString Unit;
    Currency Price; // the standard price of one purchase unit
    bool TaxChk = false; // Price includes tax
    QString SiireUnit;
    double Yield = 100; // usable percentage
    QString ClsLCode;
    QString ClsMCode;
    QString StorageCode;
    QString Taxation; // "課税", "軽８％" or "非課税"
    double TekiZai = 0; // target stock in purchase units
    bool NoStkFlg = false; // not stock-managed
    bool MarkFlg0 = false; // listed by the bulk fill of the stock in/out slip
    bool FreeBol = false;  // suspended
    Currency Ingr1, Ingr2, Ingr3, Ingr4, Ingr5, Ingr6, Ingr7, Ingr8;
    int weight = 0; // grams
    QString Memo;
    Currency LastPrice;
    QDateTime LastDate;
    // The row as it was read or stored; empty for a food not stored yet.
    std::shared_ptr<const Record> stored;

    bool operator==(const FoodRow &) const = default;
};

// The taxation classes offered, in this order: "課税", "軽８％", "非課税".
QStringList FoodTaxationNames();

// The bytes a food name keeps when it is saved.
inline constexpr int FoodNameBytes = 50;

// A new food: bought from the supplier given (0 for none), contents and price 0, yield 100,
// taxable ("課税"), tax-inclusive as [Tanka] TaxFlg says, not suspended.
FoodRow NewFood(int supplierID, bool priceIncludesTax);

// Whether a contents or a yield is one that line costs can divide by: a number above 0.
bool FoodMeasureHolds(double value);

// The check of a save: a food needs a name ("材料名が必要です。"), contents above 0 and a yield
// above 0.
std::optional<Refusal> CheckFood(const FoodRow &row);

// The faults of a stored food that line costs cannot use, as every cost of it divides by its
// contents and by its yield: "材料 ID=<id>「<name>」<usedIn>の内容量が <n> です。材料台帳で 0 より
// 大きい数値にしてください。", and the same of its 歩留り; none when both hold. A cost sheet never takes
// such a food, and the cost ledger update stops on one.
QStringList FoodCostFaults(qint64 id, const QString &name, double number, double yield, const QString &usedIn = QString());

// The name as a save keeps it: its first 50 bytes of code page 932, one less where the 50th byte
// would be the first of a double-byte character.
QString CutFoodName(const QString &name);

// The price "←単価代入" puts in from the last purchase: the last price as it is for a food whose
// price is tax-exclusive; made tax-inclusive (by the food's taxation class, today's rate and the
// rounding of the food's supplier) for one whose price includes tax.
Currency PriceFromLastPurchase(const FoodRow &row, const TaxCalendar &calendar, int rounding, QDate today);

// --- Storage ------------------------------------------------------------------------------------
// Every routine raises DbError on a database failure.

std::optional<FoodRow> LoadFood(Db &db, qint64 id);

// Stores the row in one transaction, the name cut to FoodNameBytes: a new food gets its ID, a
// stored one is updated unless another seat changed it since it was read (ChangedByOther).
// LastDate becomes the time of the save; LastPrice keeps what the purchase slips stored, also when
// one was saved after the food was read. Texts that do not fit their columns are refused with a
// message naming the field; nothing is written then.
void SaveFood(Db &db, FoodRow &row);

// Whether a food other than the one with this ID (0: a new food) has the code; with a supplier
// given, only that supplier's foods count. An empty code is never a duplicate.
bool IsFoodCodeDuplicate(Db &db, qint64 id, const QString &code, std::optional<int> supplierID = std::nullopt);

// What uses a food, as the lines the refusal of a delete lists ("原価台帳　12", "仕入伝票　105"), at most
// ten, in this order: cost sheets, purchase slips, sales slips, stock in/out slips, stock-takes,
// then stock journal rows of another kind; by number within each. The slips are found by their
// lines, whether or not stock keeping wrote journal rows for them; the journal's sales rows name
// the sales slips whose goods use the food. Carry-forward rows of the journal are no use.
QStringList ListFoodUsage(Db &db, qint64 id);

// Deletes the stored food in one transaction that first checks again that nothing uses it (uses,
// when given, receives the lines of ListFoodUsage then), together with its carry-forward rows of
// the stock journal. ChangedByOther when another seat changed or deleted it since it was read.
DeleteResult DeleteFood(Db &db, const FoodRow &row, QStringList *uses = nullptr);

// --- The list -----------------------------------------------------------------------------------

// The list orders ([Tanka] SuppSort): 0 the foods of one supplier, 1 by supplier, 2 by food code,
// 3 by name.
namespace FoodListOrder {
inline constexpr int OfSupplier = 0;
inline constexpr int BySupplier = 1;
inline constexpr int ByCode = 2;
inline constexpr int ByName = 3;
} // namespace FoodListOrder
QStringList FoodListOrderNames(); // "仕入先別", "仕入先順", "材料番号順", "材料名順"

// The food search: the fields filled narrow the list to the foods that have the code, whose name
// begins with the text (every character as typed, "*", "%" and "_" too), and that have the classes
// and the storage place. With every field empty it narrows nothing.
struct FoodFilter {
    QString code;
    QString name;
    QString cls1;
    QString cls2;
    QString storage;

    bool isEmpty() const;
    bool operator==(const FoodFilter &) const = default;
};

// What the list shows: the order, the supplier of order 0, which field is the food code ([Whole]
// codeno: 0 the ID, else FoodsNo), the order within a supplier ([Whole] SelectSort: 0 by name,
// else by code) and the food search in force, if any.
struct FoodListView {
    int order = FoodListOrder::OfSupplier;
    qint64 supplierID = 0;
    int codeno = 0;
    int selectSort = 0;
    std::optional<FoodFilter> filter;
};

// The statement of the list and its parameters (as DbValue::param gives them): ID, SupplierID,
// SupplierName, FoodsNo, FoodsName, Number, Unit, Price, TaxChk (and fTaxChk, its word "込" or "抜"),
// Taxation, Yield and SiireUnit of every food the view shows, in its order.
struct FoodListStatement {
    QString sql;
    QVariantList params;
};
FoodListStatement FoodListQuery(const FoodListView &view);

// --- Choices of the detail page ------------------------------------------------------------------

struct SupplierChoice {
    qint64 ID = 0;
    QString SupplierNo;
    QString SupplierName;
    int TaxFrac = 0;
};
// Every supplier in code order.
std::vector<SupplierChoice> ReadSupplierChoices(Db &db);
// The food classes 1 (ClsFoods1) and 2 (ClsFoods2) and the storage places (Storage), in code order.
std::vector<CodeChoice> ReadFoodClasses1(Db &db);
std::vector<CodeChoice> ReadFoodClasses2(Db &db);
std::vector<CodeChoice> ReadStoragePlaces(Db &db);

// --- Report -------------------------------------------------------------------------------------

inline const QString FoodListReportName = QStringLiteral("普通紙Ａ４（材料一覧表）");

// The contents as the list report prints them: up to three decimals, without trailing zeros, with
// thousands commas ("0.25", "1,000", "1.5").
QString FoodContentsText(double number);

// "材料一覧表": the foods of the list as the view shows them, 40 rows to an A4 portrait page, with the
// supplier's name (order 0 only), the store of the company row and the date of `today`. False
// (nothing drawn) when the list is empty.
bool PrintFoodList(Db &db, TPrevX &canvas, const PrintSettings &settings, const FoodListView &view,
                   const FoundInfoRow &company, const QString &supplierName, const QDate &today = QDate::currentDate());
