#pragma once

#include "data/BackupFile.h"
#include "common/SessionSettings.h"

#include <QString>
#include <QStringList>

class Db;
class IniFile;

// What the backup and restore dialogs do, without their windows.
//
// Settings, section [Backup]: BackupFileSize (how many backups of this database the dated folder
// keeps; no editor, only a hand-edited file holds it), NameIndex (the naming mode last used) and
// LastName (the full name of the last backup file written).

inline constexpr char16_t ManualBackupDescription[] = u"メンサルト　mensalto210-fullbackup";
inline constexpr int DefaultBackupKeepCount = 16;

// The naming modes, in the order of the dialog's list.
enum BackupNameMode { NameByDate = 0, OverwriteLast = 1, BrowseOrType = 2 };
QStringList BackupNameModeTexts();

// [Backup] BackupFileSize: 1 to 65535 as set; 0 (which would delete every backup, the new one
// too), a value outside 0 to 65535, or one that is not a number reads as 16.
quint16 BackupKeepCount(const IniFile &ini);
// [Backup] NameIndex: a mode 0 to 2; anything else is mode 0.
int BackupNameIndex(const IniFile &ini);
// [Backup] LastName, and the folder it lies in (empty when no backup was written yet).
QString LastBackupName(const IniFile &ini);
QString LastBackupFolder(const IniFile &ini);
// After every run of 実行, whatever its outcome: the mode and the name used.
void StoreBackupChoice(IniFile &ini, int mode, const QString &fileName);

// A backup file's name always ends in ".bkp": another extension is replaced, a name without one
// gets it appended ("a" and "a.txt" both become "a.bkp"). An empty or blank name stays empty.
QString WithBackupExtension(const QString &name);

// "現在の接続先": "\\Remote\<database>" for a server session, else the local database folder.
QString BackupLocationText(const TSessionSettings &s);

struct BackupRunResult {
    BackupInfo info;      // what was written
    QStringList pruned;   // backups deleted afterwards (mode 0 only)
};

// Writes the 43 tables of schema 2.1 into fileName with the manual backup's description. Only a
// backup that was written and checked is followed by pruning, and only in mode 0: the folder of the
// new file then keeps the newest `keep` backups of this database (other files are never touched).
// A folder that cannot be made raises DbError naming it; any failure raises DbError and deletes
// nothing.
BackupRunResult RunBackup(Db &db, const QString &fileName, int mode, quint16 keep, const BackupProgress &progress = {});

// The restore of the restore dialog. The name as given (or, when no such file exists, with its
// extension made ".bkp"); an empty name is refused before anything is touched, as is a file that
// fails the check (BackupRefused names the file). The restore itself is one transaction.
BackupInfo RunRestore(Db &db, const QString &fileName, const BackupProgress &progress = {});
// The file a restore of `typed` reads (see RunRestore); empty for an empty name.
QString RestoreFileName(const QString &typed);
