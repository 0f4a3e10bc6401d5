#include "data/SqlFunctions.h"

#include "data/Db.h"
#include "data/DbQuery.h"

#include <QDate>

#include <sqlite3.h>
#include <unicode/ucol.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// ---- decimal rounding on 15 significant digits ---------------------------------------------

double decimalAdjust(double value, int decimals, bool roundHalfAway)
{
    if (!std::isfinite(value) || value == 0.0)
        return value;
    char buf[40];
    // d.dddddddddddddde+XX: 15 significant digits, as PostgreSQL's float8 to numeric.
    std::snprintf(buf, sizeof buf, "%.14e", value);
    const bool negative = buf[0] == '-';
    const char *p = buf + (negative ? 1 : 0);
    std::string digits;
    digits.push_back(p[0]);
    const char *frac = p + 2;
    while (*frac && *frac != 'e')
        digits.push_back(*frac++);
    const int exponent = std::atoi(frac + 1);
    // value = 0.d1d2...d15 x 10^(exponent + 1); keep the digits up to 10^-decimals.
    const int keep = exponent + 1 + decimals;
    if (keep >= int(digits.size()))
        return value;
    bool roundUp = false;
    if (keep < 0) {
        digits.clear();
    } else {
        roundUp = roundHalfAway && digits[std::size_t(keep)] >= '5';
        digits.resize(std::size_t(keep));
    }
    // The kept digits as an integer count of 10^-decimals.
    long double count = 0;
    for (char c : digits)
        count = count * 10 + (c - '0');
    if (roundUp)
        count += 1;
    if (count == 0)
        return 0.0;
    // Build the decimal text and let strtod give the nearest double.
    char out[64];
    std::snprintf(out, sizeof out, "%s%.0Lfe%d", negative ? "-" : "", count, -decimals);
    return std::strtod(out, nullptr);
}

// ---- SQLite implementations ----------------------------------------------------------------

bool argText(sqlite3_value *v, QString &out)
{
    if (sqlite3_value_type(v) == SQLITE_NULL)
        return false;
    out = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
    return true;
}

// A date part read straight from the stored text: "yyyy-MM-dd" (a timestamp continues after it).
// The functions run once or more per row over whole tables, so the usual form is read digit by
// digit with no Qt object; any other form goes through QDate's parser as before.
using DateParts = IsoDateParts;

bool isLeapYear(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(int y, int m)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeapYear(y) ? 29 : days[m - 1];
}

int digitsAt(const unsigned char *s, int at, int n)
{
    int value = 0;
    for (int i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return -1;
        value = value * 10 + (s[i] - '0');
    }
    return value;
}

// False for NULL or a text that is no valid date.
bool argDate(sqlite3_value *v, DateParts &out)
{
    if (sqlite3_value_type(v) == SQLITE_NULL)
        return false;
    const unsigned char *s = sqlite3_value_text(v);
    if (ReadIsoDateText(s, sqlite3_value_bytes(v), out))
        return true;
    QString text;
    if (!argText(v, text))
        return false;
    const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        return false;
    out = {date.year(), date.month(), date.day()};
    return true;
}

void datePart(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    DateParts d;
    if (!argDate(argv[0], d)) {
        sqlite3_result_null(ctx);
        return;
    }
    const int which = int(reinterpret_cast<std::intptr_t>(sqlite3_user_data(ctx)));
    switch (which) {
    case 0: sqlite3_result_int(ctx, d.year); break;
    case 1: sqlite3_result_int(ctx, d.month); break;
    case 2: sqlite3_result_int(ctx, d.day); break;
    default: sqlite3_result_int(ctx, IsoWeekdayOf(d)); break;
    }
}

void hourOf(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // The usual stored forms, "HH:mm:ss" and "yyyy-MM-dd HH:mm:ss", read in place.
    const int hour = ReadIsoHourText(sqlite3_value_text(argv[0]), sqlite3_value_bytes(argv[0]));
    if (hour >= 0) {
        sqlite3_result_int(ctx, hour);
        return;
    }
    QString s;
    argText(argv[0], s);
    if (s.size() >= 16 && s[4] == u'-')
        s = s.mid(11);
    bool ok = false;
    const int h = s.left(2).toInt(&ok);
    if (!ok || s.size() < 2 || (s.size() > 2 && s[2] != u':')) {
        sqlite3_result_null(ctx);
        return;
    }
    sqlite3_result_int(ctx, h);
}

void decimalFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const bool round = sqlite3_user_data(ctx) != nullptr;
    const double x = sqlite3_value_double(argv[0]);
    const int n = sqlite3_value_int(argv[1]);
    sqlite3_result_double(ctx, decimalAdjust(x, n, round));
}

void safeDiv(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const double b = sqlite3_value_double(argv[1]);
    if (b == 0.0) {
        sqlite3_result_null(ctx);
        return;
    }
    sqlite3_result_double(ctx, sqlite3_value_double(argv[0]) / b);
}

void strPos(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    QString s, part;
    if (!argText(argv[0], s) || !argText(argv[1], part)) {
        sqlite3_result_null(ctx);
        return;
    }
    // Characters, not UTF-16 units, as PostgreSQL counts them.
    const qsizetype at = s.indexOf(part);
    if (at < 0) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    sqlite3_result_int64(ctx, QStringView(s).left(at).toUcs4().size() + 1);
}

// ---- the "ja" collation --------------------------------------------------------------------

int jaCompare(void *collator, int lenA, const void *a, int lenB, const void *b)
{
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult r = ucol_strcollUTF8(static_cast<UCollator *>(collator), static_cast<const char *>(a), lenA,
                                                static_cast<const char *>(b), lenB, &status);
    if (U_SUCCESS(status) && r != UCOL_EQUAL)
        return r == UCOL_LESS ? -1 : 1;
    const int common = std::min(lenA, lenB);
    const int c = std::memcmp(a, b, std::size_t(common));
    if (c != 0)
        return c < 0 ? -1 : 1;
    return lenA == lenB ? 0 : (lenA < lenB ? -1 : 1);
}

void jaDestroy(void *collator)
{
    ucol_close(static_cast<UCollator *>(collator));
}

} // namespace

bool ReadIsoDateText(const unsigned char *s, int n, IsoDateParts &out)
{
    if (!s || n < 10 || s[4] != '-' || s[7] != '-')
        return false;
    const int y = digitsAt(s, 0, 4);
    const int m = digitsAt(s, 5, 2);
    const int d = digitsAt(s, 8, 2);
    if (y <= 0 || m < 1 || m > 12 || d < 1 || d > daysInMonth(y, m))
        return false;
    out = {y, m, d};
    return true;
}

