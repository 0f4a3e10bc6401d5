/*
 * Turns the text rows of the stock inquiry's grids into three printable ListReport layouts: the
 * stock list, the in/out list and the history of one food. Each builder starts from the shared
 * page frame, sets its columns, copies grid cells into report rows in the order given and, except
 * for the in/out list, adds a totals row. Nothing is sorted or summed here: totals arrive as
 * finished text in the sheet. Cells are matched to columns by position, so a change to a grid's
 * column order must be followed in the indexes used here.
 */
#include "stock/StockInquiryReports.h"

#include "common/Conversions.h"

#include <memory>

namespace {

// A row shorter than the column asked for reads as empty, so heading rows need not be padded to
// full width.
QString cell(const QStringList &row, int column)
{
    return column < row.size() ? row[column] : QString();
}

ListColumn column(const QString &title, int left, int right, const QString &format = {}, int textX = -1)
{
    ListColumn c;
    c.title = title;
    c.left = left;
    c.right = right;
    c.format = format;
    c.textX = textX;
    return c;
}

// The frame the three lists share: title centred at the top, the store at (0, 128), the second line
// at (0, 177), "Page:%2d/%2d" underlined at (1615, pageY), "作成日：" at (1230, 177), the table from
// y 222 with its 59 high band, 40 rows; the texts 14 under their rules.
ListReport frame(const QString &title, const StockReportHead &head, const QString &second, int pageY)
{
    ListReport r;
    r.title = title;
    r.paper = A4Portrait;
    r.store = head.store;
    r.storeAt = {0, 128};
    r.period = second;
    r.periodAt = {0, 177};
    r.pageFormat = QStringLiteral("Page:%2d/%2d");
    r.pageAt = {1615, pageY};
    r.createdOn = head.today;
    r.createdFormat = QStringLiteral("%32.32s");
    r.createdAt = {1230, 177};
    r.top = 222;
    r.headHeight = 59;
    r.pitch = 59;
    r.rowsPerPage = 40;
    r.textOffset = 14;
    return r;
}

} // namespace

ListReport StockListReport(const StockListSheet &sheet)
{
    // Gives the date with 現在, then the price base; a chosen group item goes between them in 《》.
    QString second = LongDateText(sheet.asOf) + QStringLiteral("現在");
    if (!sheet.groupItem.isEmpty())
        second += QStringLiteral("　《%1》　").arg(sheet.groupItem) + sheet.priceBase;
    else
        second += QStringLiteral("　") + sheet.priceBase;
    ListReport r = frame(QStringLiteral("在庫一覧表"), sheet.head, second, 128);
    r.headRulePen = 2;
    // With cases the 1150 to 1395 column holds two figures: whole cases in five characters from
    // 1160, and loose units drawn separately to the right of a rule at 1255.
    ListColumn quantity = column(QStringLiteral("在庫数"), 1150, 1395, sheet.cases ? QStringLiteral("%5.5s")
                                                                                  : QStringLiteral("%13.13s"), 1160);
    r.columns = {
        column(QStringLiteral("材料名"), 0, 905, QStringLiteral("%-50.50s"), 10),
        column(QStringLiteral("内容量"), 905, 1150, QStringLiteral("%-13.13s"), 915),
        quantity,
        column(QStringLiteral("単価"), 1395, 1590, QStringLiteral("%10.0n"), 1405),
        column(QStringLiteral("金額"), 1590, 1800, QStringLiteral("%11.0n"), 1600),
    };
    // The loose units take a grid column of their own, so price and amount sit at 6 and 7 with
    // cases, at 5 and 6 without.
    const int priceColumn = sheet.cases ? 6 : 5;
    // Shared ownership, because the rowExtra callback reads these texts after this function has
    // returned.
    auto loose = std::make_shared<std::vector<QString>>();
    for (const QStringList &row : sheet.rows) {
        const QString name = cell(row, 2);
        // Added before the heading branch can skip on, so that headings get an empty entry too and
        // index n here stays report row n.
        loose->push_back({});
        // The ID is tested before the name, so a food that happens to be named 小計 still prints as
        // a food.
        if (cell(row, StockListIdColumn).isEmpty()) {
            // a group heading (or a subtotal, right-aligned in the name column, its amount left out)
            if (name == QStringLiteral("小計"))
                r.rows.push_back({FormatCp932(u"%48.48s", {FmtArg(name)})});
            else
                r.rows.push_back({name});
            continue;
        }
        // Price and amount go in as numbers because their columns use numeric formats; the
        // quantity stays the grid's text.
        r.rows.push_back({name, cell(row, 3), cell(row, 4), StrToExtSafe(cell(row, priceColumn)),
                          StrToCurrSafe(cell(row, priceColumn + 1))});
        if (sheet.cases)
            loose->back() = FormatCp932(u"%7.7s", {FmtArg(cell(row, 5))});
    }
    if (sheet.cases) {
        // The table's edges are captured as values, so the callback does not depend on the local
        // r.
        r.pageExtra = [top = r.headBottom(), bottom = r.tableBottom()](TPrevX &canvas, int, int) {
            SetPagePen(canvas, 1);
            DrawPageLine(canvas, 1255, top, 1255, bottom);
        };
        // Here row indexes the whole list, not the rows of one page; headings and subtotals have
        // an empty text and draw nothing.
        r.rowExtra = [loose](TPrevX &canvas, int row, int y) {
            if (!(*loose)[std::size_t(row)].isEmpty())
                canvas.TextOutAt(1265, y, (*loose)[std::size_t(row)]);
        };
    }
    ListTotals totals;
    totals.labelLeft = 0;
    totals.labelRight = 905;
    // Four empty cells put the grand total under the fifth column, 金額.
    totals.cells = {{}, {}, {}, {}, StrToCurrSafe(sheet.total)};
    r.totals = totals;
    return r;
}

