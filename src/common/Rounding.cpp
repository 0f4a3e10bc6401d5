#include "common/Rounding.h"

#include "common/Errors.h"

#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

long double powerOfTen(int n)
{
    return RoundingDetail::powerOfTen(n);
}

// Value x 10^decimals, computed in extended precision and stored as a double.
double scaled(double value, int decimals)
{
    if (decimals >= 0)
        return static_cast<double>(static_cast<long double>(value) * powerOfTen(decimals));
    return static_cast<double>(static_cast<long double>(value) / powerOfTen(-decimals));
}

// Whole number w x 10^-decimals as a double.
double unscaled(std::int64_t w, int decimals)
{
    if (decimals >= 0)
        return static_cast<double>(static_cast<long double>(w) / powerOfTen(decimals));
    return static_cast<double>(static_cast<long double>(w) * powerOfTen(-decimals));
}

bool fitsInt64(long double v)
{
    return RoundingDetail::fitsInt64(v);
}

std::int64_t truncChecked(long double v)
{
    if (!fitsInt64(v))
        throw InvalidFloatOperation();
    return static_cast<std::int64_t>(v);
}

// 10^n as an exact 128-bit integer, n from 0 to 38.
__int128 integerPowerOfTen(int n)
{
    __int128 p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

enum class Direction { HalfAway, TowardZero, Up };

Currency roundCount(Currency value, int decimals, Direction direction)
{
    if (decimals >= 4)
        return value;
    const int unitDigits = 4 - decimals; // the kept unit is 10^unitDigits counts
    const __int128 raw = value.raw();
    if (unitDigits > 38) {
        // The unit dwarfs every count: everything rounds to 0, except a positive value rounded up.
        if (direction == Direction::Up && raw > 0)
            throw CurrencyOverflow();
        return Currency();
    }
    const __int128 unit = integerPowerOfTen(unitDigits);
    __int128 q = raw / unit;
    const __int128 r = raw % unit;
    switch (direction) {
    case Direction::HalfAway: {
        const __int128 ar = r < 0 ? -r : r;
        if (ar >= unit - ar)
            q += raw < 0 ? -1 : 1;
        break;
    }
    case Direction::TowardZero:
        break;
    case Direction::Up:
        // An excess of at most 1e-7 of the unit counts as none.
        if (r > 0 && r * 10000000 > unit)
            q += 1;
        break;
    }
    return Currency::fromQuotient(q * unit, 1);
}

} // namespace

long double RoundingDetail::powerOfTen(int n)
{
    if (n >= 0 && n < int(kPowersOfTen.size()))
        return kPowersOfTen[std::size_t(n)];
    return std::pow(10.0L, static_cast<long double>(n));
}

void RoundingDetail::throwInvalidFloatOperation()
{
    throw InvalidFloatOperation();
}

Currency RoundCurrByMode(int mode, int decimals, Currency value)
{
    switch (mode) {
    case -1:
    case 5:
        return value;
    case 0:
        return roundCount(value, decimals, Direction::HalfAway);
    case 1:
        return roundCount(value, decimals, Direction::TowardZero);
    case 2:
        return roundCount(value, decimals, Direction::Up);
    default:
        return roundCount(value, 0, Direction::HalfAway);
    }
}

double RoundUpTo(int decimals, double value)
{
    const double v = scaled(value, decimals);
    std::int64_t w = truncChecked(v);
    // v - w is exact: both are doubles of the same binade or w is smaller.
    if (static_cast<long double>(v) - static_cast<long double>(w) > 1e-7L)
        w += 1;
    return unscaled(w, decimals);
}

double RoundHalfTo(int decimals, double value)
{
    const double v = scaled(value, decimals);
    const long double shifted = v > 0 ? static_cast<long double>(v) + 0.5L : static_cast<long double>(v) - 0.5L;
    if (!fitsInt64(shifted))
        return 0.0;
    return unscaled(static_cast<std::int64_t>(shifted), decimals);
}

int RoundToInt(double value)
{
    const long double shifted = value >= 0 ? static_cast<long double>(value) + 0.5L : static_cast<long double>(value) - 0.5L;
    const long double t = std::trunc(shifted);
    if (!(t >= std::numeric_limits<int>::min() && t <= std::numeric_limits<int>::max()))
        throw std::range_error("数値が整数の範囲を超えています。");
    return static_cast<int>(t);
}
