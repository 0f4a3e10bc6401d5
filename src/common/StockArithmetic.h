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

// A sum of quantities and amounts kept as the decimals they are: digits / 10^decimals, the
// decimals growing to those of the finest term, so that no order or grouping of the terms changes
// it. A quantity is taken as the decimal it was typed as (ExactDecimalOf), an amount as its count of
// ten-thousandths, a product of the two exactly. Where a term has no such decimal or the sum would
// leave 127 bits, the sum goes on in long double and is no longer exact (no typed figure gets
// there).
class DecimalSum {
public:
    void add(double quantity);
    void add(Currency amount);
    // price x quantity, exactly.
    void addProduct(Currency price, double quantity);
    void add(const DecimalSum &other);

    bool isZero() const { return m_exact ? m_digits == 0 : m_approx == 0; }
    bool isExact() const { return m_exact; }
    // The nearest double.
    double toDouble() const;
    // numerator / denominator as money, the nearest ten-thousandth (halves to even). Raises
    // CurrencyDivisionByZero for a denominator of 0, CurrencyOverflow when out of range.
    static Currency quotient(const DecimalSum &numerator, const DecimalSum &denominator);

private:
    void addDigits(__int128 digits, int decimals);
    void addApprox(long double value) { m_approx += value; }
    __int128 m_digits = 0;
    int m_decimals = 0;
    bool m_exact = true;
    long double m_approx = 0; // the same sum in long double, kept beside it
};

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
