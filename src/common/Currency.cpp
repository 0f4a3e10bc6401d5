/*
 * Holds an amount of yen as a 64-bit count of ten-thousandths and calculates on that count, so
 * that a result out of range raises an error instead of wrapping around. Sums and whole-number
 * multiples are checked in 64 bits; ratios and products with a double are formed as a 128-bit
 * quotient, rounded once by divideHalfEven and narrowed by toCount. Rounding takes halves to even,
 * except in format, which takes them away from zero. Arithmetic reports failure by exceptions,
 * while parse answers nullopt for text it cannot take.
 */
#include "common/Currency.h"

#include <algorithm>
#include <cmath>
#include <limits>

CurrencyOverflow::CurrencyOverflow()
    : std::overflow_error("金額が扱える範囲を超えました。")
{
}

CurrencyDivisionByZero::CurrencyDivisionByZero()
    : std::domain_error("金額を 0 で割ることはできません。")
{
}

namespace {

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// The builtin answers true when the exact result does not fit, so the overflow is found without
// performing an undefined signed operation; checkedSub and checkedMul work the same way.
std::int64_t checkedAdd(std::int64_t a, std::int64_t b)
{
    std::int64_t r;
    if (__builtin_add_overflow(a, b, &r))
        throw CurrencyOverflow();
    return r;
}

std::int64_t checkedSub(std::int64_t a, std::int64_t b)
{
    std::int64_t r;
    if (__builtin_sub_overflow(a, b, &r))
        throw CurrencyOverflow();
    return r;
}

std::int64_t checkedMul(std::int64_t a, std::int64_t b)
{
    std::int64_t r;
    if (__builtin_mul_overflow(a, b, &r))
        throw CurrencyOverflow();
    return r;
}

// numerator / denominator rounded to the nearest integer, halves to even. Both must lie within
// +-(2^127 - 1).
__int128 divideHalfEven(__int128 numerator, __int128 denominator)
{
    if (denominator == 0)
        throw CurrencyDivisionByZero();
    if (denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
    __int128 q = numerator / denominator;
    const __int128 r = numerator % denominator;
    const __int128 ar = r < 0 ? -r : r;
    // Comparing the remainder with what is left of the denominator finds the half without doubling
    // the remainder, which could overflow 128 bits.
    const __int128 rest = denominator - ar;
    // 5/2 gives q = 2 with a tie and stays 2; 7/2 gives q = 3 with a tie and becomes 4. The step
    // follows the numerator's sign because q may be 0: -3/4 must go to -1.
    if (ar > rest || (ar == rest && (q & 1) != 0))
        q += numerator < 0 ? -1 : 1;
    return q;
}

std::int64_t toCount(__int128 v)
{
    if (v > std::numeric_limits<std::int64_t>::max() || v < kMin)
        throw CurrencyOverflow();
    return static_cast<std::int64_t>(v);
}

// A finite, non-zero double as mantissa x 2^exponent with a whole 53-bit mantissa.
void splitDouble(double value, std::int64_t &mantissa, int &exponent)
{
    const double m = std::frexp(value, &exponent);
    // frexp gives a fraction of at least 0.5 and below 1 in magnitude, so 53 more binary places
    // make it whole without loss: 1.5 is 0.75 x 2^1, hence 0.75 x 2^53 with exponent -52.
    mantissa = static_cast<std::int64_t>(std::ldexp(m, 53));
    exponent -= 53;
}

// Beyond this the result cannot be a count, whatever the rounding.
constexpr long double kCountLimit = 9.3e18L;

// Digits of |v| with thousands commas when asked.
QString groupDigits(QString digits, bool thousands)
{
    if (!thousands)
        return digits;
    // Working from the right keeps the positions still to come valid: "1234567" gets commas at 4,
    // then at 1. Stopping at 0 keeps "123" from starting with one.
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, u',');
    return digits;
}

} // namespace

Currency Currency::fromYen(std::int64_t yen)
{
    return Currency(checkedMul(yen, Scale));
}

