/*
 * Lays out a stock-take as one of three paper lists and draws it. PrintStockTakeReport takes the
 * lines its caller has gathered, sets positions, captions and column formats for the chosen
 * layout, adds one row of cells per line and lets ListReport::Draw do the printing. For one
 * supplier the lines can come from StockTakePrintLines, which reads the saved rows back and works
 * out their case split and value again. Rules and loose figures that the columns cannot express
 * are drawn by callbacks handed to the report.
 */
#include "stock/StockTakeReports.h"

#include "common/Conversions.h"
#include "common/Rounding.h"
#include "common/StockArithmetic.h"
#include "data/DbQuery.h"
#include "data/FoundInfo.h"
#include "print/ListReport.h"

#include <array>
#include <vector>

namespace {

// Cells meet columns by position, so the rows pushed for a layout must list their cells in the
// order of its columns.
ListColumn column(const QString &title, int left, int right, const char16_t *format, CellAlign align = CellAlign::Left)
{
    ListColumn c;
    c.title = title;
    c.left = left;
    c.right = right;
    c.format = QString::fromUtf16(format);
    c.align = align;
    return c;
}

QString figure(double v)
{
    return TanaQuantityText(v);
}

// The frame of a report with row height h and head offset k: the table's top at `top` rows of h.
void frame(ListReport &r, int h, int k, int headRows, int rows)
{
    // k lifts the table by the same amount that it offsets the text: 4 head rows of 58 with k 14
    // put the top at 218, and 5 put it at 276.
    r.top = headRows * h - k;
    r.headHeight = h;
    r.pitch = h;
    r.rowsPerPage = rows;
    r.textOffset = k;
}

QString basisName(int priceType)
{
    // A stored basis outside the known names prints as an empty text after the caption instead of
    // indexing past the list.
    const QStringList names = StockTakeBasisNames();
    return priceType >= 0 && priceType < names.size() ? names[priceType] : QString();
}

QString totalText(const StockTakePrint &p)
{
    // The total covers every supplier, so a list of one supplier shows dashes rather than a sum
    // that does not belong to its lines.
    if (p.supplierName)
        return QStringLiteral("棚卸評価額： ----");
    return QStringLiteral("棚卸評価額：") + FormatCell(u"%-10.0n", p.total);
}

void supplierLine(ListReport &r, const StockTakePrint &p, int y)
{
    if (p.supplierName)
        r.headTexts.push_back({u'<' + *p.supplierName + u'>', 0, y, 12, false, false, true});
}

} // namespace

// The supplier, name and units come from the food as it is now, while the contents, quantities and
// price come from the saved row. The inner join drops a line whose food is no longer in FoodsPri,
// and FoodsID > 0 leaves out the group rows.
QList<TanaLine> StockTakePrintLines(Db &db, qint64 takeId, qint64 supplierId)
{
    // The rounding mode is the company's present one, so a changed setting shows in the values of
    // an older stock-take.
    const int mode = ReadFoundInfo(db).TaxFrac_S;
    DbQuery q(db, QStringLiteral("SELECT A.FoodsID, F.FoodsName, A.Number, F.Unit, F.SiireUnit, A.Stock, A.Zaiko, "
                                 "A.Difference, A.CostPrice, A.Note FROM AdjuDetl A JOIN FoodsPri F ON A.FoodsID = F.ID "
                                 "WHERE A.ID = ? AND F.SupplierID = ? AND A.FoodsID > 0 ORDER BY A.ItemNo"));
    q.bind(0, takeId).bind(1, supplierId).exec();
    QList<TanaLine> out;
    while (q.next()) {
        TanaLine l;
        l.FoodsID = q.integer(0);
        l.FoodsName = q.text(1);
        l.Number = q.real(2);
        l.Unit = q.text(3);
        l.SiireUnit = q.text(4);
        l.book = q.real(5);
        l.counted = q.real(6);
        l.difference = q.real(7);
        l.price = q.money(8);
        l.Note = q.text(9);
        // Both forms are filled because the detail list prints either: 2.5 cases at 12 a case
        // stand for 30 pieces, so 2 cases and 6 loose.
        const CaseSplit b = SplitTanaQuantity(l.book, l.Number);
        const CaseSplit c = SplitTanaQuantity(l.counted, l.Number);
        const CaseSplit d = SplitTanaQuantity(l.difference, l.Number);
        l.bookCases = b.cases, l.bookLoose = b.loose;
        l.countCases = c.cases, l.countLoose = c.loose;
        l.diffCases = d.cases, l.diffLoose = d.loose;
        l.value = TanaValue(mode, l.price, l.counted, l.Number);
        out << l;
    }
    return out;
}

