/*
 * Each counter change is one UPDATE with RETURNING, run by a shared helper that yields nullopt
 * when no row matched.
 */
#include "data/SlipCounter.h"

#include "data/DbQuery.h"
#include "data/DbTransaction.h"

namespace {

std::optional<qint64> runCounter(Db &db, const QString &sql, const QString &tableName, std::optional<qint64> number)
{
    // One statement: inside the caller's save it needs no savepoint of its own.
    OwnTransaction tx(db);
    DbQuery q(db, sql, Kept);
    int i = 0;
    // The raising statement takes number twice before the table name, which then binds at index 2
    // instead of 0.
    if (number) {
        q.bind(i++, *number);
        q.bind(i++, *number);
    }
    q.bind(i, tableName);
    std::optional<qint64> result;
    if (q.first())
        result = q.int64(0);
    // SQLite refuses a commit while a writing statement is still open.
    q.finish();
    tx.commit();
    return result;
}

} // namespace

std::optional<qint64> NextCounterValue(Db &db, const QString &tableName)
{
    // Among duplicate rows for a table, only the lowest ID counts.
    return runCounter(db,
                      QStringLiteral("UPDATE Cardtbl SET CardNo = COALESCE(CardNo, 0) + 1 "
                                     "WHERE ID = (SELECT MIN(ID) FROM Cardtbl WHERE TableName = ?) RETURNING CardNo"),
                      tableName, std::nullopt);
}

std::optional<qint64> RaiseCounterTo(Db &db, const QString &tableName, qint64 number)
{
    // From CardNo 12, number 9 leaves 12 and number 15 gives 15.
    return runCounter(db,
                      QStringLiteral("UPDATE Cardtbl SET CardNo = CASE WHEN COALESCE(CardNo, 0) < ? THEN ? ELSE CardNo END "
                                     "WHERE ID = (SELECT MIN(ID) FROM Cardtbl WHERE TableName = ?) RETURNING CardNo"),
                      tableName, number);
}
