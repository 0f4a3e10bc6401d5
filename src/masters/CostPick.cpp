/*
 * Builds the SQL for choosing foods or cost sheets, runs it and turns the rows into structs. A
 * statement travels as text plus a parameter list, and the values are bound by position, so a
 * clause with a "?" has to append its value in the same order as its text. The loaders read
 * columns by index and therefore depend on the column order of the matching SELECT. The sheets
 * offered and the count of those left out for a cycle come from one shared builder, which keeps
 * their filters the same.
 */
#include "masters/CostPick.h"

#include "data/DbQuery.h"

namespace {

// Name order wins whenever selectSort is 0, whatever codeno holds; codeno then decides between
// code and number. With selectSort 1 and codeno 0 the result is the byNumber order. The keys go
// into the SQL as they are, so callers pass fixed column lists.
QString orderBy(int selectSort, int codeno, const char *byName, const char *byCode, const char *byNumber)
{
    if (selectSort == 0)
        return QStringLiteral("ORDER BY ") + QLatin1String(byName);
    if (codeno != 0)
        return QStringLiteral("ORDER BY ") + QLatin1String(byCode);
    return QStringLiteral("ORDER BY ") + QLatin1String(byNumber);
}

} // namespace

PickStatement FoodPickStatement(const CostPickFilter &filter, int selectSort, int codeno)
{
    PickStatement s;
    // LoadPickedFoods reads these 22 columns by position, from FoodsNo at 0 to Memo at 21, so a
    // change here needs the same change there. The outer join keeps foods without a matching
    // supplier, and the fixed WHERE lets each filter below simply add an AND.
    QStringList sql{QStringLiteral("SELECT A.FoodsNo, A.FoodsName, A.Number, A.Unit, A.Price, A.Yield,"),
                    QStringLiteral(" A.LastPrice, A.TaxChk, A.Taxation, A.ID, A.SiireUnit, A.Ingr1,"),
                    QStringLiteral(" A.Ingr2, A.Ingr3, A.Ingr4, A.Ingr5, A.Ingr6, A.Ingr7, A.Ingr8, A.weight,"),
                    QStringLiteral(" B.SupplierName, A.Memo"),
                    QStringLiteral("FROM FoodsPri A"),
                    QStringLiteral("LEFT OUTER JOIN Supplier B ON A.SupplierID = B.ID"),
                    QStringLiteral("WHERE A.ID IS NOT NULL"),
                    // A suspended food is never offered; a food without the flag is not suspended.
                    QStringLiteral(" AND COALESCE(A.FreeBol, 0) = 0")};
    if (filter.supplierID != 0) {
        sql << QStringLiteral("AND A.SupplierID = ?");
        s.params << DbValue::param(filter.supplierID);
    }
    if (!filter.clsLCode.isEmpty()) {
        sql << QStringLiteral("AND A.ClsLCode = ?");
        s.params << DbValue::param(filter.clsLCode);
    }
    if (!filter.clsMCode.isEmpty()) {
        sql << QStringLiteral("AND A.ClsMCode = ?");
        s.params << DbValue::param(filter.clsMCode);
    }
    if (!filter.foodName.isEmpty()) {
        // str_pos finds the text as it is: no character of it is a wildcard.
        sql << QStringLiteral("AND str_pos(A.FoodsName, ?) > 0");
        s.params << DbValue::param(filter.foodName);
    }
    // The ID as last key settles the order of foods whose name or code is equal.
    sql << orderBy(selectSort, codeno, "A.FoodsName COLLATE ja, A.ID", "A.FoodsNo COLLATE ja, A.ID", "A.ID");
    s.sql = sql.join(QLatin1Char('\n'));
    return s;
}

