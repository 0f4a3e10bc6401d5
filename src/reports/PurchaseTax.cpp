/*
 * Sums purchase slips and closing tax lines per supplier in one query, adds the resulting rows
 * into column totals, and words the same period as a status text.
 */
#include "reports/PurchaseTax.h"

#include "common/Conversions.h"
#include "data/DbQuery.h"
#include "ledger/Closing.h"

std::vector<PurchaseTaxRow> QueryPurchaseTax(Db &db, const DateRange &period)
{
    // A closing line adds 0 to JunTotal and its SubTotal to both Tax and Total: a slip of
    // 1000/100/1100 and a closing line of 50 give 1000/150/1150. The LEFT JOIN keeps sums whose
    // supplier row is gone.
    DbQuery q(db, QStringLiteral(
                      "SELECT T.SupplierID, S.SupplierName, SUM(T.JunTotal), SUM(T.Tax), SUM(T.Total) FROM ("
                      "SELECT SupplierID, COALESCE(JunTotal, 0) AS JunTotal, COALESCE(Tax, 0) AS Tax, "
                      "COALESCE(Total, 0) AS Total FROM SireMast WHERE SimeDate BETWEEN ? AND ? AND Card = ? "
                      "UNION ALL "
                      "SELECT A.SupplierID, CAST(0 AS BIGINT), COALESCE(B.SubTotal, 0), COALESCE(B.SubTotal, 0) "
                      "FROM BuysClMat A JOIN BuysClDel B ON B.ID = A.ID "
                      "WHERE A.SimeDate BETWEEN ? AND ? AND (B.ItemNo = ? OR B.ItemNo = ?)"
                      ") T LEFT JOIN Supplier S ON S.ID = T.SupplierID "
                      "GROUP BY T.SupplierID, S.SupplierName ORDER BY T.SupplierID"));
    q.bind(0, period.from).bind(1, period.to).bind(2, QStringLiteral("入荷"));
    // Each half of the UNION ALL has its own date placeholders, so the period is bound twice, in
    // the order of the question marks.
    q.bind(3, period.from).bind(4, period.to).bind(5, ClosingLineCode::ClosingTax).bind(6, 9222);
    q.exec();
    std::vector<PurchaseTaxRow> rows;
    while (q.next())
        rows.push_back({q.int64(0), q.text(1), q.money(2), q.money(3), q.money(4)});
    return rows;
}

PurchaseTaxRow PurchaseTaxTotals(const std::vector<PurchaseTaxRow> &rows)
{
    // supplierId stays 0 and the name empty, as the sums belong to no single supplier.
    PurchaseTaxRow t;
    for (const PurchaseTaxRow &r : rows) {
        t.JunTotal = t.JunTotal + r.JunTotal;
        t.Tax = t.Tax + r.Tax;
        t.Total = t.Total + r.Total;
    }
    return t;
}

QString PurchaseTaxStatus(const DateRange &period)
{
    return ShortDateText(period.from) + QStringLiteral("～") + ShortDateText(period.to) +
           QStringLiteral("の締日集計を表示しています。");
}
