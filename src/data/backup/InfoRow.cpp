/*
 * Writes and reads back the row by which a backup file describes itself, and the table versions
 * kept beside it. Lists are stored as text, "name=value" parts joined by commas, and are looked up
 * by lower-case table name once read. readInfoRow takes nothing in the row on trust: it settles
 * the format first, reads the columns that format has, and then compares the lists with each other
 * before it returns. A restore takes its table names, expected row counts and identity counters
 * from the result.
 */
#include "data/backup/InfoRow.h"

#include "data/DbQuery.h"
#include "data/backup/BackupNames.h"
#include "data/backup/BackupReader.h"
#include "data/backup/Messages.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

// Goes by the table list and not by the stored counts, which may name tables that are not listed.
qint64 BackupInfo::totalRows() const
{
    qint64 n = 0;
    for (const QString &t : tables)
        n += rowCount(t);
    return n;
}

namespace backup {

// Tables without a value are left out, so with tables A and B and a value of 12 for "a" alone the
// text is "A=12". The order and spelling are those of `tables`; the keys of `values` must be
// lower-case.
static QString countsText(const QStringList &tables, const QHash<QString, qint64> &values)
{
    QStringList parts;
    for (const QString &t : tables)
        if (values.contains(t.toLower()))
            parts << t + u'=' + QString::number(values.value(t.toLower()));
    return parts.join(u',');
}

// Empty text is valid and means no counts. A part with no name, no number, a negative number or
// one too large for 64 bits fails the whole text, though parts before it are already in `into`:
// "A=12,B=x" leaves a=12 there and returns false, so the caller must drop the result.
static bool parseCounts(const QString &text, QHash<QString, qint64> &into)
{
    if (text.isEmpty())
        return true;
    for (const QString &part : text.split(u',')) {
        const qsizetype eq = part.lastIndexOf(u'=');
        bool ok = false;
        const qint64 n = eq > 0 ? part.mid(eq + 1).toLongLong(&ok) : 0;
        if (!ok || n < 0)
            return false;
        into.insert(part.left(eq).toLower(), n);
    }
    return true;
}

// readInfoRow compares with these exact words, so a change here makes it refuse files written
// before.
static QString engineWord(DbEngine e)
{
    return e == DbEngine::SQLite ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL");
}

// Expects a file without a BackupInfo table, as the plain CREATE TABLE fails on a second one.
void writeInfoRow(Db &file, const BackupInfo &info)
{
    file.exec(QStringLiteral("CREATE TABLE BackupInfo (FormatVersion INTEGER NOT NULL, Description TEXT NOT NULL, "
                             "TableList TEXT NOT NULL, RowCounts TEXT NOT NULL, Counters TEXT NOT NULL, "
                             "SchemaMajor INTEGER NOT NULL, SchemaMinor INTEGER NOT NULL, Created TEXT NOT NULL, "
                             "SourceEngine TEXT NOT NULL, Checksums TEXT NOT NULL, SourceDatabase TEXT NOT NULL, "
                             "BackupId TEXT NOT NULL)"));
    // Each listed table gets a part, with or without a sum in `info`. A missing one is written as
    // "A=", which readInfoRow refuses, so all sums must be known before this is called.
    QStringList sums;
    for (const QString &t : info.tables)
        sums << t + u'=' + info.checksums.value(t.toLower());
    DbQuery q(file, QStringLiteral("INSERT INTO BackupInfo (FormatVersion, Description, TableList, RowCounts, Counters, "
                                   "SchemaMajor, SchemaMinor, Created, SourceEngine, Checksums, SourceDatabase, BackupId) "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    q.bind(0, info.formatVersion)
        .bind(1, info.description)
        .bind(2, info.tables.join(u','))
        .bind(3, countsText(info.tables, info.rowCounts))
        .bind(4, countsText(info.tables, info.counters))
        .bind(5, info.schemaVersion.major)
        .bind(6, info.schemaVersion.minor)
        .bind(7, info.created)
        .bind(8, engineWord(info.sourceEngine))
        .bind(9, sums.join(u','))
        .bind(10, info.sourceDatabase)
        .bind(11, info.backupId)
        .exec();
}

// A file without the table is no backup; one that has the table but cannot be read, or contradicts
// itself, is damaged.
BackupInfo readInfoRow(const BackupReader &reader, const QString &fileName)
{
    QSqlQuery q(reader.connection());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'BackupInfo'")))
        refuse(BackupFault::Damaged, fileName, q.lastError().databaseText());
    if (!q.next())
        refuse(BackupFault::NotABackup, fileName);
    if (!q.exec(QStringLiteral("SELECT FormatVersion FROM BackupInfo")) || !q.next())
        refuse(BackupFault::Damaged, fileName, q.lastError().databaseText());
    // Read by itself first, because the columns to ask for depend on it. A value that is not a
    // number reads as 0 and is refused as another version.
    const int format = q.value(0).toInt();
    if (format != 1 && format != BackupFormatVersion)
        refuse(BackupFault::OtherVersion, fileName);
    // Format 1 is read without these columns, so its checksums, source database and backup id stay
    // empty.
    const QString later = format >= 2 ? QStringLiteral(", Checksums, SourceDatabase, BackupId") : QString();
    if (!q.exec(QStringLiteral("SELECT FormatVersion, Description, TableList, RowCounts, Counters, SchemaMajor, "
                               "SchemaMinor, Created, SourceEngine") + later + QStringLiteral(" FROM BackupInfo")))
        refuse(BackupFault::Damaged, fileName, q.lastError().databaseText());
    if (!q.next())
        refuse(BackupFault::Damaged, fileName);
    BackupInfo info;
    info.formatVersion = q.value(0).toInt();
    info.description = q.value(1).toString();
    const QString list = q.value(2).toString();
    // Splitting an empty text would give one empty name instead of none.
    info.tables = list.isEmpty() ? QStringList() : list.split(u',');
    const bool countsOk = parseCounts(q.value(3).toString(), info.rowCounts) && parseCounts(q.value(4).toString(), info.counters);
    info.schemaVersion = TableVersion{q.value(5).toInt(), q.value(6).toInt()};
    info.created = DbValue::toTimestamp(q.value(7));
    const QString engine = q.value(8).toString();
    // An unknown word becomes SQLite only for the moment: the test of `engine` below refuses the
    // file.
    info.sourceEngine = engine == u"PostgreSQL" ? DbEngine::PostgreSQL : DbEngine::SQLite;
    bool sumsOk = true;
    if (format >= 2) {
        const QString sums = q.value(9).toString();
        for (const QString &part : sums.isEmpty() ? QStringList() : sums.split(u',')) {
            const qsizetype eq = part.lastIndexOf(u'=');
            const QString hex = part.mid(eq + 1);
            // Only the length of a sum is tested here, not whether it matches the table's rows.
            sumsOk = sumsOk && eq > 0 && hex.size() == 64;
            info.checksums.insert(part.left(eq).toLower(), hex);
        }
        info.sourceDatabase = q.value(10).toString();
        info.backupId = q.value(11).toString();
    }
    bool tablesOk = countsOk && sumsOk && (engine == u"SQLite" || engine == u"PostgreSQL");
    QSet<QString> seen;
    for (const QString &t : info.tables) {
        // Names are compared without case, so "A" and "a" in one list count as a duplicate. Each
        // table needs a row count and, from format 2, a checksum; a counter may be missing.
        tablesOk = tablesOk && plainIdentifier(t) && !reservedTableName(t) && !seen.contains(t.toLower())
            && info.rowCounts.contains(t.toLower()) && (format < 2 || info.checksums.contains(t.toLower()));
        seen.insert(t.toLower());
    }
    if (!tablesOk)
        refuse(BackupFault::Damaged, fileName);
    return info;
}

// With `db` null the connection is a backup file's, read as SQLite; otherwise `db` tells the
// engine and raises the errors. No SchemaInfo table gives an empty result, not an error, and of
// names differing only in case the last row read wins.
QHash<QString, SchemaRow> readSchemaRows(const QSqlDatabase &connection, const Db *db)
{
    QHash<QString, SchemaRow> rows;
    QSqlQuery q(connection);
    q.setForwardOnly(true);
    // PostgreSQL folds the unquoted name to lower case when the table is created, while SQLite
    // keeps it as written, so there it is lowered for the comparison.
    const QString exists = db && db->isPostgres()
        ? QStringLiteral("SELECT 1 FROM information_schema.tables WHERE table_schema = current_schema() AND table_name = 'schemainfo'")
        : QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND lower(name) = 'schemainfo'");
    if (!q.exec(exists))
        raiseSql(q.lastError(), db);
    if (!q.next())
        return rows;
    if (!q.exec(QStringLiteral("SELECT TableName, Description, UserMajor, UserMinor FROM SchemaInfo")))
        raiseSql(q.lastError(), db);
    while (q.next()) {
        SchemaRow r{DbValue::toText(q.value(0)), DbValue::toText(q.value(1)),
                    TableVersion{DbValue::toInt(q.value(2)), DbValue::toInt(q.value(3))}};
        rows.insert(r.table.toLower(), r);
    }
    return rows;
}

// A table already there is kept with its rows.
void createSchemaInfo(Db &file)
{
    file.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS SchemaInfo (TableName VARCHAR(40) NOT NULL PRIMARY KEY, "
                             "Description VARCHAR(40), UserMajor INTEGER, UserMinor INTEGER)"));
}

} // namespace backup
