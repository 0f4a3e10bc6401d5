#pragma once

#include "common/Currency.h"

#include <QString>
#include <QStringView>

#include <optional>

// Stock quantities are held in pieces; a food's contents per case (pieces per case) turn them into
// whole cases and loose pieces. Whole cases are cut toward zero; loose pieces and case totals are
// rounded half away from zero at 3 decimals.

struct CaseSplit {
    double cases = 0;   // whole cases
    double loose = 0;   // loose pieces
    double inCases = 0; // the quantity in cases (SplitIntoCases only)
};

// A quantity of pieces in cases: inCases rounded at 3 decimals, its whole cases cut toward zero
// from the exact quotient, and the pieces left over (25 pieces at 12 per case: 2.083 cases, 2 cases
// and 1 piece; 2999.6 at 1000: 3.000 cases, 2 cases and 999.6 pieces). Loose pieces that round to a
// whole case are carried (23.9999 at 12: 2 cases and 0). All 0 unless the quantity and the pieces
// per case are both non-zero.
CaseSplit SplitIntoCases(double qty, double perCase);

// The product of two number texts (0 for a text that is no number), cut toward zero at 4 decimals.
double MultiplyTexts(QStringView a, QStringView b);

// A quantity as the decimal it was typed as: digits / 10^decimals, read from the shortest text
// that gives back the same double (85.101 g, where the double itself is 85.100999999999999).
// Nothing for a value that is not finite, beyond 1e18 or with more than 30 decimals.
struct ExactDecimal {
    __int128 digits = 0;
    int decimals = 0;
};
std::optional<ExactDecimal> ExactDecimalOf(double value);

// numerator / denominator yen to whole yen by the rounding mode (as RoundCurrByMode: 0 half away
// from zero, 1 toward zero, 2 up, -1 and 5 kept at four decimals, any other value half away from
// zero), worked on the exact quotient. Raises CurrencyOverflow when the result is out of range,
// CurrencyDivisionByZero for a denominator of 0.
Currency RoundQuotientByMode(int mode, __int128 numerator, __int128 denominator);

// The value of a stock: `quantity` content units at `price` per purchase unit of `perCase` content
// units, the exact product rounded once to whole yen by the mode (85.101 g of a 1000 g pack at 1980
// yen are worth 168.49998 yen, 168 half away from zero). 0 when the quantity or the contents are
// 0. Quantity and contents are taken as the decimals they were typed as; a figure with more digits
// than the exact product can hold is valued through doubles. Raises CurrencyOverflow.
Currency StockValue(int mode, Currency price, double quantity, double perCase);

// A quantity in content units as the stock journal holds it, at most four decimals, read as the
// decimal it stands for (ExactDecimalOf): with at most four decimals it is taken as it is (2.877 g,
// never 2.8769; -115 g, never -114.9999); beyond them it is cut toward zero or, with roundUp,
// rounded toward plus infinity (0.87655 g: 0.8765 or 0.8766).
double JournalQuantity(double contents, bool roundUp);
