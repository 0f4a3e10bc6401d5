#include "costing/CostSheet.h"

#include "common/Rounding.h"
#include "costing/CostMoney.h"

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

Currency NetOfTax(const TaxCalendar &calendar, QStringView taxation, bool amountIsGross, Currency amount, QDate day)
{
    try {
        return SplitNetGross(calendar, taxation, amountIsGross, TaxRounding::Keep, amount, day).net;
    } catch (const std::exception &) {
        return amount;
    }
}
