#pragma once

// Goods, suppliers with their foods and slip lines, all of the standard class, for the tests of the
// bulk change of taxation classes.

#include "data/DbQuery.h"
#include "data/DbTransaction.h"

#include <QDateTime>

namespace taxfixture {

const QString Standard = QStringLiteral("課税");
const QString Reduced = QStringLiteral("軽８％");
const QDateTime Before(QDate(2024, 1, 5), QTime(8, 0, 0));

// 40 sheets; suppliers 1 (X, 12 foods), 2 (Y, 5), 3 (Z, 8) and 4 (W, none); slip lines of both
// sides, all "課税".
inline void FillTaxData(Db &db)
{
    DbTransaction tx(db);
    for (int i = 1; i <= 40; ++i)
        DbQuery(db, QStringLiteral("INSERT INTO CostMast (CostNo, CostName, Taxation, LastDate) VALUES (?, ?, ?, ?)"))
            .bind(0, i)
            .bind(1, QStringLiteral("商品%1").arg(i))
            .bind(2, Standard)
            .bind(3, Before)
            .exec();
    const int foods[] = {12, 5, 8, 0};
    int id = 0;
    for (int s = 1; s <= 4; ++s) {
        DbQuery(db, QStringLiteral("INSERT INTO Supplier (ID, SupplierName) VALUES (?, ?)")).bind(0, s).bind(1, QStringLiteral("仕入先%1").arg(s)).exec();
        for (int f = 0; f < foods[s - 1]; ++f) {
            ++id;
            DbQuery(db, QStringLiteral("INSERT INTO FoodsPri (ID, SupplierID, FoodsName, Taxation, LastDate) VALUES (?, ?, ?, ?, ?)"))
                .bind(0, id)
                .bind(1, s)
                .bind(2, QStringLiteral("材料%1").arg(id))
                .bind(3, Standard)
                .bind(4, Before)
                .exec();
        }
    }
    for (int i = 1; i <= 3; ++i) {
        DbQuery(db, QStringLiteral("INSERT INTO SaleDetl (ID, ItemNo, CostNo, Taxation) VALUES (1, ?, ?, ?)")).bind(0, i).bind(1, i).bind(2, Standard).exec();
        DbQuery(db, QStringLiteral("INSERT INTO SireDetl (ID, ItemNo, FoodsID, Taxation) VALUES (1, ?, ?, ?)")).bind(0, i).bind(1, i).bind(2, Standard).exec();
    }
    tx.commit();
}


} // namespace taxfixture
