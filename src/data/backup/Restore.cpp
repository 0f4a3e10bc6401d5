// The restore of a backup file into either engine.

#include "data/BackupFile.h"

#include "data/DbBulkInsert.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/PostgresHandle.h"
#include "data/Schema.h"
#include "data/SchemaAdditions.h"
#include "data/SqlFunctions.h"
#include "data/SqliteWorkSettings.h"
#include "data/backup/BackupNames.h"
#include "data/backup/BackupReader.h"
#include "data/backup/CopyFeed.h"
#include "data/backup/FileCheck.h"
#include "data/backup/InfoRow.h"
#include "data/backup/Messages.h"
#include "data/backup/TableLayouts.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <functional>
#include <limits>
#include <optional>

namespace backup {
namespace {

QString storedSqliteName(Db &db, const QString &table)
{
    DbQuery q(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND lower(name) = lower(?)"));
    q.bind(0, table);
    return q.first() ? q.text(0) : table;
}

// The identity counter of a PostgreSQL table: its sequence and whether it belongs to an identity
// column (ALTER TABLE ... RESTART) or to a serial one (ALTER SEQUENCE ... RESTART). Both are undone
// with the transaction, unlike setval.
void restartPostgresCounter(Db &db, const TableDef &def, const ColumnDef &id, qint64 next)
{
    DbQuery q(db, QStringLiteral("SELECT a.attidentity <> '', pg_get_serial_sequence(CAST(? AS text), CAST(? AS text)) "
                                 "FROM pg_attribute a WHERE a.attrelid = to_regclass(CAST(? AS text)) AND a.attname = ?"));
    q.bind(0, def.name.toLower()).bind(1, id.name.toLower()).bind(2, def.name.toLower()).bind(3, id.name.toLower());
    if (!q.first())
        return;
    const bool identity = q.boolean(0);
    const QString sequence = q.text(1);
    q.finish();
    if (identity)
        db.exec(QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 RESTART WITH %3").arg(SqlName(def.name), SqlName(id.name)).arg(next));
    else if (!sequence.isEmpty())
        db.exec(QStringLiteral("ALTER SEQUENCE %1 RESTART WITH %2").arg(sequence).arg(next));
}

// Sets the identity counter of a restored table to where it stood in the backup (or after the
// highest number restored), lower or higher than before.
void setCounter(Db &db, const TableDef &def, qint64 counter)
{
    const ColumnDef *id = def.identityColumn();
    if (!id)
        return;
    const qint64 highest = db.scalar(QStringLiteral("SELECT MAX(%1) FROM %2").arg(SqlName(id->name), SqlName(def.name))).toLongLong();
    const qint64 last = std::max(counter, highest);
    if (db.isSqlite()) {
        const QString name = storedSqliteName(db, def.name);
        DbQuery(db, QStringLiteral("DELETE FROM sqlite_sequence WHERE name = ?")).bind(0, name).exec();
        if (last > 0)
            DbQuery(db, QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)")).bind(0, name).bind(1, last).exec();
        return;
    }
    restartPostgresCounter(db, def, *id, last + 1);
}

// A SQLite target reads the backup file directly: attached (read only) for the time of the restore.
class AttachedBackup {
public:
    AttachedBackup(Db &db, const QString &fileName) : m_db(db)
    {
        DbQuery attach(db, QStringLiteral("ATTACH DATABASE ? AS mensalto_backup"));
        attach.bind(0, sqliteUri(fileName, "ro")).exec();
        // Read by read calls, whatever the connection maps: a file shortened from outside is then
        // reported as damaged rather than ending the process.
        db.exec(QStringLiteral("PRAGMA mensalto_backup.mmap_size = 0"));
    }
    ~AttachedBackup()
    {
        try {
            m_db.exec(QStringLiteral("DETACH DATABASE mensalto_backup"));
        } catch (...) {
            // The connection is gone; nothing is left attached to it then.
        }
    }
    AttachedBackup(const AttachedBackup &) = delete;
    AttachedBackup &operator=(const AttachedBackup &) = delete;

private:
    Db &m_db;
};

// Whether the restore that wrote `mark` was committed, asked over a new connection; nothing when the
// server cannot be reached.
std::optional<bool> restoreCommitted(const PgConnectParams &params, const QString &mark)
{
    try {
        std::unique_ptr<Db> again = Db::openPostgres(params);
        DbQuery q(*again, QStringLiteral("SELECT Value FROM DbIdentity WHERE Name = 'restore'"));
        return q.first() && q.text(0) == mark;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// PostgreSQL stores no NUL character in a text: a backup (of SQLite) holding one is refused before
// anything changes, naming where it is.
void refuseNulTexts(const BackupReader &reader, const BackupInfo &info, const QList<TableLayout> &layouts, const QString &fileName)
{
    for (int i = 0; i < layouts.size(); ++i) {
        for (const ColumnDef &c : layouts[i].def.columns) {
            if (c.type != ColType::VarChar && c.type != ColType::Memo)
                continue;
            QSqlQuery q(reader.connection());
            q.setForwardOnly(true);
            if (!q.exec(QStringLiteral("SELECT 1 FROM %1 WHERE typeof(%2) = 'text' AND instr(CAST(%2 AS BLOB), x'00') > 0 LIMIT 1")
                            .arg(quotedStoredName(info.tables[i]), SqlName(c.name))))
                refuse(BackupFault::Damaged, fileName, q.lastError().databaseText());
            if (q.next())
                refuse(BackupFault::CannotStore, fileName,
                       QStringLiteral("テーブル %1 の %2 に NUL 文字を含むテキストがあります。").arg(layouts[i].def.name, c.name));
        }
    }
}

// One table's rows from the feed into the server by one COPY; the number of rows. A file the feed
// could not read is refused as damaged, a text holding a NUL as one the server cannot store.
qint64 copyFromFeed(Db &db, CopyFeed &feed, const QString &target, const QStringList &columns,
                           const std::function<void(qint64 rows)> &sent, const std::function<void(const CopyFeed::Piece &)> &refuseFeed)
{
    PGconn *conn = PostgresHandle(db);
    if (!conn)
        throw DbError(DbErrorKind::Other, QStringLiteral("no PostgreSQL connection"));
    const auto lost = [&] { return DbError(DbErrorKind::ServerUnreachable, QString::fromUtf8(PQerrorMessage(conn)).trimmed()); };
    PGresult *r = PQexec(conn, (QStringLiteral("COPY ") + target + QStringLiteral(" (") + columns.join(QStringLiteral(", "))
                                + QStringLiteral(") FROM STDIN"))
                                   .toUtf8()
                                   .constData());
    if (PQresultStatus(r) != PGRES_COPY_IN)
        throw PostgresResultError(conn, r);
    PQclear(r);
    // However the copy stops early, the server lets go of what it was sent and the connection takes
    // the next statement (the caller rolls the transaction back).
    bool open = true;
    const auto abandon = [&] {
        if (!std::exchange(open, false))
            return;
        PQputCopyEnd(conn, "the restore stopped");
        while (PGresult *rest = PQgetResult(conn))
            PQclear(rest);
    };
    qint64 rows = 0;
    try {
        for (;;) {
            const CopyFeed::Piece piece = feed.next();
            if (!piece.failure.isEmpty() || piece.nulText) {
                abandon();
                refuseFeed(piece);
            }
            if (!piece.bytes.isEmpty() && PQputCopyData(conn, piece.bytes.constData(), int(piece.bytes.size())) != 1)
                throw lost();
            rows += piece.rows;
            sent(rows);
            if (piece.last)
                break;
        }
    } catch (...) {
        abandon();
        throw;
    }
    if (PQputCopyEnd(conn, nullptr) != 1)
        throw lost();
    r = PQgetResult(conn);
    if (PQresultStatus(r) != PGRES_COMMAND_OK)
        throw PostgresResultError(conn, r);
    PQclear(r);
    while (PGresult *rest = PQgetResult(conn))
        PQclear(rest);
    return rows;
}

} // namespace
} // namespace backup

using namespace backup;

namespace {

// After a restore the database holds what the backup holds. A backup of a whole database made
// before a table was added to the schema (AdjuKuri, say) has none of its rows: such a table, the
// program's own, is emptied (not dropped: the layout stays the program's). A backup of a few
// tables leaves the others alone. The names as the database stores them.
QStringList addedTablesNotHeld(const BackupInfo &info, const QHash<QString, QString> &live)
{
    QSet<QString> held;
    for (const QString &t : info.tables)
        held.insert(t.toLower());
    QStringList out;
    for (const TableDef &t : GetMasterTableList()) {
        if (!t.required || held.contains(t.name.toLower()))
            continue;
        if (!IsAddedTable(t))
            return {}; // not a backup of the whole database
        if (const QString stored = live.value(t.name.toLower()); !stored.isEmpty())
            out << stored;
    }
    return out;
}

} // namespace

BackupInfo RestoreBackup(Db &db, const QString &fileName, const BackupExpectation &expect, const BackupProgress &progress)
{
    if (db.isEmptyFolder())
        throw DbError(DbErrorKind::NoData, QStringLiteral("接続先にデータベースがありません。"));
    report(progress, 0);
    // A SQLite target reads the file straight into its tables while the file's pages and rows are
    // still being checked: the restore is committed only once the whole check has passed, and
    // rolled back, leaving everything as it was, when it fails.
    // A server is sent the rows in the same way, the check going on beside it.
    const bool direct = db.isSqlite() && !db.inTransaction();
    std::unique_ptr<DeepFileCheck> deep;
    const BackupInfo info = checkBackupFile(fileName, expect, FileCheck::Thorough, direct || db.isPostgres() ? &deep : nullptr);
    BackupReader reader(fileName);
    QList<TableLayout> layouts;
    QList<bool> inFileOrder; // the file's columns are the layout's, in its order
    for (const QString &t : info.tables) {
        const QList<CatalogColumn> columns = sqliteCatalog(reader.connection(), t, nullptr);
        layouts << makeLayout(t, columns);
        bool same = columns.size() == layouts.last().def.columns.size();
        for (qsizetype c = 0; same && c < columns.size(); ++c)
            same = sameName(columns[c].name, layouts.last().def.columns[c].name);
        inFileOrder << same;
    }
    const QHash<QString, SchemaRow> schemaRows = readSchemaRows(reader.connection(), nullptr);
    // A server's rows are read from the file ahead of their COPY, on a thread of their own.
    std::optional<CopyFeed> feed;
    if (db.isPostgres()) {
        QStringList selects;
        for (int i = 0; i < layouts.size(); ++i)
            selects << QStringLiteral("SELECT ") + selectColumns(layouts[i].def).join(u',') + QStringLiteral(" FROM ")
                           + quotedStoredName(info.tables[i]);
        feed.emplace(fileName, selects);
        EnsurePostgresSqlFunctions(db, false); // the collation of the text columns
    }

    // The mark of this restore, written by its transaction (see restoreCommitted).
    const QString mark = info.backupId.left(36) + u' ' + QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (db.isPostgres())
        db.ensureIdentity();
    const bool marked = db.isSqlite() || db.tableExists(QString::fromUtf16(Db::IdentityTable));

    report(progress, 5);
    std::optional<AttachedBackup> attached;
    if (direct)
        attached.emplace(db, fileName);
    DbTransaction tx(db);
    if (db.isSqlite() && db.scalar(QStringLiteral("PRAGMA application_id")).toLongLong() == 0)
        db.exec(QStringLiteral("PRAGMA application_id = %1").arg(Db::ApplicationId));
    QHash<QString, QString> live;
    for (const QString &n : db.tableNames())
        live.insert(n.toLower(), n);
    const QStringList emptied = addedTablesNotHeld(info, live);
    if (db.isPostgres()) {
        // Every table to be replaced or emptied is held from the start: other seats' saves wait
        // for this transaction (or give up at their lock timeout) and never mix their rows into a
        // table that is emptied by DELETE, as it is where the user may not TRUNCATE.
        for (const TableLayout &layout : layouts) {
            const QString stored = live.value(layout.def.name.toLower());
            if (!stored.isEmpty())
                db.exec(QStringLiteral("LOCK TABLE ") + SqlName(stored) + QStringLiteral(" IN ACCESS EXCLUSIVE MODE"));
        }
        for (const QString &stored : emptied)
            db.exec(QStringLiteral("LOCK TABLE ") + SqlName(stored) + QStringLiteral(" IN ACCESS EXCLUSIVE MODE"));
    }
    const qint64 total = std::max<qint64>(1, info.totalRows());
    qint64 done = 0;
    std::optional<SqliteWorkSettings> sliceCache;
    try {
        for (int i = 0; i < layouts.size(); ++i) {
            const TableLayout &layout = layouts[i];
            const TableDef &def = layout.def;
            const QString stored = live.value(def.name.toLower());
            if (!stored.isEmpty() && sameLayout(liveCatalog(db, stored), def)) {
                // PostgreSQL empties a table fastest by TRUNCATE (undone with the transaction, like
                // DELETE), which needs its own privilege.
                bool truncate = false;
                if (db.isPostgres()) {
                    DbQuery right(db, QStringLiteral("SELECT has_table_privilege(CAST(? AS text), 'TRUNCATE')"));
                    right.bind(0, quotedStoredName(stored));
                    truncate = right.first() && right.boolean(0);
                }
                db.exec((truncate ? QStringLiteral("TRUNCATE TABLE ") : QStringLiteral("DELETE FROM ")) + SqlName(stored));
            } else {
                if (!stored.isEmpty())
                    db.exec(QStringLiteral("DROP TABLE ") + SqlName(stored));
                for (const QString &sql : createSql(db.engine(), layout))
                    db.exec(sql);
            }
            if (const ColumnDef *id = def.identityColumn(); id && db.isPostgres())
                restartPostgresCounter(db, def, *id, 1);

            const QStringList columns = selectColumns(def);
            const QString source = quotedStoredName(info.tables[i]);
            qint64 copied = 0;
            if (attached && inFileOrder[i]) {
                // Straight from file to file in one statement: with the same columns in the same
                // order on both sides the engine moves the stored records and index entries as they
                // are, never decoding a row (the file's tables and indexes were checked above).
                DbQuery(db, QStringLiteral("INSERT INTO main.%1 SELECT * FROM mensalto_backup.%2").arg(SqlName(def.name), source)).exec();
                copied = sqlite3_changes64(db.sqliteHandle());
                done += copied;
            } else if (attached) {
                // Straight from file to file, in slices so that progress and cancelling are seen,
                // with a larger page cache for the indexes filled row by row (records moved as they
                // are fill them in order and need none: a cache costs the first touch of its memory).
                if (!sliceCache)
                    sliceCache.emplace(db);
                constexpr qint64 Slice = 50000;
                DbQuery sliceEnd(db, QStringLiteral("SELECT rowid FROM mensalto_backup.%1 WHERE rowid > ? ORDER BY rowid LIMIT 1 OFFSET %2")
                                         .arg(source).arg(Slice - 1));
                DbQuery copy(db, QStringLiteral("INSERT INTO main.%1 (%2) SELECT %2 FROM mensalto_backup.%3 WHERE rowid > ? AND rowid <= ?")
                                     .arg(SqlName(def.name), columns.join(u','), source));
                qint64 from = std::numeric_limits<qint64>::min();
                for (bool more = true; more;) {
                    sliceEnd.bind(0, from);
                    more = sliceEnd.first();
                    const qint64 to = more ? sliceEnd.int64(0) : std::numeric_limits<qint64>::max();
                    sliceEnd.finish();
                    copy.bind(0, from).bind(1, to).exec();
                    const qint64 n = sqlite3_changes64(db.sqliteHandle());
                    copied += n;
                    done += n;
                    report(progress, 5 + int(90.0 * done / total));
                    from = to;
                }
            } else if (feed) {
                const qint64 before = done;
                copied = copyFromFeed(
                    db, *feed, SqlName(def.name), columns,
                    [&](qint64 rows) {
                        done = before + rows;
                        report(progress, 5 + int(90.0 * done / total));
                    },
                    [&](const CopyFeed::Piece &piece) {
                        if (!piece.nulText)
                            refuse(BackupFault::Damaged, fileName, piece.failure);
                        // Named as the check of every column names it: the first such column.
                        refuseNulTexts(reader, info, layouts, fileName);
                        refuse(BackupFault::CannotStore, fileName,
                               QStringLiteral("テーブル %1 の %2 に NUL 文字を含むテキストがあります。")
                                   .arg(def.name, def.columns.value(piece.column).name));
                    });
            } else {
                DbBulkInsert insert(db, SqlName(def.name), columns);
                QSqlQuery rows(reader.connection());
                rows.setForwardOnly(true);
                if (!rows.exec(QStringLiteral("SELECT ") + columns.join(u',') + QStringLiteral(" FROM ") + source))
                    refuse(BackupFault::Damaged, fileName, rows.lastError().databaseText());
                QVariantList values;
                while (rows.next()) {
                    values.clear();
                    for (int c = 0; c < columns.size(); ++c) {
                        QVariant v = rows.value(c);
                        // Qt reads an empty blob as a null byte array, which it would bind as NULL.
                        if (v.typeId() == QMetaType::QByteArray && v.toByteArray().isNull() && !rows.isNull(c))
                            v = QVariant(QByteArray("", 0));
                        values << v;
                    }
                    insert.add(values);
                    ++copied;
                    if (++done % ProgressEvery == 0)
                        report(progress, 5 + int(90.0 * done / total));
                }
                if (rows.lastError().isValid())
                    refuse(BackupFault::Damaged, fileName, rows.lastError().databaseText());
                insert.finish();
            }
            if (copied != info.rowCount(info.tables[i]))
                refuse(BackupFault::Damaged, fileName, def.name);
            setCounter(db, def, info.counter(info.tables[i]));
            report(progress, 5 + int(90.0 * done / total));
        }
    } catch (const DbError &) {
        // A copy that failed on a damaged file is told as the check tells it.
        if (deep)
            deep->finish(info);
        throw;
    }
    if (deep)
        deep->finish(info);
    for (const QString &stored : emptied)
        db.exec(QStringLiteral("DELETE FROM ") + SqlName(stored));
    const bool haveSchemaInfo = db.tableExists(schemaInfoName());
    for (const TableLayout &layout : layouts) {
        const auto row = schemaRows.constFind(layout.def.name.toLower());
        if (row != schemaRows.constEnd())
            WriteTableVersion(db, row->table, row->description, row->version);
        else if (haveSchemaInfo)
            DbQuery(db, QStringLiteral("DELETE FROM SchemaInfo WHERE lower(TableName) = lower(?)")).bind(0, layout.def.name).exec();
    }
    if (marked) {
        if (db.isSqlite())
            db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS DbIdentity (Name VARCHAR(20) NOT NULL PRIMARY KEY, "
                                   "Value VARCHAR(80) NOT NULL)"));
        DbQuery(db, QStringLiteral("INSERT INTO DbIdentity (Name, Value) VALUES ('restore', ?) "
                                   "ON CONFLICT (Name) DO UPDATE SET Value = excluded.Value"))
            .bind(0, mark)
            .exec();
    }
    try {
        tx.commit();
    } catch (const DbError &e) {
        if (!marked || !db.isPostgres() || e.kind() != DbErrorKind::ServerUnreachable)
            throw;
        // The connection broke while the server committed: whether it did is in the database.
        const std::optional<bool> committed = restoreCommitted(db.pgParams(), mark);
        if (!committed)
            throw DbError(DbErrorKind::ServerUnreachable,
                          QStringLiteral("データベースサーバとの接続が切れたため、リストアが反映されたかどうか確認できません。"));
        if (!*committed)
            throw DbError(DbErrorKind::Other,
                          QStringLiteral("データベースサーバとの接続が切れたため、リストアは反映されていません。データベースは元のままです。"));
    }
    report(progress, 100);
    return info;
}
