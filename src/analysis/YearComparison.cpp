/*
 * Adds up sales slips by year, or by month for one year and the year before it, compares each
 * period with the same one a year earlier, and prints the results as tables. On SQLite both
 * queries first try sqliteSums, which adds the slips in C++, and take another way when it gives
 * up; other databases group in SQL. The comparisons are optional values, empty where there is
 * nothing to divide by, and the print functions leave such cells blank. The print functions depend
 * on the order the queries give: years ascending, and for months the total row first.
 */
#include "analysis/YearComparison.h"

#include "common/Drawing.h"
#include "common/TextFormat.h"
#include "data/Db.h"
#include "data/DbError.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/RangeScan.h"
#include "data/SqlFunctions.h"
#include "data/SqliteGroupSums.h"
#include "print/ListReport.h"
#include "print/PrevX.h"
#include "print/PrintSettings.h"

#include <map>
#include <string_view>
#include <unordered_map>

namespace {

// Sums and differences of amounts go through Currency, which raises CurrencyOverflow rather than
// wrap.
struct Sums {
    Currency amount;
    qint64 units = 0;
};

// The SQL counterpart of the unit count in sqliteSums: guests are men plus women, any other unit
// counts slips. Without COALESCE a null in one of the two columns would make the sum null and lose
// the other count.
QString unitsExpression(SegmentUnit unit)
{
    return unit == SegmentUnit::Guest ? QStringLiteral("SUM(COALESCE(Man,0) + COALESCE(Woman,0))") : QStringLiteral("COUNT(*)");
}

// Spend per unit in whole yen; none without units.
std::optional<Currency> wholeSpend(const Sums &s)
{
    if (s.units == 0)
        return std::nullopt;
    // Integer division drops the fraction: 10000 yen over 3 units give 3333 yen.
    return Currency::fromYen(s.amount.raw() / Currency::Scale / s.units);
}

// A missing spend counts as 0 in a ratio: as the earlier figure it makes PercentOf give nothing,
// as the current one it gives 0 percent.
double spendValue(const std::optional<Currency> &spend)
{
    return spend ? spend->toDouble() : 0.0;
}

// A year's spend per unit against the year before's: the ratio of the two uncut quotients, cut
// once at two decimals, so that the year page and the month page's total row show one figure.
std::optional<double> yearSpendRatio(const Sums &year, const Sums &before)
{
    if (before.units == 0)
        return std::nullopt;
    // Both quotients are in raw currency units, so the scale cancels out. 1000 yen over 3 units
    // against 500 yen over 2 give 133.33; with the first spend cut to 333 yen it would be 133.20.
    // A year without units counts as a spend of 0.
    const double spend = year.units == 0 ? 0.0 : double(year.amount.raw()) / double(year.units);
    return PercentOf(spend, double(before.amount.raw()) / double(before.units));
}

// SQLite: the slips' sums by year, or by year and month (key year * 12 + month - 1), of the slips
// that `where` keeps, added up in C++ as the slips are read: SQLite groups only by sorting every
// slip first. The year and month are read from the stored text as year_of and month_of read it.
// None when a slip's date, amount or guests have a form that only the grouped statement reads the
// same way (a date in another text form, a real or a text): the caller runs that statement then.
std::optional<std::map<int, Sums>> sqliteSums(Db &db, SegmentUnit unit, const QString &from, const QString &where,
                                              const QVariantList &params, bool byMonth)
{
    const bool guests = unit == SegmentUnit::Guest;
    SqliteRowReader rows(db, QStringLiteral("SELECT SalesDate, SumTotal") + (guests ? QStringLiteral(", Man, Woman") : QString()) + from
                                 + where,
                         params);
    using Type = SqliteRowReader::Type;
    // Plain 64-bit sums for the inner loop; they become Currency only once all slips are read.
    struct Running {
        qint64 amount = 0;
        qint64 units = 0;
    };
    std::unordered_map<int, Running> byKey;
    // Slips of one period often follow each other, and then the last entry is used again without a
    // lookup. The pointer stays good when other keys are added, because unordered_map does not
    // move its elements; a container that does would break this.
    Running *last = nullptr;
    int lastKey = 0;
    while (rows.next()) {
        // Giving up in the middle throws away the partial sums, so the caller has to add
        // everything up again from the first slip and not continue from here.
        if (rows.type(0) != Type::Text)
            return std::nullopt;
        const std::string_view text = rows.text(0);
        IsoDateParts d;
        if (!ReadIsoDateText(reinterpret_cast<const unsigned char *>(text.data()), int(text.size()), d))
            return std::nullopt;
        qint64 units = 1;
        if (guests && !rows.integerSum(2, 2, units))
            return std::nullopt;
        // March 2023 gives 2023 * 12 + 3 - 1 = 24278; dividing by 12 gives back 2023, and the
        // remainder 2 plus 1 the month. Without the - 1, December would share its key with month 0
        // of the next year and be read back wrongly.
        const int key = byMonth ? d.year * 12 + d.month - 1 : d.year;
        if (!last || key != lastKey) {
            last = &byKey[key];
            lastKey = key;
        }
        // A null amount adds nothing, but the slip's units are still counted below, as SUM and
        // COUNT(*) do in the grouped statement.
        switch (rows.type(1)) {
        case Type::Integer:
            // The builtin reports a sum that does not fit in 64 bits, and the exception then ends
            // the whole query instead of letting a wrapped total through.
            if (__builtin_add_overflow(last->amount, rows.integer(1), &last->amount))
                throw SumOutOfRange();
            break;
        case Type::Null: break;
        default: return std::nullopt;
        }
        if (__builtin_add_overflow(last->units, units, &last->units))
            throw SumOutOfRange();
    }
    std::map<int, Sums> sums;
    // The stored integers are taken as Currency's raw value, with no scaling. The ordered map puts
    // the keys, which came in hash order, into ascending order.
    for (const auto &[key, r] : byKey)
        sums.emplace(key, Sums{Currency::fromRaw(r.amount), r.units});
    return sums;
}

} // namespace