ListReport InOutListReport(const InOutListSheet &sheet)
{
    ListReport r = frame(QStringLiteral("入出庫一覧表"), sheet.head, PeriodLine(sheet.start, sheet.end), 118);
    r.columns = {
        column(QStringLiteral("材料名"), 0, 835, QStringLiteral("%-46.46s"), 15),
        column(QStringLiteral("内容量"), 835, 1080, QStringLiteral("%-13.13s"), 845),
        column(QStringLiteral("繰越"), 1080, 1260, QStringLiteral("%9.9s"), 1090),
        column(QStringLiteral("入庫"), 1260, 1440, QStringLiteral("%9.9s"), 1270),
        column(QStringLiteral("出庫"), 1440, 1620, QStringLiteral("%9.9s"), 1450),
        column(QStringLiteral("在庫"), 1620, 1800, QStringLiteral("%9.9s"), 1630),
    };
    for (const QStringList &row : sheet.rows) {
        ReportRow out;
        // Grid columns 2 to 7 fill the six report columns in order; the row number and food code
        // are not printed. An empty text becomes a blank cell, so a group heading leaves only its
        // name.
        for (int c = 2; c <= 7; ++c)
            out.push_back(cell(row, c).isEmpty() ? ReportCell() : ReportCell(cell(row, c)));
        r.rows.push_back(out);
    }
    return r;
}

ListReport InOutDetailReport(const InOutDetailSheet &sheet)
{
    ListReport r = frame(QStringLiteral("入出庫明細表"), sheet.head, PeriodLine(sheet.start, sheet.end), 118);
    ListColumn kind = column(QStringLiteral("伝票"), 200, 300);
    kind.align = CellAlign::Center;
    r.columns = {
        column(QStringLiteral("入出庫日"), 0, 200, QStringLiteral("%-10.10s"), 15),
        kind,
        column(QStringLiteral("伝票番号"), 300, 500, QStringLiteral("%10.10s"), 310),
        column(QStringLiteral("入出庫先"), 500, 1200, QStringLiteral("%-38.38s"), 510),
        column(QStringLiteral("入庫数"), 1200, 1400, QStringLiteral("%10.10s"), 1210),
        column(QStringLiteral("出庫数"), 1400, 1600, QStringLiteral("%10.10s"), 1410),
        column(QStringLiteral("在庫数"), 1600, 1800, QStringLiteral("%10.10s"), 1610),
    };
    for (const QStringList &row : sheet.rows) {
        ReportRow out;
        // Starts at 1, unlike the in/out list: the date in grid column 1 is printed, giving seven
        // cells for seven columns.
        for (int c = 1; c <= 7; ++c)
            out.push_back(cell(row, c).isEmpty() ? ReportCell() : ReportCell(cell(row, c)));
        r.rows.push_back(out);
    }
    ListTotals totals;
    totals.labelLeft = 500;
    totals.labelRight = 1200;
    // The label spans the 入出庫先 column (500 to 1200); four empty cells then bring the three totals
    // under 入庫数, 出庫数 and 在庫数.
    totals.cells = {{}, {}, {}, {}, sheet.totalIn, sheet.totalOut, sheet.finalStock};
    r.totals = totals;
    return r;
}
