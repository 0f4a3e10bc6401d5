/*
 * Runs two look-ups for the newest closing date, one by partner and date, the other by the slip
 * that a closing's lines name. Each runner takes its SELECT from a builder function, binds in the
 * order of the question marks, and turns an empty result into nullopt.
 */
#include "ledger/ClosingQueries.h"

#include "data/DbQuery.h"

QString LatestClosingFromSelect(const QString &closingMast, const QString &partnerColumn)
{
    return QStringLiteral("SELECT SimeDate FROM %1 WHERE %2 = ? AND SimeDate >= ? ORDER BY SimeDate DESC LIMIT 1")
        .arg(closingMast, partnerColumn);
}

QString HoldingClosingDateSelect(const QString &closingMast, const QString &closingDetl)
{
    // The line table is %1 and the header table %2, the reverse of the parameter order, so the
    // arguments below are swapped on purpose.
    return QStringLiteral("SELECT M.SimeDate FROM %1 D JOIN %2 M ON D.ID = M.ID "
                          "WHERE D.Card = ? AND D.CardID = ? ORDER BY M.SimeDate DESC LIMIT 1")
        .arg(closingDetl, closingMast);
}

std::optional<QDate> LatestClosingFrom(Db &db, const QString &closingMast, const QString &partnerColumn,
                                       qint64 partnerId, const QDate &date)
{
    DbQuery q(db, LatestClosingFromSelect(closingMast, partnerColumn), Kept);
    q.bind(0, partnerId).bind(1, date);
    if (!q.first())
        return std::nullopt;
    return q.date(0);
}

std::optional<QDate> HoldingClosingDate(Db &db, const QString &closingMast, const QString &closingDetl,
                                        const QString &card, qint64 slipId)
{
    DbQuery q(db, HoldingClosingDateSelect(closingMast, closingDetl), Kept);
    q.bind(0, card).bind(1, slipId);
    if (!q.first())
        return std::nullopt;
    return q.date(0);
}
