/*
 * Decides whether a file is an acceptable backup, going from cheap tests to expensive ones. The
 * header and size are looked at first, then the info row, then each listed table's presence, row
 * count and column names, and last the schema version and description. Meanwhile DeepFileCheck
 * runs SQLite's structure check and the checksums on threads of their own. Those threads only
 * record what they find; finish() joins them and raises it on the calling thread, so a result
 * counts only after finish() has returned.
 */
#include "data/backup/FileCheck.h"

#include "data/backup/BackupNames.h"
#include "data/backup/BackupReader.h"
#include "data/backup/Checksums.h"
#include "data/backup/InfoRow.h"
#include "data/backup/Messages.h"
#include "data/backup/TableLayouts.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

namespace backup {

// The problems PRAGMA quick_check finds (of the whole database, or of the named tables and their
// indexes), empty when there are none.
QString quickCheck(sqlite3 *h, const QStringList &tables)
{
    QStringList statements;
    // No names means one check of the whole database; otherwise each table gets its own statement.
    if (tables.isEmpty())
        statements << QStringLiteral("PRAGMA quick_check");
    for (const QString &t : tables)
        statements << QStringLiteral("PRAGMA quick_check(%1)").arg(quotedStoredName(t));
    QStringList problems;
    for (const QString &sql : statements) {
        sqlite3_stmt *st = nullptr;
        int rc = sqlite3_prepare_v2(h, sql.toUtf8().constData(), -1, &st, nullptr);
        if (rc == SQLITE_OK) {
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
                const QString line = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
                if (line != u"ok")
                    problems << line;
            }
        }
        // A statement that could not be prepared ends up here too, so a check that did not run to
        // its end counts as a problem.
        if (rc != SQLITE_DONE)
            problems << QString::fromUtf8(sqlite3_errmsg(h));
        sqlite3_finalize(st);
    }
    return problems.mid(0, 3).join(u'\n');
}

DeepFileCheck::DeepFileCheck(const QString &fileName, const BackupInfo &info, FileCheck level) : m_fileName(fileName), m_tables(info.tables)
{
    // At this level no thread is started, and finish() then has nothing to report.
    if (level == FileCheck::Written)
        return;
    try {
        // The structure check gets a connection of its own, as it runs while the caller reads the
        // file. If opening fails, the message is kept for finish() instead of being thrown from
        // the constructor.
        m_checker = openReader(fileName, false);
        // A negative cache size is in KiB, so this is 64 MiB.
        sqlite3_exec(m_checker, "PRAGMA cache_size = -65536", nullptr, nullptr, nullptr);
    } catch (const DbError &e) {
        m_structureFailure = e.message();
    }
    if (m_checker) {
        const char *sql = level == FileCheck::Thorough ? "PRAGMA integrity_check" : "PRAGMA quick_check";
        m_structure = std::jthread([this, sql] { checkStructure(sql); });
    }
    if (info.formatVersion >= 2 && level == FileCheck::Thorough) {
        m_summing = std::jthread([this] {
            try {
                // An exception leaving a thread's function would end the program, so the message
                // is stored for finish() to raise.
                m_sums = fileChecksums(m_fileName, m_tables, &m_cancel);
            } catch (const DbError &e) {
                m_sumsFailure = e.message();
            }
        });
    }
}

DeepFileCheck::~DeepFileCheck()
{
    // Both threads are told to stop before they are waited for. The interrupt must precede join(),
    // which closes the connection; after finish() the handle is null and nothing is left to stop.
    m_cancel = true;
    if (m_checker && m_structure.joinable())
        sqlite3_interrupt(m_checker);
    join();
}

// Waits for both; raises BackupRefused when either found the file damaged.
void DeepFileCheck::finish(const BackupInfo &info)
{
    // This has to be asked before the join, after which a thread is no longer joinable. The
    // results are read only after it, when no thread can still be writing them.
    const bool summed = m_summing.joinable();
    join();
    if (!m_structureFailure.isEmpty())
        refuse(BackupFault::Damaged, m_fileName, m_structureFailure);
    if (!summed)
        return;
    if (!m_sumsFailure.isEmpty())
        refuse(BackupFault::Damaged, m_fileName, m_sumsFailure);
    // The sums are found by the table's position, the recorded ones by its name in lower case: for
    // Orders at index 2, m_sums[2] is compared with the entry "orders".
    for (int i = 0; i < m_tables.size(); ++i)
        if (m_sums.value(i) != info.checksums.value(m_tables[i].toLower()))
            refuse(BackupFault::Damaged, m_fileName,
                   QStringLiteral("テーブル %1 のデータがバックアップ作成時と一致しません（チェックサムの不一致）。").arg(m_tables[i]));
}

void DeepFileCheck::checkStructure(const char *sql)
{
    QStringList problems;
    sqlite3_stmt *st = nullptr;
    int rc = sqlite3_prepare_v2(m_checker, sql, -1, &st, nullptr);
    if (rc == SQLITE_OK)
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            problems << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    // Any end but SQLITE_DONE, an interrupt included, replaces the rows collected so far with the
    // error. A sound file gives exactly one row, "ok".
    if (rc != SQLITE_DONE)
        problems = {QString::fromUtf8(sqlite3_errmsg(m_checker))};
    sqlite3_finalize(st);
    if (problems != QStringList{QStringLiteral("ok")})
        m_structureFailure = problems.mid(0, 3).join(u'\n');
}

