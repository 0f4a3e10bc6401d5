/*
 * Builds and runs the query behind the cost-sheet list. CostSearchRefusal is the check to make
 * first, since CostSearchSql reports no error for a sheet number that does not parse.
 * CostSearchSql adds one AND line for each condition set and its parameter in the same order;
 * ReadCostList then binds the parameters by position and copies the columns into CostSheet rows.
 */
#include "costing/CostSearch.h"

#include "common/Conversions.h"
#include "costing/CostSheet.h"
#include "data/DbQuery.h"

QStringList PriceCompareNames()
{
    return {QStringLiteral("～"), QStringLiteral("＝"), QStringLiteral("以上"), QStringLiteral("以下")};
}

QStringList CostSortNames()
{
    return {QStringLiteral("調書コード"), QStringLiteral("商品名"),     QStringLiteral("商品分類"), QStringLiteral("商品区分"),
            QStringLiteral("登録年月日"), QStringLiteral("販売価格"), QStringLiteral("材料原価")};
}

namespace {

// A blank box passes, because a blank price is allowed in a search.
bool isNumber(const QString &text)
{
    return text.trimmed().isEmpty() || Currency::parse(text.trimmed()).has_value();
}

} // namespace

QString CostSearchRefusal(const CostSearchFilter &filter, int codeno)
{
    if (codeno == 0 && !filter.code.trimmed().isEmpty() && !ParseInteger(filter.code.trimmed()))
        return QStringLiteral("調書IDは数字で入力してください。");
    // Prices are checked only when a comparison is chosen, and the second only for Between, so
    // text left in an unused box does not block the search.
    if (filter.compare != PriceCompare::None) {
        if (!isNumber(filter.priceFrom) || (filter.compare == PriceCompare::Between && !isNumber(filter.priceTo)))
            return QStringLiteral("販売価格は数値で入力してください。");
    }
    return QString();
}

CostSearchStatement CostSearchSql(const CostSearchFilter &filter, int codeno)
{
    CostSearchStatement s;
    // The fixed condition on CostNo lets every later one start with AND.
    QStringList sql{QStringLiteral("SELECT ") + QLatin1String(CostListColumns), QStringLiteral("FROM CostMast"),
                    QStringLiteral("WHERE CostNo > 0")};
    const QString code = filter.code.trimmed();
    if (!code.isEmpty()) {
        if (codeno != 0) {
            sql << QStringLiteral("AND GoodsCode = ?");
            s.params << DbValue::param(code);
        } else {
            sql << QStringLiteral("AND CostNo = ?");
            // A number that does not parse becomes CostNo = 0, which contradicts CostNo > 0 and so
            // finds no sheet.
            s.params << DbValue::param(ParseInteger(code).value_or(0));
        }
    }
    if (!filter.name.isEmpty()) {
        sql << QStringLiteral("AND str_pos(CostName, ?) > 0");
        s.params << DbValue::param(filter.name);
    }
    if (!filter.bunruiNo.isEmpty()) {
        sql << QStringLiteral("AND BunruiNo = ?");
        s.params << DbValue::param(filter.bunruiNo);
    }
    if (!filter.kubunNo.isEmpty()) {
        sql << QStringLiteral("AND KubunNo = ?");
        s.params << DbValue::param(filter.kubunNo);
    }
    if (filter.from) {
        sql << QStringLiteral("AND TourokuDate >= ?");
        s.params << DbValue::param(*filter.from);
    }
    if (filter.to) {
        sql << QStringLiteral("AND TourokuDate <= ?");
        s.params << DbValue::param(*filter.to);
    }
    const Currency a = StrToCurrSafe(filter.priceFrom);
    switch (filter.compare) {
    case PriceCompare::None: break;
    case PriceCompare::Between:
        sql << QStringLiteral("AND Price >= ?");
        s.params << DbValue::param(a);
        // From 100 with a blank second box gives only Price >= 100; an upper bound of 0 would
        // exclude nearly everything.
        if (!filter.priceTo.trimmed().isEmpty()) {
            sql << QStringLiteral("AND Price <= ?");
            s.params << DbValue::param(StrToCurrSafe(filter.priceTo));
        }
        break;
    case PriceCompare::Equal:
        sql << QStringLiteral("AND Price = ?");
        s.params << DbValue::param(a);
        break;
    case PriceCompare::AtLeast:
        sql << QStringLiteral("AND Price >= ?");
        s.params << DbValue::param(a);
        break;
    case PriceCompare::AtMost:
        sql << QStringLiteral("AND Price <= ?");
        s.params << DbValue::param(a);
        break;
    }
    // Indexed by filter.sort, so the order must stay that of CostSortNames(); change both
    // together. Index 5, for instance, is the sales price in both.
    static const char *const keys[] = {"GoodsCode COLLATE ja", "CostName COLLATE ja", "BunruiNo COLLATE ja", "KubunNo COLLATE ja",
                                       "TourokuDate",          "Price",               "Genka"};
    // Any index outside 0 to 6, such as the default -1, falls back to the order by CostNo.
    if (filter.sort >= 0 && filter.sort < 7)
        sql << QStringLiteral("ORDER BY %1 NULLS FIRST, CostNo").arg(QLatin1String(keys[filter.sort]));
    else
        sql << QStringLiteral("ORDER BY CostNo");
    s.sql = sql.join(QLatin1Char('\n'));
    return s;
}

std::vector<CostSheet> ReadCostList(Db &db, const CostSearchFilter &filter, int codeno)
{
    const CostSearchStatement s = CostSearchSql(filter, codeno);
    DbQuery q(db, s.sql);
    for (int i = 0; i < s.params.size(); ++i)
        q.sqlQuery().bindValue(i, s.params[i]);
    q.exec();
    std::vector<CostSheet> list;
    while (q.next()) {
        CostSheet row;
        // The column numbers follow CostListColumns; a column inserted there shifts all the
        // numbers after it here.
        row.CostNo = q.integer(0);
        row.CostName = q.text(1);
        row.BunruiNo = q.text(2);
        row.KubunNo = q.text(3);
        row.TourokuDate = q.date(4);
        row.Price = q.money(5);
        row.Genka = q.money(6);
        row.TaxFlg = q.boolean(7);
        row.Taxation = q.text(8);
        row.FreeInt = q.integer(9);
        row.GoodsCode = q.text(10);
        row.GoodsNo = q.integer(11);
        row.Bmp = q.blob(12);
        list.push_back(std::move(row));
    }
    return list;
}
