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
