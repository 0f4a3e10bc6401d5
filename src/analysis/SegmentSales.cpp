#include "analysis/SegmentSales.h"

#include "common/Conversions.h"
#include "common/Drawing.h"
#include "common/FixedLists.h"
#include "common/NumberPicture.h"
#include "common/TextFormat.h"
#include "data/Db.h"
#include "data/DbQuery.h"
#include "data/DbError.h"
#include "data/RangeScan.h"
#include "data/SqlFunctions.h"
#include "data/SqliteGroupSums.h"
#include "data/SqliteParallelRead.h"
#include "print/ListReport.h"
#include "print/PrevX.h"
#include "print/PrintSettings.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <unordered_map>

namespace {

const QString kGuests = QStringLiteral("(COALESCE(Man,0) + COALESCE(Woman,0))");

// Whether a slip's times were entered (both 0:00:00 means not), with two parameters for 0:00:00.
const QString kTimed = QStringLiteral("CASE WHEN NOT (S.InTime = ? AND S.OutTime = ?) THEN 1 ELSE 0 END");
// 時間帯別: the slips with an arrival time, entered; two parameters for 0:00:00.
const QString kTimedFilter = QStringLiteral(" AND S.InTime IS NOT NULL AND NOT (S.InTime = ? AND S.OutTime = ?)");
// 分類別: each slip's customer and its class.
const QString kClassJoins = QStringLiteral(" LEFT JOIN Customer C ON C.ID = S.CustomerID LEFT JOIN ClsCusto K ON K.Code = C.ClsCode");

// 客タイプ別 / 客年代別: a slip without a guest type (NULL, or -1 as older versions stored it) is in
// no row and not in the total; a stored code outside the list is the "--" row.
QString guestCodeFilter(SegmentKind kind)
{
    const QString column = kind == SegmentKind::GuestType ? QStringLiteral("S.GuestType") : QStringLiteral("S.GuestAge");
    return QStringLiteral(" AND %1 IS NOT NULL AND %1 <> -1").arg(column);
}

constexpr std::array<std::pair<int, int>, 4> kDayHours{{{8, 11}, {11, 14}, {14, 17}, {17, 20}}};

const std::array<QStringView, 7> kWeekdayNames = {u"月曜日", u"火曜日", u"水曜日", u"木曜日", u"金曜日", u"土曜日", u"日曜日"};
const std::array<QStringView, 7> kShortWeekdays = {u"月", u"火", u"水", u"木", u"金", u"土", u"日"};

// The sums of one group before any truncation.
struct GroupSums {
    qint64 amountRaw = 0;  // ten-thousandths of a yen
    qint64 units = 0;      // guests or parties
    std::array<qint64, DayPartCount> exact{}; // measures 0 (raw money) and 1
    std::array<double, DayPartCount> real{};  // measure 2 (raw money per guest)

    void add(const GroupSums &o)
    {
        amountRaw += o.amountRaw;
        units += o.units;
        for (int i = 0; i < DayPartCount; ++i) {
            exact[std::size_t(i)] += o.exact[std::size_t(i)];
            real[std::size_t(i)] += o.real[std::size_t(i)];
        }
    }
};

// The per-slip value of the measure in the derived table's columns.
QString measureExpression(SegmentUnit unit, int measure)
{
    switch (measure) {
    case 1: return QStringLiteral("g");
    case 2: return unit == SegmentUnit::Guest ? QStringLiteral("safe_div(amt, g)") : QStringLiteral("amt");
    default: return QStringLiteral("amt");
    }
}

bool measureIsReal(SegmentUnit unit, int measure)
{
    return measure == 2 && unit == SegmentUnit::Guest;
}

void fillFigures(SegmentRow &row, const GroupSums &s, SegmentUnit unit, int measure)
{
    row.sumPrice = Currency::fromRaw(s.amountRaw);
    row.numGuest = s.units;
    if (s.units != 0)
        row.custPrice = s.amountRaw / Currency::Scale / s.units;
    for (int i = 0; i < DayPartCount; ++i) {
        const std::size_t k = std::size_t(i);
        if (measureIsReal(unit, measure))
            row.dayParts[k] = qint64(DecimalTruncate(s.real[k] / double(Currency::Scale), 0));
        else if (measure == 1)
            row.dayParts[k] = s.exact[k];
        else
            row.dayParts[k] = s.exact[k] / Currency::Scale;
    }
}

QString dailyAxis(QDate d)
{
    return d.toString(QStringLiteral("MM/dd")) + QStringLiteral(" (") + kShortWeekdays[std::size_t(d.dayOfWeek() - 1)].toString()
           + QStringLiteral(")　　");
}

QString codeName(SegmentKind kind, int code)
{
    if (kind == SegmentKind::GuestType || kind == SegmentKind::GuestAge) {
        const QString name = kind == SegmentKind::GuestType ? FixedName(GuestTypeNames, code) : FixedName(GuestAgeNames, code);
        return name.isEmpty() ? QStringLiteral("--") : name;
    }
    if (kind == SegmentKind::Weekday)
        return code >= 1 && code <= 7 ? kWeekdayNames[std::size_t(code - 1)].toString() : QString();
    if (kind == SegmentKind::Hourly)
        return QString::number(code) + QStringLiteral(" 時");
    return {};
}

} // namespace

int SegmentMeasureIndex(int index)
{
    return index >= 0 && index <= 2 ? index : 0;
}

QStringList SegmentMeasureNames(SegmentUnit unit)
{
    return unit == SegmentUnit::Guest ? QStringList{QStringLiteral("売上高"), QStringLiteral("客数"), QStringLiteral("客単価")}
                                      : QStringList{QStringLiteral("売上高"), QStringLiteral("組数"), QStringLiteral("組単価")};
}

