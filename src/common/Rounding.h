#pragma once

#include "common/Currency.h"

#include <array>
#include <cstdint>

// Rounding of money and quantities.
//
// The rounding mode of a partner or of the company (`TaxFrac`, `TaxFrac_H`, `TaxFrac_S`, `Beam1End`):
//   0 half away from zero, 1 toward zero, 2 toward plus infinity,
//   -1 and 5 leave the value unchanged (worksheets that must not round pass -1),
//   every other value rounds half away from zero to whole units, whatever decimals are asked for.
namespace TaxRounding {
inline constexpr int HalfAway = 0;
inline constexpr int TowardZero = 1;
inline constexpr int Up = 2;
inline constexpr int Keep = -1;
} // namespace TaxRounding

// Rounds a currency value at Decimals decimals (0 = whole yen; a negative count rounds to tens,
// hundreds ...) by the rounding mode. Works on the exact count: 12.345 at 2 decimals is 12.35 half
// away, 12.34 toward zero, 12.35 up. Mode 2 treats an excess of at most 1e-7 of the last kept unit
// as none. Raises CurrencyOverflow when the rounded value is out of range.
Currency RoundCurrByMode(int mode, int decimals, Currency value);

// The decimal rounders of double values. Each scales v = Value x 10^Decimals in extended precision
// and stores v as a double before choosing the whole number w (this intermediate step is part of
// the result: RoundHalfTo(2, 1.005) is 1.00, because 1.005 x 100 is stored as 100.49999999999999),
// then gives w x 10^-Decimals as a double.
//   RoundUpTo:   toward plus infinity; a positive excess of at most 1e-7 unit counts as none.
//   RoundDownTo: toward zero.
//   RoundHalfTo: half away from zero.
// RoundUpTo and RoundDownTo raise InvalidFloatOperation when w is beyond the 64-bit range (or the
// value is not a number); RoundHalfTo gives 0 then.
double RoundUpTo(int decimals, double value);
inline double RoundDownTo(int decimals, double value);
double RoundHalfTo(int decimals, double value);

// Half away from zero to a 32-bit integer; raises std::range_error outside that range.
int RoundToInt(double value);

// RoundDownTo is written here so that loops over many quantities (recipe unfolding) inline it.
namespace RoundingDetail {
// 10^n in extended precision, n from 0 to 27: each exact.
inline constexpr std::array<long double, 28> kPowersOfTen = [] {
    std::array<long double, 28> t{};
    long double p = 1.0L;
    for (long double &v : t) {
        v = p;
        p *= 10.0L;
    }
    return t;
}();
// 10^n for any n.
long double powerOfTen(int n);
[[noreturn]] void throwInvalidFloatOperation();
inline bool fitsInt64(long double v)
{
    return v >= -9223372036854775808.0L && v < 9223372036854775808.0L; // false for NaN
}
} // namespace RoundingDetail

inline double RoundDownTo(int decimals, double value)
{
    using namespace RoundingDetail;
    const int n = decimals < 0 ? -decimals : decimals;
    const long double p = n < int(kPowersOfTen.size()) ? kPowersOfTen[std::size_t(n)] : powerOfTen(n);
    const double v = static_cast<double>(decimals >= 0 ? static_cast<long double>(value) * p
                                                       : static_cast<long double>(value) / p);
    if (!fitsInt64(v))
        throwInvalidFloatOperation();
    const long double w = static_cast<long double>(static_cast<std::int64_t>(v));
    return static_cast<double>(decimals >= 0 ? w / p : w * p);
}