// The quotient is cut, not rounded: 2 against 3 gives 66.66. An empty result means there was
// nothing to compare with, which callers keep apart from a real 0.
std::optional<double> PercentOf(double a, double b)
{
    if (b == 0)
        return std::nullopt;
    return DecimalTruncate(a / b * 100.0, 2);
}

QString PercentText(const std::optional<double> &value)
{
    return value ? FormatNumber(*value, 2, false) + QStringLiteral(" %") : QString();
}

std::vector<YearComparisonRow> QueryYearComparison(Db &db, SegmentUnit unit, QDate today)
{
    std::map<int, Sums> byYear;
    std::optional<std::map<int, Sums>> summed;
    // Declared outside the branch so that the transaction lasts until the function returns and
    // also covers the second way of reading.
    std::optional<DbReadTransaction> read;
    if (db.isSqlite()) {
        // Read whole in stored order; the fallback below sees the same state of the file.
        read.emplace(db);
        summed = sqliteSums(db, unit, QStringLiteral(" FROM SaleMast NOT INDEXED"), QStringLiteral(" WHERE SalesDate IS NOT NULL"), {},
                            false);
    }
    if (summed) {
        byYear = std::move(*summed);
    } else if (db.isSqlite()) {
        // SQLite groups only by sorting every slip: the slips are summed by year as they are read.
        const QString units = unit == SegmentUnit::Guest ? QStringLiteral("COALESCE(Man,0) + COALESCE(Woman,0)") : QStringLiteral("1");
        // The first column is the group key; amount and units follow and come back as s[0] and
        // s[1]. Dates for which year_of gives null are gathered under year 0.
        const auto sums = SqliteGroupSums(db, QStringLiteral("SELECT COALESCE(year_of(SalesDate), 0), SumTotal, ") + units
                                                  + QStringLiteral(" FROM SaleMast WHERE SalesDate IS NOT NULL"),
                                          {});
        for (const auto &[year, s] : sums)
            byYear[int(year)] = Sums{DbValue::toMoney(s[0]), DbValue::toInt64(s[1])};
    } else {
        DbQuery q(db, QStringLiteral("SELECT year_of(SalesDate), SUM(SumTotal), ") + unitsExpression(unit)
                          + QStringLiteral(" FROM SaleMast WHERE SalesDate IS NOT NULL GROUP BY year_of(SalesDate)"));
        q.exec();
        while (q.next())
            byYear[q.integer(0)] = Sums{q.money(1), q.int64(2)};
    }

    // Each year with slips also brings in the year after it, so that a year without sales still
    // shows its fall against the one before. Slips in 2019 and 2021 give the years 2019 to 2022.
    // Only the keys count; the map sorts them and merges duplicates.
    std::map<int, bool> years;
    for (const auto &[year, sums] : byYear) {
        years[year] = true;
        years[year + 1] = true;
    }
    std::vector<YearComparisonRow> rows;
    Currency runCo;
    Currency runPrev;
    for (const auto &[year, unused] : years) {
        // The keys ascend, so the first year after today's ends the list. This removes the added
        // following year when it has not begun yet.
        if (year > today.year())
            break;
        // Looked up without operator[], which would insert empty years into byYear. A year without
        // slips counts as zero amount and zero units.
        const auto co = byYear.contains(year) ? byYear.at(year) : Sums{};
        const auto prev = byYear.contains(year - 1) ? byYear.at(year - 1) : Sums{};
        YearComparisonRow r;
        r.year = year;
        r.sumPrice = co.amount;
        r.numGuest = co.units;
        r.custPrice = wholeSpend(co);
        r.paSumPrice = PercentOf(double(co.amount.raw()), double(prev.amount.raw()));
        r.paNumGuest = PercentOf(double(co.units), double(prev.units));
        r.paCustPrice = yearSpendRatio(co, prev);
        // The change alone, not the level: 120 after 100 gives 20.00 here and 120.00 in
        // paSumPrice. A fall gives a negative figure.
        r.paZougenhi = PercentOf(double((co.amount - prev.amount).raw()), double(prev.amount.raw()));
        // The running sums up to this row's year are set against the same sums one year back. With
        // sales of 100, 120 and 150 in three successive years, the third row compares 370 with 220
        // and gives 168.18; the first row has nothing to compare with and stays empty.
        runCo += co.amount;
        runPrev += prev.amount;
        r.paRuikeihi = PercentOf(double(runCo.raw()), double(runPrev.raw()));
        rows.push_back(r);
    }
    return rows;
}

