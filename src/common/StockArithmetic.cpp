#include "common/StockArithmetic.h"

#include "common/Conversions.h"
#include "common/Rounding.h"
#include "common/Errors.h"

#include <cmath>
#include <tuple>
#include <utility>

namespace {

// Whole cases of a quantity, cut toward zero from the exact quotient, and the pieces they leave,
// rounded at 3 decimals. Loose pieces that round to a whole case are carried into the cases, so
// 23.9999 pieces at 12 a case are 2 cases and 0 pieces, never 1 case and 12.
std::pair<double, double> WholeAndLoose(double qty, double perCase)
{
    double whole = std::trunc(qty / perCase);
    double loose = RoundHalfTo(3, qty - whole * perCase);
    if (std::fabs(loose) >= std::fabs(perCase)) {
        whole += (loose < 0) == (perCase < 0) ? 1 : -1;
        loose = RoundHalfTo(3, qty - whole * perCase);
    }
    return {whole + 0.0, loose + 0.0};
}

} // namespace

std::optional<StockTakeLine> CalcStockTakeLine(QStringView bookCases, QStringView bookLoose, QStringView countCases,
                                               QStringView countLoose, QStringView perCase)
{
    const double n = StrToExtSafe(perCase);
    if (n == 0)
        return std::nullopt;
    const double book = StrToExtSafe(bookCases) * n + StrToExtSafe(bookLoose);
    const double count = StrToExtSafe(countCases) * n + StrToExtSafe(countLoose);
    const double diff = book - count;
    const auto [countWhole, countRest] = WholeAndLoose(count, n);
    const auto [diffWhole, diffLoose] = WholeAndLoose(diff, n);
    const double figures[] = {
        countWhole,
        countRest,
        diffWhole,
        diffLoose,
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
    // The cases come from the exact quotient, not from the rounded case total: 2999.6 pieces at
    // 1000 a case are 2 cases and 999.6 pieces (the rounded 3.000 would leave -0.4 pieces). The
    // loose pieces are what the whole cases leave of the quantity.
    std::tie(s.cases, s.loose) = WholeAndLoose(qty, perCase);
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
