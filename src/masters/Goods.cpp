/*
 * Reads the goods list from CostMast, works out net price and cost rate for each row, and prints
 * the result. ReadGoodsList runs the statement of BuildGoodsQuery and passes each price through
 * GoodsNetPrice and then GoodsCostRate. PrintGoodsList takes finished rows and touches no
 * database, so the order and filter texts in its head are whatever the caller passes and have to
 * match the rows. The remaining functions supply names for choices and the texts that refuse a
 * save or a delete.
 */
#include "masters/Goods.h"

#include "data/DbQuery.h"
#include "print/ListReport.h"
#include "print/PrintSettings.h"

namespace {

QStringList texts(std::initializer_list<const char16_t *> items)
{
    QStringList out;
    for (const char16_t *s : items)
        out << QString::fromUtf16(s);
    return out;
}

} // namespace

QStringList GoodsOrderNames()
{
    return texts({u"登録順", u"商品分類別", u"商品分類順", u"商品番号順"});
}

QStringList GoodsFilterNames()
{
    return texts({u"すべての登録商品", u"販売対象商品", u"販売商品"});
}

QStringList GoodsTaxationNames()
{
    return texts({TaxClassStandard, TaxClassReduced, TaxClassExempt});
}

GoodsListStatement BuildGoodsQuery(int order, int filter, const QString &bunruiNo)
{
    GoodsListStatement s;
    // The condition on CostNo also gives the statement a WHERE, so the filter and the class below
    // can simply be added with AND. Goods whose class or division is not found stay in the list
    // with a NULL name.
    s.sql = QStringLiteral(
        "SELECT c.CostNo, c.BunruiNo, c.KubunNo, c.GoodsFlg, c.GoodsNo, c.HiHanbai, c.CostName, c.Price, c.Genka, "
        "c.Taxation, c.TaxFlg, c.Unit, c.TourokuDate, c.NoStkFlg, c.SumTotal, m.BunruiName, d.KubunName "
        "FROM CostMast c LEFT JOIN ClsMenu m ON m.BunruiNo = c.BunruiNo LEFT JOIN ClsDish d ON d.KubunNo = c.KubunNo "
        "WHERE c.CostNo IS NOT NULL");
    // NULL flags count as 0: goods with no HiHanbai value are for sale, and goods with no GoodsFlg
    // value are left out of the second filter. Any other filter value narrows nothing.
    if (filter == GoodsFilter::ForSale)
        s.sql += QStringLiteral(" AND COALESCE(c.HiHanbai, 0) = 0");
    else if (filter == GoodsFilter::Goods)
        s.sql += QStringLiteral(" AND COALESCE(c.GoodsFlg, 0) = 1");
    switch (order) {
    case GoodsOrder::OneClass:
        // The only order with a placeholder; the others ignore bunruiNo and leave the parameters
        // empty. CostNo comes last in every order to settle ties.
        s.sql += QStringLiteral(" AND c.BunruiNo = ? ORDER BY c.KubunNo COLLATE ja NULLS FIRST, c.CostNo");
        s.params << bunruiNo;
        break;
    case GoodsOrder::ByClass:
        s.sql += QStringLiteral(" ORDER BY c.BunruiNo COLLATE ja NULLS FIRST, c.KubunNo COLLATE ja NULLS FIRST, c.CostNo");
        break;
    case GoodsOrder::ByGoodsNo:
        s.sql += QStringLiteral(" ORDER BY c.GoodsNo NULLS FIRST, c.CostNo");
        break;
    default:
        s.sql += QStringLiteral(" ORDER BY c.CostNo");
        break;
    }
    return s;
}

Currency GoodsNetPrice(const TaxCalendar &calendar, const QString &taxation, bool taxFlg, int mode, Currency price,
                       const QDate &today)
{
    // taxFlg says whether the price includes tax. At a rate of 8 percent, 108 with tax included
    // gives 100, and 100 without tax stays 100.
    return SplitNetGross(calendar, taxation, taxFlg, mode, price, today).net;
}

double GoodsCostRate(Currency genka, Currency netPrice)
{
    // A net price of zero or less gives the rate 0, which avoids a division by zero and negative
    // rates. Otherwise the result is a percentage: cost 300 on a net price of 1,000 gives 30.
    if (netPrice.raw() <= 0)
        return 0;
    return genka.toDouble() / netPrice.toDouble() * 100.0;
}

std::optional<Refusal> CheckGoods(const GoodsRow &row)
{
    // The class is the one field this check requires; the other fields of the row are not looked
    // at.
    if (row.BunruiNo.isEmpty())
        return Refusal{QStringLiteral("項目= 商品分類の値が必要です。"), QStringLiteral("BunruiNo")};
    return std::nullopt;
}

QString GoodsUseMessage(GoodsUse use)
{
    // Sales and forecasts share one text. GoodsUse::None leaves the switch and yields a null
    // string, so the caller can tell by isEmpty that nothing stands in the way.
    switch (use) {
    case GoodsUse::Component: return QStringLiteral("材料調書で使用しているため削除できません。");
    case GoodsUse::Sold:
    case GoodsUse::Forecast: return QStringLiteral("伝票で使用しているため削除できません。");
    case GoodsUse::None: break;
    }
    return QString();
}

