#pragma once

#include <QSqlDatabase>
#include <QString>

#include <sqlite3.h>

#include <utility>
#include <vector>

// Connections that read a SQLite file: a backup file, or the live database a backup is made of.
namespace backup {

// No file is read through a mapping: a file shortened from outside while it is read through a
// mapping ends the process (SIGBUS), where a read call reports the error. The live database and a
// file to restore are read by read calls. The pages of a server's backup just written are checked on the connection that wrote them, from its
// page cache (see writeFromPostgres), not read back.

// The file's URI in the given mode ("ro", "rw"), for a connection opened with URIs.
QString sqliteUri(const QString &fileName, const char *mode);

// What the first 100 bytes of a file say of it.
struct SqliteHeader {
    bool sqlite = false;
    qint64 pageSize = 0;
    qint64 pageCount = 0;
    bool pageCountValid = false;
    quint32 applicationId = 0;
};

SqliteHeader readHeader(const QString &fileName);

// A backup file opened for reading only.
class BackupReader {
public:
    explicit BackupReader(const QString &fileName);
    ~BackupReader() { close(); }
    BackupReader(const BackupReader &) = delete;
    BackupReader &operator=(const BackupReader &) = delete;

    const QSqlDatabase &connection() const { return m_db; }
    sqlite3 *handle() const;

private:
    void close();
    QString m_name;
    QSqlDatabase m_db;
};

// A connection of its own to a SQLite file, used by one thread: `live` the database itself, else a
// backup file. Raises DbError.
// Every file is read by read calls, never through a mapping: a medium that goes away while it is
// read (a USB stick pulled during the check of a backup just written) fails the read, which is said,
// where a mapped page would end the process (SIGBUS).
sqlite3 *openReader(const QString &fileName, bool live);

// Connections of their own, each closed with the set.
struct Readers {
    std::vector<sqlite3 *> handles;
    Readers() = default;
    Readers(Readers &&o) noexcept : handles(std::exchange(o.handles, {})) {}
    Readers &operator=(Readers &&o) noexcept
    {
        std::swap(handles, o.handles);
        return *this;
    }
    ~Readers()
    {
        for (sqlite3 *h : handles)
            sqlite3_close_v2(h);
    }
    bool empty() const { return handles.empty(); }
};

// As many connections of their own to the file. Raises DbError.
Readers fileReaders(const QString &fileName, int count);

} // namespace backup