Currency Currency::fromDouble(double value)
{
    const long double scaled = static_cast<long double>(value) * Scale;
    // The range is tested before the cast, since casting a floating value that does not fit is
    // undefined.
    if (!std::isfinite(scaled) || scaled >= 9223372036854775807.0L || scaled < -9223372036854775808.0L)
        throw CurrencyOverflow();
    return Currency(static_cast<std::int64_t>(std::nearbyint(scaled))); // FE_TONEAREST: halves to even
}

std::optional<Currency> Currency::parse(QStringView text)
{
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    qsizetype i = 0;
    bool negative = false;
    if (text[0] == u'+' || text[0] == u'-') {
        negative = text[0] == u'-';
        ++i;
    }
    // Accumulate the magnitude as a negative number so that the minimum value still fits.
    std::int64_t acc = 0;
    int digits = 0;
    int decimals = 0;
    bool point = false;
    int roundDigit = -1;    // first digit beyond the fourth decimal
    bool stickyTail = false; // any non-zero digit after that one
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'.') {
            if (point)
                return std::nullopt;
            point = true;
            continue;
        }
        // Only ASCII digits pass, so text that format has grouped with commas is refused.
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int d = c.unicode() - u'0';
        ++digits;
        // Digits past the fourth decimal never enter acc; they only decide the rounding below.
        if (point && decimals >= 4) {
            if (roundDigit < 0)
                roundDigit = d;
            else if (d != 0)
                stickyTail = true;
            continue;
        }
        if (point)
            ++decimals;
        if (__builtin_mul_overflow(acc, std::int64_t(10), &acc) || __builtin_sub_overflow(acc, std::int64_t(d), &acc))
            return std::nullopt;
    }
    if (digits == 0)
        return std::nullopt;
    // Pads to four decimals: "12.5" arrives as -125 and leaves as -125000.
    for (; decimals < 4; ++decimals) {
        if (__builtin_mul_overflow(acc, std::int64_t(10), &acc))
            return std::nullopt;
    }
    // "0.00015" has an odd last digit and rounds to 0.0002; "0.00025" stays at 0.0002, but
    // "0.000251" is past the half and gives 0.0003. Subtracting enlarges the magnitude, as acc is
    // negative.
    if (roundDigit > 5 || (roundDigit == 5 && (stickyTail || (-acc) % 2 != 0))) {
        if (__builtin_sub_overflow(acc, std::int64_t(1), &acc))
            return std::nullopt;
    }
    if (negative)
        return Currency(acc);
    // The minimum has no positive counterpart, so it is valid only with a minus sign.
    if (acc == kMin)
        return std::nullopt;
    return Currency(-acc);
}

QString Currency::toString() const
{
    const bool negative = m_raw < 0;
    // Unsigned subtraction yields the magnitude even for the minimum, whose signed negation would
    // overflow.
    const unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(m_raw)
                                                  : static_cast<unsigned long long>(m_raw);
    QString s = QString::number(magnitude / Scale);
    unsigned long long frac = magnitude % Scale;
    if (frac != 0) {
        // Padding keeps the leading zeros of the fraction: a count of 10500 leaves 500, which
        // becomes "0500" and then "1.05".
        QString f = QString::number(frac).rightJustified(4, u'0');
        while (f.endsWith(u'0'))
            f.chop(1);
        s += u'.' + f;
    }
    return negative ? u'-' + s : s;
}

