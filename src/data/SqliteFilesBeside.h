#pragma once

#include <QString>

#include <optional>

// The files beside a SQLite database: SQLite's write-ahead journal and its shared-memory index
// (-wal, -shm), and this program's record of the database that journal belongs to
// (Db::JournalOwnerSuffix), read and mended before a connection opens the database.
namespace sqlitefiles {

// The identity of a database, as the file itself holds it.
inline constexpr char IdentitySelect[] = "SELECT Value FROM DbIdentity WHERE Name = 'database'";

// The URI SQLite opens the file by, in the mode given ("ro", "rw", "rwc"; options may follow).
QString sqliteUri(const QString &fileName, const char *mode);

// The device and inode of a file, to tell it from a file put in its place.
struct FileId {
    bool exists = false;
    quint64 device = 0;
    quint64 inode = 0;
};
FileId fileIdOf(const QString &path);

// The size of a file, -1 when there is none.
qint64 fileSize(const QString &path);
bool mayWrite(const QString &path);

// The identity stored in the database file itself, without the journal beside it; an empty text
// for a readable file without one, nothing when the file cannot be read as a database.
std::optional<QString> identityInMainFile(const QString &fileName);

// Raises DbError (AccessDenied, naming the files and their owner) when SQLite's files beside the
// database are there and this user may not open them: another user's seat holds them.
void refuseFilesOfAnotherUser(const QString &fileName);

// Gives read-only journal files beside a writable database the database's write bits again; the
// notice naming each file that still keeps the database from being written, or an empty text.
QString mendFilesBeside(const QString &fileName);

// Moves a journal written for another database aside unapplied; the notice for the user, or an
// empty text. Raises DbError when it cannot be moved.
QString guardJournal(const QString &fileName);

// Records beside the database which database its journal belongs to; the notice for the user when
// the record cannot be written, or an empty text.
QString writeOwner(const QString &fileName, const QString &identity);

} // namespace sqlitefiles
