// Backup and restore of a database of schema 2.1 holding N sales slip lines (8 lines a slip), on
// SQLite and, when MENSALTO_TEST_PG names a server, on PostgreSQL. Prints MB/s (of the backup file)
// and rows/s next to a plain copy of the same SQLite database file, synced to disk; next to the
// figures before the backups carried checksums (SQLite: 53 MB/s backup, 23 MB/s restore). The
// floors, written apart from the program: on SQLite the backup's fair floor, the work a backup must
// do on the engine's own interface with the program's best means: its online backup of the
// database into a file, the checksums of the tables computed as the backup stores them (the rows
// handed to a function inside the engine, as the backup hashes them; checked to equal the ones it
// stored), the database or the file checked by PRAGMA quick_check, synced; the faster of two ways
// of arranging it (the checks after the copy, on the file just written read through a mapping, or
// beside it on the live database). Then the backup file attached and each table emptied and filled
// by one INSERT ... SELECT in one transaction, the file's quick check and checksums beside it (the
// restore's); on PostgreSQL the same tables written out by COPY in one snapshot, and read back by
// COPY into the emptied tables in one transaction (sent in pieces, as the restore sends them). Each
// restore floor is checked to leave the same rows as the restore. The PostgreSQL backup is held to
// an expert's whole job: COPY out read into values in place and framed into each table's checksum
// on one thread, streamed into SQLite's build of the same file on another (the tables as the
// backup file declares them, many rows to a statement, each table's indexes once its rows are in,
// a page cache that holds the file, synced while its pages are checked by PRAGMA quick_check in
// that cache; the faster of the file built in memory and written out in one piece, and built in the
// file itself); beside it COPY out alone, kept in memory or written to a file and synced. For
// SQLite it also prints SQLite's bare page copy of the file (the online backup alone), and what the
// backup takes beyond it. The backups and restores and their floors are run again in alternating
// turns, the best of three each.
// Usage: bench_backup [N]   (default 1,000,000 lines)

#include "SalesLines.h"

#include "data/BackupFile.h"
#include "data/Db.h"
#include "data/DbBulkInsert.h"
#include "data/DbTransaction.h"
#include "data/Schema.h"
#include "maintenance/Backup.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <QtEndian>

#include <libpq-fe.h>
#include <openssl/evp.h>
#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string_view>
#include <string>
#include <thread>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The floor: the database file copied with plain reads and writes, then synced.
double fileCopy(const QString &from, const QString &to)
{
    QElapsedTimer timer;
    timer.start();
    QFile in(from), out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return -1;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n <= 0)
            break;
        out.write(buffer.constData(), n);
    }
    out.flush();
    ::fsync(out.handle());
    return timer.nsecsElapsed() / 1e9;
}

struct Figures {
    double seconds;
    qint64 bytes;
    qint64 rows;
};

void print(const char *engine, const char *what, const Figures &f, double floorSeconds, qint64 floorBytes)
{
    const double mb = f.bytes / 1048576.0;
    const double floorMbs = floorBytes / 1048576.0 / floorSeconds;
    std::printf("%-10s %-8s %9lld rows %8.1f MB %8.3f s  %7.1f MB/s  %9.0f rows/s   floor (file copy) %7.1f MB/s  ratio %.2f\n",
                engine, what, static_cast<long long>(f.rows), mb, f.seconds, mb / f.seconds, f.rows / f.seconds, floorMbs,
                (mb / f.seconds) > 0 ? floorMbs / (mb / f.seconds) : 0.0);
}

// SQLite's online backup of the database file read on connection source into a file without a
// journal (the copy a backup of a SQLite database starts with); not synced.
void onlineBackup(sqlite3 *source, const QString &to)
{
    sqlite3 *dest = nullptr;
    sqlite3_open_v2(QFile::encodeName(to).constData(), &dest, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_exec(dest, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
    sqlite3_backup *b = sqlite3_backup_init(dest, "main", source, "main");
    // A step that finds the source busy for a moment (a reader's lock on a loaded machine) is
    // taken again, as the rest of the copy would otherwise be left out.
    for (int rc = SQLITE_OK; rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED;) {
        rc = sqlite3_backup_step(b, 1024);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
            sqlite3_sleep(1);
    }
    sqlite3_backup_finish(b);
    sqlite3_close_v2(dest);
}

sqlite3 *openFile(const QString &fileName, int flags)
{
    sqlite3 *h = nullptr;
    // Each connection is used by one thread at a time: no locking of its own.
    sqlite3_open_v2(QFile::encodeName(fileName).constData(), &h, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    // A lock held for a moment by another connection is waited for, as the program's connections wait.
    sqlite3_busy_timeout(h, 10000);
    // Read with read calls, as the program reads the live database.
    sqlite3_exec(h, "PRAGMA mmap_size = 0", nullptr, nullptr, nullptr);
    return h;
}

void syncFile(const QString &fileName)
{
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY);
    ::fsync(fd);
    ::close(fd);
}

// SQLite's online backup of the database file alone, synced. The file is left for the caller to
// compare.
double barePageCopy(const QString &from, const QString &to)
{
    QElapsedTimer timer;
    timer.start();
    sqlite3 *source = openFile(from, SQLITE_OPEN_READONLY);
    onlineBackup(source, to);
    sqlite3_close_v2(source);
    syncFile(to);
    return timer.nsecsElapsed() / 1e9;
}

// The table checksums a backup stores, computed on the engine's own interface: each table's rows in
// rowid order, each value as its storage class's letter ('I' and the integer in 8 bytes, 'F' and
// the real number's 8 bytes, 'T' or 'B' and the length in 4 bytes then the bytes, 'N'; little-endian),
// a line feed after each row, SHA-256 over the whole. With the row count of each table.
struct Sums {
    QStringList names; // where the tables are not the caller's list
    QStringList hex;
    QList<qint64> rows;
};

// The framing of one value, appended to out.
void frame(std::string &out, sqlite3_value *v)
{
    const auto put = [&out](const auto &value) { out.append(reinterpret_cast<const char *>(&value), sizeof value); };
    switch (const int type = sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        out += 'I';
        put(qToLittleEndian<qint64>(sqlite3_value_int64(v)));
        break;
    case SQLITE_FLOAT:
        out += 'F';
        put(sqlite3_value_double(v));
        break;
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        const char *p = type == SQLITE_TEXT ? reinterpret_cast<const char *>(sqlite3_value_text(v))
                                            : static_cast<const char *>(sqlite3_value_blob(v));
        const int n = sqlite3_value_bytes(v);
        out += type == SQLITE_TEXT ? 'T' : 'B';
        put(qToLittleEndian<quint32>(quint32(n)));
        out.append(p, size_t(n));
        break;
    }
    default: out += 'N';
    }
}

// One table's digest as its rows reach it.
struct Digest {
    EVP_MD_CTX *md = EVP_MD_CTX_new();
    std::string frames;
    qint64 rows = 0;
    Digest()
    {
        EVP_DigestInit_ex(md, EVP_sha256(), nullptr);
        frames.reserve(1 << 17);
    }
    ~Digest() { EVP_MD_CTX_free(md); }
    void endRow()
    {
        frames += '\n';
        ++rows;
        if (frames.size() >= 65536) {
            EVP_DigestUpdate(md, frames.data(), frames.size());
            frames.clear();
        }
    }
    QString hex()
    {
        EVP_DigestUpdate(md, frames.data(), frames.size());
        frames.clear();
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(md, digest, &length);
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex());
    }
};