std::vector<MonthComparisonRow> QueryMonthComparison(Db &db, SegmentUnit unit, int year)
{
    std::vector<MonthComparisonRow> rows;
    // The limits keep the year before at 1 or later, as there is no year 0 in QDate, and the year
    // itself within four digits.
    if (year <= 1 || year > 9999)
        return rows;
    // The sums by year * 12 + month - 1.
    std::map<int, Sums> sums;
    {
        std::optional<DbReadTransaction> read;
        if (db.isSqlite())
            read.emplace(db); // the choice of reading and the reading see one state of the file
        // One range spans both years, from 1 January of the year before to 31 December of the year
        // asked for, so a single reading serves both sides of the comparison.
        const RangeScan scan = ChooseRangeScan(db, QStringLiteral("SaleMast"), QStringLiteral("SalesDate"), QDate(year - 1, 1, 1),
                                               QDate(year, 12, 31));
        const QString from = QStringLiteral(" FROM SaleMast") + scan.notIndexed();
        const QString where = QStringLiteral(" WHERE SalesDate BETWEEN ? AND ?");
        const QVariantList params{DbValue::param(QDate(year - 1, 1, 1)), DbValue::param(QDate(year, 12, 31))};
        std::optional<std::map<int, Sums>> summed;
        if (db.isSqlite())
            summed = sqliteSums(db, unit, from, where, params, true);
        if (summed) {
            sums = std::move(*summed);
        } else {
            // Used for other databases and when sqliteSums gave up. It builds the same keys as
            // sqliteSums, so the code below need not know which way was taken.
            DbQuery q(db, QStringLiteral("SELECT year_of(SalesDate), month_of(SalesDate), SUM(SumTotal), ") + unitsExpression(unit) + from
                              + where + QStringLiteral(" GROUP BY year_of(SalesDate), month_of(SalesDate)"));
            q.bind(0, QDate(year - 1, 1, 1)).bind(1, QDate(year, 12, 31));
            q.exec();
            while (q.next())
                sums[q.integer(0) * 12 + q.integer(1) - 1] = Sums{q.money(2), q.int64(3)};
        }
    }
    std::map<int, std::pair<Sums, Sums>> byMonth; // month -> (this year, the year before)
    Sums co;
    Sums ze;
    for (const auto &[key, s] : sums) {
        // Takes the key apart again. The entry is made as soon as either year has slips in that
        // month, and the other side then stays at zero; a month without slips in both years gets
        // no row.
        auto &pair = byMonth[key % 12 + 1];
        if (key / 12 == year) {
            pair.first = s;
            co.amount += s.amount;
            // The range in the statement lets in only two years, so a key that is not of the asked
            // year belongs to the year before.
            co.units += s.units;
        } else {
            pair.second = s;
            ze.amount += s.amount;
            ze.units += s.units;
        }
    }
    // Without slips there is no total row either, and PrintMonthComparison then prints nothing.
    if (byMonth.empty())
        return rows;

    MonthComparisonRow total;
    total.total = true;
    total.year = year;
    total.coSumPrice = co.amount;
    total.zeSumPrice = ze.amount;
    total.paSumPrice = PercentOf(double(co.amount.raw()), double(ze.amount.raw()));
    total.coNumGuest = co.units;
    total.zeNumGuest = ze.units;
    total.paNumGuest = PercentOf(double(co.units), double(ze.units));
    // The year's spend from its sums, cut at two decimals.
    const auto spend2 = [](const Sums &s) -> std::optional<Currency> {
        if (s.units == 0)
            return std::nullopt;
        // Dividing by 100 and multiplying again clears the last two digits of the raw value: a raw
        // sum of 10000000 over 3 units gives 3333333, then 33333, then 3333300.
        return Currency::fromRaw(s.amount.raw() / s.units / 100 * 100);
    };
    total.coCustPrice = spend2(co);
    total.zeCustPrice = spend2(ze);
    total.paCustPrice = yearSpendRatio(co, ze);
    // The total must be the first row, because PrintMonthComparison draws the band for it directly
    // under the headings.
    rows.push_back(total);

    for (const auto &[month, pair] : byMonth) {
        const auto &[c, z] = pair;
        MonthComparisonRow r;
        r.year = year;
        r.month = month;
        r.coSumPrice = c.amount;
        r.zeSumPrice = z.amount;
        r.paSumPrice = PercentOf(double(c.amount.raw()), double(z.amount.raw()));
        r.coNumGuest = c.units;
        r.zeNumGuest = z.units;
        r.paNumGuest = PercentOf(double(c.units), double(z.units));
        r.coCustPrice = wholeSpend(c);
        r.zeCustPrice = wholeSpend(z);
        // Taken from the two spends already cut to whole yen, so a month's ratio agrees with the
        // figures printed beside it. The total row uses the uncut quotients instead and can differ
        // slightly from such a calculation.
        r.paCustPrice = PercentOf(spendValue(r.coCustPrice), spendValue(r.zeCustPrice));
        rows.push_back(r);
    }
    return rows;
}