int IsoWeekdayOf(const IsoDateParts &d)
{
    // Days since 0001-01-01 (a Monday) in the proleptic Gregorian calendar.
    static const int before[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const int y = d.year - 1;
    long days = long(y) * 365 + y / 4 - y / 100 + y / 400 + before[d.month - 1] + (d.day - 1);
    if (d.month > 2 && isLeapYear(d.year))
        ++days;
    return int(days % 7) + 1;
}

int ReadIsoHourText(const unsigned char *t, int n)
{
    bool ascii = t != nullptr;
    for (int i = 0; ascii && i < std::min(n, 16); ++i)
        ascii = t[i] < 0x80;
    if (!ascii)
        return -1;
    if (n >= 16 && t[4] == '-') {
        t += 11;
        n -= 11;
    }
    return n >= 3 && t[2] == ':' ? digitsAt(t, 0, 2) : -1;
}

double DecimalTruncate(double value, int decimals)
{
    return decimalAdjust(value, decimals, false);
}

double DecimalRoundHalfAway(double value, int decimals)
{
    return decimalAdjust(value, decimals, true);
}

void RegisterSqliteFunctions(sqlite3 *h)
{
    if (!h)
        return;
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    struct {
        const char *name;
        std::intptr_t which;
    } parts[] = {{"year_of", 0}, {"month_of", 1}, {"day_of", 2}, {"iso_weekday", 3}};
    for (const auto &p : parts)
        sqlite3_create_function_v2(h, p.name, 1, flags, reinterpret_cast<void *>(p.which), datePart, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(h, "hour_of", 1, flags, nullptr, hourOf, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(h, "trunc_to", 2, flags, nullptr, decimalFunction, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(h, "round_to", 2, flags, reinterpret_cast<void *>(1), decimalFunction, nullptr, nullptr,
                               nullptr);
    sqlite3_create_function_v2(h, "safe_div", 2, flags, nullptr, safeDiv, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(h, "str_pos", 2, flags, nullptr, strPos, nullptr, nullptr, nullptr);

    UErrorCode status = U_ZERO_ERROR;
    UCollator *collator = ucol_open("ja", &status);
    if (U_SUCCESS(status))
        sqlite3_create_collation_v2(h, "ja", SQLITE_UTF8, collator, jaCompare, jaDestroy);
}

void EnsurePostgresSqlFunctions(Db &db, bool raiseErrors)
{
    // Each is PARALLEL SAFE: the server plans a statement for one process when it calls a function
    // not so marked (it looks before it inlines the function's body), so a grouping over a large
    // table would be read by one process alone. A database whose functions were made without the
    // mark gets them made again, by their owner; a function another role owns is left as it is.
    static const char *const statements[] = {
        "CREATE COLLATION IF NOT EXISTS ja (provider = icu, locale = 'ja')",
        "CREATE OR REPLACE FUNCTION year_of(timestamp) RETURNS integer LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE "
        "AS 'SELECT CAST(EXTRACT(YEAR FROM $1) AS integer)'",
        "CREATE OR REPLACE FUNCTION month_of(timestamp) RETURNS integer LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE "
        "AS 'SELECT CAST(EXTRACT(MONTH FROM $1) AS integer)'",
        "CREATE OR REPLACE FUNCTION day_of(timestamp) RETURNS integer LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE "
        "AS 'SELECT CAST(EXTRACT(DAY FROM $1) AS integer)'",
        "CREATE OR REPLACE FUNCTION iso_weekday(timestamp) RETURNS integer LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE "
        "AS 'SELECT CAST(EXTRACT(ISODOW FROM $1) AS integer)'",
        "CREATE OR REPLACE FUNCTION hour_of(time) RETURNS integer LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE "
        "AS 'SELECT CAST(EXTRACT(HOUR FROM $1) AS integer)'",
        "CREATE OR REPLACE FUNCTION hour_of(timestamp) RETURNS integer LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE "
        "AS 'SELECT CAST(EXTRACT(HOUR FROM $1) AS integer)'",
        "CREATE OR REPLACE FUNCTION trunc_to(double precision, integer) RETURNS double precision LANGUAGE sql "
        "IMMUTABLE STRICT PARALLEL SAFE AS 'SELECT CAST(trunc(CAST($1 AS numeric), $2) AS double precision)'",
        "CREATE OR REPLACE FUNCTION round_to(double precision, integer) RETURNS double precision LANGUAGE sql "
        "IMMUTABLE STRICT PARALLEL SAFE AS 'SELECT CAST(round(CAST($1 AS numeric), $2) AS double precision)'",
        "CREATE OR REPLACE FUNCTION safe_div(double precision, double precision) RETURNS double precision "
        "LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS 'SELECT CASE WHEN $2 = 0 THEN NULL ELSE $1 / $2 END'",
        "CREATE OR REPLACE FUNCTION str_pos(text, text) RETURNS integer LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE "
        "AS 'SELECT strpos($1, $2)'",
    };
    try {
        // A role that may not create in the schema (a clerk, a viewer) is not made to try: the
        // server would refuse and log every statement. The owner makes them with the tables.
        const qint64 present = db.scalar(QStringLiteral(
            "SELECT CASE WHEN COALESCE(has_schema_privilege(current_schema(), 'CREATE'), false) THEN "
            "(SELECT COUNT(*) FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
            "WHERE n.nspname = current_schema() AND (p.proparallel = 's' OR NOT pg_has_role(p.proowner, 'USAGE')) "
            "AND p.proname IN "
            "('year_of','month_of','day_of','iso_weekday','hour_of','trunc_to','round_to','safe_div','str_pos')) "
            "+ (SELECT COUNT(*) FROM pg_collation c JOIN pg_namespace n ON n.oid = c.collnamespace "
            "WHERE n.nspname = current_schema() AND c.collname = 'ja') ELSE -1 END")).toLongLong();
        if (present == qint64(std::size(statements)))
            return;
        if (present < 0 && !raiseErrors)
            return;
        for (const char *sql : statements)
            db.exec(QString::fromLatin1(sql));
    } catch (const DbError &) {
        if (raiseErrors)
            throw;
    }
}
