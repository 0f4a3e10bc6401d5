#pragma once

struct sqlite3;
class Db;

// The SQL functions that both engines lack in common, with the same results on both:
//
//   year_of(d), month_of(d), day_of(d)   parts of a date or timestamp
//   hour_of(t)                           hour of a time or timestamp
//   iso_weekday(d)                       1 Monday .. 7 Sunday
//   trunc_to(x, n)                       x cut toward zero at n decimals
//   round_to(x, n)                       x rounded half away from zero at n decimals
//   safe_div(a, b)                       a / b as a real number, NULL when b is 0
//   str_pos(s, part)                     1-based position of part in s, 0 when absent
//
// trunc_to and round_to work on the value's 15 significant decimal digits, as PostgreSQL does when
// it turns a double into NUMERIC. Every function gives NULL for a NULL argument.
//
// And the collation "ja" (ICU's Japanese order, ties broken by the UTF-8 bytes) for text columns.

// Registers the functions and the collation on one SQLite connection.
void RegisterSqliteFunctions(sqlite3 *handle);
// Creates the functions and the collation in the current schema of a PostgreSQL database when they
// are missing. With raiseErrors false a failure (no right to create them) is ignored.
void EnsurePostgresSqlFunctions(Db &db, bool raiseErrors);

// The usual stored forms as year_of, month_of, day_of, iso_weekday and hour_of read them, digit by
// digit, for C++ code that reads the stored texts itself and must agree with SQL. A text of another
// form (the functions then try Qt's parsers) gives false / -1: such a caller reads it through SQL.
struct IsoDateParts {
    int year = 0;
    int month = 0;
    int day = 0;
};
// "yyyy-MM-dd" at the start of the `n` bytes at `s` (a timestamp continues after it), a valid date.
bool ReadIsoDateText(const unsigned char *s, int n, IsoDateParts &out);
// 1 Monday .. 7 Sunday.
int IsoWeekdayOf(const IsoDateParts &d);
// The hour of "HH:mm:ss" (or "HH:..." of another length) and of "yyyy-MM-dd HH:mm:ss"; -1 otherwise.
int ReadIsoHourText(const unsigned char *t, int n);

// The decimal rounding behind trunc_to and round_to, for C++ callers that must agree with SQL.
double DecimalTruncate(double value, int decimals);
double DecimalRoundHalfAway(double value, int decimals);