namespace {

// The class, division and name filters of the component page.
void appendSheetFilters(QStringList &sql, QVariantList &params, const CostPickFilter &filter)
{
    // Each clause starts with AND, so the caller's statement must already have its WHERE, and the
    // caller's own parameters must be in the list before this runs.
    if (!filter.bunruiNo.isEmpty()) {
        sql << QStringLiteral("AND BunruiNo = ?");
        params << DbValue::param(filter.bunruiNo);
    }
    if (!filter.kubunNo.isEmpty()) {
        sql << QStringLiteral("AND KubunNo = ?");
        params << DbValue::param(filter.kubunNo);
    }
    if (!filter.costName.isEmpty()) {
        sql << QStringLiteral("AND str_pos(CostName, ?) > 0");
        params << DbValue::param(filter.costName);
    }
}

// The sheets of the component page that pass the filters: the ones offered, or the ones left out
// because picking them would make the open sheet contain itself.
PickStatement componentStatement(const CostPickFilter &filter, int openCostNo, bool leftOut)
{
    PickStatement s;
    // Users: every sheet that has the open sheet below it, through component lines at any depth.
    // UNION (not UNION ALL) ends the walk on recipes that already contain themselves.
    QStringList sql{QStringLiteral("WITH RECURSIVE Users(CostNo) AS ("),
                    QStringLiteral(" SELECT CostNo FROM CostDetl WHERE FoodsID = ? AND clsid > 1"),
                    QStringLiteral(" UNION"),
                    QStringLiteral(" SELECT D.CostNo FROM CostDetl D JOIN Users U ON D.FoodsID = U.CostNo AND D.clsid > 1)")};
    // LoadPickedSheets reads the row form by position: Tanka at 5, Number at 7, Ingr1 to Ingr8 at
    // 8 to 15. A SauceCk other than 0 takes Tani, Perfoods and Sauce; otherwise the values are
    // Unit, Genka and 1. A LossRate of 15 gives a Yield of 85, a NULL one 100.
    if (leftOut)
        sql << QStringLiteral("SELECT COUNT(*)");
    else
        sql << QStringLiteral("SELECT FreeInt, CostNo, GoodsCode, CostName,")
            << QStringLiteral(" CASE WHEN SauceCk <> 0 THEN Tani ELSE Unit END AS Tani,")
            << QStringLiteral(" CASE WHEN SauceCk <> 0 THEN Perfoods ELSE Genka END AS Tanka,")
            << QStringLiteral(" 100 - COALESCE(LossRate, 0) AS Yield,")
            << QStringLiteral(" CASE WHEN SauceCk <> 0 THEN Sauce ELSE 1 END AS Number,")
            << QStringLiteral(" Ingr1, Ingr2, Ingr3, Ingr4, Ingr5, Ingr6, Ingr7, Ingr8");
    sql << QStringLiteral("FROM CostMast") << QStringLiteral("WHERE FreeInt > 1 AND FreeInt < 7");
    // If sheet 7 uses the open sheet 5 and sheet 9 uses 7, Users holds 7 and 9. The count then
    // covers 5, 7 and 9, as far as they pass the layer test and the filters, and the row form
    // omits them.
    if (leftOut)
        sql << QStringLiteral(" AND (CostNo = ? OR CostNo IN (SELECT CostNo FROM Users))");
    else
        sql << QStringLiteral(" AND CostNo <> ?") << QStringLiteral(" AND CostNo NOT IN (SELECT CostNo FROM Users)");
    // The number is bound twice, for the start of Users and for the test on CostNo. Filter values
    // follow: with only kubunNo set the list is openCostNo, openCostNo, kubunNo.
    s.params << DbValue::param(openCostNo) << DbValue::param(openCostNo);
    appendSheetFilters(sql, s.params, filter);
    s.sql = sql.join(QLatin1Char('\n'));
    return s;
}

} // namespace

PickStatement ComponentPickStatement(const CostPickFilter &filter, int openCostNo, int selectSort, int codeno)
{
    PickStatement s = componentStatement(filter, openCostNo, false);
    // The order is added here and not in the shared builder, whose counting form gives a single
    // row.
    s.sql += QLatin1Char('\n') + orderBy(selectSort, codeno, "CostName COLLATE ja, CostNo", "GoodsCode COLLATE ja, CostNo", "CostNo");
    return s;
}

PickStatement CycleLeftOutStatement(const CostPickFilter &filter, int openCostNo)
{
    return componentStatement(filter, openCostNo, true);
}

