#pragma once

#include "data/BackupFile.h"

class QSqlError;

// What a backup or restore tells: the messages of a refused file, of a damaged database and of a
// file that cannot be written, and the progress.
namespace backup {

// Rows between two reports of progress.
constexpr int ProgressEvery = 5000;
void report(const BackupProgress &progress, int percent);

// Raises BackupRefused for the file, with the detail on a line of its own.
[[noreturn]] void refuse(BackupFault fault, const QString &fileName, const QString &detail = {});
QString versionText(TableVersion v);

// A statement's failure: as db raises it, or, without one (a file's connection), as a DbError.
[[noreturn]] void raiseSql(const QSqlError &error, const Db *db);

// The message for a database that fails its own check: the database is the one to name, never the
// backup being made of it.
[[noreturn]] void raiseDamagedSource(const Db &db, const QString &verdict);

// A backup file that could not be written (error: the system's error number).
DbError cannotWrite(const QString &target, int error);

} // namespace backup
