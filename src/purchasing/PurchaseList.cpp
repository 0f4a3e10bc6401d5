#include "purchasing/PurchaseList.h"

#include "data/DbQuery.h"

PurchaseMarks PurchaseMarksOf(int dealKind, bool inStatement, bool paid, const QDate &closing)
{
    PurchaseMarks m;
    if (dealKind == 0) {
        m.Bay = QStringLiteral("現金");
        m.Sei = QStringLiteral("----");
    } else if (dealKind == 1 || dealKind == 2) {
        m.Bay = QStringLiteral("買掛");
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
    sql += QStringLiteral(" ORDER BY M.HachuDate, M.SiireDate, M.SiireNo, M.ID");
    return sql;
}

QList<PurchaseListRow> LoadPurchaseList(Db &db, const QDate &from, const QDate &to)
{
    DbQuery q(db, PurchaseListSql(from.isValid(), to.isValid()));
    int p = 0;
    if (from.isValid())
        q.bind(p++, from);
    if (to.isValid())
        q.bind(p++, to);
    q.exec();
    QList<PurchaseListRow> rows;
    while (q.next()) {
        PurchaseListRow r;
        r.ID = q.int64(0);
        r.HachuDate = q.date(1);
        r.SiireDate = q.date(2);
        r.SiireNo = q.int64(3);
        r.SupplierID = q.int64(4);
        r.SupplierName = q.text(5);
        r.SumTotal = q.money(6);
        r.Card = q.text(7);
        r.Fix_0 = q.isNull(8) ? -1 : q.integer(8);
        r.SimeDate = q.date(9);
        r.inStatement = !q.isNull(10);
        r.paid = q.integer(11) != 0;
        r.marks = PurchaseMarksOf(r.Fix_0, r.inStatement, r.paid, r.SimeDate);
        rows << r;
    }
    return rows;
}
