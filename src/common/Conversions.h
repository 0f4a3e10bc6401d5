#pragma once

#include "common/Currency.h"

#include <QDate>
#include <QString>
#include <QStringList>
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

// What a number typed into a cell or a box must be, so that it is stored as typed.
enum class NumberKind {
    None,    // any text
    Integer, // a whole number in the 32-bit range
    Float,   // a finite decimal number
    Money,   // a decimal number within the range of money, at most four decimals kept
    Fraction // a decimal number, or "a/b" of two of them with b not 0 (recipe quantities)
};
// True when the text is empty (no value) or a well-formed number that the kind holds: "1.2.3",
// "5-", "-", "1.000.5" or a figure beyond the range are not.
bool NumberTextHolds(NumberKind kind, QStringView text);
// The refusal of such a text, naming where it was typed: "「販売価格」に無効な数値が入力されました。",
// or with a line row above 0 "3行目の「単価」に無効な数値が入力されました。".
QString InvalidNumberMessage(const QString &caption, int row = 0);

// Conversions of what a user typed or a file holds. They never raise: anything that is not a
// number (or a date) gives the fallback. Numbers use "." as the decimal point and no grouping.

// A whole number in the 32-bit range; 0 otherwise.
int StrToIntSafe(QStringView text);
// Money, exact for up to four decimals (an exponent form is read too); 0 otherwise.
Currency StrToCurrSafe(QStringView text);
// A finite floating-point number; 0 otherwise.
double StrToFloatSafe(QStringView text);
// The same, for the values read at extended precision: a double holds them here.
double StrToExtSafe(QStringView text);
// "True" or "False" in any letter case, or a number (0 false, any other true); false otherwise.
bool StrToBoolSafe(QStringView text);
// The shortest general text of a double on 15 significant digits: "0.3", "-12.5", "1E20",
// "1.5E-6" (scientific below 0.00001 or beyond 15 integer digits); empty for NaN and infinities.
QString FloatToStrSafe(double value);

// The items of a comma text: items are separated by a comma or by blanks (any control character or
// half-width blank); an item that starts with a double quote runs to the closing quote, "" inside it
// standing for one quote. Two commas in a row, or a comma at the end, give an empty item.
QStringList SplitCommaText(QStringView text);
// Item index (0-based) of the comma text; "0" when the text is empty or has no such item.
// GetCommaField(0, "13 東京都") is "13".
QString GetCommaField(int index, QStringView text);

// Dates as the program shows and reads them, whatever the locale: the short form "yyyy/MM/dd" and
// the long form "yyyy年M月d日". An invalid date gives an empty text.
QString ShortDateText(QDate date);
QString LongDateText(QDate date);
// A date typed in the short form: "2024/04/01", "2024/4/1", a two-digit year of this century
// ("24/4/1") or month and day of today's year ("4/1"); blanks around are ignored. Anything else,
// or a day that does not exist, gives an invalid date.
QDate StrToDateSafe(QStringView text, QDate today = QDate::currentDate());

// The number of a text cut toward zero at a number of decimals, as its shortest text ("1.2399" at 2
// decimals gives "1.23"); a text that is no number gives "0".
QString TruncFloatText(QStringView text, int decimals);
