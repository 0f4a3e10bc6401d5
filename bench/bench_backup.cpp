// Backup and restore of a database of schema 2.1 holding N sales slip lines (8 lines a slip), on
// SQLite and, when MENSALTO_TEST_PG names a server, on PostgreSQL. Prints MB/s (of the backup file)
// and rows/s next to a plain copy of the same SQLite database file, synced to disk; next to the
// figures before the backups carried checksums (SQLite: 53 MB/s backup, 23 MB/s restore). The
// floors, written apart from the program: on SQLite the backup's fair floor, the work a backup must
// do on the engine's own interface: its online backup of the database into a file, the checksums
// of the tables computed as the backup stores them (and checked to equal the ones it stored), the
// database or the file checked by PRAGMA quick_check, synced; the faster of two ways of arranging
// it (the checks after the copy or beside it). Then the backup file attached and each table
// emptied and filled by one INSERT ... SELECT in one transaction, the file's quick check and
// checksums beside it (the restore's); on PostgreSQL the
// same tables written out by COPY in one snapshot, and read back by COPY into the emptied tables in
// one transaction. Each restore floor is checked to leave the same rows as the restore. The
// PostgreSQL backup also gets the floor that leaves a file on the disk, as a backup does: the same
// COPY text written to a file and synced, and what SQLite alone takes to build the same file.
// For SQLite it also prints SQLite's bare page copy of the file (the online backup alone), and
// what the backup takes beyond it.
// Last, what each piece of the machinery that is there for speed alone gains: the backup and the
// restore with it and without it, in turns.
// Usage: bench_backup [N [TURNS]]   (default 1,000,000 lines, 3 turns)

#include "SalesLines.h"

#include "data/BackupFile.h"
#include "data/Db.h"
#include "data/DbBulkInsert.h"
#include "data/DbTransaction.h"
#include "data/Schema.h"
#include "data/backup/Machinery.h"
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
#include <string>
#include <thread>

#include <cstdio>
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
    while (sqlite3_backup_step(b, 1024) == SQLITE_OK) {
    }
    sqlite3_backup_finish(b);
    sqlite3_close_v2(dest);
}

sqlite3 *openFile(const QString &fileName, int flags)
{
    sqlite3 *h = nullptr;
    sqlite3_open_v2(QFile::encodeName(fileName).constData(), &h, flags, nullptr);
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
    QStringList hex;
    QList<qint64> rows;
};

Sums floorChecksums(sqlite3 *h, const QStringList &tables)
{
    Sums out;
    std::string frames;
    frames.reserve(1 << 17);
    EVP_MD_CTX *md = EVP_MD_CTX_new();
    const auto put = [&frames](const auto &value) { frames.append(reinterpret_cast<const char *>(&value), sizeof value); };
    for (const QString &t : tables) {
        EVP_DigestInit_ex(md, EVP_sha256(), nullptr);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(h, ("SELECT * FROM \"" + t.toUtf8() + "\" ORDER BY rowid").constData(), -1, &st, nullptr);
        const int columns = sqlite3_column_count(st);
        qint64 rows = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c) {
                switch (const int type = sqlite3_column_type(st, c)) {
                case SQLITE_INTEGER:
                    frames += 'I';
                    put(qToLittleEndian<qint64>(sqlite3_column_int64(st, c)));
                    break;
                case SQLITE_FLOAT:
                    frames += 'F';
                    put(sqlite3_column_double(st, c));
                    break;
                case SQLITE_TEXT:
                case SQLITE_BLOB: {
                    const char *p = type == SQLITE_TEXT ? reinterpret_cast<const char *>(sqlite3_column_text(st, c))
                                                        : static_cast<const char *>(sqlite3_column_blob(st, c));
                    const int n = sqlite3_column_bytes(st, c);
                    frames += type == SQLITE_TEXT ? 'T' : 'B';
                    put(qToLittleEndian<quint32>(quint32(n)));
                    frames.append(p, size_t(n));
                    break;
                }
                default: frames += 'N';
                }
            }
            frames += '\n';
            ++rows;
            if (frames.size() >= 65536) {
                EVP_DigestUpdate(md, frames.data(), frames.size());
                frames.clear();
            }
        }
        sqlite3_finalize(st);
        EVP_DigestUpdate(md, frames.data(), frames.size());
        frames.clear();
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(md, digest, &length);
        out.hex << QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex());
        out.rows << rows;
    }
    EVP_MD_CTX_free(md);
    return out;
}

