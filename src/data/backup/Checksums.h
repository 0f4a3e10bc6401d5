#pragma once

#include <QList>
#include <QStringList>

#include <sqlite3.h>

#include <atomic>
#include <vector>

// The checksums of a backup's tables.
namespace backup {

// How many connections read rows for the checksums at once.
int checksumReaders();

// The checksums of the tables (names as the file stores them), in their order, and their rows;
// raises DbError. The readers read pieces of tables, the largest tables first; each reader is used
// by one thread, and all must read the same rows (one file, or one snapshot). A set `cancel` stops
// the work early with a DbError. `perPiece` sets how many rowids a piece spans (0: as many as
// keep every reader busy).
QStringList tableChecksums(const std::vector<sqlite3 *> &readers, const QStringList &tables, const std::atomic<bool> *cancel,
                           QList<qint64> *rowCounts = nullptr, quint64 perPiece = 0);

} // namespace backup