// --- reports ------------------------------------------------------------------------------------

QString YearReportTitle(SegmentUnit unit)
{
    return QStringLiteral("売上前年比") + SegmentUnitSuffix(unit);
}

QString MonthReportTitle(SegmentUnit unit)
{
    return QStringLiteral("売上前年同月比") + SegmentUnitSuffix(unit);
}

// Rounds up to full pages: 26 rows give 51 / 26 = 1 page, 27 rows give 52 / 26 = 2. The 26 must
// stay equal to the rows per page in PrintYearComparison, or the printed page count would be
// wrong.
int YearReportPageCount(int rows)
{
    return rows <= 0 ? 0 : (rows + 25) / 26;
}

namespace {

const QString kGothic = QStringLiteral("ＭＳ ゴシック");
constexpr int kWidth = 2670;

// A ratio of exactly 0 is left blank like a missing one, so on paper the two look the same;
// PercentText does show the 0.
QString percentCell(const std::optional<double> &value, QStringView pad)
{
    if (!value || *value == 0)
        return {};
    return Fmt(pad, FormatNumber(*value, 2, false) + QStringLiteral(" ％"));
}

void putText(TPrevX &canvas, int x, int y, const QString &text)
{
    if (!text.isEmpty())
        canvas.TextOutAt(x, y, text);
}

// A heading is centred between left and right, which are the edges of its column or group of
// columns; y chooses the upper, lower or middle position in the head.
struct HeadColumn {
    QString text;
    int left;
    int right;
    int y;
};

// Draws what both reports share at the top of a page. The background is filled before the line
// over it is drawn, since a later fill would cover the line; the callers add their own lines and
// headings afterwards for the same reason.
void drawHead(TPrevX &canvas, const PrintSettings &settings, const YearReportInput &in, const QString &title,
              const QString &period, int page, int pages)
{
    SetPageFont(canvas, kGothic, 20, true);
    canvas.TextOutCentered(0, kWidth, 0, title);
    SetPageFont(canvas, kGothic, 10);
    canvas.TextOutAt(0, 125, StoreLine(in.storeNo, in.storeName));
    canvas.TextOutAt(0, 180, QStringLiteral("期間：") + period);
    canvas.TextOutAt(2110, 180, CreatedLine(in.today));
    SetPageFont(canvas, kGothic, 10, false, true);
    canvas.TextOutAt(2455, 125, Fmt(u"Page:%3d/%3d", page, pages));
    TPageCanvas &pc = canvas.PageCanvas();
    pc.Brush.Style = TBrushStyle::bsSolid;
    pc.Brush.Color = BlendColor(90, Qt::white, in.borderColor);
    canvas.FillRect(0, 225, kWidth + 2, 345);
    pc.Brush.Style = TBrushStyle::bsClear;
    SetPagePen(canvas, settings.Pen(3));
    DrawPageLine(canvas, 0, 225, kWidth, 225);
}

void drawTitles(TPrevX &canvas, const std::vector<HeadColumn> &titles)
{
    SetPageFont(canvas, kGothic, 10);
    for (const HeadColumn &t : titles)
        canvas.TextOutCentered(t.left, t.right, t.y, t.text);
}

} // namespace

