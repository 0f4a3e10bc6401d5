/*
 * Answers small questions about the registers with one SELECT each and hands back plain values. An
 * empty optional means that the entry or its table is absent, while database errors are raised.
 */
#include "data/Lookups.h"

#include "common/Codes.h"
#include "data/Db.h"
#include "data/DbQuery.h"

bool IsCostUsedAsPart(Db &db, int costNo)
{
    DbQuery q(db, QStringLiteral("SELECT FoodsID FROM CostDetl WHERE FoodsID = :CostNo AND clsid > 1 LIMIT 1"));
    q.bind(QStringLiteral(":CostNo"), costNo);
    return q.first();
}

bool IsCostSold(Db &db, int costNo)
{
    DbQuery q(db, QStringLiteral("SELECT CostNo FROM SaleDetl WHERE CostNo = :CostNo LIMIT 1"));
    q.bind(QStringLiteral(":CostNo"), costNo);
    return q.first();
}

QString LastAdjuDateSelect()
{
    return QStringLiteral("SELECT MAX(AdjuDate) AS LastDate FROM AdjuMast");
}

QDate GetLastAdjuDate(Db &db)
{
    // MAX gives one row even when AdjuMast is empty, so that case is answered by q.date(0) reading
    // NULL.
    DbQuery q(db, LastAdjuDateSelect(), Kept);
    return q.first() ? q.date(0) : QDate();
}

std::optional<ZipAddress> LookupZipCode(Db &db, const QString &zip)
{
    // In SQL, NULL joined to text gives NULL; without COALESCE a missing Address2 would lose
    // Address1 too.
    DbQuery q(db, QStringLiteral("SELECT Address0, COALESCE(Address1, '') || COALESCE(Address2, '') AS City "
                                 "FROM ZipDic WHERE ZipCode = :ZipCode"));
    q.bind(QStringLiteral(":ZipCode"), NormalizeZipCode(zip));
    if (!q.first())
        return std::nullopt;
    return ZipAddress{q.text(0), q.text(1)};
}

std::optional<QStringList> FillUnitNames(Db &db)
{
    // Checked first because reading a missing table raises DbError; a table without rows gives an
    // empty list instead.
    if (!db.tableExists(QStringLiteral("PricUnit")))
        return std::nullopt;
    DbQuery q(db, QStringLiteral("SELECT Tani FROM PricUnit ORDER BY Tani COLLATE ja"));
    q.exec();
    QStringList units;
    while (q.next())
        units.append(q.text(0));
    return units;
}
