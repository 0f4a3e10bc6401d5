#pragma once

#include "common/Currency.h"
#include "common/Tax.h"

#include <QDate>
#include <QStringView>

// Small conversions shared by the cost formulas and the cost-ledger update.

// A money value as an extended-precision number.
inline long double Extended(Currency c)
{
    return static_cast<long double>(c.raw()) / static_cast<long double>(Currency::Scale);
}

// A computed value at currency precision (to the nearest ten-thousandth, halves to even); 0 when
// the computation failed (not a number, infinite, beyond the range of money).
Currency MoneyOrZero(long double value);

// The amount net of tax of a price that includes tax (amountIsGross) or not, by the class's rate on
// the day, kept at currency precision; the amount itself when that fails.
Currency NetOfTax(const TaxCalendar &calendar, QStringView taxation, bool amountIsGross, Currency amount, QDate day);

// The decimals a unit cost is shown with: `decimals` (the company's setting), except where that
// would show a unit cost that is not zero as 0: then every decimal it keeps (up to four, without
// trailing zeros), so that 0.4582 reads 0.4582 and never 0, while 1.2345 keeps the setting.
int UnitCostDecimals(Currency value, int decimals);
