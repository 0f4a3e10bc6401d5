#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// Locale-independent number texts: "." is the decimal point and no grouping is accepted, whatever
// the user's locale. Blanks around the text are ignored.

// Decimal integer with an optional sign; nullopt when malformed or out of the 64-bit range.
std::optional<qint64> ParseInteger(QStringView text);
// Decimal floating-point number ("1.5", "-2", "3e4"); nullopt when malformed or not finite.
std::optional<double> ParseFloat(QStringView text);
// Shortest text that reads back to the same double, with "." as the decimal point.
QString FormatFloat(double value);
