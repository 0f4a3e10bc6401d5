#include "maintenance/TaxClassChange.h"

#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/Record.h"
#include "data/Schema.h"

namespace {

// Suppliers go into one statement by the hundred: a few statements, each value bound. The foods
// are found by reading the table in its own order ("+SupplierID" keeps the engine off the supplier
// index): a supplier's foods lie all over the table, and visiting them through the index costs many
// times the one pass.
constexpr qsizetype SuppliersPerStatement = 500;

QVariant classParam(const QString &table, const QString &value)
{
    const TableDef &def = *FindTable(table);
    return ColumnParam(def, *def.column(QStringLiteral("Taxation")), value);
}

} // namespace

int ApplyTaxClass(Db &db, const TaxClassChange &change, const QDateTime &now)
{
    int count = 0;
    DbTransaction tx(db);
    if (change.goods) {
        DbQuery q(db, QStringLiteral("UPDATE CostMast SET Taxation = ?, LastDate = ?"));
        q.sqlQuery().bindValue(0, classParam(QStringLiteral("CostMast"), change.goodsClass));
        q.bind(1, now).exec();
        count += q.numRowsAffected();
    }
    if (!change.suppliers.isEmpty()) {
        const QVariant foodsClass = classParam(QStringLiteral("FoodsPri"), change.foodsClass);
        for (qsizetype from = 0; from < change.suppliers.size(); from += SuppliersPerStatement) {
            const QList<qint64> part = change.suppliers.mid(from, SuppliersPerStatement);
            QStringList marks;
            for (qsizetype i = 0; i < part.size(); ++i)
                marks << QStringLiteral("?");
            DbQuery q(db, QStringLiteral("UPDATE FoodsPri SET Taxation = ?, LastDate = ? WHERE +SupplierID IN (%1)")
                              .arg(marks.join(QStringLiteral(", "))));
            q.sqlQuery().bindValue(0, foodsClass);
            q.bind(1, now);
            for (qsizetype i = 0; i < part.size(); ++i)
                q.bind(int(2 + i), part[i]);
            q.exec();
            count += q.numRowsAffected();
        }
    }
    tx.commit();
    return count;
}