// True when PRAGMA quick_check of connection h answers "ok".
bool quickCheckOk(sqlite3 *h)
{
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(h, "PRAGMA quick_check", -1, &st, nullptr);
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
// by PRAGMA quick_check and the checksums of its tables computed, the transaction committed once
// both are done.
BackupFloor sqliteRestoreFloor(const QString &database, const QString &backupFile, const QStringList &tables)
{
    BackupFloor f;
    QElapsedTimer timer;
    timer.start();
    sqlite3 *summer = openFile(backupFile, SQLITE_OPEN_READONLY), *checker = openFile(backupFile, SQLITE_OPEN_READONLY);
    std::thread summing([&] { f.sums = floorChecksums(summer, tables); });
    std::thread checking([&] { f.checked = quickCheckOk(checker); });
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

// What building the backup file costs SQLite alone, without a server or any check: a new file
// (written as the backup writes its own, without a journal), the tables of the backup file
// attached created as it declares them and filled row by row (a WHERE clause keeps SQLite from
// copying its stored records as they are: a backup of a server makes every record from values),
// then the indexes, committed and synced.
double sqliteBuildFloor(const QString &backupFile, const QString &target)
{
    for (const char *suffix : {"", "-journal"})
        QFile::remove(target + QLatin1String(suffix));
    QElapsedTimer timer;
    timer.start();
    sqlite3 *h = nullptr;
    sqlite3_open_v2(QFile::encodeName(target).constData(), &h, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_exec(h, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; PRAGMA cache_size = -65536", nullptr, nullptr, nullptr);
    attachBackup(h, backupFile);
    sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
    const auto statements = [h](const char *select) {
        QList<QByteArray> sql;
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(h, select, -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            sql << QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        return sql;
    };
    const auto run = [h](const QByteArray &sql) {
        char *error = nullptr;
        if (sqlite3_exec(h, sql.constData(), nullptr, nullptr, &error) != SQLITE_OK) {
            std::fprintf(stderr, "floor: %s: %s\n", sql.constData(), error);
            sqlite3_free(error);
        }
    };
    const QList<QByteArray> tables =
        statements("SELECT name FROM floor_backup.sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' ORDER BY rowid");
    for (const QByteArray &create :
         statements("SELECT sql FROM floor_backup.sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' ORDER BY rowid"))
        run(create);
    for (const QByteArray &t : tables)
        run("INSERT INTO main.\"" + t + "\" SELECT * FROM floor_backup.\"" + t + "\" WHERE 1");
    for (const QByteArray &index : statements("SELECT sql FROM floor_backup.sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY rowid"))
        run(index);
    sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close_v2(h);
    const int fd = ::open(QFile::encodeName(target).constData(), O_RDONLY);
    ::fsync(fd);
    ::close(fd);
    return timer.nsecsElapsed() / 1e9;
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
        PQputCopyData(c, data[i].constData(), int(data[i].size()));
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
        // machine one run can be slowed by its neighbours. The backup and its two floors again, in
        // turns, the best of three each.
        double best = 1e9, bestFloor = 1e9, bestFileFloor = 1e9, bestBuild = 1e9;
        const QString built = backupFile + QStringLiteral(".built");
        for (int turn = 0; turn < 3; ++turn) {
            bestBuild = std::min(bestBuild, sqliteBuildFloor(backupFile, built));
            CopyData data;
            bestFloor = std::min(bestFloor, postgresBackupFloor(db.pgParams(), db.tableNames(), data));
            const QString dump = backupFile + QStringLiteral(".copy");
            bestFileFloor = std::min(bestFileFloor, postgresBackupFloor(db.pgParams(), db.tableNames(), data, dump));
            QFile::remove(dump);
            timer.restart();
            WriteBackupFile(db, backupFile, QStringLiteral("メンサルト　mensalto210-fullbackup"), db.tableNames());
            best = std::min(best, timer.nsecsElapsed() / 1e9);
        }
        QStringList sums;
        for (const QString &t : info.tables)
            sums << info.checksums.value(t.toLower());
        const bool sameBuild = liveChecksums(built, info.tables) == sums;
        QFile::remove(built);
        std::printf("%-10s backup in turns, best of three: %.3f s; floor (COPY out) %.3f s  ratio %.2f; floor (into a file, synced) "
                    "%.3f s  ratio %.2f\n",
                    engine, best, bestFloor, best / bestFloor, bestFileFloor, best / bestFileFloor);
        std::printf("%-10s   and what SQLite alone takes to build the same file (the backup attached, its tables filled row by row, "
                    "the indexes, synced; no checks) %.3f s  ratio %.2f%s\n",
                    engine, bestBuild, best / bestBuild, sameBuild ? "" : "  (the floor's rows differ from the backup's)");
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

// What each piece of the backup's machinery that is there for speed alone gains: the backup (and,
// where the piece serves it, the restore) with the piece and without it, in turns, the best of
// `turns` each; the ratio is the time without over the time with (above 1: the piece gains).
void machineryGains(const char *engine, Db &db, const QString &backupFile, int turns)
{
    struct Piece {
        const char *name;
        bool backup::Machinery::*on;
        bool backup, restore; // what it serves on this engine
    };
    const bool sqlite = db.isSqlite();
    const Piece pieces[] = {
        {"the file layer that gathers page writes", &backup::Machinery::gatheredWrites, !sqlite, false},
        {"the background sync thread", &backup::Machinery::backgroundSync, true, false},
    };
    const QString description = QStringLiteral("メンサルト　mensalto210-fullbackup");
    for (const Piece &piece : pieces) {
        if (!piece.backup && !piece.restore)
            continue;
        double best[2][2] = {{1e9, 1e9}, {1e9, 1e9}}; // [with, without][backup, restore]
        for (int turn = 0; turn < turns; ++turn) {
            for (int without = 0; without < 2; ++without) {
                backup::machinery().*piece.on = without == 0;
                QElapsedTimer timer;
                timer.start();
                WriteBackupFile(db, backupFile, description, db.tableNames());
                best[without][0] = std::min(best[without][0], timer.nsecsElapsed() / 1e9);
                if (piece.restore) {
                    timer.restart();
                    RestoreBackup(db, backupFile);
                    best[without][1] = std::min(best[without][1], timer.nsecsElapsed() / 1e9);
                }
            }
        }
        backup::machinery().*piece.on = true;
        std::printf("%-10s %s: backup %.3f s with, %.3f s without, %.2f", engine, piece.name, best[0][0], best[1][0],
                    best[1][0] / best[0][0]);
        if (piece.restore)
            std::printf("; restore %.3f s with, %.3f s without, %.2f", best[0][1], best[1][1], best[1][1] / best[0][1]);
        std::printf("\n");
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int turns = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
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
        machineryGains("SQLite", *db, dir.filePath(QStringLiteral("sqlite.bkp")), turns);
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
        machineryGains("PostgreSQL", *db, dir.filePath(QStringLiteral("postgres.bkp")), turns);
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