// floor_row(value, ...): the values of one row framed into the digest, inside the engine (one call
// a row rather than every value read back through the interface).
void floorRow(sqlite3_context *context, int count, sqlite3_value **values)
{
    auto *d = static_cast<Digest *>(sqlite3_user_data(context));
    for (int c = 0; c < count; ++c)
        frame(d->frames, values[c]);
    d->endRow();
    sqlite3_result_int(context, 1);
}

// The checksums, each table's rows in rowid order (its own tree read in order, NOT INDEXED) handed
// to floor_row inside the engine.
Sums floorChecksums(sqlite3 *h, const QStringList &tables)
{
    Sums out;
    for (const QString &t : tables) {
        Digest d;
        sqlite3_create_function_v2(h, "floor_row", -1, SQLITE_UTF8, &d, floorRow, nullptr, nullptr, nullptr);
        QByteArrayList columns;
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(h, ("PRAGMA table_info(\"" + t.toUtf8() + "\")").constData(), -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            columns << "\"" + QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, 1))) + "\"";
        sqlite3_finalize(st);
        sqlite3_prepare_v2(h, ("SELECT count(floor_row(" + columns.join(',') + ")) FROM \"" + t.toUtf8() + "\" NOT INDEXED").constData(),
                           -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
        }
        sqlite3_finalize(st);
        sqlite3_create_function_v2(h, "floor_row", -1, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr, nullptr);
        out.hex << d.hex();
        out.rows << d.rows;
    }
    return out;
}

// True when the check `pragma` (PRAGMA quick_check or PRAGMA integrity_check) of connection h
// answers "ok".
bool quickCheckOk(sqlite3 *h, const char *pragma = "PRAGMA quick_check")
{
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(h, pragma, -1, &st, nullptr);
    const bool ok = sqlite3_step(st) == SQLITE_ROW && qstrcmp(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)), "ok") == 0
        && sqlite3_step(st) == SQLITE_DONE;
    sqlite3_finalize(st);
    return ok;
}

// The fair floors of a SQLite backup: the page copy and what a backup does beyond it, the checksums
// of the tables it holds and the check of the file (PRAGMA quick_check, and the rows of every table
// there), synced. Two ways, each with threads where they gain: after the copy, the written file's
// checksums and its quick check each on a connection of its own, and the sync, at the same time;
// beside the copy, the checksums and the quick check of the database on connections reading the
// very snapshot the copy reads (taken while one more connection holds the write lock), then the rows
// of each table counted in the written file.
struct BackupFloor {
    double seconds = 0;
    Sums sums;
    bool checked = false;
};

BackupFloor backupFloorAfterCopy(const QString &from, const QString &to, const QStringList &tables)
{
    BackupFloor f;
    QElapsedTimer timer;
    timer.start();
    sqlite3 *source = openFile(from, SQLITE_OPEN_READONLY);
    onlineBackup(source, to);
    sqlite3_close_v2(source);
    std::thread sync(syncFile, to);
    sqlite3 *summer = openFile(to, SQLITE_OPEN_READONLY), *checker = openFile(to, SQLITE_OPEN_READONLY);
    // The file just written is read through a mapping, as its pages are in memory.
    for (sqlite3 *h : {summer, checker})
        sqlite3_exec(h, "PRAGMA mmap_size = 1073741824", nullptr, nullptr, nullptr);
    std::thread summing([&] { f.sums = floorChecksums(summer, tables); });
    f.checked = quickCheckOk(checker);
    summing.join();
    sync.join();
    f.seconds = timer.nsecsElapsed() / 1e9;
    sqlite3_close_v2(summer);
    sqlite3_close_v2(checker);
    return f;
}

