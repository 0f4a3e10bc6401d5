#pragma once

#include "common/Tax.h"
#include "costing/CostSheet.h"

#include <QDate>
#include <QFlags>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>

struct FoundInfoRow;

// The formulas of the cost sheets as the sheet window and its picker apply them: the unit cost and
// nutrients of a line, the roll-up of a sheet's lines into its totals, the price fields shown with
// every sheet, the wholesale rate table and the nutrient list.
//
// Two roundings occur: "currency precision", the plain conversion of a computed value into money
// (to the nearest ten-thousandth, halves to even), and RoundHalfTo at 4 decimals (halves away from
// zero). Every division is guarded: a zero contents, yield, loss complement, portion count or
// tax-excluded price gives 0 for that value and the rest goes on.

// What steers the line rules: the company's switches and the day prices are taken on.
struct CostRules {
    bool Flg1 = false;    // food prices go into the sheets as stored, with or without tax
    bool Flg2 = false;    // food nutrient values are per 100 g of the food's weight
    TaxCalendar calendar;
    QDate today;
};
CostRules CostRulesFor(const FoundInfoRow &company, QDate today);

// The line rules. Both set the line's item, kind, unit, unit cost, yield and nutrient values and
// leave its quantity, amount and remark.
//   ingredient: unit cost = B / contents x 100 / yield at currency precision, where B is the food's
//   price as stored (Flg1) or net of tax; nutrient k = food value / contents x 100 / yield (per 100 g
//   of the weight with Flg2).
//   component: unit cost = the sheet's cost per portion when portioned, else its cost after loss;
//   yield = 100 - loss rate; nutrient k = the sheet's total / portions x 100 / yield; kind = its layer.
void ApplyIngredientLine(CostLine &line, const FoodForCost &food, const CostRules &rules);
void ApplyComponentLine(CostLine &line, const CostSheet &component);

// The fields of a sheet that the roll-up writes.
enum class SheetField : unsigned {
    SumTotal = 1u << 0,
    Genka = 1u << 1,
    Perfoods = 1u << 2,
    FreeInt = 1u << 3,
    Ingr1 = 1u << 4, // Ingr2 .. Ingr8 follow bit by bit
};
Q_DECLARE_FLAGS(SheetFields, SheetField)
Q_DECLARE_OPERATORS_FOR_FLAGS(SheetFields)
SheetField IngrField(int k);

struct SheetRecalc {
    SheetFields changed;   // the fields whose value the roll-up changed; none for an unchanged sheet
    double quantityTotal = 0;
    QString quantityText;  // the totals row's quantity: the shortest decimal text of quantityTotal
    Currency amountTotal;
};

// Re-totals a sheet from its lines (RecalcSheet of the sheet window). Lines without an item
// (FoodsID 0) are skipped. Each line's amount = quantity x unit cost, RoundHalfTo at 4 decimals;
// the sheet gets SumTotal = the sum of the amounts, Genka = SumTotal x 100 / (100 - LossRate),
// Perfoods = Genka / Sauce, FreeInt = the highest line kind + 1 and nutrient totals = the sums of
// quantity x line value, RoundHalfTo at 4 decimals. A field is written only when its value changes,
// and the result says which did. Raises CurrencyOverflow for amounts beyond the range of money, and
// then changes nothing.
SheetRecalc RecalcSheet(CostSheet &sheet, std::vector<CostLine> &lines);

// Why a typed loss rate can't be taken: a number from 0 to below 100 (at 100 nothing of the
// ingredients would be left, and the cost would be a division by zero); empty when it can. An
// empty text is 0. A text that is no number says so only with `whole` (a box left); while typing
// it may be the start of one.
QString LossRateRefusal(const QString &text, bool whole);

// The layer captions "一層構成品" .. "七層構成品" of layers 1 to 7; empty for any other value.
QString LayerCaption(int layer);

// The fields computed for every sheet of the list.
struct SheetPriceFields {
    Currency TaxPrice;    // the selling price net of tax
    double GenkaRate = 0; // Genka / TaxPrice x 100; 0 when TaxPrice is 0
    double Riekiritu = 0; // 100 - GenkaRate
    QString KaisouComp;   // the layer caption
};
SheetPriceFields CalcSheetFields(const CostSheet &sheet, const TaxCalendar &calendar, QDate today);

// The rates of the wholesale rate table when the settings give none ([Cost] PieceRate).
inline constexpr char16_t DefaultPieceRate[] = u"100,90,80,70,65,60,50,40,38,35";

// Fills lines with the wholesale rate table of a sheet: with the header first the captions and a
// line of 38 hyphens; then per rate of the comma list pieceRate one line of the rate text, the cost
// rate, the margin rate and the wholesale price (a rate that is not a whole number counts as 100 and
// keeps its text). A tax-excluded price of 0, or a rate of 0, gives a line of zeros.
void FillRateTable(bool withHeader, QStringList &lines, QStringView pieceRate, Currency taxPrice, Currency genka);

// The nutrient names and units of the company (A1 .. A8, B1 .. B8).
struct NutrientLabels {
    std::array<QString, NutrientCount> names;
    std::array<QString, NutrientCount> units;
};
NutrientLabels NutrientLabelsFor(const FoundInfoRow &company);

// Fills lines with one line per named nutrient: its name, the sheet's total and its unit.
void FillNutrientList(QStringList &lines, const NutrientLabels &labels, const CostSheet &sheet);
