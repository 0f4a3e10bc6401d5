/*
 * Settles which number a slip stores, through its counter row, and replaces slip dates in the
 * cleared period by its last day.
 */
#include "data/SlipNumbers.h"

#include "data/DbError.h"
#include "data/DbQuery.h"
#include "data/FoundInfo.h"
#include "data/SlipCounter.h"

std::optional<qint64> AssignSlipNumber(Db &db, const QString &tableName, qint64 typedNumber)
{
    if (typedNumber <= 0)
        return NextCounterValue(db, tableName);
    // Only the row's existence matters here: typed 9 against counter 12 stays 9.
    if (!RaiseCounterTo(db, tableName, typedNumber))
        return std::nullopt;
    return typedNumber;
}

bool NextCardNo(Db &db, const QString &tableName, qint64 &no)
{
    try {
        const std::optional<qint64> assigned = AssignSlipNumber(db, tableName, no);
        // A negative counter can count up to 0 or less, reported as failure.
        if (!assigned || *assigned <= 0)
            return false;
        no = *assigned;
        return true;
    } catch (const DbError &) {
        return false;
    }
}

QDate LoadDelDate(Db &db)
{
    DbQuery q(db, CompanyColumnSelect(QStringLiteral("DelDate")), Kept);
    // Without a row the date is invalid, and the period test then answers false.
    return q.first() ? q.date(0) : QDate();
}

bool IsInDeletedPeriod(QDate &date, QDate delDate)
{
    if (!delDate.isValid() || date > delDate)
        return false;
    date = delDate;
    return true;
}

bool IsInDeletedPeriod(Db &db, QDate &date)
{
    return IsInDeletedPeriod(date, LoadDelDate(db));
}
