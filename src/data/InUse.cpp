// In-use checks: one bound COUNT per referring column.

#include "data/InUse.h"

#include "data/DbQuery.h"
#include "data/Record.h"
#include "data/Schema.h"

#include <stdexcept>

QList<Use> FindUses(Db &db, const QList<Reference> &references, const QVariant &value)
{
    QList<Use> uses;
    for (const Reference &r : references) {
        const TableDef *t = FindTable(r.table);
        const ColumnDef *c = t ? t->column(r.column) : nullptr;
        // An unknown table and an unknown column both end here, before any query for this
        // reference.
        if (!c)
            throw std::invalid_argument(QStringLiteral("no column %1.%2 in the schema").arg(r.table, r.column).toStdString());
        const QVariant v = ColumnValue(*c, value);
        // In SQL "= NULL" matches no row, so the count could only be 0.
        if (v.isNull())
            continue;
        DbQuery q(db, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(SqlName(t->name), SqlName(c->name)));
        q.sqlQuery().bindValue(0, ColumnLookupParam(*c, v));
        // COUNT gives one row even for an empty table; getting none is a failure and must not pass
        // for "not in use".
        if (!q.first())
            throw DbError(DbErrorKind::Other, QStringLiteral("%1: no count").arg(t->name));
        const qint64 count = q.int64(0);
        if (count > 0)
            uses << Use{t->name, c->name, count};
    }
    return uses;
}
