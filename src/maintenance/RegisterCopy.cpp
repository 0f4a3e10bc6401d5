#include "maintenance/RegisterCopy.h"

#include "data/BackupFile.h"
#include "data/DbBulkInsert.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/Record.h"
#include "data/Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString TargetWord = QStringLiteral("出力先ＤＢ");

struct FileId {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
};

FileId fileIdOf(const QString &path)
{
    FileId id;
    struct stat st {};
    if (!path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &st) == 0) {
        id.exists = true;
        id.device = st.st_dev;
        id.inode = st.st_ino;
    }
    return id;
}

bool sameFile(const QString &a, const QString &b)
{
    const FileId x = fileIdOf(a);
    const FileId y = fileIdOf(b);
    return x.exists && y.exists && x.device == y.device && x.inode == y.inode;
}

QString shownTarget(const QString &target)
{
    return QDir::toNativeSeparators(target);
}

[[noreturn]] void refuse(const QString &message)
{
    throw CopyTargetRefused(message);
}

QString currentDatabaseText(const QString &target)
{
    return QStringLiteral("%1「%2」は現在接続しているデータベースです。別のデータベースを指定して下さい。")
        .arg(TargetWord, shownTarget(target));
}

// The identity the database holds itself, or an empty text.
QString storedIdentity(Db &db)
{
    if (!db.tableExists(QString::fromUtf16(Db::IdentityTable)))
        return QString();
    DbQuery q(db, QStringLiteral("SELECT Value FROM DbIdentity WHERE Name = 'database'"));
    return q.first() ? q.text(0) : QString();
}

// A table of the copy: emptied in the target and filled with the source's rows, each value under
// its column's write rules. Timestamps travel as the engine's text, to the last digit it keeps.
void copyTable(Db &source, Db &target, const TableDef &def)
{
    if (!source.tableExists(def.name))
        return;
    if (!target.tableExists(def.name)) {
        for (const QString &sql : GetCreateTableSql(target.engine(), def))
            target.exec(sql);
        WriteTableVersion(target, def.name, def.tableDescription, CurrentSchemaVersion);
    }
    target.exec(QStringLiteral("DELETE FROM ") + SqlName(def.name));

    QList<const ColumnDef *> columns;
    QStringList names;
    QStringList selected;
    for (const ColumnDef &c : def.columns) {
        if (!c.isCopied())
            continue;
        columns << &c;
        names << SqlName(c.name);
        selected << (c.type == ColType::Timestamp ? QStringLiteral("CAST(%1 AS TEXT)").arg(SqlName(c.name)) : SqlName(c.name));
    }
    QSqlQuery rows(source.connection());
    rows.setForwardOnly(true);
    if (!rows.exec(QStringLiteral("SELECT %1 FROM %2").arg(selected.join(QStringLiteral(", ")), SqlName(def.name))))
        source.raise(rows.lastError());
    DbBulkInsert insert(target, SqlName(def.name), names);
    QVariantList values;
    values.reserve(columns.size());
    while (rows.next()) {
        values.clear();
        for (qsizetype i = 0; i < columns.size(); ++i) {
            const ColumnDef &c = *columns[i];
            const QVariant raw = rows.value(int(i));
            if (c.type == ColType::Timestamp)
                values << (raw.isNull() ? DbValue::param(Null) : DbValue::param(raw.toString()));
            else
                values << ColumnParam(def, c, RecordDetail::fromDb(c, raw));
        }
        insert.add(values);
    }
    if (rows.lastError().isValid())
        source.raise(rows.lastError());
    insert.finish();
}

} // namespace

QList<CopyableTable> CopyableTableList()
{
    QList<CopyableTable> list;
    for (const QString &name : GetCopyableTables()) {
        const TableDef *def = FindTable(name);
        list.push_back({name, def ? def->copyDescription : name});
    }
    return list;
}

QStringList TablesCopiedWith(const QString &table)
{
    if (table.compare(u"CostMast", Qt::CaseInsensitive) == 0)
        return {QStringLiteral("CostMast"), QStringLiteral("CostDetl")};
    return {table};
}