QStringList SegmentColumnNames(SegmentUnit unit)
{
    return SegmentMeasureNames(unit) + QStringList{QStringLiteral("モーニング"), QStringLiteral("ランチ"), QStringLiteral("カフェ"),
                                                   QStringLiteral("ディナー"), QStringLiteral("ナイト")};
}

QString SegmentUnitSuffix(SegmentUnit unit)
{
    return unit == SegmentUnit::Guest ? QStringLiteral("（客単価）") : QStringLiteral("（組単価）");
}

DateRange SegmentMonthWindow(int between, QDate today)
{
    return GetMonthWindow(between >= -60 && between <= -1 ? between : -24, today);
}

namespace {

// One group of a breakdown as read: its axis (SegmentRow's date, weather, code or class) and sums.
// A group of slips without a customer class counts in the total only.
struct AxisGroup {
    SegmentRow row;
    GroupSums sums;
    bool totalOnly = false;
};

// The groups through one grouped statement, in the rows' order (either engine).
std::vector<AxisGroup> groupsBySql(Db &db, SegmentUnit unit, SegmentKind kind, int measure, const DateRange &period,
                                   const RangeScan &scan)
{
    const QString units = unit == SegmentUnit::Guest ? kGuests : QStringLiteral("1");
    const bool hourly = kind == SegmentKind::Hourly;
    const bool pg = db.isPostgres();
    // On PostgreSQL the per-slip table of a month's page is kept apart from the grouping (OFFSET 0
    // keeps the server from merging the two). Each slip's values are then worked out once, not again
    // in every sum that names them (the arrival hour in each day part), and the sums cannot be split
    // into partial sums over parallel worker processes: for a grouping into a few rows (the guest
    // types, the classes) the server would take those as cheapest, but starting the workers takes
    // longer than reading a month's slips in the one process. The month window reads most of the
    // table, where parallel workers pay: its grouping is left to the server.
    const bool keptApart = pg && kind != SegmentKind::Monthly;
    // A part of a date or the hour of a time as an integer. PostgreSQL's year_of, month_of,
    // iso_weekday and hour_of cast EXTRACT's numeric; date_part gives the same whole number as a
    // double at a fraction of the cost, which counts where it is taken from every slip of five years
    // (the month window) or again in each day part's sum.
    const auto field = [pg](const char *function, const char *pgField, const QString &column) {
        return pg ? QStringLiteral("CAST(date_part('%1', %2) AS integer)").arg(QLatin1String(pgField), column)
                  : QLatin1String(function) + QLatin1Char('(') + column + QLatin1Char(')');
    };
    const QString salesDate = QStringLiteral("S.SalesDate");
    const QString hour = field("hour_of", "hour", QStringLiteral("S.InTime"));

    // Axis columns of the derived table (a1, a2) and of the outer select.
    QString axis;      // inner
    QString from = QStringLiteral(" FROM SaleMast S") + scan.notIndexed();
    QString joins;     // joined to the derived table T, outside it
    QString filter;
    QString outerAxis = QStringLiteral("a1");
    QString groupBy = QStringLiteral("a1");
    QString orderBy = groupBy;
    switch (kind) {
    case SegmentKind::Monthly:
        axis = field("year_of", "year", salesDate) + QStringLiteral(" AS a1, ") + field("month_of", "month", salesDate) + QStringLiteral(" AS a2");
        outerAxis = QStringLiteral("a1, a2");
        groupBy = QStringLiteral("a1, a2");
        orderBy = groupBy;
        break;
    case SegmentKind::Daily:
        axis = QStringLiteral("S.SalesDate AS a1, W.tenki AS a2");
        from += QStringLiteral(" LEFT JOIN tenki W ON W.Adate = S.SalesDate");
        outerAxis = QStringLiteral("a1, MAX(a2)");
        break;
    case SegmentKind::Weekday: axis = field("iso_weekday", "isodow", salesDate) + QStringLiteral(" AS a1"); break;
    case SegmentKind::GuestType:
    case SegmentKind::GuestAge:
        axis = (kind == SegmentKind::GuestType ? QStringLiteral("S.GuestType") : QStringLiteral("S.GuestAge")) + QStringLiteral(" AS a1");
        filter = guestCodeFilter(kind);
        break;
    case SegmentKind::CustomerClass:
        // Slips without a customer or class form the group of no code: counted in the total only.
        if (keptApart) {
            // Each slip's customer, and the class joined to the slips kept apart: grouped by a column
            // of the derived table, the server would take every slip for a class of its own (a code
            // is unique in the class list) and sort them all by the Japanese collation.
            axis = QStringLiteral("S.CustomerID AS a1");
            joins = QStringLiteral(" LEFT JOIN Customer C ON C.ID = T.a1 LEFT JOIN ClsCusto K ON K.Code = C.ClsCode");
            outerAxis = QStringLiteral("K.Code, MAX(K.ClsName)");
            groupBy = QStringLiteral("K.Code");
            orderBy = QStringLiteral("K.Code COLLATE ja");
            break;
        }
        axis = QStringLiteral("K.Code AS a1, K.ClsName AS a2");
        orderBy = QStringLiteral("a1 COLLATE ja");
        from += kClassJoins;
        outerAxis = QStringLiteral("a1, MAX(a2)");
        break;
    case SegmentKind::Hourly:
        axis = QStringLiteral("CASE WHEN %1 < 8 THEN %1 + 24 ELSE %1 END AS a1").arg(hour);
        filter = kTimedFilter;
        break;
    }

    // Per slip: amount, units, arrival hour and whether its times were entered.
    const QString inner = QStringLiteral("SELECT ") + axis + QStringLiteral(", S.SumTotal AS amt, ") + units
                          + QStringLiteral(" AS g, ") + hour + QStringLiteral(" AS h, ") + kTimed + QStringLiteral(" AS timed") + from
                          + QStringLiteral(" WHERE S.SalesDate BETWEEN ? AND ?") + filter;

    QString sql = QStringLiteral("SELECT ") + outerAxis + QStringLiteral(", SUM(amt), SUM(g)");
    if (!hourly) {
        const QString m = measureExpression(unit, measure);
        for (const auto &[lo, hi] : kDayHours)
            sql += QStringLiteral(", SUM(CASE WHEN h >= %1 AND h < %2 THEN %3 ELSE 0 END)").arg(lo).arg(hi).arg(m);
        sql += QStringLiteral(", SUM(CASE WHEN timed = 1 AND (h >= 20 OR h < 8) THEN %1 ELSE 0 END)").arg(m);
    }
    sql += QStringLiteral(" FROM (") + inner + (keptApart ? QStringLiteral(" OFFSET 0") : QString()) + QStringLiteral(") T") + joins
           + QStringLiteral(" GROUP BY ") + groupBy + QStringLiteral(" ORDER BY ") + orderBy;

    DbQuery q(db, sql);
    q.bind(0, QTime(0, 0)).bind(1, QTime(0, 0)).bind(2, period.from).bind(3, period.to);
    if (hourly)
        q.bind(4, QTime(0, 0)).bind(5, QTime(0, 0));
    q.exec();

    const int axisColumns = kind == SegmentKind::Monthly || kind == SegmentKind::Daily || kind == SegmentKind::CustomerClass ? 2 : 1;
    const bool real = measureIsReal(unit, measure);
    std::vector<AxisGroup> groups;
    while (q.next()) {
        AxisGroup g;
        GroupSums &s = g.sums;
        s.amountRaw = q.money(axisColumns).raw();
        s.units = q.int64(axisColumns + 1);
        if (!hourly)
            for (int i = 0; i < DayPartCount; ++i) {
                const int c = axisColumns + 2 + i;
                if (real)
                    s.real[std::size_t(i)] = q.real(c);
                else if (measure == 1)
                    s.exact[std::size_t(i)] = q.int64(c);
                else
                    s.exact[std::size_t(i)] = q.money(c).raw();
            }
        SegmentRow &row = g.row;
        switch (kind) {
        case SegmentKind::Monthly: row.date = QDate(q.integer(0), q.integer(1), 1); break;
        case SegmentKind::Daily:
            row.date = q.date(0);
            if (!q.isNull(1))
                row.weather = q.integer(1);
            break;
        case SegmentKind::CustomerClass:
            g.totalOnly = q.isNull(0);
            if (!g.totalOnly) {
                row.clsCode = q.text(0);
                row.axisText = q.text(1);
            }
            break;
        default: row.code = q.integer(0); break;
        }
        groups.push_back(std::move(g));
    }
    return groups;
}

// Adds v to sum as SQL's SUM adds integers: beyond 64 bits it fails.
void addExact(qint64 &sum, qint64 v)
{
    if (__builtin_add_overflow(sum, v, &sum))
        throw SumOutOfRange();
}

// How many slips a read must hold, about, before it is split over several connections: beginning
// the other connections' reads and starting their threads costs about as much as reading a few
// thousand slips on one.
constexpr qint64 SplitFromSlips = 4000;
// A short period's read is cut into this many pieces per connection: one held up by other work on
// the machine leaves its second piece to the others, and each piece walks the period's part of the
// date index once more.
constexpr int ShortPiecesPerConnection = 2;

// The pieces of a split read of a short period: its slips' rowids, read from the date index, cut
// into ascending ranges that hold about the same number of them (a month's slips may lie on pages
// all over the table, or together at its end, so ranges of the table's rowids would not share them
// out). None when the period holds too few slips to gain or the machine reads on one connection.
// Read before the split read's snapshot is taken: the ranges together hold every rowid, so they
// decide only how the slips are shared out, not which are read.
std::vector<KeyRange> shortPeriodPieces(Db &db, const DateRange &period)
{
    const int threads = SqliteReadThreads();
    if (threads <= 1)
        return {};
    std::vector<qint64> rowids;
    SqliteRowReader ids(db, QStringLiteral("SELECT rowid FROM SaleMast WHERE SalesDate BETWEEN ? AND ?"),
                        {DbValue::param(period.from), DbValue::param(period.to)});
    while (ids.next())
        rowids.push_back(ids.integer(0));
    if (qint64(rowids.size()) < SplitFromSlips)
        return {};
    std::sort(rowids.begin(), rowids.end());
    return SplitKeysByCount(rowids, threads * ShortPiecesPerConnection);
}

// One group as a piece of a split read adds it up. The sums of measure 2 per guest are reals: each
// slip's value is kept and added up after every piece has read, in the pieces' order (ascending
// ranges of rowids), so in the order one statement reading the table in stored order adds them:
// reals added in another grouping can differ in their last digits, and the day parts are truncated
// to whole yen.
struct PieceGroup {
    AxisGroup group;
    std::array<std::vector<double>, DayPartCount> perSlip;
};

// The groups that one piece of the read found.
struct SlipPiece {
    std::unordered_map<qint64, PieceGroup> byKey;          // the month as year * 12 + month, the date as its day number, the code
    std::unordered_map<std::string, PieceGroup> byClass;   // 分類別, by the code's bytes
    std::optional<PieceGroup> unclassed;                   // 分類別: no customer or no class
    std::unordered_map<qint64, std::optional<qint64>> weatherOf; // 日別: MAX of the weather codes
};

// Adds up one piece's slips. Columns: 0 amount, 1 arrival time, 2 leaving time, 3 the axis (a date,
// a code), 4 the weather or the class name, then the guests (Man, Woman).
// `perSlip`: the real sums are kept slip by slip (the read is split). False when a stored value
// has a form that only the statement reads the same way.
bool addSlips(SqliteRowReader &rows, SegmentUnit unit, SegmentKind kind, int measure, bool perSlip, SlipPiece &piece)
{
    const bool guests = unit == SegmentUnit::Guest;
    const bool hourly = kind == SegmentKind::Hourly;
    using Type = SqliteRowReader::Type;
    const bool real = measureIsReal(unit, measure);
    const auto bytes = [](std::string_view t) { return reinterpret_cast<const unsigned char *>(t.data()); };
    // A time column against 0:00:00 as SQL compares it (kTimed): NULL stays unknown, only the text
    // "00:00:00" is equal (a number or a blob never equals a text).
    enum class Compared { Unknown, Equal, Different };
    const auto midnight = [&](int column) {
        switch (rows.type(column)) {
        case Type::Null: return Compared::Unknown;
        case Type::Text: return rows.text(column) == std::string_view("00:00:00") ? Compared::Equal : Compared::Different;
        default: return Compared::Different;
        }
    };
    PieceGroup *last = nullptr;
    qint64 lastKey = 0;
    // Whether a slip's times were entered, as NOT (in = 0:00:00 AND out = 0:00:00) is true.
    const auto timesEntered = [&] { return midnight(1) == Compared::Different || midnight(2) == Compared::Different; };
    while (rows.next()) {
        // 時間帯別 as kTimedFilter keeps the slips.
        if (hourly && (rows.type(1) == Type::Null || !timesEntered()))
            continue;
        // The slip's amount (none: NULL), its units and its arrival hour (-1: none).
        std::optional<qint64> amount;
        switch (rows.type(0)) {
        case Type::Integer: amount = rows.integer(0); break;
        case Type::Null: break;
        default: return false;
        }
        qint64 units = 1;
        if (guests && !rows.integerSum(5, 2, units))
            return false;
        int hour = -1;
        if (rows.type(1) == Type::Text) {
            const std::string_view t = rows.text(1);
            hour = ReadIsoHourText(bytes(t), int(t.size()));
            if (hour < 0)
                return false;
        } else if (rows.type(1) != Type::Null) {
            return false;
        }

        PieceGroup *group = nullptr;
        if (kind == SegmentKind::CustomerClass) {
            const Type t = rows.type(3);
            if (t == Type::Null) {
                if (!piece.unclassed) {
                    piece.unclassed.emplace();
                    piece.unclassed->group.totalOnly = true;
                }
                group = &*piece.unclassed;
            } else if (t == Type::Text) {
                const std::string_view code = rows.text(3);
                auto at = piece.byClass.find(std::string(code));
                if (at == piece.byClass.end()) {
                    const Type nameType = rows.type(4);
                    if (nameType != Type::Text && nameType != Type::Null)
                        return false;
                    PieceGroup g;
                    g.group.row.clsCode = QString::fromUtf8(code.data(), qsizetype(code.size()));
                    if (nameType == Type::Text) {
                        const std::string_view name = rows.text(4);
                        g.group.row.axisText = QString::fromUtf8(name.data(), qsizetype(name.size()));
                    }
                    at = piece.byClass.emplace(std::string(code), std::move(g)).first;
                }
                group = &at->second;
            } else {
                return false;
            }
        } else {
            qint64 key = 0;
            if (kind == SegmentKind::GuestType || kind == SegmentKind::GuestAge) {
                if (rows.type(3) != Type::Integer || rows.integer(3) < std::numeric_limits<int>::min()
                    || rows.integer(3) > std::numeric_limits<int>::max())
                    return false;
                key = rows.integer(3);
            } else if (hourly) {
                key = hour < 8 ? hour + 24 : hour;
            } else {
                // The sales date: 日別 groups the stored texts, so only the plain ten characters.
                if (rows.type(3) != Type::Text)
                    return false;
                const std::string_view t = rows.text(3);
                IsoDateParts d;
                if (!ReadIsoDateText(bytes(t), int(t.size()), d) || (kind == SegmentKind::Daily && t.size() != 10))
                    return false;
                switch (kind) {
                case SegmentKind::Monthly: key = qint64(d.year) * 12 + d.month - 1; break;
                case SegmentKind::Weekday: key = IsoWeekdayOf(d); break;
                default: key = QDate(d.year, d.month, d.day).toJulianDay(); break;
                }
                if (kind == SegmentKind::Daily) {
                    const Type w = rows.type(4);
                    if (w != Type::Integer && w != Type::Null)
                        return false;
                    std::optional<qint64> &weather = piece.weatherOf[key];
                    if (w == Type::Integer && (!weather || rows.integer(4) > *weather))
                        weather = rows.integer(4);
                }
            }
            if (!last || key != lastKey) {
                last = &piece.byKey[key];
                lastKey = key;
            }
            group = last;
        }

        GroupSums &s = group->group.sums;
        if (amount)
            addExact(s.amountRaw, *amount);
        addExact(s.units, units);
        if (hourly || hour < 0)
            continue;
        int part = -1;
        for (std::size_t i = 0; i < kDayHours.size(); ++i)
            if (hour >= kDayHours[i].first && hour < kDayHours[i].second)
                part = int(i);
        if (part < 0 && (hour >= 20 || hour < 8) && timesEntered())
            part = DayPartCount - 1;
        if (part < 0)
            continue;
        const std::size_t k = std::size_t(part);
        if (real) {
            if (amount && units != 0) {
                const double value = double(*amount) / double(units);
                if (perSlip)
                    group->perSlip[k].push_back(value);
                else
                    s.real[k] += value;
            }
        } else if (measure == 1) {
            addExact(s.exact[k], units);
        } else if (amount) {
            addExact(s.exact[k], *amount);
        }
    }
    return true;
}

// Adds what another piece found of a group to it.
void mergeGroup(PieceGroup &into, PieceGroup &&from)
{
    GroupSums &s = into.group.sums;
    const GroupSums &o = from.group.sums;
    addExact(s.amountRaw, o.amountRaw);
    addExact(s.units, o.units);
    for (std::size_t k = 0; k < std::size_t(DayPartCount); ++k) {
        addExact(s.exact[k], o.exact[k]);
        into.perSlip[k].insert(into.perSlip[k].end(), from.perSlip[k].begin(), from.perSlip[k].end());
    }
}

// The real sums kept slip by slip, added up in the slips' order.
AxisGroup finishedGroup(PieceGroup &&g)
{
    for (std::size_t k = 0; k < std::size_t(DayPartCount); ++k)
        for (const double value : g.perSlip[k])
            g.group.sums.real[k] += value;
    return std::move(g.group);
}

// SQLite: the same groups from each slip's stored values, read in stored order (or through the date
// index, as `scan` says) and added up in C++ with one running sum per key: SQLite groups only by
// sorting every slip first, which costs several times the reading. The SQL functions' parts are
// read from the stored texts as they read them. Where `read` has several connections, the slips are
// read in pieces, by ascending ranges of the table's rowids, and the pieces' sums added up: integer
// sums exactly, the real ones slip by slip in the stored order. A wide range is cut by the table's
// span of rowids; a short one by `shortPieces` (shortPeriodPieces). None when a stored value has a
// form that only the statement reads the same way (a date or time in another text form, an amount
// or a guest count stored as a real or a text): the caller runs the statement then.
std::optional<std::vector<AxisGroup>> groupsOnSqlite(SqliteParallelRead &read, SegmentUnit unit, SegmentKind kind, int measure,
                                                     const DateRange &period, const RangeScan &scan,
                                                     const std::vector<KeyRange> &shortPieces)
{
    Db &db = read.db();
    const bool guests = unit == SegmentUnit::Guest;
    // Columns: 0 amount, 1 arrival time, 2 leaving time, 3 the axis (a date, a code), 4 the weather
    // or the class name, then the guests (Man, Woman).
    QString axis = QStringLiteral("S.SalesDate, NULL");
    QString from = QStringLiteral(" FROM SaleMast S") + scan.notIndexed();
    QString filter;
    switch (kind) {
    case SegmentKind::Daily:
        axis = QStringLiteral("S.SalesDate, W.tenki");
        from += QStringLiteral(" LEFT JOIN tenki W ON W.Adate = S.SalesDate");
        break;
    case SegmentKind::GuestType:
    case SegmentKind::GuestAge:
        axis = (kind == SegmentKind::GuestType ? QStringLiteral("S.GuestType") : QStringLiteral("S.GuestAge")) + QStringLiteral(", NULL");
        filter = guestCodeFilter(kind);
        break;
    case SegmentKind::CustomerClass:
        axis = QStringLiteral("K.Code, K.ClsName");
        from += kClassJoins;
        break;
    case SegmentKind::Hourly: axis = QStringLiteral("NULL, NULL"); break;
    default: break;
    }
    const QString select = QStringLiteral("SELECT S.SumTotal, S.InTime, S.OutTime, ") + axis
                           + (guests ? QStringLiteral(", S.Man, S.Woman") : QString()) + from;

    // The pieces, each a statement and its parameters. A few pieces per connection: one held up by
    // other work on the machine leaves the rest to the others.
    const int parts = scan.wide && read.connections() > 1 ? read.connections() * 3 : 1;
    std::vector<std::pair<QString, QVariantList>> pieces;
    if (scan.wide) {
        // The whole table in stored order, by ranges of its rowids; the first and the last reach
        // to the ends of the key, for rows written since the span was read.
        std::vector<KeyRange> ranges = SplitKeyRange(scan.lowestRowid, scan.highestRowid, parts);
        if (ranges.empty())
            ranges.push_back({});
        ranges.front().low = std::numeric_limits<qint64>::min();
        ranges.back().high = std::numeric_limits<qint64>::max();
        const QString sql = select + QStringLiteral(" WHERE S.SalesDate BETWEEN ? AND ? AND S.rowid BETWEEN ? AND ?") + filter;
        for (const KeyRange &r : ranges)
            pieces.emplace_back(sql, QVariantList{DbValue::param(period.from), DbValue::param(period.to), r.low, r.high});
    } else {
        // The slips of a short period are found through the date index, and then read in stored
        // order: in the index's order each slip may lie anywhere in the table, and its page would be
        // read again for nearly every slip. Split, each piece asks the index for the period's slips
        // within its range of rowids (the index's range on the date, never a walk over the rowids).
        if (read.connections() > 1 && shortPieces.size() > 1) {
            const QString sql = select
                                + QStringLiteral(" WHERE S.rowid IN (SELECT rowid FROM SaleMast WHERE SalesDate BETWEEN ?1 AND ?2"
                                                 " AND rowid BETWEEN ?3 AND ?4)")
                                + filter;
            for (const KeyRange &r : shortPieces)
                pieces.emplace_back(sql, QVariantList{DbValue::param(period.from), DbValue::param(period.to), r.low, r.high});
        } else {
            pieces.emplace_back(select + QStringLiteral(" WHERE S.ID IN (SELECT ID FROM SaleMast WHERE SalesDate BETWEEN ? AND ?)") + filter,
                                QVariantList{DbValue::param(period.from), DbValue::param(period.to)});
        }
    }

    std::vector<SlipPiece> found(pieces.size());
    std::atomic<bool> odd{false}; // a piece found a value only the statement reads the same way
    const bool perSlip = pieces.size() > 1;
    read.run(int(pieces.size()), [&](const SqliteReadPart &part) {
        if (odd.load())
            return;
        SqliteRowReader rows(part, pieces[std::size_t(part.piece)].first, pieces[std::size_t(part.piece)].second);
        if (!addSlips(rows, unit, kind, measure, perSlip, found[std::size_t(part.piece)]))
            odd.store(true);
    });
    if (odd.load())
        return std::nullopt;

    // The pieces added up in their order.
    SlipPiece all = std::move(found.front());
    for (std::size_t i = 1; i < found.size(); ++i) {
        SlipPiece &p = found[i];
        for (auto &[key, g] : p.byKey) {
            const auto at = all.byKey.find(key);
            if (at == all.byKey.end())
                all.byKey.emplace(key, std::move(g));
            else
                mergeGroup(at->second, std::move(g));
        }
        for (auto &[code, g] : p.byClass) {
            const auto at = all.byClass.find(code);
            if (at == all.byClass.end())
                all.byClass.emplace(code, std::move(g));
            else
                mergeGroup(at->second, std::move(g));
        }
        if (p.unclassed) {
            if (all.unclassed)
                mergeGroup(*all.unclassed, std::move(*p.unclassed));
            else
                all.unclassed = std::move(p.unclassed);
        }
        for (const auto &[key, w] : p.weatherOf) {
            std::optional<qint64> &weather = all.weatherOf[key];
            if (w && (!weather || *w > *weather))
                weather = w;
        }
    }

    using Type = SqliteRowReader::Type;
    // In the statement's order: by key; 分類別 the unclassed group first (NULL sorts first), then
    // the codes in the Japanese order of the class list.
    std::vector<AxisGroup> groups;
    if (kind == SegmentKind::CustomerClass) {
        if (all.unclassed)
            groups.push_back(finishedGroup(std::move(*all.unclassed)));
        if (!all.byClass.empty()) {
            SqliteRowReader codes(db, QStringLiteral("SELECT Code FROM ClsCusto ORDER BY Code COLLATE ja"), {});
            while (codes.next()) {
                if (codes.type(0) != Type::Text)
                    continue;
                const auto at = all.byClass.find(std::string(codes.text(0)));
                if (at != all.byClass.end()) {
                    groups.push_back(finishedGroup(std::move(at->second)));
                    all.byClass.erase(at);
                }
            }
            if (!all.byClass.empty())
                return std::nullopt; // a class changed under the read
        }
        return groups;
    }
    std::vector<qint64> keys;
    keys.reserve(all.byKey.size());
    for (const auto &g : all.byKey)
        keys.push_back(g.first);
    std::sort(keys.begin(), keys.end());
    for (const qint64 key : keys) {
        AxisGroup g = finishedGroup(std::move(all.byKey.at(key)));
        switch (kind) {
        case SegmentKind::Monthly: g.row.date = QDate(int(key / 12), int(key % 12) + 1, 1); break;
        case SegmentKind::Daily:
            g.row.date = QDate::fromJulianDay(key);
            if (const std::optional<qint64> &w = all.weatherOf[key])
                g.row.weather = int(*w);
            break;
        default: g.row.code = int(key); break;
        }
        groups.push_back(std::move(g));
    }
    return groups;
}

} // namespace

