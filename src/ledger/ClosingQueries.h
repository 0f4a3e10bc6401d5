#pragma once

#include <QDate>
#include <QString>

#include <optional>

class Db;

// What both sides ask of their closings before a slip is saved or deleted. The table and column
// names are the side's own constants, never user input.

// The latest closing date of the partner on or after `date`, if there is one. Raises DbError.
std::optional<QDate> LatestClosingFrom(Db &db, const QString &closingMast, const QString &partnerColumn,
                                       qint64 partnerId, const QDate &date);

// The statement of LatestClosingFrom (its parameters the partner and the date), for a subquery of a
// statement that reads more.
QString LatestClosingFromSelect(const QString &closingMast, const QString &partnerColumn);

// The latest closing date of a closing whose lines of kind `card` name the slip, if there is one.
// Raises DbError.
std::optional<QDate> HoldingClosingDate(Db &db, const QString &closingMast, const QString &closingDetl,
                                        const QString &card, qint64 slipId);
// Its statement (parameters the card and the slip), for a subquery of a statement that reads more.
QString HoldingClosingDateSelect(const QString &closingMast, const QString &closingDetl);
