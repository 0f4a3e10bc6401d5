/*
 * Builds the twelve-month trend tables, from the choice of year through the grouped SQL to the
 * cell texts and the printed page. TrendPeriod gives the date range that QueryTrend expects;
 * QueryTrend runs the statement made by trendSql and spreads its records over the months of each
 * row. The two share a month numbering and an order of placeholders, so a change to either must be
 * made in both. PrintTrend does not use the query's rows: it takes the grid's texts and turns them
 * back into numbers.
 */
#include "reports/Trends.h"

#include "common/Conversions.h"
#include "common/TextFormat.h"
#include "data/DbQuery.h"
#include "data/RangeScan.h"
#include "print/ListReport.h"
#include "print/PrevX.h"

#include <cmath>

TrendYears TrendYearList(int fiscalStartMonth, const QDate &today)
{
    TrendYears years;
    const int y = today.year();
    for (int i = y - 5; i <= y; ++i)
        years.items << QStringLiteral("%1年度").arg(i);
    // Index 5 is today's calendar year. With an April start, 10 February 2024 lies in the fiscal
    // year begun in 2023, so the index is 5 - (2024 - 2023) = 4.
    years.current = 5 - (y - FiscalYearStart(fiscalStartMonth, today).year());
    return years;
}

DateRange TrendPeriod(int year, int fiscalStartMonth)
{
    // A start month outside 1 to 12 counts as January, so the date below always gets a real month.
    const int month = fiscalStartMonth >= 1 && fiscalStartMonth <= 12 ? fiscalStartMonth : 1;
    const QDate from(year, month, 1);
    // Stepping back a day from the next year's start finds the month's end whatever its length:
    // 2023 with start month 3 ends on 2024-02-29.
    return {from, from.addMonths(12).addDays(-1)};
}

int TrendYearOf(const QString &item)
{
    bool ok = false;
    const int year = item.left(4).toInt(&ok);
    return ok ? year : 0;
}

QStringList TrendMonthTitles(int firstMonth)
{
    QStringList titles;
    // The remainder wraps after December: with firstMonth 4, i = 8 gives 11 % 12 + 1 = 12 and i =
    // 9 gives 12 % 12 + 1 = 1.
    for (int i = 0; i < 12; ++i)
        titles << QStringLiteral("%1月").arg((firstMonth - 1 + i) % 12 + 1);
    return titles;
}

