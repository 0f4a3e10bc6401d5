/*
 * Reads the purchase slips of a date range and derives the short marks shown beside each one.
 * LoadPurchaseList builds the statement with PurchaseListSql, binds the dates that are valid, and
 * passes the deal kind and payment state of each row to PurchaseMarksOf. The column order in the
 * SQL and the indexes in the loader belong together and have to change together.
 */
#include "purchasing/PurchaseList.h"

#include "data/DbQuery.h"
#include "data/ListStatement.h"

PurchaseMarks PurchaseMarksOf(int dealKind, bool inStatement, bool paid, const QDate &closing)
{
    PurchaseMarks m;
    if (dealKind == 0) {
        m.Bay = QStringLiteral("現金");
        m.Sei = QStringLiteral("----");
    } else if (dealKind == 1 || dealKind == 2) {
        m.Bay = QStringLiteral("買掛");
        // The paid flag counts only for a slip held by a statement; without one the mark stays
        // "未発行" whatever paid says.
        if (!inStatement) {
            m.Sei = QStringLiteral("未発行");
        } else {
            m.Sei = closing.toString(QStringLiteral("MM/dd"));
            if (paid)
                m.Inn = QStringLiteral("済");
        }
    }
    return m;
}

QString PurchaseListSql(bool withStart, bool withEnd)
{
    // The inner query is grouped by CardID, so a slip held by several statements still gives one
    // row, marked paid when at least one of them is. The left joins keep slips that have no
    // supplier or no statement. "1 = 1" lets the optional conditions begin with AND.
    QString sql = QStringLiteral(
        "SELECT M.ID, M.HachuDate, M.SiireDate, M.SiireNo, M.SupplierID, S.SupplierName, M.SumTotal, M.Card, M.Fix_0, "
        "M.SimeDate, C.CardID, C.Paid "
        "FROM SireMast M LEFT JOIN Supplier S ON S.ID = M.SupplierID "
        "LEFT JOIN (SELECT D.CardID, MAX(CASE WHEN B.MoutFlg <> 0 THEN 1 ELSE 0 END) AS Paid "
        "FROM BuysClDel D JOIN BuysClMat B ON D.ID = B.ID WHERE D.Card = '1' GROUP BY D.CardID) C "
        "ON C.CardID = M.ID "
        "WHERE 1 = 1");
    if (withStart)
        sql += QStringLiteral(" AND M.HachuDate >= ?");
    if (withEnd)
        sql += QStringLiteral(" AND M.HachuDate <= ?");
    // The ID settles ties, so slips with the same dates and number keep a fixed order.
    sql += QStringLiteral(" ORDER BY M.HachuDate, M.SiireDate, M.SiireNo, M.ID");
    return sql;
}

QList<PurchaseListRow> LoadPurchaseList(Db &db, const QDate &from, const QDate &to)
{
    // Start comes before end, as the placeholders do in the SQL.
    QVariantList params;
    if (from.isValid())
        params << DbValue::param(from);
    if (to.isValid())
        params << DbValue::param(to);
    ListStatement q(db, PurchaseListSql(from.isValid(), to.isValid()), params);
    QList<PurchaseListRow> rows;
    while (q.next()) {
        PurchaseListRow &r = rows.emplace_back();
        r.ID = DbValue::toInt64(q.value(0));
        r.HachuDate = DbValue::toDate(q.value(1));
        r.SiireDate = DbValue::toDate(q.value(2));
        r.SiireNo = DbValue::toInt64(q.value(3));
        r.SupplierID = DbValue::toInt64(q.value(4));
        r.SupplierName = DbValue::toText(q.value(5));
        r.SumTotal = DbValue::toMoney(q.value(6));
        r.Card = DbValue::toText(q.value(7));
        const QVariant deal = q.value(8);
        // A missing deal kind becomes -1, which gets no marks; 0 would show it as cash.
        r.Fix_0 = deal.isNull() ? -1 : DbValue::toInt(deal);
        r.SimeDate = DbValue::toDate(q.value(9));
        r.inStatement = !q.value(10).isNull();
        r.paid = DbValue::toInt(q.value(11)) != 0;
        r.marks = PurchaseMarksOf(r.Fix_0, r.inStatement, r.paid, r.SimeDate);
    }
    return rows;
}
