// The segment sales screens (by month over a 60-month window; by day, weekday, guest type, guest
// age, customer class and hour over one month) and the year-on-year pages (the year page and one
// year's month page), over 1,000,000 sales slip headers (five years of a busy shop), each next to
// its floor: the same sums written apart from the program, as one who knows the engine would get
// them. On SQLite the floor reads through the sqlite3 C interface and keeps one running sum per key
// in C++, as SQLite groups only by sorting every row. The month window: the table in stored order
// by shares of its rowids, on as many threads as the program may, each on a connection of its own,
// the shares added up. One month: the month's rowids read once from the date index and sorted, cut
// into shares of equal counts; each thread reads its share's slips by a list of their rowids bound
// to one statement a thousand at a time, which SQLite reads in ascending order, so that every page
// is read once. The whole table and two years: stored order on one connection. On PostgreSQL,
// through libpq: one GROUP BY of each key as the engine holds it (a date, an integer, a code) and
// the slip's day part, the parts put together in C++, a month's slips read without parallel workers
// (SET LOCAL in the read's transaction). Program and floor run in alternating turns, best of three,
// each checked key by key against the other; at the end, each screen's SQLite time over
// PostgreSQL's. Usage: bench_segments [slip headers].
// PostgreSQL is measured too when MENSALTO_TEST_PG names a server.

#include "BenchDatabases.h"
#include "EngineRows.h"
#include "FloorReads.h"
#include "analysis/SegmentSales.h"
#include "analysis/YearComparison.h"
#include "data/Db.h"
#include "data/DbBulkInsert.h"
#include "data/DbTransaction.h"
#include "data/Schema.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>