BackupFloor backupFloorBesideCopy(const QString &from, const QString &to, const QStringList &tables)
{
    BackupFloor f;
    QElapsedTimer timer;
    timer.start();
    sqlite3 *lock = openFile(from, SQLITE_OPEN_READWRITE);
    sqlite3_exec(lock, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3 *copier = openFile(from, SQLITE_OPEN_READONLY), *summer = openFile(from, SQLITE_OPEN_READONLY),
            *checker = openFile(from, SQLITE_OPEN_READONLY);
    for (sqlite3 *h : {copier, summer, checker})
        sqlite3_exec(h, "BEGIN; SELECT COUNT(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    sqlite3_exec(lock, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(lock);
    std::thread summing([&] { f.sums = floorChecksums(summer, tables); });
    bool sourceOk = false;
    std::thread checking([&] { sourceOk = quickCheckOk(checker); });
    onlineBackup(copier, to);
    std::thread sync(syncFile, to);
    summing.join();
    checking.join();
    sqlite3 *written = openFile(to, SQLITE_OPEN_READONLY);
    f.checked = sourceOk;
    for (int i = 0; i < tables.size(); ++i) {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(written, ("SELECT COUNT(*) FROM \"" + tables[i].toUtf8() + "\"").constData(), -1, &st, nullptr);
        f.checked = f.checked && sqlite3_step(st) == SQLITE_ROW && sqlite3_column_int64(st, 0) == f.sums.rows.value(i);
        sqlite3_finalize(st);
    }
    sqlite3_close_v2(written);
    sync.join();
    f.seconds = timer.nsecsElapsed() / 1e9;
    for (sqlite3 *h : {copier, summer, checker})
        sqlite3_close_v2(h);
    return f;
}

// The program's run and its floor's, the program first in even turns and the floor first in odd
// ones.
template <typename Program, typename Floor> void inTurn(int turn, const Program &program, const Floor &floor)
{
    if (turn % 2) {
        floor();
        program();
    } else {
        program();
        floor();
    }
}

// The backup file attached to a floor's connection as floor_backup.
void attachBackup(sqlite3 *h, const QString &backupFile)
{
    sqlite3_stmt *attach = nullptr;
    sqlite3_prepare_v2(h, "ATTACH DATABASE ? AS floor_backup", -1, &attach, nullptr);
    const QByteArray name = QFile::encodeName(backupFile);
    sqlite3_bind_text(attach, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    sqlite3_step(attach);
    sqlite3_finalize(attach);
}

// SQLite's restore floor, the work a restore must do: the backup file attached to a connection of
// its own to a copy of the database as the restore found it (the sqlite3 C interface), and in one
// transaction each table emptied and filled by one INSERT ... SELECT into the tables and indexes as
// they stand, as the restore fills them; beside it, on connections of their own, the file checked
// by PRAGMA integrity_check (the restore's own check of a file it is given) and the checksums of
// its tables computed, the transaction committed once both are done.
BackupFloor sqliteRestoreFloor(const QString &database, const QString &backupFile, const QStringList &tables)
{
    BackupFloor f;
    QElapsedTimer timer;
    timer.start();
    sqlite3 *summer = openFile(backupFile, SQLITE_OPEN_READONLY), *checker = openFile(backupFile, SQLITE_OPEN_READONLY);
    std::thread summing([&] { f.sums = floorChecksums(summer, tables); });
    // The check of every index entry against its table wants the pages of both in memory.
    sqlite3_exec(checker, "PRAGMA cache_size = -65536", nullptr, nullptr, nullptr);
    std::thread checking([&] { f.checked = quickCheckOk(checker, "PRAGMA integrity_check"); });
    sqlite3 *h = nullptr;
    sqlite3_open_v2(QFile::encodeName(database).constData(), &h, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(h, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
    attachBackup(h, backupFile);
    sqlite3_exec(h, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (const QString &t : tables) {
        const QByteArray sql = QStringLiteral("DELETE FROM main.%1; INSERT INTO main.%1 SELECT * FROM floor_backup.%1;").arg(t).toUtf8();
        char *error = nullptr;
        if (sqlite3_exec(h, sql.constData(), nullptr, nullptr, &error) != SQLITE_OK) {
            std::fprintf(stderr, "floor: %s: %s\n", qPrintable(t), error);
            sqlite3_free(error);
        }
    }
    summing.join();
    checking.join();
    sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_exec(h, "DETACH DATABASE floor_backup", nullptr, nullptr, nullptr);
    sqlite3_close_v2(h);
    f.seconds = timer.nsecsElapsed() / 1e9;
    sqlite3_close_v2(summer);
    sqlite3_close_v2(checker);
    return f;
}

// A server's backup as an expert would write it on the engines' own interfaces, the whole job:
// each table read by COPY out in one snapshot on a thread of its own, which also reads the lines
// into values as the column's affinity stores them (a text pointing into the line received, a
// number read in place) and frames each into the table's checksum; the values streamed in batches
// into a new SQLite database (no journal, a page cache that holds it, so that the indexes are sorted
// in memory) as the backup file declares its tables, many rows to a prepared statement, each
// table's indexes once its rows are in; committed and synced, while the very pages written are
// checked by PRAGMA quick_check in the page cache. The database is built either in memory and
// written into the file in one piece, or in the file itself, whose pages are written once, at the
// commit. The reading and the writing overlap.
enum class StoredAs { Integer, Real, Numeric, Text, Blob };

StoredAs storedAsDeclared(QByteArray declared)
{
    declared = declared.toUpper();
    if (declared.contains("INT"))
        return StoredAs::Integer;
    if (declared.contains("CHAR") || declared.contains("CLOB") || declared.contains("TEXT"))
        return StoredAs::Text;
    if (declared.isEmpty() || declared.contains("BLOB"))
        return StoredAs::Blob;
    if (declared.contains("REAL") || declared.contains("FLOA") || declared.contains("DOUB"))
        return StoredAs::Real;
    return StoredAs::Numeric;
}

// One value as it is bound: a text's or bytes' bytes lie in the batch's text.
struct FieldValue {
    union {
        qint64 integer;
        double real;
        size_t at;
    };
    int size;
    char kind; // 'N', 'I', 'F', 'T', 'B' as framed
};

// Lines of one table as received (their bytes in one piece, so that the thread that received them
// frees each line at once) and read into values; the last batch of a table has `end` set and its
// checksum.
struct LineBatch {
    std::string text;
    std::vector<FieldValue> values; // row by row
    size_t rows = 0;
    bool end = false;
    QString hex;
    qint64 tableRows = 0;
};

struct LineQueue {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<LineBatch> batches;
    void push(LineBatch b)
    {
        {
            std::lock_guard lock(mutex);
            batches.push_back(std::move(b));
        }
        ready.notify_one();
    }
    LineBatch pop()
    {
        std::unique_lock lock(mutex);
        ready.wait(lock, [this] { return !batches.empty(); });
        LineBatch b = std::move(batches.front());
        batches.pop_front();
        return b;
    }
};

int hexDigit(char c)
{
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

void frameLength(std::string &frames, char kind, const char *p, size_t n)
{
    const quint32 le = qToLittleEndian<quint32>(quint32(n));
    frames += kind;
    frames.append(reinterpret_cast<const char *>(&le), sizeof le);
    frames.append(p, n);
}

// A field of a COPY text line read into a value as the column's affinity stores it, and framed into
// `frames`; the field's bytes lie at `at` in `text`, where an escaped field's own are added.
FieldValue readCopyField(const char *p, size_t n, size_t at, StoredAs as, std::string &text, std::string &s, std::string &frames)
{
    FieldValue v{};
    if (n == 2 && p[0] == '\\' && p[1] == 'N') {
        frames += 'N';
        v.kind = 'N';
        return v;
    }
    if (std::memchr(p, '\\', n)) {
        s.clear();
        for (size_t i = 0; i < n; ++i) {
            char c = p[i];
            if (c == '\\' && i + 1 < n) {
                switch (c = p[++i]) {
                case 't': c = '\t'; break;
                case 'n': c = '\n'; break;
                case 'r': c = '\r'; break;
                case 'b': c = '\b'; break;
                case 'f': c = '\f'; break;
                case 'v': c = '\v'; break;
                default: break;
                }
            }
            s += c;
        }
        if (as == StoredAs::Blob && s.size() >= 2 && s[0] == '\\' && s[1] == 'x') {
            v.at = text.size();
            for (size_t i = 2; i + 1 < s.size(); i += 2)
                text += char(hexDigit(s[i]) << 4 | hexDigit(s[i + 1]));
            v.size = int(text.size() - v.at);
            frameLength(frames, 'B', text.data() + v.at, size_t(v.size));
            v.kind = 'B';
            return v;
        }
        at = text.size();
        text += s;
        p = s.data();
        n = s.size();
    }
    if (as != StoredAs::Text && as != StoredAs::Blob && n > 0) {
        const auto whole = [&](qint64 i) {
            const qint64 le = qToLittleEndian<qint64>(i);
            frames += 'I';
            frames.append(reinterpret_cast<const char *>(&le), sizeof le);
            v.kind = 'I';
            v.integer = i;
            return v;
        };
        qint64 i = 0;
        if (as != StoredAs::Real) {
            const auto [end, error] = std::from_chars(p, p + n, i);
            if (error == std::errc() && end == p + n)
                return whole(i);
        }
        double d = 0;
        const auto [end, error] = std::from_chars(p, p + n, d);
        if (error == std::errc() && end == p + n && std::isfinite(d)) {
            // A whole real number in an integer or numeric column is stored as that integer.
            if (as != StoredAs::Real && d == std::trunc(d) && std::fabs(d) < 9.2e18)
                return whole(qint64(d));
            if (d == 0)
                d = 0.0; // a negative zero is stored as a zero
            frames += 'F';
            frames.append(reinterpret_cast<const char *>(&d), sizeof d);
            v.kind = 'F';
            v.real = d;
            return v;
        }
    }
    frameLength(frames, 'T', p, n);
    v.kind = 'T';
    v.at = at;
    v.size = int(n);
    return v;
}

void bindField(sqlite3_stmt *st, int at, const FieldValue &v, const char *text)
{
    switch (v.kind) {
    case 'I': sqlite3_bind_int64(st, at, v.integer); break;
    case 'F': sqlite3_bind_double(st, at, v.real); break;
    case 'T': sqlite3_bind_text(st, at, text + v.at, v.size, SQLITE_STATIC); break;
    case 'B': sqlite3_bind_blob(st, at, text + v.at, v.size, SQLITE_STATIC); break;
    default: sqlite3_bind_null(st, at);
    }
}

// How the whole job's floor builds its file.
enum class FloorBuild {
    InMemory, // SQLite's memdb, written into the file in one piece
    InFile,   // in the file itself, through a page cache that holds it
};

BackupFloor postgresWholeFloor(const PgConnectParams &params, const QString &backupFile, const QString &target, FloorBuild build)
{
    BackupFloor f;
    for (const char *suffix : {"", "-journal"})
        QFile::remove(target + QLatin1String(suffix));
    // The layout of the file: its tables and their columns as the backup file declares them (what
    // the backup makes from the server's catalog), the tables the server holds.
    struct Table {
        QByteArray name, create;
        std::vector<StoredAs> columns;
        QByteArrayList indexes;
    };
    std::vector<Table> tables;
    QList<std::pair<QByteArray, QByteArray>> indexes; // table, statement
    {
        sqlite3 *b = openFile(backupFile, SQLITE_OPEN_READONLY);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(b,
                           "SELECT type, name, sql, tbl_name FROM sqlite_master WHERE sql IS NOT NULL AND name NOT LIKE 'sqlite%' "
                           "ORDER BY rowid",
                           -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            const QByteArray type(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
            const QByteArray sql(reinterpret_cast<const char *>(sqlite3_column_text(st, 2)));
            if (type == "index")
                indexes << std::pair{QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, 3))), sql};
            else if (type == "table")
                tables.push_back({QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, 1))), sql, {}, {}});
        }
        sqlite3_finalize(st);
        for (const auto &[table, sql] : std::as_const(indexes))
            for (Table &t : tables)
                if (t.name.compare(table, Qt::CaseInsensitive) == 0)
                    t.indexes << sql;
        for (Table &t : tables) {
            sqlite3_prepare_v2(b, ("PRAGMA table_info(\"" + t.name + "\")").constData(), -1, &st, nullptr);
            while (sqlite3_step(st) == SQLITE_ROW)
                t.columns.push_back(storedAsDeclared(QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, 2)))));
            sqlite3_finalize(st);
        }
        sqlite3_close_v2(b);
    }
    PGconn *c = PQconnectdb(params.toConnInfo(true).toUtf8().constData());
    std::vector<bool> onServer;
    for (const Table &t : tables) {
        const QByteArray name = t.name.toLower();
        const char *values[] = {name.constData()};
        PGresult *r = PQexecParams(c, "SELECT to_regclass($1) IS NOT NULL", 1, nullptr, values, nullptr, nullptr, 0);
        onServer.push_back(PQntuples(r) == 1 && PQgetvalue(r, 0, 0)[0] == 't');
        PQclear(r);
    }
    // Lines handed over at a time.
    const int rowsPerBatch = 1024;

    QElapsedTimer timer;
    timer.start();
    LineQueue queue;
    std::thread reader([&] {
        PQclear(PQexec(c, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
        for (size_t i = 0; i < tables.size(); ++i) {
            if (!onServer[i])
                continue;
            const std::vector<StoredAs> &columns = tables[i].columns;
            const size_t width = columns.size();
            // The columns in the server's order, which the backup file keeps.
            PGresult *started = PQexec(c, ("COPY \"" + tables[i].name.toLower() + "\" TO STDOUT").constData());
            if (PQresultStatus(started) != PGRES_COPY_OUT)
                std::fprintf(stderr, "floor: %s: %s", tables[i].name.constData(), PQresultErrorMessage(started));
            PQclear(started);
            Digest d;
            std::string unescaped;
            LineBatch batch;
            const auto fresh = [&] {
                batch = LineBatch();
                batch.values.reserve(rowsPerBatch * width);
                batch.text.reserve(size_t(rowsPerBatch) * 256);
            };
            fresh();
            char *line = nullptr;
            int n = 0;
            // Each PQgetCopyData gives one line of COPY's text output.
            while ((n = PQgetCopyData(c, &line, 0)) > 0) {
                const size_t base = batch.text.size();
                batch.text.append(line, size_t(n));
                const char *p = line, *end = line + n - (n > 0 && line[n - 1] == '\n' ? 1 : 0);
                for (size_t k = 0; k < width; ++k) {
                    const char *tab = static_cast<const char *>(std::memchr(p, '\t', size_t(end - p)));
                    const char *stop = tab ? tab : end;
                    batch.values.push_back(
                        readCopyField(p, size_t(stop - p), base + size_t(p - line), columns[k], batch.text, unescaped, d.frames));
                    p = stop + 1;
                }
                PQfreemem(line);
                d.endRow();
                if (++batch.rows == size_t(rowsPerBatch)) {
                    queue.push(std::move(batch));
                    fresh();
                }
            }
            while (PGresult *r = PQgetResult(c))
                PQclear(r);
            batch.end = true;
            batch.hex = d.hex();
            batch.tableRows = d.rows;
            queue.push(std::move(batch));
        }
        PQclear(PQexec(c, "COMMIT"));
    });

    // The file is built with a page cache that holds it, so that the indexes are sorted in memory:
    // in memory (SQLite's memdb) and then written out in one piece, or in the file itself, whose
    // pages are written out once, at the commit.
    sqlite3 *h = nullptr;
    if (build == FloorBuild::InMemory)
        sqlite3_open_v2("file:floor-whole?vfs=memdb", &h, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI,
                        nullptr);
    else
        sqlite3_open_v2(QFile::encodeName(target).constData(), &h, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr);
    sqlite3_exec(h, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; PRAGMA cache_size = -262144; BEGIN", nullptr, nullptr, nullptr);
    for (size_t i = 0; i < tables.size(); ++i) {
        const Table &t = tables[i];
        sqlite3_exec(h, t.create.constData(), nullptr, nullptr, nullptr);
        if (!onServer[i])
            continue;
        const size_t width = t.columns.size();
        // Many rows to a statement: the engine's insert program runs once for all of them.
        const size_t group = std::max<size_t>(1, std::min<size_t>(64, size_t(sqlite3_limit(h, SQLITE_LIMIT_VARIABLE_NUMBER, -1)) / width));
        const auto prepare = [&](size_t rows) {
            QByteArray row = "(";
            for (size_t k = 0; k < width; ++k)
                row += k ? ",?" : "?";
            row += ")";
            QByteArray sql = "INSERT INTO \"" + t.name + "\" VALUES ";
            for (size_t r = 0; r < rows; ++r)
                sql += r ? "," + row : row;
            sqlite3_stmt *st = nullptr;
            sqlite3_prepare_v3(h, sql.constData(), -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr);
            return st;
        };
        sqlite3_stmt *many = prepare(group), *one = prepare(1);
        const auto write = [&](sqlite3_stmt *st, const FieldValue *values, size_t count, const char *text) {
            for (size_t k = 0; k < count; ++k)
                bindField(st, int(k + 1), values[k], text);
            if (sqlite3_step(st) != SQLITE_DONE)
                std::fprintf(stderr, "floor: %s: %s\n", t.name.constData(), sqlite3_errmsg(h));
            sqlite3_reset(st);
        };
        for (;;) {
            const LineBatch b = queue.pop();
            const size_t rows = b.rows;
            size_t r = 0;
            for (; r + group <= rows; r += group)
                write(many, b.values.data() + r * width, group * width, b.text.data());
            for (; r < rows; ++r)
                write(one, b.values.data() + r * width, width, b.text.data());
            if (b.end) {
                f.sums.names << QString::fromUtf8(t.name);
                f.sums.hex << b.hex;
                f.sums.rows << b.tableRows;
                break;
            }
        }
        sqlite3_finalize(many);
        sqlite3_finalize(one);
        // Each table's indexes once its rows are in, while the next table's rows are received.
        for (const QByteArray &index : t.indexes)
            sqlite3_exec(h, index.constData(), nullptr, nullptr, nullptr);
    }
    reader.join();
    sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
    // Written into the file in one piece (when built in memory) and synced, while the database is
    // checked in the page cache.
    sqlite3_int64 size = 0;
    const unsigned char *image = build == FloorBuild::InMemory ? sqlite3_serialize(h, "main", &size, SQLITE_SERIALIZE_NOCOPY) : nullptr;
    std::thread writing([&] {
        const int fd = ::open(QFile::encodeName(target).constData(), build == FloorBuild::InMemory ? O_WRONLY | O_CREAT | O_TRUNC : O_RDONLY,
                              0644);
        for (sqlite3_int64 at = 0; image && at < size;) {
            const ssize_t n = ::write(fd, image + at, size_t(size - at));
            if (n <= 0) {
                std::fprintf(stderr, "floor: %s\n", std::strerror(errno));
                break;
            }
            at += n;
        }
        ::fsync(fd);
        ::close(fd);
    });
    f.checked = quickCheckOk(h);
    writing.join();
    sqlite3_close_v2(h);
    f.seconds = timer.nsecsElapsed() / 1e9;
    PQfinish(c);
    return f;
}

// The checksums of the database's tables, to tell that two restores left the same rows.
QStringList liveChecksums(const QString &database, const QStringList &tables)
{
    sqlite3 *h = nullptr;
    sqlite3_open_v2(QFile::encodeName(database).constData(), &h, SQLITE_OPEN_READONLY, nullptr);
    QStringList sums;
    for (const QString &t : tables)
        sums << TableChecksum(h, t);
    sqlite3_close_v2(h);
    return sums;
}

// PostgreSQL's floors: the same tables written out with COPY in one snapshot (kept in memory),
// and read back with COPY into the emptied tables in one transaction (libpq).
using CopyData = QList<QByteArray>;

// Given a file name, the tables go into that file instead (each table's COPY text after a line
// naming it, as a plain dump writes them), synced: a backup of the server on the disk.
double postgresBackupFloor(const PgConnectParams &params, const QStringList &tables, CopyData &data, const QString &file = {})
{
    PGconn *c = PQconnectdb(params.toConnInfo(true).toUtf8().constData());
    QElapsedTimer timer;
    timer.start();
    std::FILE *out = file.isEmpty() ? nullptr : std::fopen(QFile::encodeName(file).constData(), "wb");
    PQclear(PQexec(c, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
    data.clear();
    for (const QString &t : tables) {
        PQclear(PQexec(c, QStringLiteral("COPY %1 TO STDOUT").arg(t).toUtf8().constData()));
        QByteArray rows;
        if (out)
            std::fprintf(out, "COPY %s FROM stdin;\n", qPrintable(t));
        char *buffer = nullptr;
        int n = 0;
        while ((n = PQgetCopyData(c, &buffer, 0)) > 0) {
            if (out)
                std::fwrite(buffer, 1, size_t(n), out);
            else
                rows.append(buffer, n);
            PQfreemem(buffer);
        }
        while (PGresult *r = PQgetResult(c))
            PQclear(r);
        if (out)
            std::fputs("\\.\n", out);
        else
            data << rows;
    }
    PQclear(PQexec(c, "COMMIT"));
    if (out) {
        std::fflush(out);
        ::fsync(::fileno(out));
        std::fclose(out);
    }
    const double s = timer.nsecsElapsed() / 1e9;
    PQfinish(c);
    return s;
}

double postgresRestoreFloor(const PgConnectParams &params, const QStringList &tables, const CopyData &data)
{
    PGconn *c = PQconnectdb(params.toConnInfo(true).toUtf8().constData());
    QElapsedTimer timer;
    timer.start();
    PQclear(PQexec(c, "BEGIN"));
    for (int i = 0; i < tables.size(); ++i) {
        PQclear(PQexec(c, QStringLiteral("TRUNCATE TABLE %1").arg(tables[i]).toUtf8().constData()));
        PQclear(PQexec(c, QStringLiteral("COPY %1 FROM STDIN").arg(tables[i]).toUtf8().constData()));
        // In pieces, each a message the server reads while the next is on its way (the whole
        // table as one message would be taken in whole before a row of it is read).
        constexpr qsizetype Piece = 256 * 1024;
        for (qsizetype at = 0; at < data[i].size(); at += Piece)
            PQputCopyData(c, data[i].constData() + at, int(std::min(Piece, data[i].size() - at)));
        PQputCopyEnd(c, nullptr);
        while (PGresult *r = PQgetResult(c)) {
            if (PQresultStatus(r) != PGRES_COMMAND_OK)
                std::fprintf(stderr, "floor: %s", PQresultErrorMessage(r));
            PQclear(r);
        }
    }
    PQclear(PQexec(c, "COMMIT"));
    const double s = timer.nsecsElapsed() / 1e9;
    PQfinish(c);
    return s;
}

// Each table's rows as COPY writes them, sorted: two databases hold the same rows when these agree.
QList<QByteArrayList> sortedRows(const CopyData &data)
{
    QList<QByteArrayList> out;
    for (const QByteArray &table : data) {
        QByteArrayList lines = table.split('\n');
        std::sort(lines.begin(), lines.end());
        out << lines;
    }
    return out;
}

// One pass of the table checksums over a backup file, as the check before a restore makes it.
double checksumPass(const QString &backupFile, const BackupInfo &info)
{
    QElapsedTimer timer;
    timer.start();
    TableChecksums(backupFile, info.tables);
    return timer.nsecsElapsed() / 1e9;
}

void measure(const char *engine, Db &db, const QString &backupFile, double floorSeconds, qint64 floorBytes, double beforeBackup,
             double beforeRestore)
{
    double bare = 0;
    const QString bareFile = backupFile + QStringLiteral(".bare");
    if (db.isSqlite())
        bare = barePageCopy(db.fileName(), bareFile);
    CopyData before;
    double pgBackupFloor = 0, pgFileFloor = 0;
    qint64 pgFileBytes = 0;
    if (db.isPostgres()) {
        pgBackupFloor = postgresBackupFloor(db.pgParams(), db.tableNames(), before);
        const QString dump = backupFile + QStringLiteral(".copy");
        CopyData none;
        pgFileFloor = postgresBackupFloor(db.pgParams(), db.tableNames(), none, dump);
        pgFileBytes = QFileInfo(dump).size();
        QFile::remove(dump);
    }
    QElapsedTimer timer;
    timer.start();
    const BackupInfo info = WriteBackupFile(db, backupFile, QStringLiteral("メンサルト　mensalto210-fullbackup"), db.tableNames());
    const Figures backup{timer.nsecsElapsed() / 1e9, QFileInfo(backupFile).size(), info.totalRows()};
    // The fair floors of the same tables.
    BackupFloor after, beside;
    if (db.isSqlite()) {
        const QString floorFile = backupFile + QStringLiteral(".fair");
        after = backupFloorAfterCopy(db.fileName(), floorFile, info.tables);
        QFile::remove(floorFile);
        beside = backupFloorBesideCopy(db.fileName(), floorFile, info.tables);
        QFile::remove(floorFile);
    }
    // SQLite's restore floor starts from the very database the restore starts from: a copy of its
    // file (a restore that followed another would find the pages laid out by the first).
    const QString floorDatabase = backupFile + QStringLiteral(".floor.db");
    if (db.isSqlite()) {
        db.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        fileCopy(db.fileName(), floorDatabase);
    }
    timer.restart();
    RestoreBackup(db, backupFile);
    const Figures restore{timer.nsecsElapsed() / 1e9, backup.bytes, info.totalRows()};
    const double sums = checksumPass(backupFile, info);
    print(engine, "backup", backup, floorSeconds, floorBytes);
    print(engine, "restore", restore, floorSeconds, floorBytes);
    if (db.isSqlite()) {
        // The floor of the backup copied the very rows the backup holds.
        QStringList written;
        for (const QString &t : info.tables)
            written << info.checksums.value(t.toLower());
        const bool sameCopy = liveChecksums(bareFile, info.tables) == written;
        QFile::remove(bareFile);
        const BackupFloor restoreFloor = sqliteRestoreFloor(floorDatabase, backupFile, info.tables);
        const bool same = liveChecksums(floorDatabase, info.tables) == liveChecksums(db.fileName(), info.tables);
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(floorDatabase + QLatin1String(suffix));
        // The fair floors computed the very checksums the backup stored, and found the file sound.
        const auto sameSums = [&](const BackupFloor &f) {
            bool same = f.checked && f.sums.hex.size() == info.tables.size();
            for (int i = 0; same && i < info.tables.size(); ++i)
                same = f.sums.hex[i] == info.checksums.value(info.tables[i].toLower())
                    && f.sums.rows[i] == info.rowCount(info.tables[i]);
            return same;
        };
        const double fair = std::min(after.seconds, beside.seconds);
        std::printf("%-10s backup %.3f s, fair floor (SQLite's online backup, the checksums of the tables, the file checked, synced): "
                    "the checks after the copy %.3f s, beside it %.3f s  ratio %.2f to the faster%s\n",
                    engine, backup.seconds, after.seconds, beside.seconds, backup.seconds / fair,
                    sameSums(after) && sameSums(beside) ? "" : "  (a floor's checksums differ from the backup's)");
        std::printf("%-10s backup %.3f s, the online backup alone (into a file, synced) %.3f s  ratio %.2f%s\n", engine,
                    backup.seconds, bare, backup.seconds / bare, sameCopy ? "" : "  (the floor's rows differ from the backup's)");
        std::printf("%-10s restore %.3f s, fair floor (the file attached, each table by INSERT ... SELECT in one transaction, "
                    "beside it the file's quick check and the checksums of its tables) %.3f s  ratio %.2f%s%s\n",
                    engine, restore.seconds, restoreFloor.seconds, restore.seconds / restoreFloor.seconds,
                    same ? "" : "  (the floor's rows differ from the restore's)",
                    sameSums(restoreFloor) ? "" : "  (the floor's checksums differ from the backup's)");
        // The backup and its fair floors again in turns, the best of three each.
        double best = 1e9, bestAfter = 1e9, bestBeside = 1e9;
        bool sameTurns = true;
        for (int turn = 0; turn < 3; ++turn) {
            const QString floorFile = backupFile + QStringLiteral(".fair");
            const BackupFloor a = backupFloorAfterCopy(db.fileName(), floorFile, info.tables);
            QFile::remove(floorFile);
            timer.restart();
            WriteBackupFile(db, backupFile, QStringLiteral("メンサルト　mensalto210-fullbackup"), db.tableNames());
            best = std::min(best, timer.nsecsElapsed() / 1e9);
            const BackupFloor b = backupFloorBesideCopy(db.fileName(), floorFile, info.tables);
            QFile::remove(floorFile);
            sameTurns = sameTurns && sameSums(a) && sameSums(b);
            bestAfter = std::min(bestAfter, a.seconds);
            bestBeside = std::min(bestBeside, b.seconds);
        }
        std::printf("%-10s backup in turns, best of three: %.3f s; fair floor: the checks after the copy %.3f s, beside it %.3f s  "
                    "ratio %.2f to the faster%s\n",
                    engine, best, bestAfter, bestBeside, best / std::min(bestAfter, bestBeside),
                    sameTurns ? "" : "  (a floor's checksums differ from the backup's)");
        // The restore and its fair floor again in turns, the best of three each, each from the
        // database as the restore finds it.
        double bestRestore = 1e9, bestRestoreFloor = 1e9;
        bool sameRestores = true;
        for (int turn = 0; turn < 3; ++turn) {
            db.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            fileCopy(db.fileName(), floorDatabase);
            const auto program = [&] {
                timer.restart();
                RestoreBackup(db, backupFile);
                bestRestore = std::min(bestRestore, timer.nsecsElapsed() / 1e9);
            };
            const auto floor = [&] {
                const BackupFloor r = sqliteRestoreFloor(floorDatabase, backupFile, info.tables);
                sameRestores = sameRestores && sameSums(r);
                bestRestoreFloor = std::min(bestRestoreFloor, r.seconds);
            };
            inTurn(turn, program, floor);
            sameRestores = sameRestores && liveChecksums(floorDatabase, info.tables) == liveChecksums(db.fileName(), info.tables);
            for (const char *suffix : {"", "-wal", "-shm"})
                QFile::remove(floorDatabase + QLatin1String(suffix));
        }
        std::printf("%-10s restore in turns, best of three: %.3f s; fair floor %.3f s  ratio %.2f%s\n", engine, bestRestore,
                    bestRestoreFloor, bestRestore / bestRestoreFloor,
                    sameRestores ? "" : "  (the floor's rows or checksums differ from the restore's)");
    } else {
        CopyData restored;
        postgresBackupFloor(db.pgParams(), info.tables, restored);
        CopyData written;
        postgresBackupFloor(db.pgParams(), info.tables, written);
        const double restoreFloor = postgresRestoreFloor(db.pgParams(), info.tables, written);
        CopyData again;
        postgresBackupFloor(db.pgParams(), info.tables, again);
        CopyData original;
        postgresBackupFloor(db.pgParams(), db.tableNames(), original);
        const bool same = sortedRows(restored) == sortedRows(again) && sortedRows(original) == sortedRows(before);
        std::printf("%-10s backup %.3f s, floor (each table by COPY out in one snapshot) %.3f s  ratio %.2f\n", engine,
                    backup.seconds, pgBackupFloor, backup.seconds / pgBackupFloor);
        std::printf("%-10s backup %.3f s, floor (the same into a file, synced: %.1f MB) %.3f s  ratio %.2f\n", engine, backup.seconds,
                    pgFileBytes / 1048576.0, pgFileFloor, backup.seconds / pgFileFloor);
        std::printf("%-10s restore %.3f s, floor (each table by COPY in, one transaction) %.3f s  ratio %.2f%s\n", engine,
                    restore.seconds, restoreFloor, restore.seconds / restoreFloor,
                    same ? "" : "  (the floor's rows differ from the restore's)");
        // The figures above are each one run, the backup the first of the process; on a shared
        // machine one run can be slowed by its neighbours. The backup and its floors again, in
        // turns, the best of three each; the floor this backup is held to is the whole job.
        double best = 1e9, bestFloor = 1e9, bestFileFloor = 1e9, wholeInMemory = 1e9, wholeInFile = 1e9;
        BackupFloor whole;
        whole.seconds = 1e9;
        QStringList sums; // the checksums the backup stored
        for (const QString &t : info.tables)
            sums << info.checksums.value(t.toLower());
        bool sameBuilds = true;
        const QString built = backupFile + QStringLiteral(".whole");
        for (int turn = 0; turn < 3; ++turn) {
            CopyData data;
            bestFloor = std::min(bestFloor, postgresBackupFloor(db.pgParams(), db.tableNames(), data));
            const QString dump = backupFile + QStringLiteral(".copy");
            bestFileFloor = std::min(bestFileFloor, postgresBackupFloor(db.pgParams(), db.tableNames(), data, dump));
            QFile::remove(dump);
            const auto program = [&] {
                timer.restart();
                WriteBackupFile(db, backupFile, QStringLiteral("メンサルト　mensalto210-fullbackup"), db.tableNames());
                best = std::min(best, timer.nsecsElapsed() / 1e9);
            };
            const auto floor = [&] {
                for (const FloorBuild build : {FloorBuild::InMemory, FloorBuild::InFile}) {
                    const BackupFloor w = postgresWholeFloor(db.pgParams(), backupFile, built, build);
                    double &best = build == FloorBuild::InMemory ? wholeInMemory : wholeInFile;
                    best = std::min(best, w.seconds);
                    if (w.seconds < whole.seconds)
                        whole = w;
                    // Each arrangement's file is checked below as the faster's is.
                    sameBuilds = sameBuilds && w.checked && liveChecksums(built, info.tables) == sums;
                    QFile::remove(built);
                }
            };
            inTurn(turn, program, floor);
        }
        // The whole job's floor stored the rows the backup holds, computed the checksums it stored
        // and found the file sound.
        bool sameWhole = whole.checked && !whole.sums.names.isEmpty();
        // (Tables the file holds beside the listed ones, such as its schema's own, are built too.)
        for (int i = 0; sameWhole && i < whole.sums.names.size(); ++i)
            if (info.tables.contains(whole.sums.names[i], Qt::CaseInsensitive))
                sameWhole = whole.sums.hex[i] == info.checksums.value(whole.sums.names[i].toLower())
                    && whole.sums.rows[i] == info.rowCount(whole.sums.names[i]);
        sameWhole = sameWhole && sameBuilds;
        std::printf("%-10s backup in turns, best of three: %.3f s; floor (COPY out) %.3f s  ratio %.2f; floor (into a file, synced) "
                    "%.3f s  ratio %.2f\n",
                    engine, best, bestFloor, best / bestFloor, bestFileFloor, best / bestFileFloor);
        std::printf("%-10s   against the whole job (COPY out read into values and framed into each table's checksum on one thread, "
                    "streamed into SQLite's build of the same file on another, many rows to a statement, each table's indexes once "
                    "its rows are in, a page cache that holds the file, synced while its quick check runs; the faster of the file "
                    "built in memory and written out in one piece, %.3f s, and built in the file itself, %.3f s) %.3f s  ratio %.2f%s\n",
                    engine, wholeInMemory, wholeInFile, whole.seconds, best / whole.seconds,
                    sameWhole ? "" : "  (the floor's rows or checksums differ from the backup's)");
        // The restore and its floor again in turns, the best of three each.
        double bestRestore = 1e9, bestRestoreFloor = 1e9;
        for (int turn = 0; turn < 3; ++turn) {
            const auto program = [&] {
                timer.restart();
                RestoreBackup(db, backupFile);
                bestRestore = std::min(bestRestore, timer.nsecsElapsed() / 1e9);
            };
            const auto floor = [&] {
                bestRestoreFloor = std::min(bestRestoreFloor, postgresRestoreFloor(db.pgParams(), info.tables, written));
            };
            inTurn(turn, program, floor);
        }
        CopyData last;
        postgresBackupFloor(db.pgParams(), info.tables, last);
        std::printf("%-10s restore in turns, best of three: %.3f s; floor (COPY in) %.3f s  ratio %.2f%s\n", engine, bestRestore,
                    bestRestoreFloor, bestRestore / bestRestoreFloor,
                    sortedRows(last) == sortedRows(restored) ? "" : "  (the floor's rows differ from the restore's)");
    }
    std::fflush(stdout);
    const double mb = backup.bytes / 1048576.0;
    if (beforeBackup > 0)
        std::printf("%-10s before the checksums: backup %.1f MB/s, restore %.1f MB/s; now %.1f and %.1f MB/s\n", engine, beforeBackup,
                    beforeRestore, mb / backup.seconds, mb / restore.seconds);
    if (bare > 0)
        std::printf("%-10s bare page copy %.3f s (%.2f x the file copy); the backup beyond it %.3f s = %.1f %% of the backup\n",
                    engine, bare, bare / floorSeconds, backup.seconds - bare, 100.0 * (backup.seconds - bare) / backup.seconds);
    std::printf("%-10s a checksum pass over the file: %.3f s; %.1f %% of the restore\n", engine, sums, 100.0 * sums / restore.seconds);

    // What the backup and restore dialogs run around the same engine calls: the folder made, the
    // dated folder pruned after the backup, the name checked before the restore (limit 5 %).
    const QString dated = QFileInfo(backupFile).absolutePath() + QStringLiteral("/dated/shop.bkp");
    timer.restart();
    RunBackup(db, dated, NameByDate, 16);
    const double dialogBackup = timer.nsecsElapsed() / 1e9;
    timer.restart();
    RunRestore(db, dated);
    const double dialogRestore = timer.nsecsElapsed() / 1e9;
    std::printf("%-10s through the dialogs: backup %.3f s (%+.1f %%), restore %.3f s (%+.1f %%) against the engine's (limit 5 %%)\n",
                engine, dialogBackup, 100.0 * (dialogBackup - backup.seconds) / backup.seconds, dialogRestore,
                100.0 * (dialogRestore - restore.seconds) / restore.seconds);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::atoi(argv[1]) : 1000000;
    QTemporaryDir dir;
    double floorSeconds = 0;
    qint64 floorBytes = 0;
    try {
        SqliteOptions o;
        o.create = true;
        auto db = Db::openFolder(dir.path(), o);
        CreateOrUpgradeDatabase(*db);
        FillSalesLines(*db, n);
        db->exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        const QString file = Db::databaseFileIn(dir.path());
        floorBytes = QFileInfo(file).size();
        floorSeconds = fileCopy(file, dir.filePath(QStringLiteral("copy.db")));
        QFile::remove(dir.filePath(QStringLiteral("copy.db")));
        measure("SQLite", *db, dir.filePath(QStringLiteral("sqlite.bkp")), floorSeconds, floorBytes, 53, 23);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "SQLite: %s\n", e.what());
        return 1;
    }

    if (qEnvironmentVariableIsEmpty("MENSALTO_TEST_PG"))
        return 0;
    PgConnectParams server = PgConnectParams::fromConnInfo(qEnvironmentVariable("MENSALTO_TEST_PG"));
    if (server.database.isEmpty())
        server.database = QStringLiteral("postgres");
    const QString name = QStringLiteral("mt_bench_backup_%1").arg(QCoreApplication::applicationPid());
    int rc = 0;
    try {
        Db::openPostgres(server)->exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'").arg(name));
        PgConnectParams p = server;
        p.database = name;
        auto db = Db::openPostgres(p);
        CreateOrUpgradeDatabase(*db);
        FillSalesLines(*db, n);
        db->exec(QStringLiteral("VACUUM ANALYZE"));
        measure("PostgreSQL", *db, dir.filePath(QStringLiteral("postgres.bkp")), floorSeconds, floorBytes, 0, 0);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "PostgreSQL: %s\n", e.what());
        rc = 1;
    }
    try {
        Db::openPostgres(server)->exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
    } catch (const std::exception &) {
    }
    return rc;
}
