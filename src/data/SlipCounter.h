#pragma once

#include <QString>

#include <optional>

class Db;

// The slip-number counters of Cardtbl (one row per table, CardNo the last number issued). Each call
// is one statement inside the caller's transaction (or its own when there is none), so two seats
// never get the same number and a rolled-back save gives its number back.

// Counts the row up by one (from 1 when empty) and gives the new number; nullopt when the table
// has no counter row.
std::optional<qint64> NextCounterValue(Db &db, const QString &tableName);
// Makes the counter at least number (a typed or re-saved slip number never lowers it) and gives
// the counter after; nullopt when the table has no counter row.
std::optional<qint64> RaiseCounterTo(Db &db, const QString &tableName, qint64 number);
