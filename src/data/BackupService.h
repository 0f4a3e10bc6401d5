#pragma once

#include "data/BackupFile.h"
#include "common/SessionSettings.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

class IniFile;

// The routines around backup files that the program shares: default backup names, the pruning of
// old backups, the safety backup taken before an upgrade or a data clear, the restore of a backup
// file, and the backup made when the program ends with a local database.
//
// Settings (through the one settings object): [Option] BackupType (0 none, 1 the backup dialog,
// 2 silent), [Option] MaxBackupCount (16), [Option] BackupDirectory (empty: メンサルトbackup in the
// documents folder), [Backup] LastName (the last file the backup dialog wrote).

inline constexpr char16_t ExitBackupDescription[] = u"メンサルト　mensalto210-FullBackup";
inline constexpr int DefaultMaxBackupCount = 16;

// The database word of backup names: the server database name in a remote session, else the last
// component of the local database folder (a trailing separator does not count).
QString BackupDatabaseWord(const TSessionSettings &s);

// Mode 0: <root>/<db>/<db>_yyyyMMdd_HHmmss.bkp, root being BackupRootDirectory of the options (a
// further "_2", "_3" ... when a file of that name is already there, so that no backup overwrites
// another); mode 1: [Backup] LastName; any other mode: empty.
QString GetBackupFileName(int mode, const IniFile &ini, const TSessionSettings &s,
                          const QDateTime &now = QDateTime::currentDateTime());

// Keeps the newest `keep` backups of one database in dir by last-write time and deletes the older
// ones. Only files whose BackupInfo names the database (its identity, databaseId) count and may go:
// other programs' files, other databases' backups, damaged files and folders are never touched, and
// an empty databaseId deletes nothing. keepFile, when given, is never deleted and counts among those
// kept. Files that cannot be deleted are passed over. Gives the names of the files deleted.
QStringList PruneBackupFiles(const QString &dir, quint16 keep, const QString &databaseId, const QString &keepFile = {});

// The safety backup's file name (prefix + mensaltoNNN_fullbackup.bkp) and description for the
// database version stamped on FoundInfo; false, and both left unchanged, for no version or a major
// version other than 1 and 2.
bool GetSafetyBackupName(const std::optional<TableVersion> &version, const QString &prefix, QString &fileName,
                         QString &description);
// This user's folder of safety backups (beside the settings file, readable by the user alone).
QString SafetyBackupDir();
// Its name, without making it.
QString SafetyBackupDirName();
// <database word>_<key>_: the key is made from the database's full location (the folder's full path,
// or server, port and database), so that two databases never share a safety backup.
QString SafetyBackupPrefix(Db &db);
// Backs up every table of the database into the safety backup file on this machine; fileName
// receives its name. False, with nothing written, when the database has no known version. Raises
// DbError when the backup fails.
bool MakeSafetyBackup(Db &db, QString &fileName, const BackupProgress &progress = {});
// Restores every table of a safety backup, whatever layout it holds. False when there is no such
// file; raises BackupRefused for a file that fails its check, DbError when the restore fails.
bool RestoreSafetyBackup(Db &db, const QString &fileName, const BackupProgress &progress = {});
// The description, format number and table list of a backup file; false for an empty name or a
// file that cannot be read as a backup.
bool ReadBackupInfo(const QString &fileName, QString &description, quint16 &info, QStringList &tables);
// Restores a backup of schema 2.1 into the connected database. False for an empty name; raises
// BackupRefused or DbError otherwise.
bool RestoreBackupFile(Db &db, const QString &fileName, const BackupProgress &progress = {});

// What the close sequence does: [Option] BackupType for a local session, nothing for a remote one.
enum class ExitBackupKind { None, ShowDialog, Silent };
ExitBackupKind ExitBackupFor(const IniFile &ini, const TSessionSettings &s);
// The silent backup at exit: the 43 tables of schema 2.1 into the default backup name, then the
// folder pruned to [Option] MaxBackupCount backups of this database (MaxBackupCountOf). Pruning follows only a backup that was written and
// checked; a failure raises DbError and deletes nothing. Gives the file written.
QString RunSilentBackup(Db &db, const IniFile &ini, const TSessionSettings &s, const BackupProgress &progress = {});
// The silent backup as the close sequence runs it: true when the program may close. A damaged
// database cannot be backed up; the user is told that the database (not a backup) is damaged and
// asked whether to close without a backup. Other failures raise, as RunSilentBackup does.
bool RunSilentExitBackup(Db &db, const IniFile &ini, const TSessionSettings &s, const BackupProgress &progress = {});