namespace {

// Holds one of two shapes: with byCode the first four texts make up a flat statement; without it
// they stay empty and key, names and nameColumn feed a grouped subquery.
struct KeyShape {
    QString keyColumns; // key, name
    QString joins;
    QString groupColumns;
    QString order;
    bool byCode = false;
    // A key of IDs: the lines are summed by the ID alone and the name is joined to the sums (as
    // N.nameColumn, by `names`), never compared line by line in the register's collation.
    QString key;
    QString names;
    QString nameColumn;
};

KeyShape shapeOf(TrendSide side, int key)
{
    // The aliases are those trendSql writes: D the goods line, M its slip, T the grouped subquery
    // with its key as k, N the register joined for the name.
    const auto byId = [](const QString &keyColumn, const QString &table, const QString &idColumn, const QString &nameColumn) {
        KeyShape s;
        s.key = keyColumn;
        s.names = QStringLiteral(" JOIN %1 N ON N.%2 = T.k").arg(table, idColumn);
        s.nameColumn = nameColumn;
        return s;
    };
    if (side == TrendSide::Sales) {
        switch (key) {
        case 0: return byId(QStringLiteral("M.CustomerID"), QStringLiteral("Customer"), QStringLiteral("ID"), QStringLiteral("CustomerName"));
        case 1: return byId(QStringLiteral("D.CostNo"), QStringLiteral("CostMast"), QStringLiteral("CostNo"), QStringLiteral("CostName"));
        default:
            // Values follow the field order of KeyShape, so a field inserted there shifts them.
            // The class is reached through the line's goods item.
            return {QStringLiteral("K.BunruiNo, K.BunruiName"),
                    QStringLiteral(" JOIN CostMast G ON G.CostNo = D.CostNo JOIN ClsMenu K ON K.BunruiNo = G.BunruiNo"),
                    QStringLiteral("K.BunruiNo, K.BunruiName"), QStringLiteral("K.BunruiNo COLLATE ja"), true, {}, {}, {}};
        }
    }
    if (key == 0)
        return byId(QStringLiteral("M.SupplierID"), QStringLiteral("Supplier"), QStringLiteral("ID"), QStringLiteral("SupplierName"));
    return byId(QStringLiteral("D.FoodsID"), QStringLiteral("FoodsPri"), QStringLiteral("ID"), QStringLiteral("FoodsName"));
}

// The grouped statement: parameters from, to, (purchases) the received state and (onePartner) the
// party.
QString trendSql(TrendSide side, int key, TrendMeasure measure, bool onePartner, const RangeScan &scan)
{
    const bool sales = side == TrendSide::Sales;
    const KeyShape shape = shapeOf(side, key);
    const QString date = sales ? QStringLiteral("M.SalesDate") : QStringLiteral("M.SiireDate");
    // One running number per month, so a year's end leaves no gap: April 2023 is 2023 * 12 + 4 - 1
    // = 24279 and January 2024 is 24288.
    const QString month = QStringLiteral("year_of(%1) * 12 + month_of(%1) - 1").arg(date);
    // Returns and discounts count by magnitude, whatever sign they are stored with: SubTotal 900,
    // Henpin -100 and Waribiki 50 give 1050. COALESCE keeps one null part from turning the line's
    // whole amount null.
    QString figure;
    if (measure == TrendMeasure::Amount)
        figure = QStringLiteral("SUM(COALESCE(D.SubTotal, 0) + ABS(COALESCE(D.Henpin, 0)) + ABS(COALESCE(D.Waribiki, 0)))");
    else if (sales) // lines of a positive price only: no discount lines
        figure = QStringLiteral("SUM(CASE WHEN D.Price > 0 THEN COALESCE(D.Number, 0) ELSE 0 END)");
    else
        figure = QStringLiteral("SUM(COALESCE(D.Number, 0))");
    // The placeholders must appear in the order QueryTrend binds them: from, to, received state,
    // party.
    QString where = QStringLiteral(" WHERE %1 BETWEEN ? AND ? AND D.ItemNo < 9000").arg(date);
    if (!sales)
        where += QStringLiteral(" AND M.Card = ?");
    if (onePartner && key != 0)
        where += sales ? QStringLiteral(" AND M.CustomerID = ?") : QStringLiteral(" AND M.SupplierID = ?");
    const QString lines = QStringLiteral("FROM %1 D%2 %3 %4 M%2 ON M.ID = D.ID")
                              .arg(sales ? QStringLiteral("SaleDetl") : QStringLiteral("SireDetl"), scan.notIndexed(), scan.join(),
                                   sales ? QStringLiteral("SaleMast") : QStringLiteral("SireMast"));
    // The inner join drops sums whose key has left the register. Ordering by key alone is enough,
    // as the pivot needs a key's records side by side but takes their months in any order.
    if (!shape.byCode)
        return QStringLiteral("SELECT T.k, N.%1, T.mo, T.v FROM (SELECT %2 AS k, %3 AS mo, %4 AS v %5%6 GROUP BY %2, %3) T%7"
                              " ORDER BY T.k")
            .arg(shape.nameColumn, shape.key, month, figure, lines, where, shape.names);
    return QStringLiteral("SELECT %1, %2, %3 %4%5%6 GROUP BY %7, %2 ORDER BY %8")
        .arg(shape.keyColumns, month, figure, lines, shape.joins, where, shape.groupColumns, shape.order);
}

} // namespace

