#pragma once

// What the rows of a sales slip and of a purchase slip have in common: the rows their lines take
// and the figures their headers store.

// Item lines (goods on a sales slip, foods on a purchase slip) carry their row, 1 to 8999; a slip
// of tax mode 1 adds tax lines after them (Price = the taxable base, SubTotal = the tax).
namespace TradeLineCode {
inline constexpr int LastItemLine = 8999;
inline constexpr int SlipTax = 9111;         // both rates together
inline constexpr int SlipTaxStandard = 9112; // the standard rate
inline constexpr int SlipTaxReduced = 9113;  // the reduced rate
} // namespace TradeLineCode

// Copies the figures that a slip header and its calculated totals both hold under the same names
// (the line sums, returns, discounts, tax and the amounts by rate), from one to the other. A side's
// own figures (the cost and profit of a sales slip) are left to the caller.
template <class From, class To> void CopySlipFigures(const From &from, To &to)
{
    to.Henpin = from.Henpin;
    to.Waribiki = from.Waribiki;
    to.Total = from.Total;
    to.Tax = from.Tax;
    to.SumTotal = from.SumTotal;
    to.JunTotal = from.JunTotal;
    to.DNumber = from.DNumber;
    to.KNumber = from.KNumber;
    to.SumPrice1 = from.SumPrice1;
    to.SumPrice2 = from.SumPrice2;
    to.SumPrice3 = from.SumPrice3;
    to.Tax1 = from.Tax1;
    to.Tax2 = from.Tax2;
}
