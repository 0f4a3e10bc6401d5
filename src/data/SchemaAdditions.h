#pragma once

#include "data/Db.h"
#include "data/Schema.h"

#include <QStringList>

#include <functional>

// Tables added to schema 2.1 since its first layout, which ends with Cardtbl. A database of 2.1
// made before them is complete without them (RequiredTableMissing passes them over) and gets them,
// empty, when a user who may create tables opens it; until then their readers find no rows.

// True for a table of the master list added since the first layout of 2.1.
bool IsAddedTable(const TableDef &table);

// Makes the added tables that the database lacks, with their indexes and version, in one
// transaction; safe against another seat doing the same at once (the one that comes second finds
// the tables made and makes none). Only a user who may create tables (ProbeWriteRight) calls it.
// Gives the names of the tables made. beforeCommit, when given, runs in the transaction after the
// tables were made (for tests). Raises DbError.
QStringList AddMissingTables(Db &db, const std::function<void()> &beforeCommit = {});
