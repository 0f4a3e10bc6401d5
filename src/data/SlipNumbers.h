#pragma once

#include <QDate>
#include <QString>

#include <optional>

class Db;

// Slip numbers from the counter rows of `Cardtbl` (`CardNo`, the last number issued) and the
// cleared-period test of slip dates.
//
// Counter rows: "SaleMast" (SalesNo), "SireMast" (SiireNo), "MInnMast", "MOutMast", "AdjuMast"
// (CardNo) and "ShipMast" (ShipNo).
//
// Call the numbering inside the slip's save transaction (DbTransaction): the counter row stays
// locked until the save commits, so two seats never get one number, and a save that rolls back
// gives its number back. A typed or re-saved number never lowers the counter.

// The number to store in the slip being saved. typedNumber <= 0 (a new slip): the next number of
// the counter row (1 on a fresh counter). Otherwise typedNumber itself, and the counter is raised
// to it when it is higher. nullopt when the table has no counter row. Raises DbError when the
// statement fails.
std::optional<qint64> AssignSlipNumber(Db &db, const QString &tableName, qint64 typedNumber);

// The same for callers that keep the number themselves: no <= 0 takes the next number into no;
// no > 0 raises the counter to no and leaves no as it is. True when no is above 0 afterwards;
// false, with no unchanged, when the row is missing or the statement fails (never raises).
bool NextCardNo(Db &db, const QString &tableName, qint64 &no);

// The cleared-up-to date `FoundInfo.DelDate` of the company row (invalid when empty). Raises
// DbError when the table cannot be read.
QDate LoadDelDate(Db &db);

// True when date is on or before the cleared-up-to date delDate; date is then replaced by
// delDate. An empty delDate clears nothing.
bool IsInDeletedPeriod(QDate &date, QDate delDate);
// The same against the company row.
bool IsInDeletedPeriod(Db &db, QDate &date);