QStringList SlipHeaderTables()
{
    return {QStringLiteral("SaleMast"), QStringLiteral("MInnMast"), QStringLiteral("SireMast"),
            QStringLiteral("MOutMast"), QStringLiteral("AdjuMast"), QStringLiteral("ShipMast")};
}

bool IsCurrentDatabase(const Db &current, const QString &target)
{
    if (target.isEmpty())
        return false;
    if (current.isPostgres())
        return target == current.pgParams().database;
    return sameFile(current.folder(), target) || sameFile(current.fileName(), Db::databaseFileIn(target));
}

void RegisterCopyTarget::check(const Db &current, const QString &target, const QStringList &serverDatabases)
{
    if (current.isPostgres()) {
        if (target.isEmpty() || !serverDatabases.contains(target))
            refuse(QStringLiteral("%1「%2」はデータベースサーバにありません。").arg(TargetWord, target));
    } else if (target.trimmed().isEmpty() || !QFileInfo(target).isDir()) {
        refuse(QStringLiteral("%1のフォルダ「%2」がありません。").arg(TargetWord, shownTarget(target)));
    }
    if (IsCurrentDatabase(current, target))
        refuse(currentDatabaseText(target));
}

std::unique_ptr<RegisterCopyTarget> RegisterCopyTarget::open(const Db &current, const QString &target,
                                                             const QStringList &serverDatabases)
{
    check(current, target, serverDatabases);
    std::unique_ptr<RegisterCopyTarget> t(new RegisterCopyTarget);
    t->m_name = shownTarget(target);
    bool needsSchema = false;
    if (current.isPostgres()) {
        PgConnectParams params = current.pgParams();
        params.database = target;
        t->m_db = Db::openPostgres(params);
        needsSchema = t->m_db->tableNames().isEmpty();
        // A database made from the current one as its template carries its identity: the copy
        // would not tell the two apart afterwards.
        const QString identity = storedIdentity(*t->m_db);
        if (!identity.isEmpty() && identity == current.identity())
            refuse(currentDatabaseText(target));
    } else {
        const QFileInfo folder(target);
        const QString file = Db::databaseFileIn(folder.absoluteFilePath());
        const QFileInfo fileInfo(file);
        if (fileInfo.exists() || fileInfo.isSymLink()) {
            try {
                t->m_db = Db::openFolder(folder.absoluteFilePath());
            } catch (const DbError &e) {
                if (e.kind() == DbErrorKind::NotOurs)
                    refuse(QStringLiteral("%1「%2」はこのシステムのデータベースではありません。").arg(TargetWord, shownTarget(target)));
                throw;
            }
        } else {
            RemoveStaleTemporaryFiles(folder.absoluteFilePath());
            SqliteOptions options;
            options.create = true;
            t->m_new = true;
            t->m_finalFile = file;
            t->m_madeFile = TemporaryFileNameFor(file);
            try {
                t->m_db = Db::openSqliteFile(t->m_madeFile, options);
            } catch (...) {
                t->removeMadeFile();
                throw;
            }
        }
        needsSchema = t->m_db->tableNames().isEmpty();
        // The copy's own connection: a page cache large enough for the indexes it fills, so that
        // the transaction does not spill half-built pages into the log before it commits.
        t->m_db->exec(QStringLiteral("PRAGMA cache_size = -65536"));
    }
    if (!needsSchema) {
        const int version = DetectDbVersion(*t->m_db);
        if (version == 0)
            refuse(QStringLiteral("%1「%2」はこのシステムのデータベースではありません。").arg(TargetWord, t->m_name));
        if (version < 210)
            refuse(QStringLiteral("%1「%2」は古いバージョンのデータベースです。先にデータベースを更新して下さい。")
                       .arg(TargetWord, t->m_name));
    }
    t->m_needsSchema = needsSchema;
    return t;
}

RegisterCopyTarget::~RegisterCopyTarget()
{
    if (m_new && !m_committed)
        removeMadeFile();
}

void RegisterCopyTarget::removeMadeFile()
{
    if (!m_new || m_committed)
        return;
    m_db.reset();
    if (m_madeFile.isEmpty())
        return;
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(m_madeFile + QString::fromLatin1(suffix));
    QFile::remove(m_madeFile + QString::fromUtf16(Db::JournalOwnerSuffix));
}