namespace {

void bindAll(DbQuery &q, const QVariantList &params)
{
    for (int i = 0; i < params.size(); ++i)
        q.sqlQuery().bindValue(i, params[i]);
}

} // namespace

std::vector<PickedFood> LoadPickedFoods(Db &db, const PickStatement &statement)
{
    DbQuery q(db, statement.sql);
    bindAll(q, statement.params);
    q.exec();
    std::vector<PickedFood> out;
    while (q.next()) {
        PickedFood f;
        f.FoodsNo = q.text(0);
        f.FoodsName = q.text(1);
        f.Number = q.real(2);
        f.Unit = q.text(3);
        f.Price = q.money(4);
        f.Yield = q.real(5);
        f.LastPrice = q.money(6);
        f.TaxChk = q.boolean(7);
        f.Taxation = q.text(8);
        f.ID = q.int64(9);
        f.SiireUnit = q.text(10);
        for (int k = 0; k < 8; ++k)
            f.Ingr[k] = q.money(11 + k);
        f.Weight = q.integer(19);
        f.SupplierName = q.text(20);
        f.Memo = q.text(21);
        out.push_back(std::move(f));
    }
    return out;
}

std::vector<PickedSheet> LoadPickedSheets(Db &db, const PickStatement &statement)
{
    DbQuery q(db, statement.sql);
    bindAll(q, statement.params);
    q.exec();
    std::vector<PickedSheet> out;
    while (q.next()) {
        PickedSheet p;
        p.FreeInt = q.integer(0);
        p.CostNo = q.integer(1);
        p.GoodsCode = q.text(2);
        p.CostName = q.text(3);
        p.Tani = q.text(4);
        p.Tanka = q.money(5);
        p.Yield = q.real(6);
        // A NULL becomes 0 here, not the struct's default of 1, so callers can meet a zero.
        p.Number = q.isNull(7) ? 0.0 : q.real(7);
        for (int k = 0; k < 8; ++k)
            p.Ingr[k] = q.money(8 + k);
        out.push_back(std::move(p));
    }
    return out;
}

PickedPurchasePrice PurchasePriceOfPick(const PickedFood &food, bool slipShowsGross, int roundingMode,
                                        const TaxCalendar &calendar, QDate closingDate)
{
    // The split uses the food's own tax settings but the slip's rounding mode and closing date.
    // The net price is returned in either mode; only the shown price switches.
    const GrossNet split = SplitNetGross(calendar, food.Taxation, food.TaxChk, roundingMode, food.Price, closingDate);
    return {split.net, slipShowsGross ? split.gross : split.net};
}

int CountCycleLeftOut(Db &db, const CostPickFilter &filter, int openCostNo)
{
    if (openCostNo <= 0)
        return 0;
    const PickStatement statement = CycleLeftOutStatement(filter, openCostNo);
    DbQuery q(db, statement.sql);
    bindAll(q, statement.params);
    return q.first() ? q.integer(0) : 0;
}

LayerLeftOut CountLayerLeftOut(Db &db, const CostPickFilter &filter, int openCostNo)
{
    // A NULL FreeInt counts as 0 and falls into the first sum. SUM over no rows is NULL, which the
    // outer COALESCE turns into 0.
    QStringList sql{QStringLiteral("SELECT COALESCE(SUM(CASE WHEN COALESCE(FreeInt, 0) <= 1 THEN 1 ELSE 0 END), 0),"),
                    QStringLiteral(" COALESCE(SUM(CASE WHEN FreeInt >= 7 THEN 1 ELSE 0 END), 0)"),
                    QStringLiteral("FROM CostMast"),
                    QStringLiteral("WHERE (COALESCE(FreeInt, 0) <= 1 OR FreeInt >= 7) AND CostNo <> ?")};
    // The open sheet's number comes first because its "?" stands before those the filters add.
    QVariantList params{DbValue::param(openCostNo)};
    appendSheetFilters(sql, params, filter);
    DbQuery q(db, sql.join(QLatin1Char('\n')));
    bindAll(q, params);
    LayerLeftOut out;
    if (q.first()) {
        out.withoutLines = q.integer(0);
        out.lastLayer = q.integer(1);
    }
    return out;
}