std::vector<GoodsListRow> ReadGoodsList(Db &db, int order, int filter, const QString &bunruiNo,
                                        const FoundInfoRow &company, const QDate &today)
{
    const GoodsListStatement s = BuildGoodsQuery(order, filter, bunruiNo);
    DbQuery q(db, s.sql);
    for (int i = 0; i < s.params.size(); ++i)
        q.sqlQuery().bindValue(i, s.params[i]);
    q.exec();
    // One calendar and one date serve the whole list, so all rows are taxed as of the same day.
    const TaxCalendar calendar(company.TaxDate);
    // Column positions are found by name once, before the loop, so the select list can be
    // reordered without changes here.
    const int costNo = q.columnIndex(QStringLiteral("CostNo"));
    const int flag = q.columnIndex(QStringLiteral("GoodsFlg"));
    const int goodsNo = q.columnIndex(QStringLiteral("GoodsNo"));
    const int bunrui = q.columnIndex(QStringLiteral("BunruiName"));
    const int kubun = q.columnIndex(QStringLiteral("KubunName"));
    const int name = q.columnIndex(QStringLiteral("CostName"));
    const int price = q.columnIndex(QStringLiteral("Price"));
    const int genka = q.columnIndex(QStringLiteral("Genka"));
    const int taxation = q.columnIndex(QStringLiteral("Taxation"));
    const int taxFlg = q.columnIndex(QStringLiteral("TaxFlg"));
    std::vector<GoodsListRow> rows;
    while (q.next()) {
        GoodsListRow r;
        r.CostNo = q.int64(costNo);
        r.GoodsFlg = q.boolean(flag);
        r.GoodsNo = q.integer(goodsNo);
        r.BunruiName = q.text(bunrui);
        r.KubunName = q.text(kubun);
        r.CostName = q.text(name);
        r.Price = q.money(price);
        r.Genka = q.money(genka);
        // The net price has to be set before the rate, which divides by it. Genka goes into the
        // rate as it was read, without a tax split.
        r.JunPrice = GoodsNetPrice(calendar, q.text(taxation), q.boolean(taxFlg), company.TaxFrac_H, r.Price, today);
        r.GenkaRate = GoodsCostRate(r.Genka, r.JunPrice);
        rows.push_back(r);
    }
    return rows;
}

bool PrintGoodsList(const std::vector<GoodsListRow> &rows, const QString &orderText, const QString &filterText,
                    TPrevX &canvas, const PrintSettings &settings, const QDate &today)
{
    // Row height R, text offset O: the band from 3R - O, rows from 4R - O.
    const int R = 60;
    // With R = 60 the offset is 60 / 4 + 2 = 17, so the band starts at 180 - 17 = 163 and the rows
    // at 240 - 17 = 223.
    const int O = R / 4 + 2;
    ListReport r;
    r.title = QStringLiteral("販売商品一覧表");
    r.paper = A4Portrait;
    r.top = 3 * R - O;
    r.headHeight = R;
    r.pitch = R;
    r.rowsPerPage = 40;
    r.textOffset = O;
    r.headingSize = 9;
    r.rowSize = 9;
    // The head in 9 point: the order and the filter, the date, and the page underlined.
    r.pageFormat.clear();
    r.createdFormat.clear();
    r.headTexts = {
        ListHeadText{orderText + QStringLiteral("  -  ") + filterText, 0, 2 * R, 9},
        ListHeadText{CreatedLine(today, u"%32.32s"), 1290, 2 * R, 9},
    };
    // The lambda holds settings by reference; that is valid because r is local and Draw runs
    // before this function returns. Its canvas parameter hides the outer one.
    r.pageExtra = [&settings](TPrevX &canvas, int page, int pages) {
        SetPageFont(canvas, settings.FontName(), 9, false, true);
        canvas.TextOutAt(1600, R + 10, Fmt(u"Page:%3d/%3d", page, pages));
    };
    const auto column = [](const char16_t *title, int left, int right, const char16_t *format) {
        ListColumn c;
        c.title = QString::fromUtf16(title);
        c.left = left;
        c.right = right;
        c.format = QString::fromUtf16(format);
        return c;
    };
    r.columns = {
        column(u"#", 0, 60, u"%-3s"),
        column(u"商品番号", 60, 220, u"%9d"),
        column(u"商品分類", 220, 490, u"%-16.16s"),
        column(u"商品区分", 490, 760, u"%-16.16s"),
        column(u"商　品　名", 760, 1320, u"%-34.34s"),
        column(u"販売価格", 1320, 1480, u"%9.0n"),
        column(u"原価", 1480, 1640, u"%9.0n"),
        column(u"原価率", 1640, 1800, u"%7.1n %%"),
    };
    // Index 0 is the narrow mark column; its text starts at 23 instead of the column's left edge.
    r.columns[0].textX = 23;
    // The cells follow the order of r.columns, with an empty cell where the flag is not set. The
    // rate rests on the net price, which is not printed: at 8 percent, a tax-inclusive price of
    // 1,080 with cost 300 shows 30.0, not the 27.8 that the two printed figures would give.
    for (const GoodsListRow &g : rows) {
        r.rows.push_back({g.GoodsFlg ? ReportCell(QStringLiteral("V")) : ReportCell(), g.GoodsNo, g.BunruiName,
                          g.KubunName, g.CostName, g.Price, g.Genka, g.GenkaRate});
    }
    return r.Draw(canvas, settings);
}
