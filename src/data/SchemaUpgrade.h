#pragma once

// The upgrade of tables of schema 1.0 to 2.0, used by CreateOrUpgradeDatabase.

#include "data/Schema.h"

#include <QHash>

// The slip counters of schema 1.x, read from the old table CardID: its row "ID" holds the last
// internal number of each slip header table, its row "NO" the last slip number.
struct OldCounters {
    QHash<QString, qint64> lastIds;     // by slip header table name (SaleMast, ...)
    QHash<QString, qint64> lastNumbers;
    bool any() const { return !lastIds.isEmpty() || !lastNumbers.isEmpty(); }
};

// The eight slip header tables and the CardID fields that counted them.
struct OldCounterField {
    const char16_t *table;
    const char16_t *field;
};
extern const OldCounterField OldCounterFields[8];

// Reads the old counters when FoundInfo is of version 1.0 to 1.6 and CardID exists.
OldCounters ReadOldCounters(Db &db);

// Brings one existing table of the master-table list that needs the upgrade to schema 2.1: an old
// table is renamed into its successor or folded into CostMast; any other is rebuilt in the 2.1
// layout with its rows converted. Runs inside the caller's transaction.
void UpgradeTable(Db &db, const TableDef &entry, const OldCounters &counters);
