#include "stock/CostOfSales.h"

#include "common/NumberPicture.h"
#include "common/RecipeUnfold.h"
#include "common/Rounding.h"
#include "common/TextFormat.h"
#include "data/DbQuery.h"
#include "data/SlipNumbers.h"
#include "stock/StockTake.h"

#include <QMap>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

constexpr int RankingRows = 40;

using MonthKey = std::pair<int, int>;

MonthKey keyOf(const QDate &d)
{
    return {d.year(), d.month()};
}

MonthKey nextMonth(const MonthKey &k)
{
    return k.second == 12 ? MonthKey{k.first + 1, 1} : MonthKey{k.first, k.second + 1};
}

} // namespace

bool IsClearedMonth(int year, int month, const QDate &cleared)
{
    const QDate first(year, month, 1);
    return cleared.isValid() && first.isValid() && QDate(year, month, first.daysInMonth()) <= cleared;
}

std::optional<double> CostOfSalesMonth::percentOfSale(Currency value) const
{
    if (Sale.isZero())
        return std::nullopt;
    return double(value.raw()) / double(Sale.raw()) * 100.0;
}

QList<CostOfSalesMonth> CostOfSalesMonths(Db &db, const DateRange &window)
{
    QList<CostOfSalesMonth> out;
    if (!window.from.isValid() || !window.to.isValid() || window.from > window.to)
        return out;
    const QDate from(window.from.year(), window.from.month(), 1);
    const QDate to = window.to;
    const QDate cleared = LoadDelDate(db);
    QMap<MonthKey, CostOfSalesMonth> months;
    auto month = [&](const MonthKey &k) -> CostOfSalesMonth & {
        auto it = months.find(k);
        if (it == months.end()) {
            CostOfSalesMonth m;
            m.YearNo = k.first;
            m.MonthNo = k.second;
            it = months.insert(k, m);
        }
        return *it;
    };

    {
        DbQuery q(db, QStringLiteral("SELECT year_of(SalesDate), month_of(SalesDate), SUM(JunTotal), SUM(Genka) FROM SaleMast "
                                     "WHERE SalesDate BETWEEN ? AND ? GROUP BY year_of(SalesDate), month_of(SalesDate)"));
        q.bind(0, from).bind(1, to).exec();
        while (q.next()) {
            CostOfSalesMonth &m = month({q.integer(0), q.integer(1)});
            m.Sale += q.money(2);
            m.Genka += q.money(3);
        }
    }
    {
        DbQuery q(db, QStringLiteral("SELECT year_of(SiireDate), month_of(SiireDate), SUM(JunTotal) FROM SireMast "
                                     "WHERE Card = ? AND SiireDate BETWEEN ? AND ? "
                                     "GROUP BY year_of(SiireDate), month_of(SiireDate)"));
        q.bind(0, QStringLiteral("入荷")).bind(1, from).bind(2, to).exec();
        while (q.next())
            month({q.integer(0), q.integer(1)}).Sire += q.money(2);
    }
    {
        // The latest stock-take of each month, from the month before the window on: its value
        // closes its month and opens the next.
        QMap<MonthKey, Currency> stock;
        DbQuery q(db, QStringLiteral("SELECT AdjuDate, SumPrice FROM AdjuMast WHERE AdjuDate BETWEEN ? AND ? "
                                     "ORDER BY AdjuDate, ID"));
        q.bind(0, from.addMonths(-1)).bind(1, to).exec();
        while (q.next())
            stock.insert(keyOf(q.date(0)), q.money(1));
        const MonthKey first = keyOf(from);
        const MonthKey last = keyOf(to);
        for (auto it = stock.cbegin(); it != stock.cend(); ++it) {
            if (it.key() >= first)
                month(it.key()).Tana = it.value();
            const MonthKey next = nextMonth(it.key());
            if (next >= first && next <= last)
                month(next).ZenTana = it.value();
        }
    }
    // A cleared month shows nothing, whatever fed it (the month after the stock-take a clear kept,
    // say): its slips are gone. That stock-take still opens the month after its own when that
    // month comes after the cleared date, as it did before the clear.
    for (auto it = months.begin(); it != months.end();)
        it = IsClearedMonth(it.key().first, it.key().second, cleared) ? months.erase(it) : std::next(it);
    for (const CostOfSalesMonth &m : months)
        out << m;
    return out;
}

DateRange CostOfSalesMonthWindow(int between, const QDate &today)
{
    return GetMonthWindow(between, today);
}

