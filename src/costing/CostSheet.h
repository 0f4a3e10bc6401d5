#pragma once

#include "common/Currency.h"
#include "common/RecipeUnfold.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

// Cost sheets ("原価調書"): a menu item or a prepared component (a sauce, a stock) as a recipe. The
// header is a row of CostMast, each line a row of CostDetl: an ingredient of the food register
// (kind 1, CostLineKind::Food) or another sheet used as a component (kind 2 to 7, the layer of the
// sheet it uses).

inline constexpr int NutrientCount = 8;
// The deepest layer a recipe is built and rolled up to.
inline constexpr int MaxLayer = 7;
// The line rows of a sheet (the rows of its entry grid).
inline constexpr int MaxLineRow = 99;

// One row of CostMast, each column under its own name.
struct CostSheet {
    int CostNo = 0; // 0 until the sheet is first saved
    QString CostName;
    QString BunruiNo;
    QString KubunNo;
    QDate TourokuDate;
    QString MakerNo;
    Currency SumTotal;
    double LossRate = 0;
    Currency Genka;
    Currency Price;
    bool SauceCk = false;
    Currency Perfoods;
    QByteArray Bmp;
    QByteArray Bmp1;
    QByteArray Jpg;
    QByteArray Jpg1;
    QString Memo_1;
    QString Memo_2;
    QString Resipi;
    QString Bikou;
    QDateTime LastDate;
    bool NoStkFlg = false;
    QString Tani;
    std::optional<double> Sauce; // empty until portions are given
    bool HiHanbai = false;
    QString Unit;
    QString Taxation;
    bool TaxFlg = false;
    int GoodsNo = 0; // 0 for none
    QString GoodsCode;
    bool GoodsFlg = false;
    Currency Ingr1;
    Currency Ingr2;
    Currency Ingr3;
    Currency Ingr4;
    Currency Ingr5;
    Currency Ingr6;
    Currency Ingr7;
    Currency Ingr8;
    int FreeInt = 0; // the layer, 1 to 7

    // Nutrient total k, 1 to 8.
    Currency &ingr(int k);
    const Currency &ingr(int k) const;
    double portions() const { return Sauce.value_or(0.0); }
};

// One row of CostDetl.
struct CostLine {
    int CostNo = 0;
    int ItemNo = 0;  // the grid row, 1 to 99
    int FoodsID = 0; // FoodsPri.ID for an ingredient, the used sheet's CostNo for a component
    QString NumberStr; // quantity as typed: a number or a fraction such as 1/3
    QString Unit;
    Currency Price;  // unit cost per unit of quantity
    double Yield = 0;
    Currency SubTotal;
    QString Note;
    int clsid = 0;   // line kind
    Currency Ingr1;
    Currency Ingr2;
    Currency Ingr3;
    Currency Ingr4;
    Currency Ingr5;
    Currency Ingr6;
    Currency Ingr7;
    Currency Ingr8;

    Currency &ingr(int k);
    const Currency &ingr(int k) const;
    bool isComponent() const { return clsid > CostLineKind::Food; }
    bool operator==(const CostLine &) const = default;
};

// A sheet with its lines, in the order of their rows.
struct CostSheetRecord {
    CostSheet sheet;
    std::vector<CostLine> lines;
};

// The food register's values that the line rules read (a row of FoodsPri).
struct FoodForCost {
    int ID = 0;
    double Number = 0;  // contents of one purchase unit
    QString Unit;       // unit of the contents
    Currency Price;     // standard price of one purchase unit
    bool TaxChk = false; // Price includes tax
    QString Taxation;
    Currency LastPrice;
    double Yield = 0;
    int weight = 0;     // grams of the contents
    Currency Ingr[NutrientCount];
};