QString Currency::format(int decimals, bool thousands) const
{
    decimals = std::clamp(decimals, 0, 4);
    const bool negative = m_raw < 0;
    unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(m_raw)
                                            : static_cast<unsigned long long>(m_raw);
    unsigned long long unit = 1;
    for (int i = decimals; i < 4; ++i)
        unit *= 10;
    // Half away from zero on the digits that are cut.
    unsigned long long units = magnitude / unit;
    // With two decimals, 12.345 is 123450 / 100: 1234 with 50 cut, so 1235 and "12.35".
    if (magnitude % unit >= (unit + 1) / 2 && unit > 1)
        ++units;
    unsigned long long perYen = 1;
    for (int i = 0; i < decimals; ++i)
        perYen *= 10;
    QString s = groupDigits(QString::number(units / perYen), thousands);
    if (decimals > 0)
        s += u'.' + QString::number(units % perYen).rightJustified(decimals, u'0');
    // An amount that rounds to zero loses its sign, so -0.3 without decimals shows "0".
    if (negative && units != 0)
        s.prepend(u'-');
    return s;
}

Currency Currency::operator-() const
{
    if (m_raw == kMin)
        throw CurrencyOverflow();
    return Currency(-m_raw);
}

Currency Currency::operator+(Currency other) const
{
    return Currency(checkedAdd(m_raw, other.m_raw));
}

Currency Currency::operator-(Currency other) const
{
    return Currency(checkedSub(m_raw, other.m_raw));
}

Currency Currency::operator*(std::int64_t factor) const
{
    return Currency(checkedMul(m_raw, factor));
}

Currency Currency::mulDiv(std::int64_t numerator, std::int64_t denominator) const
{
    // The product of two 64-bit values fits in 128 bits, so only the final quotient has to be in
    // range.
    return Currency(toCount(divideHalfEven(static_cast<__int128>(m_raw) * numerator, denominator)));
}

Currency Currency::fromQuotient(__int128 numerator, __int128 denominator)
{
    // The quotient is the raw count, not yen: 3/2 gives a count of 2, that is 0.0002 yen.
    return Currency(toCount(divideHalfEven(numerator, denominator)));
}

Currency Currency::times(double factor) const
{
    if (!std::isfinite(factor))
        throw CurrencyOverflow();
    // Zero leaves here because splitDouble needs a non-zero value.
    if (m_raw == 0 || factor == 0.0)
        return Currency();
    // This estimate only bounds the size, which keeps the shift below within 128 bits; the exact
    // range check is toCount's.
    if (std::fabs(static_cast<long double>(m_raw) * factor) >= kCountLimit)
        throw CurrencyOverflow();
    std::int64_t mantissa;
    int exponent;
    splitDouble(factor, mantissa, exponent);
    const __int128 product = static_cast<__int128>(m_raw) * mantissa; // below 2^116
    if (exponent >= 0)
        return Currency(toCount(product << exponent)); // the estimate keeps this below 2^64
    if (exponent < -125)
        return Currency(); // |product| / 2^126 is far below one half
    // A count of 3 times 1.5 is exactly 4.5 here and rounds to 4.
    return Currency(toCount(divideHalfEven(product, static_cast<__int128>(1) << -exponent)));
}

Currency Currency::dividedBy(double divisor) const
{
    // Tested before the amount, so zero divided by zero raises too.
    if (divisor == 0.0)
        throw CurrencyDivisionByZero();
    if (std::isnan(divisor))
        throw CurrencyOverflow();
    if (m_raw == 0 || std::isinf(divisor))
        return Currency();
    if (std::fabs(static_cast<long double>(m_raw) / divisor) >= kCountLimit)
        throw CurrencyOverflow();
    std::int64_t mantissa;
    int exponent;
    splitDouble(divisor, mantissa, exponent);
    // value / (mantissa x 2^exponent)
    if (exponent <= 0) {
        // |raw| x 2^-exponent = |result| x |mantissa| < 2^64 x 2^53: fits.
        const __int128 numerator = static_cast<__int128>(m_raw) << -exponent;
        // The mantissa carries the divisor's sign; divideHalfEven moves it to the numerator.
        return Currency(toCount(divideHalfEven(numerator, mantissa)));
    }
    if (exponent > 70)
        return Currency(); // the divisor exceeds 2^122: the quotient is far below one half
    return Currency(toCount(divideHalfEven(m_raw, static_cast<__int128>(mantissa) << exponent)));
}