std::vector<TrendRow> QueryTrend(Db &db, TrendSide side, int key, TrendMeasure measure, const DateRange &year,
                                 qint64 partyId)
{
    // Has to match the test in trendSql that adds the party placeholder; otherwise the bound
    // values and the statement would disagree.
    const bool onePartner = partyId != 0 && key != 0;
    const bool sales = side == TrendSide::Sales;
    // One partner's lines are found through its index; all lines of a wide range in stored order.
    const RangeScan scan = onePartner ? RangeScan{}
                                      : ChooseRangeScan(db, sales ? QStringLiteral("SaleMast") : QStringLiteral("SireMast"),
                                                        sales ? QStringLiteral("SalesDate") : QStringLiteral("SiireDate"), year.from,
                                                        year.to);
    DbQuery q(db, trendSql(side, key, measure, onePartner, scan));
    q.bind(0, year.from).bind(1, year.to);
    // The party's index depends on the side: 2 for sales, 3 for purchases, where the received
    // state comes first.
    int p = 2;
    if (side == TrendSide::Purchases)
        q.bind(p++, QStringLiteral("入荷"));
    if (onePartner)
        q.bind(p++, partyId);
    q.exec();
    const int first = year.from.year() * 12 + year.from.month() - 1;
    const bool byCode = shapeOf(side, key).byCode;
    std::vector<TrendRow> rows;
    while (q.next()) {
        const qint64 id = byCode ? 0 : q.int64(0);
        const QString code = byCode ? q.text(0) : QString();
        // A change of key starts a new row. Either id or code is constant throughout a query, so
        // comparing both serves both shapes.
        if (rows.empty() || rows.back().id != id || rows.back().code != code) {
            TrendRow r;
            r.id = id;
            r.code = code;
            r.name = q.text(1);
            rows.push_back(std::move(r));
        }
        // In a year beginning April 2023, January 2024 gives 24288 - 24279 = 9, the tenth month.
        // The check below keeps the index inside the arrays.
        const int month = q.integer(2) - first;
        if (month < 0 || month >= 12)
            continue;
        TrendRow &r = rows.back();
        // Adds instead of assigning, so records that share a key and month are summed. Just the
        // array of the chosen measure is filled.
        if (measure == TrendMeasure::Amount)
            r.amounts[size_t(month)] = r.amounts[size_t(month)].value_or(Currency()) + q.money(3);
        else
            r.quantities[size_t(month)] = r.quantities[size_t(month)].value_or(0.0) + q.real(3);
    }
    return rows;
}

// Pass the measure the rows were queried with, since the other array is empty and gives blank
// texts. The month indexes the array directly and must be 0 to 11.
QString TrendCellText(const TrendRow &row, int month, TrendMeasure measure)
{
    if (measure == TrendMeasure::Amount) {
        const std::optional<Currency> &v = row.amounts[size_t(month)];
        return v ? v->toString() : QString();
    }
    const std::optional<double> &v = row.quantities[size_t(month)];
    return v ? FloatToStrSafe(*v) : QString();
}

bool PrintTrend(TPrevX &canvas, const PrintSettings &settings, const TrendReport &report)
{
    ListReport r;
    r.title = report.reportName;
    r.heading = report.heading;
    r.paper = A4Landscape;
    r.width = 2670;
    r.store = StoreLine(report.storeNo, report.storeName);
    r.storeAt = {0, 114};
    r.period = PeriodLine(report.period.from, report.period.to) + QStringLiteral("　＜集計：") + report.measure +
               QStringLiteral("＞");
    r.periodAt = {0, 156};
    r.pageFormat.clear(); // drawn below: the pages count the result's rows, not the grid's
    r.createdOn = report.today;
    r.createdAt = {2110, 156};
    r.top = 195;
    r.headHeight = 52;
    r.pitch = 52;
    // The page count further down divides by this same 30; change them together.
    r.rowsPerPage = 30;
    r.textOffset = 13;
    r.headingSize = 9;
    r.rowSize = 9;
    r.drawWhenEmpty = true;
    ListColumn name;
    name.title = report.nameTitle;
    name.left = 0;
    name.right = 565;
    name.format = QStringLiteral("%-30.30s");
    name.textX = 10;
    r.columns.push_back(name);
    // Month columns are 175 wide and adjoin the name column: the first spans 565 to 740, the
    // twelfth 2490 to 2665, just inside the width of 2670.
    for (int k = 0; k < 12; ++k) {
        ListColumn c;
        c.title = report.monthTitles.value(k);
        c.left = 565 + 175 * k;
        c.right = 740 + 175 * k;
        c.format = QStringLiteral("%10.0n");
        c.textX = 575 + 175 * k;
        r.columns.push_back(c);
    }
    // value() yields an empty text for a missing cell, so a short row still gets all thirteen
    // cells. Quantities pass through Currency as well, which lets one format serve both measures.
    for (const QStringList &texts : report.rows) {
        ReportRow row{ReportCell(texts.value(0))};
        for (int k = 0; k < 12; ++k)
            row.push_back(ReportCell(StrToCurrSafe(texts.value(k + 1))));
        r.rows.push_back(std::move(row));
    }
    // Rounds up: 30 records make 1 page, 31 make 2 and none makes 0.
    const int pages = (report.records + 29) / 30;
    const QString face = settings.FontName();
    const QString pageFormat = report.pageFormat;
    const QPoint pageAt = report.pageAt;
    r.pageExtra = [face, pageFormat, pageAt, pages](TPrevX &canvas, int page, int) {
        SetPageFont(canvas, face, 10, false, true);
        canvas.TextOutAt(pageAt.x(), pageAt.y(), Fmt(pageFormat, page, pages));
    };
    r.Draw(canvas, settings);
    return true;
}
