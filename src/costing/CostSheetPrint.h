#pragma once

#include "costing/CostFormulas.h"
#include "costing/CostSheet.h"

#include <QDate>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class Db;
class IniFile;
class RecipeGraph;
class TPrevX;
struct FoundInfoRow;
struct PrintSettings;

// The cost-sheet report "材料原価調書": one A4 landscape page per sheet with its header figures,
// recipe lines and total, photos with their notes, nutrients, recipe text and remarks, in an older
// and a newer layout. With [Cost] ContPrint the component sheets below it follow, one page each.
//
// Coordinates are tenths of a millimetre from the printable corner plus the dialog's margins; the
// pages use x 0 to 2670 and y -35 to 1796.

// What the report reads of the settings file: [Cost] and the code mode of [Whole] codeno.
struct CostPrintOptions {
    bool ContPrint = false;      // print the component sheets after the sheet
    int Bikou = 0;               // the remark of a line: 0 its note, 1 contents and price, 2 supplier, 3 memo; other none
    bool Mori2 = false;          // the second photo and its notes
    QString ItemName1 = QStringLiteral("店内調理品"); // newer layout: caption of the content box
    QString ItemName2 = QStringLiteral("盛付け例-1"); // ... of the first photo
    QString ItemName3 = QStringLiteral("盛付け例-2"); // ... of the second photo
    QString ItemName4 = QStringLiteral("レシピ");     // ... of the recipe block
    bool ElementPrint = false;   // newer layout: the nutrient block
    bool PriceRatePrint = false; // newer layout: the wholesale rate block
    QString PieceRate = QString::fromUtf16(DefaultPieceRate);
    int codeMode = 0;            // 0 sheet and food numbers, 1 codes, 2 JAN codes
    QDate today = QDate::currentDate(); // the print date
};
// The keys as the settings file holds them; a missing key gives its default (an empty caption
// stays empty).
CostPrintOptions ReadCostPrintOptions(const IniFile &ini, QDate today = QDate::currentDate());

// One recipe line as the report prints it.
struct CostPrintLine {
    int clsid = 0;
    int FoodsID = 0;
    QString AGoodsCode; // the food's code, or the component sheet's goods code
    QString AFoodsName; // the food's or the component sheet's name
    QString NumberStr;
    QString Unit;
    Currency Price;
    double Yield = 0;
    Currency SubTotal;
    QString Note;  // the line's own remark
    QString Note1; // a food's contents, unit, "\" and price
    QString Note2; // a food's supplier
    QString Note3; // the first 40 characters of a food's memo
};

// Everything one page shows of a sheet.
struct CostPrintPage {
    CostSheet sheet;
    QString BunruiName;
    QString KubunName;
    QString MakerName;
    SheetPriceFields fields; // tax-excluded price, cost and margin rates, layer caption
    std::vector<CostPrintLine> lines;
    QImage photo1; // the thumbnails; null when missing or not a readable picture
    QImage photo2;
    NutrientLabels nutrients;
    QStringList rateLines; // the wholesale rate table without its header
    int priceDecimals = 0;  // unit prices (company setting GenkaBeam1)
    int amountDecimals = 0; // amounts (GenkaBeam2)
};

// Reads sheet costNo with its lines and lookups; nullopt when there is no such sheet. Raises
// DbError.
std::optional<CostPrintPage> ReadCostPrintPage(Db &db, int costNo, const CostPrintOptions &options,
                                               const FoundInfoRow &company);

// The component sheets below costNo, down to six levels, each once and never costNo itself (a
// recipe that contains itself prints no sheet twice), ordered as their numbers' texts ("10", "12",
// "9").
QList<int> CollectNestedSheets(const RecipeGraph &graph, int costNo);

// The sheets of the report in page order: costNo, then with contPrint its nested sheets that the
// window lists (`listed`).
QList<int> CostSheetPageOrder(const RecipeGraph &graph, int costNo, bool contPrint, const QList<int> &listed);

// Number patterns of the unit-price and amount columns by their decimal counts ("%8.0n" to "%8.3n").
QString CostNumberPattern(int decimals);
// A unit cost of a recipe line as printed: the company's decimals, or all it keeps where those
// would print a cost that is not zero as 0 (UnitCostDecimals).
QString CostUnitCostText(Currency price, int decimals);

// One page of each layout onto the canvas's current page.
void DrawSheetOld(TPrevX &canvas, const PrintSettings &settings, const CostPrintPage &page,
                  const CostPrintOptions &options);
void DrawSheetNew(TPrevX &canvas, const PrintSettings &settings, const CostPrintPage &page,
                  const CostPrintOptions &options);

inline constexpr char16_t CostSheetReportTitle[] = u"材料原価調書";

// The report: sheet costNo in the older (variant 0) or newer (variant 1) layout, followed with
// ContPrint by its nested sheets among `listed`. A failure to read the recipe tree is reported
// (ReportDbError) and the sheet alone is printed. False, drawing nothing, when the sheet is not
// there.
bool PrintCostSheet(TPrevX &canvas, const PrintSettings &settings, Db &db, int costNo, int variant,
                    const QList<int> &listed, const CostPrintOptions &options);
