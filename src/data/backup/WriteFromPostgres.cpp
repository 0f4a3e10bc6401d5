#include "data/backup/Writing.h"

#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/backup/BackgroundSync.h"
#include "data/backup/BackupNames.h"
#include "data/backup/CopyStream.h"
#include "data/backup/CopyWriter.h"
#include "data/backup/FileCheck.h"
#include "data/backup/GatheredWrites.h"
#include "data/backup/InfoRow.h"
#include "data/backup/Checksums.h"
#include "data/backup/Messages.h"
#include "data/backup/TableLayouts.h"

#include <memory>

namespace backup {

BackupInfo writeFromPostgres(Db &db, const QString &temp, const QString &target, BackupInfo info, const QList<SourceTable> &tables,
                             const BackupProgress &progress, BackgroundSync &sync)
{
    SqliteOptions o;
    o.create = true;
    o.vfs = QString::fromLatin1(gathered::name());
    std::unique_ptr<Db> file = Db::openSqliteFile(temp, o);
    // A temporary file that is thrown away on any failure and synced before it is renamed: no
    // journal while it is written. Its page cache holds up to 64 MB: the indexes are sorted in
    // memory, and a file of that size is still in the cache when its pages are checked at the end,
    // so that the check reads no page back. A larger file is written out as the cache fills, and the
    // check reads back what the cache no longer holds; the memory stays bounded either way.
    file->exec(QStringLiteral("PRAGMA journal_mode = OFF"));
    file->exec(QStringLiteral("PRAGMA synchronous = OFF"));
    file->exec(QStringLiteral("PRAGMA cache_size = -65536"));
    DbTransaction snapshot(db, TxMode::ReadSnapshot);
    info.schemaVersion = sourceVersion(db);
    QList<TableLayout> layouts;
    // The rows are counted as they are copied; the server's own estimate serves the progress.
    QStringList stored, quoted;
    for (const SourceTable &t : tables) {
        stored << t.stored;
        quoted << quotedStoredName(t.stored);
    }
    qint64 total = 0;
    {
        DbQuery estimate(db, QStringLiteral("SELECT c.reltuples FROM unnest(string_to_array(CAST(? AS text), chr(10))) AS t(name) "
                                            "JOIN pg_class c ON c.oid = to_regclass(t.name)"));
        estimate.bind(0, quoted.join(u'\n')).exec();
        while (estimate.next())
            total += std::max<qint64>(0, qint64(estimate.real(0)));
    }
    const QList<QList<CatalogColumn>> catalogs = postgresCatalogs(db, stored);
    for (int i = 0; i < tables.size(); ++i) {
        const SourceTable &t = tables[i];
        layouts << makeLayout(t.stored, catalogs.value(i));
        const ColumnDef *id = layouts.last().def.identityColumn();
        if (!id)
            continue;
        DbQuery seq(db, QStringLiteral("SELECT pg_sequence_last_value(CAST(pg_get_serial_sequence(CAST(? AS text), "
                                       "CAST(? AS text)) AS regclass))"));
        seq.bind(0, quotedStoredName(t.stored)).bind(1, id->name.toLower());
        info.counters.insert(t.name.toLower(), seq.first() ? seq.int64(0) : 0);
    }
    const QHash<QString, SchemaRow> schemaRows = readSchemaRows(db.connection(), &db);

    DbTransaction tx(*file);
    createSchemaInfo(*file);
    {
        DbQuery ins(*file, QStringLiteral("INSERT INTO SchemaInfo (TableName, Description, UserMajor, UserMinor) VALUES (?, ?, ?, ?)"));
        for (const SourceTable &t : tables) {
            const auto it = schemaRows.constFind(t.name.toLower());
            if (it != schemaRows.constEnd())
                ins.bind(0, it->table).bind(1, it->description).bind(2, it->version.major).bind(3, it->version.minor).exec();
        }
    }
    // Every table made first, without its indexes; the indexes of each are built once its rows are
    // in, which is cheaper than keeping them up to date row by row.
    QList<QStringList> sql;
    for (const TableLayout &layout : std::as_const(layouts)) {
        sql << createSql(DbEngine::SQLite, layout);
        file->exec(sql.last().first());
    }
    std::vector<std::unique_ptr<CopyWriter>> writers;
    std::vector<CopySource> sources;
    for (int i = 0; i < tables.size(); ++i) {
        const TableDef &def = layouts[i].def;
        writers.push_back(std::make_unique<CopyWriter>(*file, def));
        sources.push_back({(QStringLiteral("SELECT ") + selectColumns(def).join(u',') + QStringLiteral(" FROM ") + SqlName(tables[i].stored)).toUtf8(),
                           writers.back().get()});
    }
    qint64 done = 0;
    QStringList sums; // each table's checksum, as its rows were written, or empty
    {
        CopyStream stream(db, std::move(sources));
        for (int i = 0; i < tables.size(); ++i) {
            const qint64 before = done;
            const qint64 copied = stream.writeNext([&](qint64 rows) {
                if ((before + rows) / ProgressEvery != done / ProgressEvery && total > 0)
                    report(progress, int(80.0 * std::min(before + rows, total) / total));
                done = before + rows;
            });
            sums << writers[size_t(i)]->checksum();
            for (qsizetype k = 1; k < sql[i].size(); ++k)
                file->exec(sql[i][k]);
            info.rowCounts.insert(tables[i].name.toLower(), copied);
        }
    }
    writers.clear();
    tx.commit();
    writeOutGathered(*file, target);
    // The rows go to the disk while their checksums are read.
    sync.start(temp);
    // The tables whose rows could not be followed as they were written are summed from the file
    // itself, on connections of their own (the check of the file then counts its rows against the
    // rows copied).
    QStringList names;
    QList<int> unsummed;
    for (int i = 0; i < tables.size(); ++i)
        if (sums[i].isEmpty()) {
            names << layouts[i].def.name;
            unsummed << i;
        }
    if (!names.isEmpty()) {
        const QStringList read = fileChecksums(temp, names);
        for (int k = 0; k < unsummed.size(); ++k)
            sums[unsummed[k]] = read.value(k);
    }
    for (int i = 0; i < tables.size(); ++i)
        info.checksums.insert(tables[i].name.toLower(), sums.value(i));
    {
        DbTransaction infoTx(*file);
        writeInfoRow(*file, info);
        infoTx.commit();
    }
    snapshot.rollback();
    file->exec(QStringLiteral("PRAGMA application_id = %1").arg(BackupApplicationId));
    file->exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
    writeOutGathered(*file, target);
    // The structure of every page, checked on this connection while the file goes to the disk: the
    // pages it wrote are still in its cache. A connection of its own reads the whole file back by
    // read calls: that check took 0.36-0.70 s of a backup of 0.94-1.73 s, this one 0.07 s
    // (bench_backup 300000, load 11-30).
    const QString verdict = quickCheck(file->sqliteHandle(), {});
    if (!verdict.isEmpty())
        refuse(BackupFault::Damaged, temp, verdict);
    return info;
}

} // namespace backup
