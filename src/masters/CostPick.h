#pragma once

#include "common/Currency.h"
#include "common/Tax.h"

#include <QDate>

#include <QString>
#include <QVariantList>

#include <vector>

class Db;

// The ingredient and component picker ("素材選択") without its window: the filters the dialog keeps
// from one use to the next, the statements they give, and the rows a caller gets back. The cost
// sheet, the purchase slip, the stock in/out slip and the stock inquiry all use it; each fills its
// own line from the row handed back.

// What the picker was opened for. Only a cost sheet may pick prepared components.
enum class TCostDlgMode { CostSheet = 1, PurchaseSlip = 2, PickSlip = 3, StockInquiry = 4 };

// The filters of both pages. An empty text or a supplier 0 counts as not chosen.
struct CostPickFilter {
    // Ingredient page.
    qint64 supplierID = 0;
    QString clsLCode; // 分類－１
    QString clsMCode; // 分類－２
    QString foodName; // part of the name
    // Component page.
    QString bunruiNo;
    QString kubunNo;
    QString costName;

    bool operator==(const CostPickFilter &) const = default;
};

// A statement with its parameters in the order of their "?".
struct PickStatement {
    QString sql;
    QVariantList params;
};

// The foods that may be picked: never a suspended one (FreeBol); narrowed by supplier, classes and
// a part of the name (matched literally, quotes, "%" and "_" included). Ordered by name
// ([Whole] SelectSort 0), else by code when codeno is not 0, else by ID.
PickStatement FoodPickStatement(const CostPickFilter &filter, int selectSort, int codeno);

// The sheets that may be used as a component of sheet openCostNo: layers 2 to 6 only, never the
// open sheet itself nor a sheet that uses it, directly or through other sheets (picking one would
// make the open sheet contain itself). Narrowed by class, division and part of the name; ordered by
// name, code or number as FoodPickStatement.
PickStatement ComponentPickStatement(const CostPickFilter &filter, int openCostNo, int selectSort, int codeno);
// How many sheets passing the same filters ComponentPickStatement leaves out for that reason (the
// open sheet itself among them): one COUNT(*) row.
PickStatement CycleLeftOutStatement(const CostPickFilter &filter, int openCostNo);
int CountCycleLeftOut(Db &db, const CostPickFilter &filter, int openCostNo);
// The sheets passing the same filters that ComponentPickStatement leaves out for their layer (the
// open sheet not among them): saved without lines (layer 1), which give a component nothing, and of
// the last layer (7 and above), whose use would build an eighth.
struct LayerLeftOut {
    int withoutLines = 0;
    int lastLayer = 0;
};
LayerLeftOut CountLayerLeftOut(Db &db, const CostPickFilter &filter, int openCostNo);

// A food row of the ingredient page.
struct PickedFood {
    qint64 ID = 0;
    QString FoodsNo;
    QString FoodsName;
    double Number = 0;
    QString Unit;
    Currency Price;
    double Yield = 0;
    Currency LastPrice;
    bool TaxChk = false;
    QString Taxation;
    QString SiireUnit;
    Currency Ingr[8];
    int Weight = 0;
    QString SupplierName;
    QString Memo;
};

// A sheet row of the component page: its unit cost (Tanka: the cost per portion of a portioned
// sheet, else the cost after loss), unit, yield (100 - loss) and the portions its nutrient totals
// are for.
struct PickedSheet {
    int FreeInt = 0;
    int CostNo = 0;
    QString GoodsCode;
    QString CostName;
    QString Tani;
    Currency Tanka;
    double Yield = 0;
    double Number = 1;
    Currency Ingr[8];
};

std::vector<PickedFood> LoadPickedFoods(Db &db, const PickStatement &statement);
std::vector<PickedSheet> LoadPickedSheets(Db &db, const PickStatement &statement);

// The price of a purchase line picked in the purchase slip, in the slip's tax mode: the net price,
// and the price shown (gross when the slip shows prices with tax). The rounding mode is the one the
// slip passes in (its supplier's), whatever supplier the picker's filter shows.
struct PickedPurchasePrice {
    Currency net;
    Currency shown;
};
PickedPurchasePrice PurchasePriceOfPick(const PickedFood &food, bool slipShowsGross, int roundingMode,
                                        const TaxCalendar &calendar, QDate closingDate);
