#include "data/RangeScan.h"

#include "data/Db.h"
#include "data/DbQuery.h"

namespace {
// The share of the table's days from which reading the whole table beats walking the date index.
constexpr double WideShare = 0.125;
} // namespace

RangeScan ChooseRangeScan(Db &db, const QString &table, const QString &dateColumn, const QDate &from, const QDate &to)
{
    RangeScan scan;
    if (!db.isSqlite())
        return scan;
    // Each subquery is one seek into an index on the date, when there is one, or into the table's key.
    DbQuery q(db, QStringLiteral("SELECT (SELECT MIN(%1) FROM %2), (SELECT MAX(%1) FROM %2), (SELECT MIN(rowid) FROM %2), "
                                 "(SELECT MAX(rowid) FROM %2)")
                      .arg(dateColumn, table));
    q.exec();
    if (!q.next() || q.isNull(0) || q.isNull(1))
        return scan;
    scan.lowestRowid = q.int64(2);
    scan.highestRowid = q.int64(3);
    const QDate first = q.date(0);
    const QDate last = q.date(1);
    if (!first.isValid() || !last.isValid())
        return scan;
    const QDate lo = from.isValid() ? std::max(from, first) : first;
    const QDate hi = to.isValid() ? std::min(to, last) : last;
    if (hi < lo)
        return scan;
    scan.share = double(lo.daysTo(hi) + 1) / double(first.daysTo(last) + 1);
    scan.wide = scan.share >= WideShare;
    return scan;
}
