#include "data/backup/Writing.h"

#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/backup/BackgroundSync.h"
#include "data/backup/BackupNames.h"
#include "data/backup/BackupReader.h"
#include "data/backup/Checksums.h"
#include "data/backup/FileCheck.h"
#include "data/backup/InfoRow.h"
#include "data/backup/Messages.h"

#include <QFile>
#include <QSet>

#include <sqlite3.h>

#include <atomic>
#include <functional>
#include <thread>

namespace backup {

// Connections of their own that read the very rows the connection of db reads: while one more
// connection holds the write lock, so that nothing can be committed, `beginMain` starts the read of
// db's connection and each reader starts its own; then the lock is let go (within milliseconds).
// Empty when the lock is not had within a moment or a connection cannot be opened (a read-only
// folder, say): `beginMain` has then run alone and the caller works without them.
static Readers snapshotReaders(Db &db, int count, const std::function<void()> &beginMain)
{
    sqlite3 *lock = nullptr;
    Readers readers;
    bool locked = false;
    try {
        lock = openReader(db.fileName(), true);
        sqlite3_busy_timeout(lock, 2000);
        locked = sqlite3_exec(lock, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
        if (locked) {
            for (int i = 0; i < count; ++i) {
                readers.handles.push_back(openReader(db.fileName(), true));
                if (sqlite3_exec(readers.handles.back(), "BEGIN; SELECT COUNT(*) FROM sqlite_master", nullptr, nullptr, nullptr)
                    != SQLITE_OK)
                    throw DbError(DbErrorKind::Other, QString::fromUtf8(sqlite3_errmsg(readers.handles.back())));
            }
        }
    } catch (const DbError &) {
        readers = Readers();
    }
    if (!locked)
        readers = Readers();
    try {
        beginMain();
    } catch (...) {
        sqlite3_close_v2(lock);
        throw;
    }
    sqlite3_close_v2(lock); // rolls the lock's transaction back
    return readers;
}

// From SQLite: the online backup of the whole file inside one read transaction, then everything
// that was not asked for is dropped from the copy. While the pages are copied, connections reading
// the same snapshot check the database (quick_check) and compute the table checksums; the copy
// holds those very pages, so they are its own. `checked` tells whether that happened (else the
// checksums are computed from the written file and the caller checks the file).
BackupInfo writeFromSqlite(Db &db, const QString &temp, BackupInfo info, const QList<SourceTable> &tables,
                           const BackupProgress &progress, bool &checked, BackgroundSync &sync)
{
    QStringList stored;
    for (const SourceTable &t : tables)
        stored << t.stored;
    QStringList sums;
    QList<qint64> counted; // rows of each table, as the checksums read them
    {
        DbTransaction snapshot(db, TxMode::ReadSnapshot);
        Readers readers; // one reads the checksums, the other checks the database
        if (db.inTransaction() && db.transactionDepth() > 1)
            db.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
        else
            readers = snapshotReaders(db, 2, [&] { db.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master")); });
        checked = !readers.empty();

        std::atomic<bool> cancel{false};
        QString verdict, sumsFailure;
        std::jthread checking, summing;
        if (checked) {
            // The whole database when the backup holds all of it, else the tables it holds.
            QSet<QString> all;
            for (const QString &n : db.tableNames())
                if (!reservedTableName(n))
                    all.insert(n.toLower());
            for (const QString &n : stored)
                all.remove(n.toLower());
            const QStringList scope = all.isEmpty() ? QStringList() : stored;
            sqlite3 *checker = readers.handles.back();
            checking = std::jthread([&, checker, scope] { verdict = quickCheck(checker, scope); });
            summing = std::jthread([&, summer = readers.handles.front()] {
                try {
                    sums = tableChecksums(summer, stored, &cancel, &counted);
                } catch (const DbError &e) {
                    sumsFailure = e.message();
                }
            });
        }
        // However the copy ends, the readers stop and are waited for before their connections close.
        struct StopReaders {
            std::atomic<bool> &cancel;
            std::jthread &a, &b;
            sqlite3 *checker;
            ~StopReaders()
            {
                cancel = true;
                if (checker && a.joinable())
                    sqlite3_interrupt(checker);
                if (a.joinable())
                    a.join();
                if (b.joinable())
                    b.join();
            }
        } stopReaders{cancel, checking, summing, checked ? readers.handles.back() : nullptr};

        info.schemaVersion = sourceVersion(db);
        QHash<QString, qint64> sequences;
        if (db.tableExists(QStringLiteral("sqlite_sequence"))) {
            DbQuery q(db, QStringLiteral("SELECT name, seq FROM sqlite_sequence"));
            q.exec();
            while (q.next())
                sequences.insert(q.text(0).toLower(), q.int64(1));
        }
        for (const SourceTable &t : tables) {
            // Readers of the snapshot count the rows as they sum them.
            if (!checked)
                info.rowCounts.insert(t.name.toLower(),
                                      db.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + SqlName(t.stored)).toLongLong());
            if (sequences.contains(t.stored.toLower()))
                info.counters.insert(t.name.toLower(), sequences.value(t.stored.toLower()));
        }

        sqlite3 *dest = nullptr;
        const QByteArray path = QFile::encodeName(temp);
        int rc = sqlite3_open_v2(path.constData(), &dest, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        auto destError = [&](const char *what) {
            const QString message = QString::fromUtf8(dest ? sqlite3_errmsg(dest) : sqlite3_errstr(rc));
            const int code = dest ? sqlite3_extended_errcode(dest) : rc;
            const int systemError = dest ? sqlite3_system_errno(dest) : 0;
            sqlite3_close_v2(dest);
            const bool io = (code & 0xff) == SQLITE_IOERR || (code & 0xff) == SQLITE_FULL;
            return DbError(ClassifySqliteError(code, message), QString::fromLatin1(what) + QStringLiteral(": ") + message,
                           QString::number(code), io ? (systemError ? systemError : code) : 0);
        };
        if (rc != SQLITE_OK)
            throw destError("backup file");
        // A temporary file, thrown away on any failure and synced before it is renamed: no journal
        // while the pages are copied in.
        sqlite3_exec(dest, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
        sqlite3_backup *b = sqlite3_backup_init(dest, "main", db.sqliteHandle(), "main");
        if (!b)
            throw destError("backup");
        try {
            int busy = 0;
            for (;;) {
                rc = sqlite3_backup_step(b, 1024);
                const int total = sqlite3_backup_pagecount(b);
                if (total > 0)
                    report(progress, int(70.0 * (total - sqlite3_backup_remaining(b)) / total));
                if (rc == SQLITE_DONE)
                    break;
                if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
                    if (++busy > 500)
                        break;
                    sqlite3_sleep(20);
                    continue;
                }
                if (rc != SQLITE_OK)
                    break;
            }
        } catch (...) {
            sqlite3_backup_finish(b);
            sqlite3_close_v2(dest);
            throw;
        }
        sqlite3_backup_finish(b);
        if (rc != SQLITE_DONE || sqlite3_errcode(dest) != SQLITE_OK) {
            if (rc != SQLITE_DONE && sqlite3_errcode(dest) == SQLITE_OK) {
                sqlite3_close_v2(dest);
                throw DbError(ClassifySqliteError(rc, QString::fromUtf8(sqlite3_errstr(rc))),
                              QString::fromUtf8(sqlite3_errstr(rc)), QString::number(rc));
            }
            throw destError("backup");
        }
        sqlite3_close_v2(dest);
        // The pages go to the disk while the readers finish.
        sync.start(temp);
        if (checking.joinable())
            checking.join();
        if (summing.joinable())
            summing.join();
        if (!verdict.isEmpty())
            raiseDamagedSource(db, verdict);
        if (!sumsFailure.isEmpty())
            raiseDamagedSource(db, sumsFailure);
        if (checked)
            for (int i = 0; i < tables.size(); ++i)
                info.rowCounts.insert(tables[i].name.toLower(), counted.value(i));
        snapshot.rollback();
    }

    // Without readers of the snapshot, the checksums are the written file's own (the drops below
    // leave the tables kept as they are).
    if (!checked)
        sums = fileChecksums(temp, stored);

    // Keep only what was asked for.
    std::unique_ptr<Db> file = Db::openSqliteFile(temp);
    file->exec(QStringLiteral("PRAGMA synchronous = OFF"));
    {
        DbTransaction tx(*file);
        QSet<QString> keep{schemaInfoName().toLower()};
        for (const SourceTable &t : tables)
            keep.insert(t.stored.toLower());
        for (const QString &n : file->tableNames())
            if (!keep.contains(n.toLower()))
                file->exec(QStringLiteral("DROP TABLE ") + quotedStoredName(n));
        createSchemaInfo(*file);
        QStringList drop;
        {
            DbQuery q(*file, QStringLiteral("SELECT TableName FROM SchemaInfo"));
            q.exec();
            while (q.next())
                if (!keep.contains(q.text(0).toLower()))
                    drop << q.text(0);
        }
        for (const QString &n : drop)
            DbQuery(*file, QStringLiteral("DELETE FROM SchemaInfo WHERE TableName = ?")).bind(0, n).exec();
        // The source's identity is its own, never a backup's.
        file->exec(QStringLiteral("DROP TABLE IF EXISTS DbIdentity"));
        for (int i = 0; i < tables.size(); ++i)
            info.checksums.insert(tables[i].name.toLower(), sums.value(i));
        writeInfoRow(*file, info);
        tx.commit();
    }
    file->exec(QStringLiteral("PRAGMA application_id = %1").arg(BackupApplicationId));
    file->exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
    return info;
}

} // namespace backup