bool PrintStockTakeReport(StockTakeReport which, const StockTakePrint &p, TPrevX &canvas, const PrintSettings &settings,
                          const FoundInfoRow &company, const QDate &today)
{
    ListReport r;
    r.createdOn = today;
    r.store.clear();
    const QString date = LongDateText(p.AdjuDate);
    switch (which) {
    case StockTakeReport::CountSheet: {
        const int h = 58;
        r.title = QStringLiteral("棚卸準備表");
        r.titleFontName = QStringLiteral("ＭＳ ゴシック");
        frame(r, h, 14, 4, 40);
        r.store = StoreLine(company.StoreNo, company.StoreName);
        r.storeAt = {0, 2 * h + 10};
        r.period = QStringLiteral("実施日：") + date;
        r.periodAt = {0, 3 * h};
        r.pageAt = {1580, 2 * h + 10};
        r.createdAt = {1230, 3 * h};
        supplierLine(r, p, 90);
        r.columns = {column(QStringLiteral("材料名"), 0, 800, u"%-50.44s"), column(QStringLiteral("内容量"), 800, 1050, u"%-13.13s"),
                     column(QStringLiteral("実在庫"), 1050, 1350, u""), column(QStringLiteral("摘要"), 1350, 1800, u"")};
        r.columns[0].textX = 15;
        // Copied into the callback by value: it runs inside Draw, when the locals of this case are
        // gone. The figures are taken after frame() has set the table's measures.
        const int top = r.headBottom();
        const int bottom = r.tableBottom();
        r.pageExtra = [top, bottom](TPrevX &canvas, int, int) {
            // The rule halves the count column, (1050 + 1350) / 2 = 1200. That column and the note
            // column get no cells, which leaves them blank to write in.
            SetPagePen(canvas, 1);
            DrawPageLine(canvas, 1200, top, 1200, bottom);
        };
        for (const TanaLine &l : p.lines) {
            if (l.isGroup)
                r.rows.push_back({l.caption});
            else
                r.rows.push_back({l.FoodsName, TanaContentsText(l)});
        }
        break;
    }
    case StockTakeReport::List: {
        const int h = 58;
        r.title = QStringLiteral("棚卸表");
        r.heading = QStringLiteral("棚　卸　表");
        frame(r, h, 14, 5, 40);
        r.store.clear();
        r.period.clear();
        r.pageAt = {1580, 3 * h + 10};
        r.createdAt = {1230, 4 * h};
        supplierLine(r, p, 80);
        // The four head lines stand 40 apart, at 112, 152, 192 and 232, above the table's top at
        // 276; the supplier's name goes above them at 80.
        r.headTexts.push_back({QStringLiteral("実施日：") + date, 0, 4 * h - 120});
        r.headTexts.push_back({QStringLiteral("実施場所：") + StoreLine(company.StoreNo, company.StoreName), 0, 4 * h - 80});
        r.headTexts.push_back({QStringLiteral("評価法：") + basisName(p.PriceType), 0, 4 * h - 40});
        r.headTexts.push_back({totalText(p), 0, 4 * h});
        r.columns = {column(QStringLiteral("材料名"), 0, 695, u"%-38.38s"), column(QStringLiteral("内容量"), 695, 945, u"%-13.13s"),
                     column(QStringLiteral("在庫数"), 945, 1125, u"%9.9s"), column(QStringLiteral("評価単価"), 1125, 1305, u"%9.0n"),
                     column(QStringLiteral("評価金額"), 1305, 1500, u"%10.0n"), column(QStringLiteral("摘要"), 1500, 1800, u"%-16.16s")};
        for (const TanaLine &l : p.lines) {
            if (l.isGroup)
                r.rows.push_back({l.caption});
            else
                r.rows.push_back({l.FoodsName, TanaContentsText(l), figure(l.counted), l.price, l.value, l.Note});
        }
        // One supplier without lines still gets its (empty) page.
        r.drawWhenEmpty = p.supplierName.has_value();
        break;
    }
    case StockTakeReport::Detail: {
        const int h = 52;
        r.title = QStringLiteral("棚卸明細表");
        r.heading = QStringLiteral("棚 卸 明 細 表");
        r.paper = A4Landscape;
        r.width = 2670;
        frame(r, h, 10, 4, 30);
        r.store.clear();
        r.period.clear();
        r.pageAt = {2455, 2 * h};
        r.createdAt = {2110, 3 * h};
        supplierLine(r, p, 90);
        r.headTexts.push_back({QStringLiteral("実 施 日：") + date, 0, 2 * h + 8});
        r.headTexts.push_back({QStringLiteral("実施場所：") + FormatCell(u"%-36.36s", company.StoreName), 0, 3 * h});
        r.headTexts.push_back({QStringLiteral("評価法：") + basisName(p.PriceType), 660, 2 * h + 8});
        r.headTexts.push_back({totalText(p), 660, 3 * h});
        const bool cases = p.caseDisplay;
        // In the case display the cell holds the whole units alone and is kept to 5 characters,
        // because the loose units share the same column to its right.
        const char16_t *quantity = cases ? u"%5.5s" : u"%13.13s";
        r.columns = {column(QStringLiteral("材料名"), 0, 910, u"%-50.50s"),  column(QStringLiteral("内容量"), 910, 1155, u"%-13.13s"),
                     column(QStringLiteral("帳簿在庫"), 1155, 1400, quantity), column(QStringLiteral("実棚在庫"), 1400, 1645, quantity),
                     column(QStringLiteral("差異"), 1645, 1890, quantity),    column(QStringLiteral("評価単価"), 1890, 2085, u"%10.0n"),
                     column(QStringLiteral("評価金額"), 2085, 2295, u"%11.0n"), column(QStringLiteral("摘要"), 2295, 2670, u"%-20.20s")};
        // Runs parallel to r.rows in the case display: a group row adds an empty entry so that the
        // index of a row finds its own loose figures. For a group followed by two foods, entries 1
        // and 2 are the foods'. Without the case display it is not read.
        std::vector<std::array<QString, 3>> loose;
        for (const TanaLine &l : p.lines) {
            if (l.isGroup) {
                r.rows.push_back({l.caption});
                loose.push_back({});
            } else if (cases) {
                r.rows.push_back({l.FoodsName, TanaContentsText(l), figure(l.bookCases), figure(l.countCases),
                                  figure(l.diffCases), l.price, l.value, l.Note});
                loose.push_back({figure(l.bookLoose), figure(l.countLoose), figure(l.diffLoose)});
            } else {
                r.rows.push_back({l.FoodsName, TanaContentsText(l), figure(l.book), figure(l.counted), figure(l.difference),
                                  l.price, l.value, l.Note});
            }
        }
        if (cases) {
            const int top = r.headBottom();
            const int bottom = r.tableBottom();
            r.pageExtra = [top, bottom](TPrevX &canvas, int, int) {
                SetPagePen(canvas, 1);
                // Each rule stands 105 right of its column's left edge: 1155, 1400 and 1645 give
                // 1260, 1505 and 1750.
                for (int x : {1260, 1505, 1750})
                    DrawPageLine(canvas, x, top, x, bottom);
            };
            // The vector is captured by copy since it ends with this case, before Draw calls back.
            // The loose figures start 10 right of the rules.
            r.rowExtra = [loose](TPrevX &canvas, int row, int y) {
                const std::array<QString, 3> &parts = loose[std::size_t(row)];
                const int xs[] = {1270, 1515, 1760};
                for (int i = 0; i < 3; ++i)
                    if (!parts[std::size_t(i)].isEmpty())
                        canvas.TextOutAt(xs[i], y, FormatCell(u"%7.7s", parts[std::size_t(i)]));
            };
        }
        break;
    }
    }
    return r.Draw(canvas, settings);
}
