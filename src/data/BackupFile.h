#pragma once

#include "data/Db.h"
#include "data/Schema.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

// Backup files (".bkp"). A backup is a SQLite database file that holds the tables it was asked for,
// the rows of the metadata table SchemaInfo for them, and one BackupInfo row: the description, the
// table list, the row count and identity counter of each table, the schema version of the source
// (FoundInfo's table version), the time it was made and the engine it came from. Every column is
// kept, RecordID included, so that a restore gives back identical rows.
//
// A backup of a SQLite database is SQLite's online backup of the file; one of a PostgreSQL database
// is copied row by row inside one read-only snapshot. Either is written under a temporary name,
// checked like a file about to be restored, and only then renamed to its own name, so a failed
// backup never leaves a half-written file under a backup's name.
//
// A restore first checks the whole file (readable as a backup, PRAGMA integrity_check, every table
// with its recorded row count, the schema version, the description) and touches nothing when the
// check fails. It then replaces every table the file holds, in one transaction of the target: a
// table with the same columns is emptied and refilled, any other is dropped and created again in
// the file's layout; identity counters continue where they stood when the backup was made. Backups
// of either engine restore into either engine.
//
// The code is in data/backup/, a file for each part of the work.

// PRAGMA application_id of a backup file ("MNSB"); a database file carries Db::ApplicationId.
inline constexpr int BackupApplicationId = 0x4D4E5342;
// The layout of the BackupInfo row; also the "Info" value of ReadBackupInfo. Format 2 adds the
// checksum of every table, the identity of the source database and the backup's own identity;
// files of format 1 are still read and restored (without checksums to compare).
inline constexpr int BackupFormatVersion = 2;
inline constexpr int MaxBackupDescriptionLength = 255;

struct BackupInfo {
    QString description;
    QStringList tables;               // the tables the file holds, in the order they were written
    QHash<QString, qint64> rowCounts; // by lower-case table name
    QHash<QString, qint64> counters;  // identity counter (last number handed out), by lower-case name
    TableVersion schemaVersion;       // FoundInfo's table version in the source; 0.0 when it had none
    QDateTime created;                // local time
    DbEngine sourceEngine = DbEngine::SQLite;
    int formatVersion = BackupFormatVersion;
    // SHA-256 (hex) over each table's rows in key order, as the file holds them, by lower-case name.
    QHash<QString, QString> checksums;
    // The identity of the database the backup was made of (Db::identity), and of the backup itself.
    QString sourceDatabase;
    QString backupId;

    qint64 rowCount(const QString &table) const { return rowCounts.value(table.toLower(), 0); }
    qint64 counter(const QString &table) const { return counters.value(table.toLower(), 0); }
    qint64 totalRows() const;
};

// Why a file was refused. The message (DbError kind Other, so ReportDbError shows it) names the file.
enum class BackupFault {
    NotFound,         // no such file
    NotABackup,       // not a SQLite file, or a SQLite file that is no backup of this program
    Damaged,          // truncated, fails the integrity check, or rows are missing
    OtherVersion,     // of another schema version than the restore accepts
    WrongDescription, // the description is missing, too long, or not the one expected
    CannotStore,      // holds a value the target engine cannot store (a NUL inside a text on PostgreSQL)
};

class BackupRefused : public DbError {
public:
    BackupRefused(BackupFault fault, const QString &message) : DbError(DbErrorKind::Other, message), m_fault(fault) {}
    BackupFault fault() const { return m_fault; }

private:
    BackupFault m_fault;
};

// The database itself is damaged, so no backup of it can be made: the message names the database.
class DatabaseDamaged : public DbError {
public:
    explicit DatabaseDamaged(const QString &message) : DbError(DbErrorKind::Other, message) {}
};

// Progress of a backup or restore, 0 to 100. Raising from it (SilentAbort to cancel quietly) stops
// the work: a restore is rolled back, a backup's temporary file removed.
using BackupProgress = std::function<void(int percent)>;

// What a check or restore accepts.
enum class BackupAccept {
    CurrentSchema, // only schema 2.1: every table held is a table of 2.1 in its 2.1 layout
    AnyLayout,     // whatever layout the file holds, put back as it was (the safety backups)
};

struct BackupExpectation {
    BackupAccept accept = BackupAccept::CurrentSchema;
    QString description; // when not empty, the description the file must carry
};

// Writes a backup of the named tables of db (those that exist; names without regard to case) into
// fileName, creating its folder when missing and replacing a file of that name only once the new
// one is complete and checked. The description has at most 255 characters. Raises DbError (the
// file is then left as it was); DatabaseDamaged when the backup failed because the database is
// damaged. Temporary files of earlier backups into the same folder whose processes have ended are
// removed.
BackupInfo WriteBackupFile(Db &db, const QString &fileName, const QString &description, const QStringList &tables,
                           const BackupProgress &progress = {});

// A file written whole under a temporary name beside its target and renamed into place when
// complete (a backup, a new database): ".<name>.<pid>-<n>.part" in the target's folder.
QString TemporaryFileNameFor(const QString &target);
// Removes from the folder the temporary files of that kind (and SQLite's journal, shared-memory
// and journal-owner files beside them) whose processes have ended, killed say; those of running
// processes are left alone.
void RemoveStaleTemporaryFiles(const QString &folder);

// The BackupInfo row of a file, read without checking the tables. Raises BackupRefused.
BackupInfo ReadBackupFileInfo(const QString &fileName);

// SHA-256 (hex) over the rows of one table of an open SQLite file, in key (rowid) order: every
// value with its storage class, so that any changed byte of any value changes it.
QString TableChecksum(sqlite3 *file, const QString &table);
// The same for several tables of a SQLite file, in their order, read on a connection of its own, a
// table in one pass (`rowidsPerPiece` is no longer used: any value gives the same checksums).
// Raises DbError.
QStringList TableChecksums(const QString &fileName, const QStringList &tables, quint64 rowidsPerPiece = 0);

// The whole check a restore makes before it touches anything. Raises BackupRefused.
BackupInfo CheckBackupFile(const QString &fileName, const BackupExpectation &expect = {});

// Checks the file, then restores every table it holds into db in one transaction. Raises
// BackupRefused (nothing changed) or DbError (everything rolled back). The transaction leaves a
// mark of this restore in the database, so that a connection lost while the server commits is
// answered by reconnecting and looking: a restore that was committed is reported as done, one that
// was not as not done.
BackupInfo RestoreBackup(Db &db, const QString &fileName, const BackupExpectation &expect = {},
                         const BackupProgress &progress = {});