namespace {

const QDate First(2020, 1, 1);
const QDate Today(2024, 12, 31);
const int Days = int(First.daysTo(Today)) + 1;
const DateRange OneMonth{QDate(2024, 12, 1), QDate(2024, 12, 31)};
constexpr int Customers = 2000;

void fill(Db &db, int slips)
{
    DbTransaction tx(db);
    // Five customer classes; a customer in every eighth without one, one in every ninth of a code
    // with no class.
    DbBulkInsert classes(db, QStringLiteral("ClsCusto"), {QStringLiteral("Code"), QStringLiteral("ClsName")});
    const std::array<QString, 5> names{QStringLiteral("法人"), QStringLiteral("個人"), QStringLiteral("団体"), QStringLiteral("会員"),
                                       QStringLiteral("関係者")};
    for (int c = 0; c < 5; ++c)
        classes.addRow(QStringLiteral("0%1").arg(c + 1), names[std::size_t(c)]);
    classes.finish();
    DbBulkInsert customers(db, QStringLiteral("Customer"), {QStringLiteral("ID"), QStringLiteral("CustomerNo"), QStringLiteral("CustomerName"),
                                                             QStringLiteral("ClsCode")});
    for (int c = 1; c <= Customers; ++c) {
        std::optional<QString> cls;
        if (c % 9 == 0)
            cls = QStringLiteral("99");
        else if (c % 8 != 0)
            cls = QStringLiteral("0%1").arg(c % 5 + 1);
        customers.addRow(qint64(c), QString::number(c), QStringLiteral("得意先%1").arg(c), cls);
    }
    customers.finish();
    // The weather of every day but every eleventh.
    DbBulkInsert weather(db, QStringLiteral("tenki"), {QStringLiteral("Adate"), QStringLiteral("tenki")});
    for (int d = 0; d < Days; ++d)
        if (d % 11 != 0)
            weather.addRow(First.addDays(d), d % 4 + 1);
    weather.finish();

    DbBulkInsert heads(db, QStringLiteral("SaleMast"),
                       {QStringLiteral("ID"), QStringLiteral("SalesNo"), QStringLiteral("SalesDate"), QStringLiteral("SumTotal"),
                        QStringLiteral("Man"), QStringLiteral("Woman"), QStringLiteral("InTime"), QStringLiteral("OutTime"),
                        QStringLiteral("GuestType"), QStringLiteral("GuestAge"), QStringLiteral("CustomerID")});
    for (int s = 1; s <= slips; ++s) {
        const int hour = (s * 7) % 24;
        const bool noTimes = s % 50 == 0;
        const QTime in = noTimes ? QTime(0, 0) : QTime(hour, (s * 13) % 60);
        const QTime out = noTimes ? QTime(0, 0) : QTime((hour + 1) % 24, (s * 13) % 60);
        std::optional<int> woman;
        if (s % 5 != 0)
            woman.emplace(s % 3);
        // Three slips in four of a customer; the rest of walk-in guests.
        const qint64 customer = s % 4 == 0 ? 0 : qint64(s % (Customers + 100)) + 1;
        heads.addRow(qint64(s), qint64(s), First.addDays(qint64(s) * 7919 % Days), Currency::fromYen(500 + (s * 37) % 20000), 1 + s % 4,
                     woman, in, out, s % 6, s % 7, customer);
    }
    heads.finish();
    tx.commit();
}

double seconds(QElapsedTimer &t)
{
    const double s = t.nsecsElapsed() / 1e9;
    t.restart();
    return s;
}

const QString kGuests = QStringLiteral("(COALESCE(Man,0) + COALESCE(Woman,0))");

// The figures of one group as the floor sums them: amount, guests and the five day parts (sales),
// in ten-thousandths of a yen.
struct FloorRow {
    qint64 amount = 0;
    qint64 guests = 0;
    std::array<qint64, DayPartCount> parts{};
};
using FloorRows = std::map<QString, FloorRow>; // by the group's key text

// The day part (0..4) of an arrival hour, -1 for none; `entered`: the slip's times are not both
// 0:00:00.
int floorPart(int hour, bool entered)
{
    if (hour >= 8 && hour < 20)
        return (hour - 8) / 3;
    return entered ? 4 : -1;
}

// --- SQLite: the engine's statement read row by row -----------------------------------------------

struct FloorStatement {
    sqlite3 *h = nullptr;
    sqlite3_stmt *st = nullptr;
    std::vector<std::string> texts;
    FloorStatement(sqlite3 *handle, const char *sql, std::vector<std::string> params, std::vector<qint64> numbers = {})
        : h(handle), texts(std::move(params))
    {
        if (sqlite3_prepare_v2(h, sql, -1, &st, nullptr) != SQLITE_OK)
            std::fprintf(stderr, "floor: %s\n", sqlite3_errmsg(h));
        for (std::size_t i = 0; i < texts.size(); ++i)
            sqlite3_bind_text(st, int(i + 1), texts[i].c_str(), int(texts[i].size()), SQLITE_STATIC);
        for (std::size_t i = 0; i < numbers.size(); ++i)
            sqlite3_bind_int64(st, int(texts.size() + i + 1), numbers[i]);
    }
    ~FloorStatement() { sqlite3_finalize(st); }
    bool step() { return sqlite3_step(st) == SQLITE_ROW; }
    bool null(int c) const { return sqlite3_column_type(st, c) == SQLITE_NULL; }
    qint64 num(int c) const { return sqlite3_column_int64(st, c); }
    const char *chars(int c) const { return reinterpret_cast<const char *>(sqlite3_column_text(st, c)); }
    int len(int c) const { return sqlite3_column_bytes(st, c); }
};

int twoDigits(const char *s) { return (s[0] - '0') * 10 + (s[1] - '0'); }
int fourDigits(const char *s) { return twoDigits(s) * 100 + twoDigits(s + 2); }

// 1 Monday .. 7 Sunday (Sakamoto's method).
int weekdayOfDate(int y, int m, int d)
{
    static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (m < 3)
        y -= 1;
    const int sunday0 = (y + y / 4 - y / 100 + y / 400 + t[m - 1] + d) % 7;
    return sunday0 == 0 ? 7 : sunday0;
}

std::string isoText(QDate d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
}

using FloorSumsByText = std::unordered_map<std::string, FloorRow>;

// One share of a screen's slips added up by key: each slip with an arrival time read as its first
// two digits, keyed as `kind` says. `next()` steps `st` to the share's next slip.
template <typename Next>
void floorAddSlips(FloorStatement &st, const Next &next, SegmentKind kind, FloorSumsByText &sums)
{
    FloorRow *last = nullptr;
    std::string lastKey;
    std::string key;
    while (next()) {
        const bool hasIn = !st.null(3);
        const int hour = hasIn ? twoDigits(st.chars(3)) : -1;
        const bool entered = (hasIn && std::strcmp(st.chars(3), "00:00:00") != 0) || (!st.null(4) && std::strcmp(st.chars(4), "00:00:00") != 0);
        const char *date = st.chars(0);
        switch (kind) {
        case SegmentKind::Monthly: key.assign(date, 7); break;
        case SegmentKind::Daily: key.assign(date, 10); break;
        case SegmentKind::Weekday: key = std::to_string(weekdayOfDate(fourDigits(date), twoDigits(date + 5), twoDigits(date + 8))); break;
        case SegmentKind::Hourly:
            if (!hasIn || !entered)
                continue;
            key = std::to_string(hour < 8 ? hour + 24 : hour);
            break;
        case SegmentKind::CustomerClass: key.assign(st.chars(5), std::size_t(st.len(5))); break;
        default: key = std::to_string(st.num(5)); break;
        }
        if (!last || key != lastKey) {
            last = &sums[key];
            lastKey = key;
        }
        const qint64 amount = st.num(1);
        last->amount += amount;
        last->guests += st.num(2);
        const int part = hasIn && kind != SegmentKind::Hourly ? floorPart(hour, entered) : -1;
        if (part >= 0)
            last->parts[std::size_t(part)] += amount;
    }
}

// The shares added up by key.
FloorRows floorRowsOf(const std::vector<FloorSumsByText> &shares)
{
    FloorRows rows;
    for (const FloorSumsByText &share : shares)
        for (const auto &[k, r] : share) {
            FloorRow &into = rows[QString::fromStdString(k)];
            into.amount += r.amount;
            into.guests += r.guests;
            for (std::size_t c = 0; c < std::size_t(DayPartCount); ++c)
                into.parts[c] += r.parts[c];
        }
    return rows;
}

// The rowids of the period's slips, read from the date index on `h`, in ascending order.
std::vector<qint64> floorMonthRowids(sqlite3 *h, const DateRange &p)
{
    std::vector<qint64> rowids;
    FloorStatement st(h, "SELECT rowid FROM SaleMast WHERE SalesDate >= ?1 AND SalesDate <= ?2", {isoText(p.from), isoText(p.to)});
    while (st.step())
        rowids.push_back(st.num(0));
    std::sort(rowids.begin(), rowids.end());
    return rowids;
}

// How many rowids one run of a share's statement takes as bound parameters.
constexpr std::size_t RowidsPerRun = 1000;

// The slips of `rowids` from `at` up to `end`, ascending, read through `sql`, whose last clause is
// "rowid IN (" left open: the statement is made with RowidsPerRun parameters and run once for every
// RowidsPerRun of them, so that SQLite sorts each run's rowids into a list of its own and reads the
// slips in that order, each page once, inside one run of the engine's statement (a rowid repeated
// to fill the last run's list finds its slip only once: IN keeps a set).
void floorAddSlipsOfRowids(sqlite3 *h, std::string sql, const std::vector<qint64> &rowids, std::size_t at, std::size_t end,
                           SegmentKind kind, FloorSumsByText &sums)
{
    if (at >= end)
        return;
    for (std::size_t i = 0; i < RowidsPerRun; ++i)
        sql += i ? ",?" : "?";
    sql += ")";
    FloorStatement st(h, sql.c_str(), {});
    while (at < end) {
        sqlite3_reset(st.st);
        const std::size_t n = std::min(RowidsPerRun, end - at);
        for (std::size_t i = 0; i < RowidsPerRun; ++i)
            sqlite3_bind_int64(st.st, int(i + 1), rowids[at + std::min(i, n - 1)]);
        at += n;
        floorAddSlips(st, [&] { return st.step(); }, kind, sums);
    }
}

// One screen's groups, read on the floor's own connections, one thread each, the shares added up by
// key. The month window (`wide`): each connection adds up its share of the table's rowids in stored
// order. A month: its slips' rowids read once from the date index, sorted and cut into shares of
// equal counts; each thread takes the next share not yet read and reads its slips by their rowids,
// bound a thousand at a time. A month of a few thousand slips is read so on the caller's thread
// alone.
FloorRows sqliteSegments(const floors::ReadConnections &readers, SegmentKind kind, const DateRange &p, bool wide)
{
    std::string sql = "SELECT S.SalesDate, S.SumTotal, COALESCE(S.Man,0) + COALESCE(S.Woman,0), S.InTime, S.OutTime, ";
    std::string from = wide ? " FROM SaleMast S NOT INDEXED" : " FROM SaleMast S";
    std::string filter;
    switch (kind) {
    case SegmentKind::GuestType:
        sql += "S.GuestType";
        filter = "S.GuestType IS NOT NULL AND S.GuestType <> -1";
        break;
    case SegmentKind::GuestAge:
        sql += "S.GuestAge";
        filter = "S.GuestAge IS NOT NULL AND S.GuestAge <> -1";
        break;
    case SegmentKind::CustomerClass:
        sql += "K.Code";
        from += " JOIN Customer C ON C.ID = S.CustomerID JOIN ClsCusto K ON K.Code = C.ClsCode";
        break;
    default: sql += "NULL"; break;
    }
    sql += from;
    if (wide)
        sql += " WHERE S.SalesDate >= ?1 AND S.SalesDate <= ?2 AND S.rowid >= ?3 AND S.rowid <= ?4" + (filter.empty() ? "" : " AND " + filter);
    else
        sql += " WHERE " + (filter.empty() ? "" : filter + " AND ") + "S.rowid IN (";
    if (wide) {
        const auto ranges = readers.ranges("SaleMast", readers.count());
        return floorRowsOf(readers.run<FloorSumsByText>(int(ranges.size()), [&](sqlite3 *h, int i, FloorSumsByText &share) {
            const auto [first, last] = ranges[std::size_t(i)];
            if (first > last)
                return;
            FloorStatement st(h, sql.c_str(), {isoText(p.from), isoText(p.to)}, {first, last});
            floorAddSlips(st, [&] { return st.step(); }, kind, share);
        }));
    }
    // The month's rowids, and a month of a few thousand slips, read on the caller's thread: a
    // thread started and waited for costs more than such a read on a busy machine.
    sqlite3 *h = readers.first();
    sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
    const std::vector<qint64> rowids = floorMonthRowids(h, p);
    // Two shares a connection, so that one held up by other work on the machine leaves its second
    // to the others.
    const int shares = int(std::clamp<std::size_t>(rowids.size() / 2000, 1, std::size_t(readers.count()) * 2));
    if (shares == 1) {
        FloorSumsByText sums;
        floorAddSlipsOfRowids(h, sql, rowids, 0, rowids.size(), kind, sums);
        sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
        return floorRowsOf({sums});
    }
    sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
    return floorRowsOf(readers.run<FloorSumsByText>(shares, [&](sqlite3 *c, int i, FloorSumsByText &share) {
        floorAddSlipsOfRowids(c, sql, rowids, rowids.size() * std::size_t(i) / std::size_t(shares),
                              rowids.size() * std::size_t(i + 1) / std::size_t(shares), kind, share);
    }));
}

// Sales and guests by year ("yyyy") of the whole table, or by month ("yyyy-MM") of a period.
// Both read the table in stored order: two years are two fifths of it.
FloorRows sqliteYears(const Db &db, const std::optional<DateRange> &period)
{
    std::string sql = "SELECT SalesDate, SumTotal, COALESCE(Man,0) + COALESCE(Woman,0) FROM SaleMast";
    std::vector<std::string> params;
    if (period) {
        sql += " NOT INDEXED WHERE SalesDate BETWEEN ?1 AND ?2";
        params = {isoText(period->from), isoText(period->to)};
    } else {
        sql += " NOT INDEXED WHERE SalesDate IS NOT NULL";
    }
    FloorStatement st(db.sqliteHandle(), sql.c_str(), params);
    const std::size_t width = period ? 7 : 4;
    std::unordered_map<std::string, FloorRow> sums;
    while (st.step()) {
        FloorRow &r = sums[std::string(st.chars(0), width)];
        r.amount += st.num(1);
        r.guests += st.num(2);
    }
    FloorRows rows;
    for (const auto &[k, r] : sums)
        rows.emplace(QString::fromStdString(k), r);
    return rows;
}

// --- PostgreSQL: one GROUP BY -----------------------------------------------------------------------

FloorRows pgSegments(floors::PgReader &pg, SegmentKind kind, const DateRange &p)
{
    // Each key grouped as the engine holds it (a date, an integer, a code) and made the map's text
    // only once per row of the result.
    QString key;
    QString from = QStringLiteral(" FROM SaleMast S");
    QString where = QStringLiteral(" WHERE S.SalesDate BETWEEN $1 AND $2");
    const bool hourly = kind == SegmentKind::Hourly;
    switch (kind) {
    case SegmentKind::Monthly: key = QStringLiteral("date_trunc('month', S.SalesDate::timestamp)::date"); break;
    case SegmentKind::Daily: key = QStringLiteral("S.SalesDate"); break;
    case SegmentKind::Weekday: key = QStringLiteral("date_part('isodow', S.SalesDate)::int"); break;
    case SegmentKind::GuestType:
        key = QStringLiteral("S.GuestType");
        where += QStringLiteral(" AND S.GuestType <> -1");
        break;
    case SegmentKind::GuestAge:
        key = QStringLiteral("S.GuestAge");
        where += QStringLiteral(" AND S.GuestAge <> -1");
        break;
    case SegmentKind::CustomerClass:
        key = QStringLiteral("K.Code");
        from += QStringLiteral(" JOIN Customer C ON C.ID = S.CustomerID JOIN ClsCusto K ON K.Code = C.ClsCode");
        break;
    case SegmentKind::Hourly:
        // Only the slips with entered times, by their arrival hour; the page has no day parts.
        key = QStringLiteral("date_part('hour', S.InTime)::int");
        where += QStringLiteral(" AND S.InTime IS NOT NULL AND NOT (S.InTime = '00:00' AND S.OutTime = '00:00')");
        break;
    }
    // Grouped by the key and the slip's day part (0..3 from 8:00 to 20:00 by three hours, 4 the
    // night of a slip with entered times, NULL none), worked out once a slip; the parts of a key are
    // put together here.
    const QString part = hourly ? QStringLiteral("NULL::int")
                                : QStringLiteral("CASE WHEN S.InTime >= '08:00' AND S.InTime < '20:00' THEN (date_part('hour', S.InTime)::int - 8) / 3 "
                                                 "WHEN S.InTime IS NOT NULL AND NOT (S.InTime = '00:00' AND S.OutTime = '00:00') THEN 4 END");
    const QString sql = QStringLiteral("SELECT ") + key + QStringLiteral(" AS k, ") + part
                        + QStringLiteral(", SUM(S.SumTotal), SUM(COALESCE(S.Man,0) + COALESCE(S.Woman,0))") + from + where
                        + QStringLiteral(" GROUP BY 1, 2");
    // A month's slips are read by this one process: grouped into a few rows (the guest types, the
    // classes), the server would otherwise hand the read to parallel workers, whose start takes
    // longer than the whole read. The month window reads most of the table and keeps them.
    pg.exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    if (kind != SegmentKind::Monthly)
        pg.exec("SET LOCAL max_parallel_workers_per_gather = 0");
    const floors::PgReader::Result q = pg.query(sql.toUtf8().constData(), {floors::PgDay(p.from), floors::PgDay(p.to)});
    pg.exec("COMMIT");
    FloorRows rows;
    QString k;
    for (int i = 0; i < q.rows(); ++i) {
        if (q.null(i, 0))
            continue;
        const QByteArrayView key0 = q.text(i, 0);
        switch (kind) {
        case SegmentKind::Monthly: k = QString::fromLatin1(key0.first(7)); break;
        case SegmentKind::Daily:
        case SegmentKind::CustomerClass: k = QString::fromUtf8(key0); break;
        case SegmentKind::Hourly: {
            const qint64 h = q.whole(i, 0);
            k = QString::number(h < 8 ? h + 24 : h);
            break;
        }
        default: k = QString::number(q.whole(i, 0)); break;
        }
        FloorRow &r = rows[k];
        const qint64 amount = q.whole(i, 2);
        r.amount += amount;
        r.guests += q.whole(i, 3);
        if (!q.null(i, 1))
            r.parts[std::size_t(q.whole(i, 1))] += amount;
    }
    return rows;
}

FloorRows pgYears(floors::PgReader &pg, const std::optional<DateRange> &period)
{
    const QString key = period ? QStringLiteral("date_trunc('month', SalesDate)::date") : QStringLiteral("date_part('year', SalesDate)::int");
    const QString sql = QStringLiteral("SELECT ") + key + QStringLiteral(", SUM(SumTotal), SUM(") + kGuests + QStringLiteral(") FROM SaleMast")
                        + (period ? QStringLiteral(" WHERE SalesDate BETWEEN $1 AND $2") : QStringLiteral(" WHERE SalesDate IS NOT NULL"))
                        + QStringLiteral(" GROUP BY 1");
    std::vector<QByteArray> params;
    if (period)
        params = {floors::PgDay(period->from), floors::PgDay(period->to)};
    const floors::PgReader::Result q = pg.query(sql.toUtf8().constData(), params);
    FloorRows rows;
    for (int i = 0; i < q.rows(); ++i) {
        FloorRow &r = rows[period ? QString::fromLatin1(q.text(i, 0).first(7)) : QString::number(q.whole(i, 0))];
        r.amount = q.whole(i, 1);
        r.guests = q.whole(i, 2);
    }
    return rows;
}

// --- the program's figures against the floor's, key by key ----------------------------------------

QString keyOf(SegmentKind kind, const SegmentRow &r)
{
    switch (kind) {
    case SegmentKind::Monthly: return r.date.toString(QStringLiteral("yyyy-MM"));
    case SegmentKind::Daily: return r.date.toString(QStringLiteral("yyyy-MM-dd"));
    case SegmentKind::CustomerClass: return r.clsCode;
    default: return QString::number(r.code);
    }
}

bool sameSegments(SegmentKind kind, const SegmentResult &program, const FloorRows &floor)
{
    if (program.detailCount() != int(floor.size()))
        return false;
    for (std::size_t i = 1; i < program.rows.size(); ++i) {
        const SegmentRow &r = program.rows[i];
        const auto at = floor.find(keyOf(kind, r));
        if (at == floor.end() || r.sumPrice.raw() != at->second.amount || r.numGuest != at->second.guests)
            return false;
        for (int k = 0; k < DayPartCount; ++k)
            if (r.dayParts[std::size_t(k)] != at->second.parts[std::size_t(k)] / Currency::Scale)
                return false;
    }
    return true;
}

bool sameYears(const std::vector<YearComparisonRow> &program, const FloorRows &floor)
{
    std::size_t withSales = 0;
    for (const YearComparisonRow &r : program) {
        const auto at = floor.find(QString::number(r.year));
        if (at == floor.end()) {
            if (r.sumPrice != Currency() || r.numGuest != 0)
                return false;
            continue;
        }
        ++withSales;
        if (r.sumPrice.raw() != at->second.amount || r.numGuest != at->second.guests)
            return false;
    }
    return withSales == floor.size();
}

bool sameMonths(const std::vector<MonthComparisonRow> &program, int year, const FloorRows &floor)
{
    std::size_t matched = 0;
    for (const MonthComparisonRow &r : program) {
        if (r.total)
            continue;
        for (const auto &[y, sales, guests] : {std::tuple{year, r.coSumPrice, r.coNumGuest}, std::tuple{year - 1, r.zeSumPrice, r.zeNumGuest}}) {
            const auto at = floor.find(QDate(y, r.month, 1).toString(QStringLiteral("yyyy-MM")));
            if (at == floor.end()) {
                if (sales != Currency() || guests != 0)
                    return false;
                continue;
            }
            ++matched;
            if (sales.raw() != at->second.amount || guests != at->second.guests)
                return false;
        }
    }
    return matched == floor.size();
}

// --- the turns ------------------------------------------------------------------------------------

// One screen: the floor's work, and the program's, which hands back the check of its result against
// the floor's rows (made outside the timing).
struct Screen {
    QString name;
    std::function<FloorRows()> floor;
    std::function<std::function<bool(const FloorRows &)>()> program;
};

struct Times {
    double program = 0;
    double floor = 0;
};
std::map<QString, std::map<QString, Times>> g_times; // engine -> screen -> best times
std::vector<QString> g_order;

void measure(const char *engine, Db &db)
{
    const bool sqlite = db.isSqlite();
    // On SQLite the segments' floor reads on as many threads as the program may, on connections of
    // its own; on PostgreSQL through a libpq connection of its own.
    std::unique_ptr<floors::ReadConnections> readers;
    std::unique_ptr<floors::PgReader> pg;
    if (sqlite)
        readers = std::make_unique<floors::ReadConnections>(db.sqliteHandle());
    else
        pg = std::make_unique<floors::PgReader>(db);
    const DateRange window = SegmentMonthWindow(-60, Today);
    const DateRange twoYears{QDate(Today.year() - 1, 1, 1), QDate(Today.year(), 12, 31)};
    std::vector<Screen> screens;
    const auto segments = [&](const QString &name, SegmentKind kind, const DateRange &period) {
        screens.push_back({name,
                           [=, &readers, &pg] {
                               return sqlite ? sqliteSegments(*readers, kind, period, kind == SegmentKind::Monthly) : pgSegments(*pg, kind, period);
                           },
                           [=, &db]() -> std::function<bool(const FloorRows &)> {
                               auto r = std::make_shared<SegmentResult>(QuerySegments(db, SegmentUnit::Guest, kind, 0, period));
                               FillSegmentGrid(*r);
                               return [=](const FloorRows &floor) { return sameSegments(kind, *r, floor); };
                           }});
    };
    segments(QStringLiteral("segments by month, 60 months"), SegmentKind::Monthly, window);
    segments(QStringLiteral("segments by day, one month"), SegmentKind::Daily, OneMonth);
    segments(QStringLiteral("segments by weekday, one month"), SegmentKind::Weekday, OneMonth);
    segments(QStringLiteral("segments by guest type, one month"), SegmentKind::GuestType, OneMonth);
    segments(QStringLiteral("segments by guest age, one month"), SegmentKind::GuestAge, OneMonth);
    segments(QStringLiteral("segments by customer class, one month"), SegmentKind::CustomerClass, OneMonth);
    segments(QStringLiteral("segments by hour, one month"), SegmentKind::Hourly, OneMonth);
    screens.push_back({QStringLiteral("year-on-year, year page"),
                       [=, &db, &pg] { return sqlite ? sqliteYears(db, std::nullopt) : pgYears(*pg, std::nullopt); },
                       [&db]() -> std::function<bool(const FloorRows &)> {
                           auto r = std::make_shared<std::vector<YearComparisonRow>>(QueryYearComparison(db, SegmentUnit::Guest, Today));
                           return [=](const FloorRows &floor) { return sameYears(*r, floor); };
                       }});
    screens.push_back({QStringLiteral("year-on-year, month page"),
                       [=, &db, &pg] { return sqlite ? sqliteYears(db, twoYears) : pgYears(*pg, twoYears); },
                       [&db]() -> std::function<bool(const FloorRows &)> {
                           auto r = std::make_shared<std::vector<MonthComparisonRow>>(QueryMonthComparison(db, SegmentUnit::Guest, Today.year()));
                           return [=](const FloorRows &floor) { return sameMonths(*r, Today.year(), floor); };
                       }});

    screens.front().floor(); // warms the engine's cache
    std::vector<Times> best(screens.size(), Times{1e9, 1e9});
    std::vector<bool> same(screens.size(), true);
    QElapsedTimer t;
    t.start();
    // The best of three turns of each, floor and program alternating (floor, program; program,
    // floor; floor, program): other work on the machine only ever slows a turn. Each turn's result
    // is checked against the other side's of the same run, outside the timing.
    for (int run = 0; run < 3; ++run)
        for (std::size_t i = 0; i < screens.size(); ++i) {
            FloorRows floor;
            std::function<bool(const FloorRows &)> check;
            for (int part = 0; part < 2; ++part) {
                if ((run + part) % 2 == 0) {
                    t.restart();
                    floor = screens[i].floor();
                    best[i].floor = std::min(best[i].floor, seconds(t));
                } else {
                    t.restart();
                    check = screens[i].program();
                    best[i].program = std::min(best[i].program, seconds(t));
                }
            }
            same[i] = same[i] && check(floor) && !floor.empty();
        }
    for (std::size_t i = 0; i < screens.size(); ++i) {
        if (!same[i])
            std::fprintf(stderr, "%s: %s differs from its floor\n", engine, qPrintable(screens[i].name));
        std::printf("%-10s %-40s %9.4f s   floor %9.4f s   ratio %7.2f   %s\n", engine, qPrintable(screens[i].name), best[i].program,
                    best[i].floor, best[i].program / best[i].floor, same[i] ? "same figures" : "FIGURES DIFFER");
        g_times[QString::fromLatin1(engine)][screens[i].name] = best[i];
        if (std::find(g_order.begin(), g_order.end(), screens[i].name) == g_order.end())
            g_order.push_back(screens[i].name);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int slips = argc > 1 ? std::max(100, std::atoi(argv[1])) : 1000000;
    QTemporaryDir dir;
    FillAndMeasureOnEachEngine(
        dir.path(), [&](Db &db) { fill(db, slips); },
        [&](const char *engine, Db &db) { measure(engine, db); });
    const auto sqlite = g_times.find(QStringLiteral("SQLite"));
    const auto pg = g_times.find(QStringLiteral("PostgreSQL"));
    if (sqlite != g_times.end() && pg != g_times.end())
        for (const QString &name : g_order)
            std::printf("SQLite/PostgreSQL %-40s program %6.2f   floor %6.2f\n", qPrintable(name),
                        sqlite->second[name].program / pg->second[name].program, sqlite->second[name].floor / pg->second[name].floor);
    return 0;
}
