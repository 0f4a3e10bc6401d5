#pragma once

#include <QMetaType>
#include <QString>
#include <QStringView>

#include <compare>
#include <cstdint>
#include <optional>
#include <stdexcept>

// Money: a signed 64-bit count of ten-thousandths of a yen. Sums and differences are exact and
// raise CurrencyOverflow instead of wrapping.
class CurrencyOverflow : public std::overflow_error {
public:
    CurrencyOverflow();
};

class CurrencyDivisionByZero : public std::domain_error {
public:
    CurrencyDivisionByZero();
};

class Currency {
public:
    static constexpr std::int64_t Scale = 10000;

    constexpr Currency() = default;

    static constexpr Currency fromRaw(std::int64_t raw) { return Currency(raw); }
    // Whole yen; raises CurrencyOverflow when out of range.
    static Currency fromYen(std::int64_t yen);
    // Nearest count (halves to even); raises CurrencyOverflow for values out of range or NaN.
    static Currency fromDouble(double value);

    // Exact decimal text: blanks around, an optional sign, digits, an optional "." and decimals.
    // Decimals beyond the fourth round the count half to even. Empty or malformed text, or a value
    // out of range, gives nullopt.
    static std::optional<Currency> parse(QStringView text);

    constexpr std::int64_t raw() const { return m_raw; }
    double toDouble() const { return double(m_raw) / double(Scale); }
    constexpr bool isZero() const { return m_raw == 0; }

    // Shortest text that reads back to the same value: "1234", "-0.5", "12.3456".
    QString toString() const;
    // Fixed decimals (0 to 4, half away from zero on the cut digits) with optional thousands commas.
    QString format(int decimals, bool thousands = false) const;

    Currency operator-() const;
    Currency operator+(Currency other) const;
    Currency operator-(Currency other) const;
    Currency &operator+=(Currency other) { return *this = *this + other; }
    Currency &operator-=(Currency other) { return *this = *this - other; }
    // Exact product with a whole number.
    Currency operator*(std::int64_t factor) const;

    // Products and quotients on the raw count, computed exactly and rounded to the nearest count,
    // halves to even. A result out of range (or a factor that is not finite) raises
    // CurrencyOverflow; a divisor of 0 raises CurrencyDivisionByZero.
    //   value x numerator / denominator
    Currency mulDiv(std::int64_t numerator, std::int64_t denominator) const;
    //   value x factor, value / divisor (a quantity, a rate)
    Currency times(double factor) const;
    Currency dividedBy(double divisor) const;
    // The count nearest to numerator / denominator (both exact 128-bit integers).
    static Currency fromQuotient(__int128 numerator, __int128 denominator);

    constexpr auto operator<=>(const Currency &) const = default;
    constexpr bool operator==(const Currency &) const = default;

private:
    constexpr explicit Currency(std::int64_t raw) : m_raw(raw) {}
    std::int64_t m_raw = 0;
};

Q_DECLARE_METATYPE(Currency)
