#pragma once

#include "common/Currency.h"

#include <array>
#include <cstdint>
#include <limits>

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
// RoundDownTo(4, value), or NaN where it raises: for loops that pass such values over.
// The steps are done in double, each giving the very value of the extended one:
// - value x 10^4: 10^4 is 2^4 x 625 and 625 has 10 bits, so the product of a 53-bit significand
//   takes at most 63 bits and is exact in extended precision; storing it is then its one correct
//   rounding, which is what the double product is.
// - w / 10^4 for a whole w below 2^63 (a double, as the whole part of a double is): let the
//   quotient lie in [2^k, 2^(k+1)), k <= 49. The doubles' midpoints there are the odd multiples of
//   2^(k-53); w x 2^(53-k) and 10^4 x odd are both multiples of 16, so a quotient that is no
//   midpoint is at least 16 / 10^4 x 2^(k-53) away from one, more than half a step of the 64-bit
//   significand (2^(k-64)). Rounding to 64 bits first never lands on a midpoint, and the two
//   roundings give the double quotient.
// The whole number is taken through int64, as in the extended steps, so that -0.5 gives +0, not -0.
inline double downToFourOrNaN(double value)
{
    const double v = value * 10000.0;
    if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0)) // false for NaN
        return std::numeric_limits<double>::quiet_NaN();
    return static_cast<double>(static_cast<std::int64_t>(v)) / 10000.0;
}
} // namespace RoundingDetail

inline double RoundDownTo(int decimals, double value)
{
    using namespace RoundingDetail;
    if (decimals == 4) {
        const double r = downToFourOrNaN(value);
        if (r != r)
            throwInvalidFloatOperation();
        return r;
    }
    const int n = decimals < 0 ? -decimals : decimals;
    const long double p = n < int(kPowersOfTen.size()) ? kPowersOfTen[std::size_t(n)] : powerOfTen(n);
    const double v = static_cast<double>(decimals >= 0 ? static_cast<long double>(value) * p
                                                       : static_cast<long double>(value) / p);
    if (!fitsInt64(v))
        throwInvalidFloatOperation();
    const long double w = static_cast<long double>(static_cast<std::int64_t>(v));
    return static_cast<double>(decimals >= 0 ? w / p : w * p);
}
