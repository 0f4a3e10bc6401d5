#pragma once

#include "stock/StockTake.h"

class TPrevX;
struct PrintSettings;
struct FoundInfoRow;

// The three printed lists of a stock-take: the count sheet to take to the shelves
// ("普通紙Ａ４（棚卸準備表）"), the valued list ("普通紙Ａ４（棚卸表）") and the detail with book,
// counted and difference ("普通紙Ａ４（棚卸明細表）", A4 landscape). Their lines are the grid's
// (group rows included, the total shown) or, for one supplier, the saved lines of that supplier's
// foods (StockTakePrintLines), without a total.

enum class StockTakeReport { CountSheet, List, Detail };

struct StockTakePrint {
    QDate AdjuDate;
    int PriceType = 0;
    bool caseDisplay = false;
    std::optional<QString> supplierName; // one supplier: its name; none: every supplier
    Currency total;                       // the grid's total (every supplier only)
    QList<TanaLine> lines;
};

// The saved lines of a stock-take whose food belongs to the supplier, by line number, their value
// by the company's stock rounding. Raises DbError.
QList<TanaLine> StockTakePrintLines(Db &db, qint64 takeId, qint64 supplierId);

// Draws the report; False, drawing nothing, when it has no line (the valued list of one supplier
// still prints one empty page).
bool PrintStockTakeReport(StockTakeReport which, const StockTakePrint &print, TPrevX &canvas,
                          const PrintSettings &settings, const FoundInfoRow &company,
                          const QDate &today = QDate::currentDate());