SegmentResult QuerySegments(Db &db, SegmentUnit unit, SegmentKind kind, int measure, const DateRange &period)
{
    measure = SegmentMeasureIndex(measure);
    SegmentResult result;
    result.kind = kind;
    result.unit = unit;
    result.measure = measure;
    result.period = period;

    std::vector<AxisGroup> groups;
    if (db.isSqlite()) {
        // A window over much of the table is read in stored order, not through the date index. The
        // choice is made before the read's snapshot is taken, so that the read can still be split
        // over several connections: it decides only how the slips are read, not which.
        const RangeScan scan = ChooseRangeScan(db, QStringLiteral("SaleMast"), QStringLiteral("SalesDate"), period.from, period.to);
        const std::vector<KeyRange> shortPieces = scan.wide ? std::vector<KeyRange>{} : shortPeriodPieces(db, period);
        // One snapshot, over several connections where the period holds enough slips to gain.
        const bool split = scan.wide ? scan.rowsAbout() >= SplitFromSlips : !shortPieces.empty();
        SqliteParallelRead read(db, split ? SqliteReadThreads() : 1);
        std::optional<std::vector<AxisGroup>> summed = groupsOnSqlite(read, unit, kind, measure, period, scan, shortPieces);
        groups = summed ? std::move(*summed) : groupsBySql(db, unit, kind, measure, period, scan);
    } else {
        groups = groupsBySql(db, unit, kind, measure, period, RangeScan{});
    }
    if (groups.empty())
        return result;

    GroupSums total;
    std::vector<SegmentRow> details;
    for (AxisGroup &g : groups) {
        total.add(g.sums);
        if (g.totalOnly)
            continue;
        SegmentRow &row = g.row;
        switch (kind) {
        case SegmentKind::Monthly: row.axisText = ShortDateText(row.date); break;
        case SegmentKind::Daily: row.axisText = dailyAxis(row.date); break;
        case SegmentKind::CustomerClass: break;
        default: row.axisText = codeName(kind, row.code); break;
        }
        fillFigures(row, g.sums, unit, measure);
        details.push_back(std::move(row));
    }
    SegmentRow totalRow;
    totalRow.total = true;
    totalRow.axisText = QStringLiteral("合計 ");
    fillFigures(totalRow, total, unit, measure);
    result.rows.push_back(std::move(totalRow));
    for (SegmentRow &r : details)
        result.rows.push_back(std::move(r));
    return result;
}

