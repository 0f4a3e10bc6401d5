#include "common/StockArithmetic.h"

#include "common/Conversions.h"
#include "common/Rounding.h"
#include "common/Errors.h"

#include <cmath>

std::optional<StockTakeLine> CalcStockTakeLine(QStringView bookCases, QStringView bookLoose, QStringView countCases,
                                               QStringView countLoose, QStringView perCase)
{
    const double n = StrToExtSafe(perCase);
    if (n == 0)
        return std::nullopt;
    const double book = StrToExtSafe(bookCases) * n + StrToExtSafe(bookLoose);
    const double count = StrToExtSafe(countCases) * n + StrToExtSafe(countLoose);
    const double diff = book - count;
    const double countWhole = std::trunc(count / n);
    const double diffWhole = std::trunc(diff / n);
    const double figures[] = {
        countWhole,
        RoundHalfTo(3, count - countWhole * n),
        diffWhole,
        RoundHalfTo(3, diff - diffWhole * n),
        RoundHalfTo(3, count / n),
        RoundHalfTo(3, diff / n),
    };
    for (double f : figures)
        if (!std::isfinite(f))
            return std::nullopt;
    return StockTakeLine{FloatToStrSafe(figures[0]), FloatToStrSafe(figures[1]), FloatToStrSafe(figures[2]),
                         FloatToStrSafe(figures[3]), FloatToStrSafe(figures[4]), FloatToStrSafe(figures[5])};
}

CaseSplit SplitIntoCases(double qty, double perCase)
{
    if (qty == 0 || perCase == 0)
        return {};
    CaseSplit s;
    s.inCases = RoundHalfTo(3, qty / perCase);
    s.cases = std::trunc(s.inCases);
    // The loose pieces are what the whole cases leave of the quantity, not the rounded case total
    // times the pieces per case (which would make 25 pieces at 12 per case 2 cases and 0.996).
    s.loose = RoundHalfTo(3, qty - s.cases * perCase);
    if (!std::isfinite(s.inCases) || !std::isfinite(s.loose))
        return {};
    return s;
}

CaseSplit SplitCaseFraction(double inCases, double perCase)
{
    if (inCases == 0 || perCase == 0)
        return {};
    CaseSplit s;
    s.cases = std::fabs(inCases) >= 1 ? std::trunc(inCases) : 0.0;
    s.loose = RoundHalfTo(3, perCase * (inCases - s.cases));
    if (!std::isfinite(s.cases) || !std::isfinite(s.loose))
        return {};
    return s;
}

double MultiplyTexts(QStringView a, QStringView b)
{
    const double product = StrToExtSafe(b) * StrToExtSafe(a);
    try {
        return RoundDownTo(4, product);
    } catch (const InvalidFloatOperation &) {
        // Beyond the range of the cut a double has no decimals left to cut (or is no number).
        return std::isfinite(product) ? product : 0.0;
    }
}