// Gives false before a document is begun when there are no rows. Otherwise each row finds its page
// and place from its index, and the head is drawn when a page's first row comes up.
bool PrintYearComparison(TPrevX &canvas, const PrintSettings &settings, const YearReportInput &in,
                         const std::vector<YearComparisonRow> &rows)
{
    if (rows.empty())
        return false;
    const QString title = YearReportTitle(in.unit);
    const QStringList names = SegmentMeasureNames(in.unit);
    // Takes the first and last row as the ends of the period, which holds because the rows come in
    // ascending years.
    const QString period = QStringLiteral("%1年～%2年").arg(rows.front().year).arg(rows.back().year);
    const int pages = YearReportPageCount(int(rows.size()));
    // After the year column, which ends at 350, eight columns of 290 follow; the last one runs
    // from 2380 to the right edge at 2670.
    const std::array<int, 8> lines = {350, 640, 930, 1220, 1510, 1800, 2090, 2380};
    std::vector<HeadColumn> titles = {
        {QStringLiteral("年"), 0, 350, 270},         {names[0], 350, 930, 240},          {names[1], 930, 1510, 240},
        {names[2], 1510, 2090, 240},                 {QStringLiteral("増減比"), 2090, 2380, 270},
        {QStringLiteral("累計比"), 2380, kWidth, 270},
    };
    // Each of the three measures takes two columns, 580 in all: for g = 1 the actual figure lies
    // between 930 and 1220 and its ratio between 1220 and 1510.
    for (int g = 0; g < 3; ++g) {
        titles.push_back({QStringLiteral("実績"), 350 + 580 * g, 640 + 580 * g, 300});
        titles.push_back({QStringLiteral("対前年比"), 640 + 580 * g, 930 + 580 * g, 300});
    }

    BeginReportDocument(canvas, settings, title, A4Landscape);
    int page = 1;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int slot = int(i % 26);
        if (slot == 0) {
            drawHead(canvas, settings, in, title, period, page, pages);
            SetPagePen(canvas, settings.Pen(2));
            // Only the three measures have a second row of headings, so this line stops at 2090.
            // The two columns to its right keep one heading over the full height.
            DrawPageLine(canvas, 350, 285, 2090, 285);
            DrawPageLine(canvas, 0, 345, kWidth, 345);
            SetPagePen(canvas, settings.Pen(1));
            for (int x : {350, 930, 1510, 2090, 2380})
                DrawPageLine(canvas, x, 225, x, 345);
            for (int x : {640, 1220, 1800})
                DrawPageLine(canvas, x, 285, x, 345);
            drawTitles(canvas, titles);
        }
        const YearComparisonRow &r = rows[i];
        // The text starts 15 below the upper edge of its row, which is 60 high. The last of the 26
        // rows ends at 345 + 26 * 60 = 1905.
        const int y = 360 + 60 * slot;
        const int top = 345 + 60 * slot;
        const int bottom = top + 60;
        TPageCanvas &pc = canvas.PageCanvas();
        // The stripe has to be filled before the column lines and the text, or it would cover
        // them. Stripes go by place on the page, so each page starts with a plain row.
        if (slot % 2 == 1) {
            pc.Brush.Style = TBrushStyle::bsSolid;
            pc.Brush.Color = in.stripeColor;
            canvas.FillRect(0, top, kWidth, bottom);
            pc.Brush.Style = TBrushStyle::bsClear;
        }
        SetPagePen(canvas, settings.Pen(1));
        for (int x : lines)
            DrawPageLine(canvas, x, top, x, bottom);
        SetPageFont(canvas, settings.FontName(), 10);
        canvas.TextOutAt(150, y, QString::number(r.year));
        canvas.TextOutAt(360, y, Fmt(u"%15.0n", r.sumPrice));
        putText(canvas, 650, y, percentCell(r.paSumPrice, u"%15.15s"));
        canvas.TextOutAt(940, y, Fmt(u"%15.0n", double(r.numGuest)));
        putText(canvas, 1230, y, percentCell(r.paNumGuest, u"%15.15s"));
        // No units means no spend, and the cell stays blank rather than showing 0.
        if (r.custPrice)
            canvas.TextOutAt(1520, y, Fmt(u"%15.0n", *r.custPrice));
        putText(canvas, 1810, y, percentCell(r.paCustPrice, u"%15.15s"));
        putText(canvas, 2100, y, percentCell(r.paZougenhi, u"%15.15s"));
        putText(canvas, 2390, y, percentCell(r.paRuikeihi, u"%15.15s"));
        // The closing line goes under the last row of a page or of the list. A new page is begun
        // only when rows remain, so 26 rows do not leave an empty second page.
        if (slot == 25 || i + 1 == rows.size()) {
            SetPagePen(canvas, settings.Pen(3));
            DrawPageLine(canvas, 0, bottom, kWidth, bottom);
            if (i + 1 < rows.size()) {
                canvas.NewPage();
                ++page;
            }
        }
    }
    canvas.EndDoc();
    return true;
}