SegmentGridText FillSegmentGrid(const SegmentResult &result)
{
    SegmentGridText g;
    const bool hourly = result.kind == SegmentKind::Hourly;
    const int lastColumn = hourly ? 4 : 9;
    const auto blankRow = [] { return QStringList(10); };
    if (result.rows.size() <= 1) {
        // Only a total (or nothing): the grid shows three empty rows.
        g.rows = {blankRow(), blankRow(), blankRow()};
        g.weather.assign(1, std::nullopt);
        return g;
    }
    const auto figures = [&](const SegmentRow &r, QStringList &cells) {
        cells[2] = r.sumPrice.toString();
        cells[3] = QString::number(r.numGuest);
        cells[4] = r.custPrice ? QString::number(*r.custPrice) : QString();
        if (!hourly)
            for (int i = 0; i < DayPartCount; ++i)
                cells[5 + i] = QString::number(r.dayParts[std::size_t(i)]);
    };
    const SegmentRow &t = result.rows.front();
    QStringList totalCells = blankRow();
    totalCells[1] = QStringLiteral("合計 ");
    figures(t, totalCells);

    const int n = result.detailCount();
    QStringList average = blankRow();
    average[1] = QStringLiteral("平均 ");
    const qint64 sumYen = qint64(std::llround(t.sumPrice.toDouble()));
    const qint64 avgSales = sumYen / n;
    average[2] = QString::number(avgSales);
    const double avgGuests = double(t.numGuest) / double(n);
    average[3] = QString::number(avgGuests, 'g', 15);
    const double shownGuests = average[3].toDouble();
    if (shownGuests > 0)
        average[4] = QString::number(qint64(std::trunc(double(avgSales) / shownGuests)));
    g.rows.push_back(totalCells);
    g.rows.push_back(average);

    for (std::size_t i = 1; i < result.rows.size(); ++i) {
        const SegmentRow &r = result.rows[i];
        QStringList cells = blankRow();
        cells[1] = r.axisText;
        figures(r, cells);
        for (int c = 2; c <= lastColumn; ++c) {
            const double v = cells[c].isEmpty() ? 0.0 : std::round(cells[c].toDouble());
            if (v > 0 && v > g.max[std::size_t(c)])
                g.max[std::size_t(c)] = v;
        }
        g.rows.push_back(cells);
        g.weather.push_back(r.weather);
    }
    return g;
}