QString CostOfSalesPeriodText(const DateRange &window)
{
    return window.from.toString(QStringLiteral("yyyy年MM月")) + QStringLiteral("～") +
           window.to.toString(QStringLiteral("yyyy年MM月"));
}

QString RateText(const std::optional<double> &rate)
{
    return rate ? FormatFloatPicture(*rate, u"#0.0%") : QString();
}

QString RatePrintText(const std::optional<double> &rate)
{
    return Fmt(u"%13s", rate ? FormatFloatPicture(*rate, u"#0.0 %") : QString());
}

QList<LossRankingRow> LossRanking(Db &db, int year, int month)
{
    QList<LossRankingRow> rows;
    const QDate first(year, month, 1);
    if (!first.isValid() || IsClearedMonth(year, month, LoadDelDate(db)))
        return rows;
    struct Ranked {
        LossRankingRow row;
        int itemNo;
        qint64 id;
    };
    std::vector<Ranked> all;
    DbQuery q(db, QStringLiteral("SELECT C.FoodsNo, C.FoodsName, A.Number, C.Unit, C.SiireUnit, A.Difference, A.CostPrice, "
                                 "A.FoodsID, A.ItemNo, A.ID "
                                 "FROM AdjuDetl A JOIN AdjuMast B ON A.ID = B.ID JOIN FoodsPri C ON A.FoodsID = C.ID "
                                 "WHERE B.AdjuDate BETWEEN ? AND ? AND A.Difference > 0"));
    q.bind(0, first).bind(1, QDate(year, month, first.daysInMonth())).exec();
    while (q.next()) {
        LossRankingRow r;
        r.FoodsNo = q.text(0);
        r.FoodsName = q.text(1);
        r.Number = q.real(2);
        r.Unit = q.text(3);
        r.SiireUnit = q.text(4);
        r.Difference = q.real(5);
        r.CostPrice = q.money(6);
        r.FoodsID = q.integer(7);
        // The loss cut to whole yen from the exact product: 60.101 g short at 1980 a 1000 g pack
        // (118.99998 yen) is 118.
        r.SaiPrice = TanaValue(TaxRounding::TowardZero, r.CostPrice, r.Difference, r.Number);
        const CaseSplit split = SplitTanaQuantity(r.Difference, r.Number);
        r.ACase = r.Number == 0 ? std::trunc(r.Difference) : split.cases;
        r.ABara = split.loose;
        all.push_back({r, q.integer(8), q.int64(9)});
    }
    std::sort(all.begin(), all.end(), [](const Ranked &a, const Ranked &b) {
        if (a.row.SaiPrice != b.row.SaiPrice)
            return a.row.SaiPrice > b.row.SaiPrice;
        if (a.row.FoodsID != b.row.FoodsID)
            return a.row.FoodsID < b.row.FoodsID;
        if (a.id != b.id)
            return a.id < b.id;
        return a.itemNo < b.itemNo;
    });
    for (const Ranked &r : all) {
        if (rows.size() == RankingRows)
            break;
        rows << r.row;
    }
    return rows;
}

QList<GoodsUsingFoodRow> GoodsUsingFood(Db &db, int foodsId)
{
    QMap<int, GoodsUsingFoodRow> bySheet;
    DbQuery q(db, QStringLiteral("SELECT B.CostNo, B.GoodsNo, B.CostName, A.NumberStr FROM CostDetl A "
                                 "JOIN CostMast B ON A.CostNo = B.CostNo "
                                 "WHERE B.GoodsFlg = ? AND A.FoodsID = ? AND A.clsid = 1 ORDER BY B.CostNo, A.ItemNo"));
    q.bind(0, true).bind(1, foodsId).exec();
    while (q.next()) {
        GoodsUsingFoodRow &r = bySheet[q.integer(0)];
        r.CostNo = q.integer(0);
        r.GoodsNo = q.integer(1);
        r.CostName = q.text(2);
        const QString text = q.text(3);
        r.NumberStr = r.NumberStr.isEmpty() ? text : r.NumberStr + QStringLiteral(" + ") + text;
        r.quantity += RoundHalfTo(2, FractionTextToFloat(text));
    }
    QList<GoodsUsingFoodRow> rows = bySheet.values();
    std::stable_sort(rows.begin(), rows.end(), [](const GoodsUsingFoodRow &a, const GoodsUsingFoodRow &b) {
        if (a.quantity != b.quantity)
            return a.quantity > b.quantity;
        return a.GoodsNo < b.GoodsNo;
    });
    if (rows.size() > RankingRows)
        rows.resize(RankingRows);
    return rows;
}