// The whole table goes on one page. QueryMonthComparison gives at most 13 rows, the total and
// twelve months, which fits, so the loop has no page change.
bool PrintMonthComparison(TPrevX &canvas, const PrintSettings &settings, const YearReportInput &in, int year,
                          const std::vector<MonthComparisonRow> &rows)
{
    if (rows.empty())
        return false;
    const QString title = MonthReportTitle(in.unit);
    const QStringList names = SegmentMeasureNames(in.unit);
    const QString period = QStringLiteral("%1年（前年 %2年）").arg(year).arg(year - 1);
    const int pages = (int(rows.size()) + 23) / 24;
    // Ten equal columns of 267 fill the width of 2670: the month, then three for each of the three
    // measures.
    const std::array<int, 9> lines = {267, 534, 801, 1068, 1335, 1602, 1869, 2136, 2403};
    std::vector<HeadColumn> titles = {
        {QStringLiteral("年月"), 0, 267, 270},
        {names[0], 267, 1068, 240},
        {names[1], 1068, 1869, 240},
        {names[2], 1869, kWidth, 240},
    };
    for (int g = 0; g < 3; ++g) {
        const int x = 267 + 801 * g;
        titles.push_back({QStringLiteral("前年"), x, x + 267, 300});
        titles.push_back({QStringLiteral("今年"), x + 267, x + 534, 300});
        titles.push_back({QStringLiteral("対前年比"), x + 534, x + 801, 300});
    }

    BeginReportDocument(canvas, settings, title, A4Landscape);
    drawHead(canvas, settings, in, title, period, 1, std::max(pages, 1));
    TPageCanvas &pc = canvas.PageCanvas();
    pc.Brush.Style = TBrushStyle::bsSolid;
    pc.Brush.Color = BlendColor(60, Qt::white, in.borderColor);
    // The band of the total row, from 345 to 405, is filled before the lines that cross it.
    canvas.FillRect(0, 345, kWidth + 2, 405);
    pc.Brush.Style = TBrushStyle::bsClear;
    SetPagePen(canvas, settings.Pen(2));
    DrawPageLine(canvas, 267, 285, kWidth, 285);
    DrawPageLine(canvas, 0, 345, kWidth, 345);
    DrawPageLine(canvas, 0, 405, kWidth, 405);
    SetPagePen(canvas, settings.Pen(1));
    // These lines run on to 405, through the total row, because the loop below draws column lines
    // only for the month rows.
    for (int x : {267, 1068, 1869})
        DrawPageLine(canvas, x, 225, x, 405);
    for (int x : {534, 801, 1335, 1602, 2136, 2403})
        DrawPageLine(canvas, x, 285, x, 405);
    drawTitles(canvas, titles);

    // Starts at the lower edge of the total row, so the closing line would be right even if no
    // month followed.
    int bottom = 405;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const MonthComparisonRow &r = rows[i];
        const int k = int(i);
        // Index 0 gives 360, inside the total's band; the first month, index 1, gets its upper
        // edge at 405, directly below the band. Another order of rows would put the total among
        // the months.
        const int y = 360 + 60 * k;
        if (!r.total) {
            const int top = 345 + 60 * k;
            bottom = top + 60;
            // The first month has index 1 and stays plain, so the stripes begin with the second.
            if (k % 2 == 0) {
                pc.Brush.Style = TBrushStyle::bsSolid;
                pc.Brush.Color = in.stripeColor;
                canvas.FillRect(0, top, kWidth, bottom);
                pc.Brush.Style = TBrushStyle::bsClear;
            }
            SetPagePen(canvas, settings.Pen(1));
            for (int x : lines)
                DrawPageLine(canvas, x, top, x, bottom);
            SetPageFont(canvas, settings.FontName(), 10);
            canvas.TextOutAt(80, y, r.condays().toString(QStringLiteral("yyyy/MM")));
        } else {
            SetPageFont(canvas, kGothic, 10);
            canvas.TextOutAt(180, y, QStringLiteral("合計"));
        }
        // The total's spend keeps its two decimals.
        const QStringView spend = r.total ? u"%14.2n" : u"%14.0n";
        canvas.TextOutAt(277, y, Fmt(u"%14.0n", r.zeSumPrice));
        canvas.TextOutAt(544, y, Fmt(u"%14.0n", r.coSumPrice));
        putText(canvas, 811, y, percentCell(r.paSumPrice, u"%14.14s"));
        canvas.TextOutAt(1078, y, Fmt(u"%14.0n", double(r.zeNumGuest)));
        canvas.TextOutAt(1345, y, Fmt(u"%14.0n", double(r.coNumGuest)));
        putText(canvas, 1612, y, percentCell(r.paNumGuest, u"%14.14s"));
        if (r.zeCustPrice)
            canvas.TextOutAt(1879, y, Fmt(spend, *r.zeCustPrice));
        if (r.coCustPrice)
            canvas.TextOutAt(2146, y, Fmt(spend, *r.coCustPrice));
        putText(canvas, 2413, y, percentCell(r.paCustPrice, u"%14.14s"));
    }
    // Drawn after the loop, when bottom holds the lower edge of the last month, so that no later
    // stripe can cover it.
    SetPagePen(canvas, settings.Pen(3));
    DrawPageLine(canvas, 0, bottom, kWidth, bottom);
    canvas.EndDoc();
    return true;
}