QDate SelectedMonthOf(const QString &cellText)
{
    const QDate d = QDate::fromString(cellText.trimmed(), QStringLiteral("yyyy/MM/dd"));
    return d.isValid() ? d : QDate(1899, 12, 30);
}

QString SelectedMonthText(QDate month)
{
    return QStringLiteral("%1年 %2月").arg(month.year()).arg(month.month());
}

QString SegmentReportTitle(SegmentUnit unit, SegmentKind kind)
{
    return FixedName(AnalysisKindNames, int(kind)) + QStringLiteral("売上集計表") + SegmentUnitSuffix(unit);
}

int SegmentReportPageCount(int detailRows)
{
    if (detailRows <= 24)
        return 1;
    return 1 + (detailRows - 24 + 25) / 26;
}

bool PrintSegmentReport(TPrevX &canvas, const PrintSettings &settings, const SegmentReportInput &in)
{
    if (!in.result || in.result->isEmpty())
        return false;
    const SegmentResult &res = *in.result;
    const SegmentKind kind = res.kind;
    const bool hourly = kind == SegmentKind::Hourly;
    const QString title = SegmentReportTitle(res.unit, kind);
    QString subtitle;
    const QString measurePart = QStringLiteral("　５時間帯<") + in.measureName + QStringLiteral(">");
    if (kind == SegmentKind::Monthly)
        subtitle = in.monthWindow.from.toString(QStringLiteral("yyyy年MM月～")) + in.monthWindow.to.toString(QStringLiteral("yyyy年MM月"))
                   + measurePart;
    else if (hourly)
        subtitle = in.selectedMonthText;
    else
        subtitle = in.selectedMonthText + measurePart;

    const int n = res.detailCount();
    const int pages = SegmentReportPageCount(n);
    const QColor headFill = BlendColor(90, Qt::white, in.borderColor);
    const QColor totalFill = BlendColor(60, Qt::white, in.borderColor);
    const QString gothic = QStringLiteral("ＭＳ ゴシック");
    const int p = 58;
    const int q = p / 4;
    const int width = 2670;
    const std::array<int, 8> lines = {350, 640, 930, 1220, 1510, 1800, 2090, 2380};
    const std::array<int, 8> valueX = {360, 650, 940, 1230, 1520, 1810, 2100, 2390};
    const QStringList captions = SegmentColumnNames(res.unit);

    BeginReportDocument(canvas, settings, title, A4Landscape);
    const auto columnLines = [&](int y1, int y2) {
        for (int x : lines)
            DrawPageLine(canvas, x, y1, x, y2);
    };
    const auto figures = [&](const SegmentRow &r, int y) {
        canvas.TextOutAt(valueX[0], y, Fmt(u"%15.0n", r.sumPrice));
        canvas.TextOutAt(valueX[1], y, Fmt(u"%15.0n", double(r.numGuest)));
        canvas.TextOutAt(valueX[2], y, Fmt(u"%15.0n", double(r.custPrice.value_or(0))));
        if (!hourly)
            for (int i = 0; i < DayPartCount; ++i)
                if (r.dayParts[std::size_t(i)] != 0)
                    canvas.TextOutAt(valueX[std::size_t(3 + i)], y, Fmt(u"%15.0n", double(r.dayParts[std::size_t(i)])));
    };

    int page = 1;
    int slot = 0;
    for (std::size_t i = 0; i < res.rows.size(); ++i) {
        const SegmentRow &row = res.rows[i];
        TPageCanvas &pc = canvas.PageCanvas();
        if (slot == 0) {
            SetPageFont(canvas, gothic, 20, true);
            canvas.TextOutCentered(0, width, 0, title);
            SetPageFont(canvas, gothic, 10);
            canvas.TextOutAt(0, 121, StoreLine(in.storeNo, in.storeName));
            canvas.TextOutAt(0, 174, QStringLiteral("期間：") + subtitle);
            canvas.TextOutAt(2110, 174, CreatedLine(in.today));
            SetPageFont(canvas, gothic, 10, false, true);
            canvas.TextOutAt(2455, 121, Fmt(u"Page:%3d/%3d", page, pages));
            pc.Brush.Style = TBrushStyle::bsSolid;
            pc.Brush.Color = headFill;
            canvas.FillRect(0, 218, width + 2, 276);
            if (row.total) {
                pc.Brush.Color = totalFill;
                canvas.FillRect(0, 276, width + 2, 392);
            }
            pc.Brush.Style = TBrushStyle::bsClear;
            SetPagePen(canvas, settings.Pen(3));
            DrawPageLine(canvas, 0, 218, width, 218);
            DrawPageLine(canvas, 0, 276, width, 276);
            SetPagePen(canvas, settings.Pen(1));
            columnLines(218, 276);
            if (row.total) {
                SetPagePen(canvas, settings.Pen(2));
                DrawPageLine(canvas, 0, 334, width, 334);
                DrawPageLine(canvas, 0, 392, width, 392);
                SetPagePen(canvas, settings.Pen(1));
                columnLines(276, 392);
            }
            SetPageFont(canvas, gothic, 10);
            canvas.TextOutCentered(0, 350, 232, FixedName(AnalysisAxisNames, int(kind) - 1));
            const int titled = hourly ? 3 : 8;
            for (int c = 0; c < titled; ++c)
                canvas.TextOutCentered(lines[std::size_t(c)], c + 1 < 8 ? lines[std::size_t(c + 1)] : width, 232, captions[c]);
            if (row.total) {
                canvas.TextOutAt(50, 290, Fmt(u"%16s", QStringLiteral("合計")));
                figures(row, 290);
                canvas.TextOutAt(50, 348, Fmt(u"%16s", QStringLiteral("平均")));
                double avgSales = 0;
                double avgGuests = 0;
                if (n > 0) {
                    avgSales = std::trunc(row.sumPrice.toDouble() / n);
                    avgGuests = DecimalRoundHalfAway(double(row.numGuest) / n, 4);
                    canvas.TextOutAt(360, 348, Fmt(u"%15.0n", avgSales));
                    canvas.TextOutAt(650, 348, Fmt(u"%15s", FormatFloatPicture(avgGuests, u"#.#")));
                }
                const double avgSpend = avgGuests > 0 ? std::trunc(avgSales / avgGuests) : 0.0;
                canvas.TextOutAt(940, 348, Fmt(u"%15.0n", avgSpend));
                slot = 2;
                continue;
            }
        }
        ++slot;
        const int y = (slot + 4) * p;
        const int bandTop = y - q;
        const int bandBottom = y + p - q;
        if (slot % 2 == 0) {
            pc.Brush.Style = TBrushStyle::bsSolid;
            pc.Brush.Color = in.stripeColor;
            canvas.FillRect(0, bandTop, width, bandBottom);
            pc.Brush.Style = TBrushStyle::bsClear;
        }
        SetPagePen(canvas, settings.Pen(1));
        columnLines(bandTop, bandBottom);
        SetPageFont(canvas, settings.FontName(), 10);
        switch (kind) {
        case SegmentKind::Monthly: canvas.TextOutAt(100, y, row.date.toString(QStringLiteral("yyyy / MM"))); break;
        case SegmentKind::Daily:
            canvas.TextOutAt(60, y, dailyAxis(row.date).trimmed());
            if (in.weatherPicture) {
                const QImage picture = in.weatherPicture(row.weather.value_or(0));
                if (!picture.isNull())
                    canvas.StretchDraw(250, y - 5, 315, y + 37, picture);
            }
            break;
        case SegmentKind::Weekday: canvas.TextOutAt(130, y, row.axisText); break;
        case SegmentKind::Hourly: canvas.TextOutAt(120, y, Fmt(u"%6s", row.axisText)); break;
        default: canvas.TextOutAt(100, y, row.axisText); break;
        }
        figures(row, y);
        if (slot >= 26 && i + 1 < res.rows.size()) {
            SetPagePen(canvas, settings.Pen(3));
            DrawPageLine(canvas, 0, bandBottom, width, bandBottom);
            slot = 0;
            ++page;
            canvas.NewPage();
        }
    }
    if (slot > 0) {
        const int bandBottom = (slot + 5) * p - q;
        SetPagePen(canvas, settings.Pen(3));
        DrawPageLine(canvas, 0, bandBottom, width, bandBottom);
    }
    canvas.EndDoc();
    return true;
}
