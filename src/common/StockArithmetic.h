#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// Stock quantities are held in pieces; a food's contents per case (pieces per case) turn them into
// whole cases and loose pieces. Whole cases are cut toward zero; loose pieces and case totals are
// rounded half away from zero at 3 decimals.

// One line of a stock-take as its grid shows it, every figure as the shortest number text.
struct StockTakeLine {
    QString countCases; // counted whole cases
    QString countLoose; // counted loose pieces
    QString diffCases;  // book minus counted: whole cases
    QString diffLoose;  // book minus counted: loose pieces
    QString countInCases; // counted, in cases
    QString diffInCases;  // difference, in cases
};

// From the book and the counted cases and pieces (texts of the grid; a text that is no number counts
// 0) and the pieces per case: the counted quantity and the difference (book minus counted) split
// into whole cases and loose pieces, and both in cases. Nothing when the pieces per case are 0 (or
// the figures overflow): the line cannot be split then. The stock-take window also calls it with
// the difference in the place of the count when the user edits the difference, so that the roles
// swap.
std::optional<StockTakeLine> CalcStockTakeLine(QStringView bookCases, QStringView bookLoose, QStringView countCases,
                                               QStringView countLoose, QStringView perCase);

struct CaseSplit {
    double cases = 0;   // whole cases
    double loose = 0;   // loose pieces
    double inCases = 0; // the quantity in cases (SplitIntoCases only)
};

// A quantity of pieces in cases: inCases rounded at 3 decimals, its whole cases cut toward zero
// from the exact quotient, and the pieces left over (25 pieces at 12 per case: 2.083 cases, 2 cases
// and 1 piece; 2999.6 at 1000: 3.000 cases, 2 cases and 999.6 pieces). Loose pieces that round to a
// whole case are carried (23.9999 at 12: 2 cases and 0), as CalcStockTakeLine splits. All 0 unless
// the quantity and the pieces per case are both non-zero.
CaseSplit SplitIntoCases(double qty, double perCase);

// A quantity in cases (as typed) split into whole cases and loose pieces: 0.5 case at 12 per case
// is 0 cases and 6 pieces, -1.25 is -1 case and -3 pieces. Both 0 unless the quantity and the
// pieces per case are both non-zero.
CaseSplit SplitCaseFraction(double inCases, double perCase);

// The product of two number texts (0 for a text that is no number), cut toward zero at 4 decimals.
double MultiplyTexts(QStringView a, QStringView b);
