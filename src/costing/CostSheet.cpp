/*
 * Gives the sheet and line rows their nutrient access by number, and implements the money helpers
 * declared in CostMoney.h. The helpers let no failed conversion or tax split reach the cost
 * formulas as a standard exception: they return 0 or the unchanged amount instead.
 */
#include "costing/CostSheet.h"

#include "common/Rounding.h"
#include "costing/CostMoney.h"

#include <algorithm>
#include <cmath>

namespace {

template <typename Row> Currency &ingrOf(Row &row, int k)
{
    switch (k) {
    case 1: return row.Ingr1;
    case 2: return row.Ingr2;
    case 3: return row.Ingr3;
    case 4: return row.Ingr4;
    case 5: return row.Ingr5;
    case 6: return row.Ingr6;
    case 7: return row.Ingr7;
    case 8: return row.Ingr8;
    default: throw std::out_of_range("nutrient index out of range");
    }
}

} // namespace

Currency &CostSheet::ingr(int k) { return ingrOf(*this, k); }
// The shared template returns a writable reference, hence the cast; the const return type keeps
// the caller from writing.
const Currency &CostSheet::ingr(int k) const { return ingrOf(const_cast<CostSheet &>(*this), k); }
Currency &CostLine::ingr(int k) { return ingrOf(*this, k); }
const Currency &CostLine::ingr(int k) const { return ingrOf(const_cast<CostLine &>(*this), k); }

Currency MoneyOrZero(long double value)
{
    if (!std::isfinite(value))
        return Currency();
    try {
        return Currency::fromDouble(static_cast<double>(value));
    } catch (const std::exception &) {
        return Currency();
    }
}

int UnitCostDecimals(Currency value, int decimals)
{
    decimals = std::clamp(decimals, 0, 4);
    // Negated as unsigned, because the lowest signed value has no positive counterpart.
    const unsigned long long magnitude = value.raw() < 0 ? 0ULL - static_cast<unsigned long long>(value.raw())
                                                         : static_cast<unsigned long long>(value.raw());
    // Half a unit of the last decimal shown, in ten-thousandths: at most that rounds to 0 (a
    // tie too, by halves to even).
    unsigned long long half = 5;
    for (int d = decimals; d < 3; ++d)
        half *= 10;
    // 0.05 at 0 decimals: 500 is not above 5000, so it would show as 0; dropping two trailing
    // zeros from 0500 leaves 2 decimals.
    if (magnitude == 0 || decimals == 4 || magnitude > half)
        return decimals;
    int kept = 4;
    for (unsigned long long frac = magnitude % Currency::Scale; frac % 10 == 0 && kept > 0; frac /= 10)
        --kept;
    return std::max(kept, decimals);
}

Currency NetOfTax(const TaxCalendar &calendar, QStringView taxation, bool amountIsGross, Currency amount, QDate day)
{
    try {
        return SplitNetGross(calendar, taxation, amountIsGross, TaxRounding::Keep, amount, day).net;
    } catch (const std::exception &) {
        return amount;
    }
}
