#include "stock/CostOfSalesReports.h"

#include "common/Conversions.h"
#include "common/Drawing.h"
#include "common/TextFormat.h"
#include "print/PrintSettings.h"
#include "stock/StockBook.h"

namespace {

const QString Gothic = QStringLiteral("ＭＳ ゴシック");

QColor headColor()
{
    return BlendColor(90, Qt::white, ColorFromValue(5657601));
}

QString monthText(const CostOfSalesMonth &m)
{
    return QStringLiteral("%1年%2月").arg(m.YearNo).arg(m.MonthNo);
}

ListReport frame(const StockReportHead &head, const QString &heading)
{
    ListReport r;
    r.heading = heading;
    r.titleFontName = Gothic;
    r.store = head.store;
    r.createdOn = head.today;
    r.pitch = 60;
    r.headHeight = 60;
    r.textOffset = 12;
    r.top = 228;
    r.headColor = headColor();
    return r;
}

ListColumn money(const QString &title, int left, int right)
{
    return ListColumn{title, left, right, QStringLiteral("%13.0n"), CellAlign::Left, left};
}

ListColumn rate(const QString &title, int left, int right)
{
    return ListColumn{title, left, right, QString(), CellAlign::Left, left};
}

} // namespace

QString CostOfSalesPeriodLine(const QList<CostOfSalesMonth> &months)
{
    if (months.isEmpty())
        return QString();
    return QStringLiteral("期間：") + monthText(months.first()) + QStringLiteral("～") + monthText(months.last());
}

ListReport CostOfSalesMonthReport(CostOfSalesList which, const StockReportHead &head,
                                  const QList<CostOfSalesMonth> &months)
{
    const bool profit = which == CostOfSalesList::ProfitRate;
    const QString heading = profit ? QStringLiteral("棚卸原価計算（利益率）") : QStringLiteral("棚卸原価計算（原価率）");
    ListReport r = frame(head, heading);
    r.title = QStringLiteral("[A4横]　") + heading;
    r.paper = A4Landscape;
    r.width = 2670;
    r.period = CostOfSalesPeriodLine(months);
    r.storeAt = {0, 125};
    r.periodAt = {0, 180};
    r.pageAt = {2455, 125};
    r.createdAt = {2110, 180};
    r.rowsPerPage = 24;
    r.stripeColor = ColorFromValue(profit ? 12049145 : 15199187);
    r.columns = {ListColumn{QStringLiteral("年月"), 0, 240, QStringLiteral("%4d / %2.2d"), CellAlign::Left, 50},
                 money(QStringLiteral("売上高"), 240, 483),
                 money(QStringLiteral("前月棚卸高"), 483, 726),
                 money(QStringLiteral("当月仕入高"), 726, 969),
                 money(QStringLiteral("当月棚卸高"), 969, 1212),
                 money(QStringLiteral("当月使用高"), 1212, 1455),
                 money(QStringLiteral("売上原価"), 1455, 1698)};
    if (profit) {
        r.columns.push_back(money(QStringLiteral("実際総利益"), 1698, 1941));
        r.columns.push_back(money(QStringLiteral("理論総利益"), 1941, 2184));
        r.columns.push_back(rate(QStringLiteral("実際利益率"), 2184, 2427));
        r.columns.push_back(rate(QStringLiteral("理論利益率"), 2427, 2670));
    } else {
        r.columns.push_back(money(QStringLiteral("ロス額"), 1698, 1941));
        r.columns.push_back(rate(QStringLiteral("棚卸原価率"), 1941, 2184));
        r.columns.push_back(rate(QStringLiteral("理論原価率"), 2184, 2427));
        r.columns.push_back(rate(QStringLiteral("ロス率"), 2427, 2670));
    }
    for (const CostOfSalesMonth &m : months) {
        ReportRow row{ReportCell{m.YearNo, m.MonthNo}, m.Sale, m.ZenTana, m.Sire,
                      m.Tana, m.Siyou(), m.Genka};
        if (profit) {
            row.push_back(m.JituRieki());
            row.push_back(m.TanaRieki());
            row.push_back(RatePrintText(m.JituRate()));
            row.push_back(RatePrintText(m.TanaRate()));
        } else {
            row.push_back(m.Lossgaku());
            row.push_back(RatePrintText(m.CostRate()));
            row.push_back(RatePrintText(m.SaleRate()));
            row.push_back(RatePrintText(m.LossRate()));
        }
        r.rows.push_back(row);
    }
    return r;
}

ListReport LossRankingReport(const StockReportHead &head, const QList<CostOfSalesMonth> &months,
                             const QList<LossRankingRow> &rows)
{
    ListReport r = frame(head, QStringLiteral("材料別棚卸ロス順位表"));
    r.title = QStringLiteral("[A4横]　材料別棚卸ロス順位表");
    r.paper = A4Portrait;
    r.width = 1800;
    r.period = CostOfSalesPeriodLine(months);
    r.storeAt = {0, 125};
    r.periodAt = {0, 180};
    r.pageAt = {1580, 125};
    r.createdAt = {1230, 180};
    r.rowsPerPage = 40;
    r.stripeColor = ColorFromValue(15199187);
    r.columns = {ListColumn{QStringLiteral("＃"), 0, 80, QStringLiteral("%3d"), CellAlign::Left, 10},
                 ListColumn{QStringLiteral("材料番号"), 80, 280, QStringLiteral("%-10s"), CellAlign::Left, 90},
                 ListColumn{QStringLiteral("材料名"), 280, 920, QStringLiteral("%-34.34s"), CellAlign::Left, 290},
                 ListColumn{QStringLiteral("内容量"), 920, 1165, QStringLiteral("%-13.13s"), CellAlign::Left, 920},
                 ListColumn{QStringLiteral("数量"), 1165, 1415, QStringLiteral("%5.5s"), CellAlign::Left, 1175},
                 ListColumn{QString(), 1165, 1415, QStringLiteral("%7.7s"), CellAlign::Left, 1280},
                 ListColumn{QStringLiteral("単価"), 1415, 1600, QStringLiteral("%10.0n"), CellAlign::Left, 1415},
                 ListColumn{QStringLiteral("金額"), 1600, 1800, QStringLiteral("%11.0n"), CellAlign::Left, 1600}};
    // Whole units and loose units under one title: their rule runs through the rows only.
    r.pageExtra = [top = r.headBottom(), bottom = r.tableBottom()](TPrevX &canvas, int, int) {
        DrawPageLine(canvas, 1270, top, 1270, bottom);
    };
    int n = 0;
    for (const LossRankingRow &l : rows) {
        ++n;
        r.rows.push_back(ReportRow{n, l.FoodsNo, l.FoodsName,
                                   ContentsUnitsText(FloatToStrSafe(l.Number), l.Unit, l.SiireUnit),
                                   FloatToStrSafe(l.ACase), FloatToStrSafe(l.ABara), l.CostPrice,
                                   l.SaiPrice});
    }
    return r;
}
