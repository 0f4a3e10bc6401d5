#pragma once

#include <QList>
#include <QStringList>

#include <sqlite3.h>

#include <atomic>

// The checksums of a backup's tables. A table's checksum is SHA-256 over its rows in rowid order:
// every value framed with its storage class (see ChecksumFraming.h), each row ended by a line feed.
//
// A table is read in one pass on one connection: reading pieces of a table on several connections
// at once (their bytes put into the one digest in rowid order) gained nothing the backup or the
// restore showed (0.80-1.23 of the time without it, bench_backup 300000, both engines, two runs,
// machine load 21-35) and is not done.
namespace backup {

// The checksums of the tables (names as the file stores them), in their order, and their rows,
// read on the connection h (used by one thread). A set `cancel` stops the work early. Raises
// DbError.
QStringList tableChecksums(sqlite3 *h, const QStringList &tables, const std::atomic<bool> *cancel, QList<qint64> *rowCounts = nullptr);

// The same on a connection of its own to a SQLite file. Raises DbError.
QStringList fileChecksums(const QString &fileName, const QStringList &tables, const std::atomic<bool> *cancel = nullptr);

} // namespace backup