// The new database is complete: its journal folded into the file, which then takes the name the
// program opens, never over a database that another copy put there meanwhile.
void RegisterCopyTarget::putInPlace()
{
    m_db->exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    m_db.reset();
    const QByteArray made = QFile::encodeName(m_madeFile);
    const QByteArray final = QFile::encodeName(m_finalFile);
    if (QFileInfo(m_madeFile + QStringLiteral("-wal")).size() > 0)
        throw DbError(DbErrorKind::IoError, QStringLiteral("複写したデータベースを書き込めませんでした。\n%1").arg(shownTarget(m_madeFile)),
                      QString(), EIO);
    // A hard link fails when the name is taken; where the file system has none, a rename after a look.
    if (::link(made.constData(), final.constData()) == 0) {
        ::unlink(made.constData());
    } else {
        const int error = errno;
        if (error == EEXIST || QFileInfo::exists(m_finalFile) || QFileInfo(m_finalFile).isSymLink())
            refuse(QStringLiteral("%1「%2」には複写中に別のデータベースが作られました。").arg(TargetWord, m_name));
        if ((error != EPERM && error != EOPNOTSUPP && error != EMLINK)
            || ::rename(made.constData(), final.constData()) != 0)
            throw DbError(DbErrorKind::IoError, QStringLiteral("複写したデータベースを書き込めませんでした。\n%1: %2")
                                                    .arg(shownTarget(m_finalFile), QString::fromLocal8Bit(std::strerror(errno))),
                          QString(), errno);
    }
    m_committed = true;
    for (const char *suffix : {"-wal", "-shm", "-journal"})
        QFile::remove(m_madeFile + QString::fromLatin1(suffix));
    QFile::remove(m_madeFile + QString::fromUtf16(Db::JournalOwnerSuffix));
    const int dir = ::open(QFile::encodeName(QFileInfo(m_finalFile).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    m_db = Db::openSqliteFile(m_finalFile);
}

qint64 RegisterCopyTarget::slipCount()
{
    qint64 count = 0;
    for (const QString &table : SlipHeaderTables())
        if (m_db->tableExists(table))
            count += m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toLongLong();
    return count;
}

void RegisterCopyTarget::copy(Db &source, const QStringList &tables, const RegisterCopyProgress &progress)
{
    QSet<QString> wanted;
    for (const QString &t : tables)
        wanted.insert(t.toLower());
    const QList<CopyableTable> list = CopyableTableList();

    try {
        {
            DbTransaction snapshot(source, TxMode::ReadSnapshot);
            DbTransaction tx(*m_db);
            if (m_needsSchema)
                CreateOrUpgradeDatabase(*m_db);
            QList<const TableDef *> copied;
            for (int i = 0; i < list.size(); ++i) {
                if (progress)
                    progress(i + 1, int(list.size()), list[i].description);
                if (!wanted.contains(list[i].table.toLower()))
                    continue;
                for (const QString &name : TablesCopiedWith(list[i].table)) {
                    const TableDef *def = FindTable(name);
                    copyTable(source, *m_db, *def);
                    copied << def;
                }
            }
            if (wanted.contains(QStringLiteral("foundinfo")))
                m_db->exec(QStringLiteral("UPDATE FoundInfo SET DelDate = NULL, StoreNo = NULL, StoreName = NULL"));
            for (const char *partner : {"Supplier", "Customer"})
                if (wanted.contains(QString::fromLatin1(partner).toLower()))
                    m_db->exec(QStringLiteral("UPDATE %1 SET FirstClaim = 0, ZanClaim = 0, LastClaim = 0").arg(QString::fromLatin1(partner)));
            // The counters last: PostgreSQL's sequences keep a new value even when the transaction
            // is rolled back.
            for (const TableDef *def : copied)
                ResyncIdentity(*m_db, *def);
            tx.commit();
        }
        if (m_new)
            putInPlace();
        m_committed = true;
    } catch (...) {
        removeMadeFile();
        throw;
    }
}