void DeepFileCheck::join()
{
    // Calling this twice is harmless: joined threads are skipped and closing a null connection
    // does nothing. The connection is closed only once the thread using it has ended.
    if (m_structure.joinable())
        m_structure.join();
    if (m_summing.joinable())
        m_summing.join();
    sqlite3_close_v2(m_checker);
    m_checker = nullptr;
}

BackupInfo checkBackupFile(const QString &fileName, const BackupExpectation &expect, FileCheck level,
                           std::unique_ptr<DeepFileCheck> *deferred)
{
    const BackupInfo info = ReadBackupFileInfo(fileName);
    // The long checks start here, so that they run alongside the table checks below.
    auto deep = std::make_unique<DeepFileCheck>(fileName, info, level);
    // A file that fails here and is damaged besides is refused as damaged, as a check that read
    // the whole file first would refuse it.
    try {
        BackupReader reader(fileName);
        for (const QString &t : info.tables) {
            QSqlQuery q(reader.connection());
            q.setForwardOnly(true);
            q.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND lower(name) = lower(?)"));
            q.addBindValue(t);
            if (!q.exec() || !q.next())
                refuse(BackupFault::Damaged, fileName, t);
            // The rows are counted anew and held against the number the info row records for the
            // table.
            if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM ") + quotedStoredName(t)) || !q.next()
                || q.value(0).toLongLong() != info.rowCount(t))
                refuse(BackupFault::Damaged, fileName, t);
            const QList<CatalogColumn> columns = sqliteCatalog(reader.connection(), t, nullptr);
            if (columns.isEmpty())
                refuse(BackupFault::Damaged, fileName, t);
            for (const CatalogColumn &c : columns)
                if (!plainIdentifier(c.name))
                    refuse(BackupFault::Damaged, fileName, t + u'.' + c.name);
        }
        // Damage is settled before version and description, so it is what gets reported when
        // several things are wrong. With `deferred` the caller must call finish() later;
        // destroying the object instead cancels the checks without reporting anything.
        if (!deferred) {
            deep->finish(info);
        }
        if (expect.accept == BackupAccept::CurrentSchema) {
            const QString wanted = QStringLiteral("(%1 / %2)").arg(versionText(info.schemaVersion), versionText(CurrentSchemaVersion));
            if (!(info.schemaVersion == CurrentSchemaVersion))
                refuse(BackupFault::OtherVersion, fileName, wanted);
            const QHash<QString, SchemaRow> schemaRows = readSchemaRows(reader.connection(), nullptr);
            for (const QString &t : info.tables) {
                const TableDef *known = FindTable(t);
                if (!known)
                    continue; // a table the schema does not know is put back as it is
                // The file's overall version is not enough: each table the schema knows also needs
                // its own schema row at the current version, so one table left behind refuses the
                // file.
                const TableLayout layout = makeLayout(t, sqliteCatalog(reader.connection(), t, nullptr));
                const auto row = schemaRows.constFind(t.toLower());
                if (known->isOld() || !layout.described || row == schemaRows.constEnd() || !(row->version == CurrentSchemaVersion))
                    refuse(BackupFault::OtherVersion, fileName, t);
            }
        }
        // The description is tested whatever the caller accepts; an empty expectation allows any
        // text that is not blank or too long.
        if (info.description.trimmed().isEmpty() || info.description.size() > MaxBackupDescriptionLength
            || (!expect.description.isEmpty() && info.description != expect.description))
            refuse(BackupFault::WrongDescription, fileName, info.description);
    } catch (const DbError &) {
        // If the deep check found damage, its refusal replaces the failure at hand; otherwise
        // `throw` passes that one on. After a finish() that already raised, this call has no
        // threads left to wait for.
        deep->finish(info);
        throw;
    }
    if (deferred)
        *deferred = std::move(deep);
    return info;
}

} // namespace backup

BackupInfo CheckBackupFile(const QString &fileName, const BackupExpectation &expect)
{
    // Nothing is deferred here, so the deep checks are finished when the call returns.
    return backup::checkBackupFile(fileName, expect, backup::FileCheck::Thorough);
}

BackupInfo ReadBackupFileInfo(const QString &fileName)
{
    const QFileInfo fi(fileName);
    if (fileName.trimmed().isEmpty() || !fi.exists())
        backup::refuse(BackupFault::NotFound, fileName);
    if (!fi.isFile())
        backup::refuse(BackupFault::NotABackup, fileName);
    const backup::SqliteHeader h = backup::readHeader(fileName);
    if (!h.sqlite)
        backup::refuse(BackupFault::NotABackup, fileName);
    if (h.applicationId != quint32(BackupApplicationId))
        backup::refuse(BackupFault::NotABackup, fileName);
    // The 512 test comes first and keeps the modulo from dividing by zero. With pages of 4096
    // bytes a file of 10000 leaves a remainder of 1808 and is refused, as is one shorter than a
    // valid page count requires.
    if (h.pageSize < 512 || fi.size() % h.pageSize != 0 || (h.pageCountValid && fi.size() < h.pageSize * h.pageCount))
        backup::refuse(BackupFault::Damaged, fileName);
    backup::BackupReader reader(fileName);
    return backup::readInfoRow(reader, fileName);
}

