#include "common/StockArithmetic.h"

#include "common/Conversions.h"
#include "common/Rounding.h"
#include "common/Errors.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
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

namespace {

__int128 powerOfTen(int n)
{
    __int128 p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

// a x b, nothing when the product leaves 127 bits.
std::optional<__int128> checkedTimes(__int128 a, __int128 b)
{
    __int128 r;
    if (__builtin_mul_overflow(a, b, &r))
        return std::nullopt;
    return r;
}

// Decimals up to which an exact quotient is worked out; a figure beyond is no typed quantity.
constexpr int MaxExactDecimals = 30;

} // namespace

std::optional<ExactDecimal> ExactDecimalOf(double value)
{
    if (!std::isfinite(value) || std::fabs(value) >= 1e18)
        return std::nullopt;
    if (value == 0)
        return ExactDecimal{};
    // The shortest scientific text that reads back to the value: "8.5101e+01".
    char text[64];
    const std::to_chars_result r = std::to_chars(text, text + sizeof text - 1, value, std::chars_format::scientific);
    if (r.ec != std::errc())
        return std::nullopt;
    *r.ptr = '\0';
    const char *p = text;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    __int128 digits = 0;
    int count = 0;
    for (; p < r.ptr && *p != 'e'; ++p) {
        if (*p == '.')
            continue;
        digits = digits * 10 + (*p - '0');
        ++count;
    }
    if (p == r.ptr)
        return std::nullopt;
    const int exponent = std::atoi(p + 1);
    int decimals = count - 1 - exponent;
    if (decimals < 0) {
        digits *= powerOfTen(-decimals);
        decimals = 0;
    }
    if (decimals > MaxExactDecimals)
        return std::nullopt;
    // Trailing zeros of the digits are no decimals.
    while (decimals > 0 && digits % 10 == 0) {
        digits /= 10;
        --decimals;
    }
    return ExactDecimal{negative ? -digits : digits, decimals};
}

namespace {

long double decimalValue(__int128 digits, int decimals)
{
    long double v = static_cast<long double>(digits);
    for (int i = 0; i < decimals; ++i)
        v /= 10;
    return v;
}

// digits x 10^n, nothing when it leaves 127 bits.
std::optional<__int128> scaledUp(__int128 digits, int n)
{
    if (n > 38)
        return digits == 0 ? std::optional<__int128>(0) : std::nullopt;
    return checkedTimes(digits, powerOfTen(n));
}

} // namespace

void DecimalSum::addDigits(__int128 digits, int decimals)
{
    addApprox(decimalValue(digits, decimals));
    if (!m_exact)
        return;
    std::optional<__int128> a = m_digits, b = digits;
    int at = m_decimals;
    if (decimals > at) {
        a = scaledUp(m_digits, decimals - at);
        at = decimals;
    } else if (decimals < at) {
        b = scaledUp(digits, at - decimals);
    }
    __int128 sum;
    if (!a || !b || __builtin_add_overflow(*a, *b, &sum)) {
        m_exact = false;
        return;
    }
    // Trailing zeros are no decimals: the scale stays that of the finest term still needed.
    while (at > 0 && sum % 10 == 0) {
        sum /= 10;
        --at;
    }
    if (sum == 0)
        at = 0;
    m_digits = sum;
    m_decimals = at;
}

void DecimalSum::add(double quantity)
{
    if (quantity == 0)
        return;
    if (const std::optional<ExactDecimal> q = ExactDecimalOf(quantity)) {
        addDigits(q->digits, q->decimals);
        return;
    }
    m_exact = false;
    addApprox(quantity);
}

void DecimalSum::add(Currency amount)
{
    if (!amount.isZero())
        addDigits(amount.raw(), 4);
}

void DecimalSum::addProduct(Currency price, double quantity)
{
    if (price.isZero() || quantity == 0)
        return;
    const std::optional<ExactDecimal> q = ExactDecimalOf(quantity);
    const std::optional<__int128> digits = q ? checkedTimes(price.raw(), q->digits) : std::nullopt;
    if (digits) {
        addDigits(*digits, q->decimals + 4);
        return;
    }
    m_exact = false;
    addApprox(static_cast<long double>(price.raw()) / Currency::Scale * quantity);
}

void DecimalSum::add(const DecimalSum &other)
{
    if (other.m_exact) {
        addDigits(other.m_digits, other.m_decimals);
        return;
    }
    m_exact = false;
    addApprox(other.m_approx);
}

double DecimalSum::toDouble() const
{
    if (!m_exact)
        return double(m_approx);
    // The decimal's own text read back: the double nearest to it.
    const bool negative = m_digits < 0;
    unsigned __int128 u = negative ? static_cast<unsigned __int128>(-m_digits) : static_cast<unsigned __int128>(m_digits);
    char text[64];
    char *end = text + sizeof text;
    char *p = end;
    *--p = '\0';
    int n = 0;
    do {
        if (n == m_decimals && n > 0)
            *--p = '.';
        *--p = char('0' + int(u % 10));
        u /= 10;
        ++n;
    } while (u != 0 || n <= m_decimals);
    if (negative)
        *--p = '-';
    return std::strtod(p, nullptr);
}

Currency DecimalSum::quotient(const DecimalSum &numerator, const DecimalSum &denominator)
{
    if (denominator.isZero())
        throw CurrencyDivisionByZero();
    if (numerator.m_exact && denominator.m_exact) {
        // (A / 10^a) / (Q / 10^b) in ten-thousandths: A x 10^(b + 4 - a) / Q.
        const int e = denominator.m_decimals + 4 - numerator.m_decimals;
        const std::optional<__int128> n = e >= 0 ? scaledUp(numerator.m_digits, e) : std::optional<__int128>(numerator.m_digits);
        const std::optional<__int128> d = e >= 0 ? std::optional<__int128>(denominator.m_digits) : scaledUp(denominator.m_digits, -e);
        if (n && d)
            return Currency::fromQuotient(*n, *d);
    }
    return Currency::fromDouble(double(numerator.m_approx / denominator.m_approx));
}

Currency RoundQuotientByMode(int mode, __int128 numerator, __int128 denominator)
{
    if (denominator == 0)
        throw CurrencyDivisionByZero();
    if (denominator < 0)
        numerator = -numerator, denominator = -denominator;
    if (mode == -1 || mode == 5) {
        const std::optional<__int128> scaled = checkedTimes(numerator, Currency::Scale);
        if (!scaled)
            throw CurrencyOverflow();
        return Currency::fromQuotient(*scaled, denominator);
    }
    __int128 q = numerator / denominator;
    const __int128 rest = numerator % denominator;
    switch (mode) {
    case 1:
        break;
    case 2:
        if (rest > 0)
            q += 1;
        break;
    default: {
        const __int128 a = rest < 0 ? -rest : rest;
        if (a >= denominator - a)
            q += numerator < 0 ? -1 : 1;
        break;
    }
    }
    const __int128 limit = std::numeric_limits<std::int64_t>::max() / Currency::Scale;
    if (q > limit || q < -limit)
        throw CurrencyOverflow();
    return Currency::fromYen(static_cast<std::int64_t>(q));
}

Currency StockValue(int mode, Currency price, double quantity, double perCase)
{
    if (quantity == 0 || perCase == 0 || price.isZero())
        return Currency();
    const std::optional<ExactDecimal> q = ExactDecimalOf(quantity);
    const std::optional<ExactDecimal> n = ExactDecimalOf(perCase);
    if (q && n) {
        // price.raw / 10^4 x (q.digits / 10^q.decimals) / (n.digits / 10^n.decimals)
        const std::optional<__int128> a = checkedTimes(price.raw(), q->digits);
        const std::optional<__int128> numerator = a ? checkedTimes(*a, powerOfTen(n->decimals)) : std::nullopt;
        const std::optional<__int128> denominator = checkedTimes(powerOfTen(q->decimals + 4), n->digits);
        if (numerator && denominator)
            return RoundQuotientByMode(mode, *numerator, *denominator);
    }
    return RoundCurrByMode(mode, 0, price.times(quantity / perCase));
}

double JournalQuantity(double contents, bool roundUp)
{
    const std::optional<ExactDecimal> q = ExactDecimalOf(contents);
    if (!q || q->decimals > MaxExactDecimals - 4 || std::fabs(contents) >= 1e11)
        return roundUp ? RoundUpTo(4, contents) : RoundDownTo(4, contents);
    if (q->decimals <= 4)
        return contents + 0.0;
    const __int128 unit = powerOfTen(q->decimals - 4);
    __int128 w = q->digits / unit; // toward zero
    if (roundUp && q->digits % unit > 0)
        w += 1;
    return double(static_cast<std::int64_t>(w)) / 10000.0 + 0.0;
}
