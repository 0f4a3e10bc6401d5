#include "maintenance/RegisterCopy.h"

#include "data/BackupFile.h"
#include "data/DbBulkInsert.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/PostgresHandle.h"
#include "data/Record.h"
#include "data/Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <QSqlDriver>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <charconv>

#include <cerrno>
#include <cmath>
#include <limits>
#include <vector>
#include <optional>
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

// The schema name under which a local copy's target reads the source's database file.
const QString SourceSchema = QStringLiteral("copysource");

// An empty table of the copy in the target, made when missing.
void prepareTargetTable(Db &target, const TableDef &def)
{
    if (!target.tableExists(def.name)) {
        for (const QString &sql : GetCreateTableSql(target.engine(), def))
            target.exec(sql);
        WriteTableVersion(target, def.name, def.tableDescription, CurrentSchemaVersion);
    }
    target.exec(QStringLiteral("DELETE FROM ") + SqlName(def.name));
}

// The column rules of a local copy's current table, one per argument of the SQL function
// copy_row_fits, which answers 1 for a row whose every value a write of its column would store as
// it is (NULL always passes), else 0, and then marks the table refused.
struct RowRule {
    enum Kind { Text, Boolean, Whole, Real, Blob, Holds } kind = Holds;
    qint64 low = 0;  // Whole: the range
    qint64 high = 0;
    int bytes = 0;   // Text: the most code page 932 bytes (0: any)
};
struct RowRules {
    std::vector<RowRule> rules;
    bool refused = false;
};

void copyRowFits(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    auto *check = static_cast<RowRules *>(sqlite3_user_data(context));
    // The first argument is the rule of the second.
    const qsizetype first = sqlite3_value_int(argv[0]);
    for (int i = 1; i < argc; ++i) {
        sqlite3_value *v = argv[i];
        const int type = sqlite3_value_type(v);
        if (type == SQLITE_NULL)
            continue;
        const RowRule &rule = check->rules[size_t(first + i - 1)];
        bool fits = false;
        switch (rule.kind) {
        case RowRule::Text:
            fits = type == SQLITE_TEXT
                   && TextFitsColumn(reinterpret_cast<const char *>(sqlite3_value_text(v)), sqlite3_value_bytes(v), rule.bytes);
            break;
        case RowRule::Boolean:
            fits = type == SQLITE_INTEGER && (sqlite3_value_int64(v) == 0 || sqlite3_value_int64(v) == 1);
            break;
        case RowRule::Whole:
            fits = type == SQLITE_INTEGER && sqlite3_value_int64(v) >= rule.low && sqlite3_value_int64(v) <= rule.high;
            break;
        case RowRule::Real:
            fits = type == SQLITE_INTEGER || (type == SQLITE_FLOAT && std::isfinite(sqlite3_value_double(v)));
            break;
        case RowRule::Blob:
            fits = type == SQLITE_BLOB;
            break;
        case RowRule::Holds:
            fits = sqlite3_value_int(v) != 0;
            break;
        }
        if (!fits) {
            check->refused = true;
            sqlite3_result_int(context, 0);
            return;
        }
    }
    sqlite3_result_int(context, 1);
}

// What the copy forgets of the old books: columns of a table and the value they get.
QHash<QString, QString> clearedColumns(const QString &table)
{
    if (table == u"FoundInfo")
        return {{QStringLiteral("DelDate"), QStringLiteral("NULL")},
                {QStringLiteral("StoreNo"), QStringLiteral("NULL")},
                {QStringLiteral("StoreName"), QStringLiteral("NULL")}};
    if (table == u"Customer" || table == u"Supplier")
        return {{QStringLiteral("FirstClaim"), QStringLiteral("0")},
                {QStringLiteral("ZanClaim"), QStringLiteral("0")},
                {QStringLiteral("LastClaim"), QStringLiteral("0")}};
    return {};
}

// A local copy of one table in one statement, the column rules checked in the engine: a value
// stored as the rules store it (empty texts, zeros and NULLs as a write would turn them) is copied
// so turned. When some row holds a value the rules would refuse or convert otherwise (a text out
// of code page 932 or too long, a number out of range, a value of another kind than its
// column's), the table is emptied again and false returned, for copyTable to go row by row.
bool copyTableInEngine(Db &target, const TableDef &def, RowRules &check)
{
    const QHash<QString, QString> cleared = clearedColumns(def.name);
    QStringList names;
    QStringList values;
    QStringList checked;
    check.rules.clear();
    check.refused = false;
    const auto rule = [&](const QString &argument, RowRule r) {
        checked << argument;
        check.rules.push_back(r);
    };
    for (const ColumnDef &c : def.columns) {
        if (!c.isCopied())
            continue;
        const QString n = SqlName(c.name);
        names << n;
        if (cleared.contains(c.name)) {
            values << cleared.value(c.name);
            continue;
        }
        const bool key = def.primaryKey.contains(c.name, Qt::CaseInsensitive);
        // A number: NULL stored as 0 in a column that holds no NULL, 0 as NULL where zero is empty.
        const auto number = [&] {
            if (c.nullZero)
                values << QStringLiteral("CASE WHEN %1 <> 0 THEN %1 END").arg(n);
            else
                values << (c.noNull ? QStringLiteral("coalesce(%1, 0)").arg(n) : n);
        };
        const auto whole = [&](qint64 low, qint64 high) {
            RowRule r{RowRule::Whole};
            r.low = low;
            r.high = high;
            rule(n, r);
            number();
        };
        switch (c.type) {
        case ColType::VarChar:
        case ColType::Memo: {
            const bool hasTextDefault = c.defaultKind == DefaultKind::Value && !c.defaultValue.toString().isEmpty();
            RowRule r{RowRule::Text};
            r.bytes = c.type == ColType::VarChar ? c.length : 0;
            rule(n, r);
            // An empty text is stored as "" or as NULL, as the column keeps it.
            values << (c.noNull || key || hasTextDefault ? QStringLiteral("coalesce(%1, '')")
                                                         : QStringLiteral("CASE WHEN %1 <> '' COLLATE BINARY THEN %1 END"))
                          .arg(n);
            break;
        }
        case ColType::Boolean:
            rule(n, RowRule{RowRule::Boolean});
            values << (c.noNull ? QStringLiteral("coalesce(%1, 0)").arg(n) : n);
            break;
        case ColType::SmallInt:
            whole(-32768, 32767);
            break;
        case ColType::Word:
            whole(0, 65535);
            break;
        case ColType::Integer:
        case ColType::AutoInc:
        case ColType::RecordId:
            whole(std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
            break;
        case ColType::Float:
            rule(n, RowRule{RowRule::Real});
            number();
            break;
        case ColType::Money:
        case ColType::Decimal:
            whole(std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
            break;
        case ColType::Date:
            rule(QStringLiteral("(%1 IS NULL OR (typeof(%1) = 'text' AND date(%1) IS %1))").arg(n), RowRule{RowRule::Holds});
            values << n;
            break;
        case ColType::Time:
            rule(QStringLiteral("(%1 IS NULL OR (typeof(%1) = 'text' AND time(%1) IS %1))").arg(n), RowRule{RowRule::Holds});
            values << n;
            break;
        case ColType::Timestamp:
            // The engine's text, to the last digit it keeps, as the row-by-row copy sends it.
            values << QStringLiteral("CAST(%1 AS TEXT)").arg(n);
            break;
        case ColType::Blob:
        case ColType::Graphic:
            rule(n, RowRule{RowRule::Blob});
            values << n;
            break;
        }
    }
    // The rules in calls of as many arguments as the engine takes.
    const int most = std::max(2, sqlite3_limit(target.sqliteHandle(), SQLITE_LIMIT_FUNCTION_ARG, -1)) - 1;
    QStringList calls;
    for (qsizetype i = 0; i < checked.size(); i += most)
        calls << QStringLiteral("copy_row_fits(%1, %2)").arg(i).arg(checked.mid(i, most).join(QStringLiteral(", ")));
    const QString table = SqlName(def.name);
    target.exec(QStringLiteral("INSERT INTO main.%1 (%2) SELECT %3 FROM %4.%1%5")
                    .arg(table, names.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")), SourceSchema,
                         calls.isEmpty() ? QString() : QStringLiteral(" WHERE ") + calls.join(QStringLiteral(" AND "))));
    if (!check.refused)
        return true;
    target.exec(QStringLiteral("DELETE FROM main.") + table);
    return false;
}

// How a column's field of COPY's text format goes on its way: checked by the column's rule and
// sent as a write would store it.
struct FieldRule {
    enum Kind { Pass, Text, Whole, Real, Boolean } kind = Pass;
    qint64 low = 0;  // Whole: the range
    qint64 high = 0;
    int bytes = 0;   // Text: the most code page 932 bytes (0: any)
    QByteArray null; // what NULL is stored as
    QByteArray empty; // Text: what an empty text is stored as
    bool zeroIsNull = false;
};

// Whether a field of COPY's text format (escapes undone first) passes a text rule.
bool copyFieldFits(const char *p, qsizetype n, int bytes)
{
    if (!std::memchr(p, '\\', size_t(n)))
        return TextFitsColumn(p, n, bytes);
    QByteArray plain;
    plain.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        if (p[i] != '\\' || i + 1 >= n) {
            plain += p[i];
            continue;
        }
        // Every escape COPY writes stands for one character below 0x80 (none for NUL).
        plain += p[++i] == '\\' ? '\\' : ' ';
    }
    return TextFitsColumn(plain.constData(), plain.size(), bytes);
}

// A copy between two databases of the server: each table read with COPY out of the source's
// snapshot and written with COPY into the target in pieces of whole rows, each value checked by its
// column's rule on the way in the engine's text. When some row holds a value the rules would
// refuse or store otherwise, the table is emptied again and false returned, for copyTable to go
// row by row.
bool copyTableByCopy(Db &source, Db &target, const TableDef &def)
{
    PGconn *in = PostgresHandle(source);
    PGconn *out = PostgresHandle(target);
    if (!in || !out)
        return false;
    const QHash<QString, QString> cleared = clearedColumns(def.name);
    QStringList names;
    QStringList selected;
    std::vector<FieldRule> rules;
    for (const ColumnDef &c : def.columns) {
        if (!c.isCopied())
            continue;
        const QString n = SqlName(c.name);
        names << n;
        FieldRule r;
        r.null = QByteArrayLiteral("\\N");
        if (cleared.contains(c.name)) {
            selected << cleared.value(c.name);
            rules.push_back(r);
            continue;
        }
        selected << n;
        const bool key = def.primaryKey.contains(c.name, Qt::CaseInsensitive);
        const auto whole = [&](qint64 low, qint64 high) {
            r.kind = FieldRule::Whole;
            r.low = low;
            r.high = high;
        };
        switch (c.type) {
        case ColType::VarChar:
        case ColType::Memo: {
            const bool hasTextDefault = c.defaultKind == DefaultKind::Value && !c.defaultValue.toString().isEmpty();
            r.kind = FieldRule::Text;
            r.bytes = c.type == ColType::VarChar ? c.length : 0;
            if (c.noNull || key || hasTextDefault)
                r.null = QByteArray("");
            r.empty = r.null;
            break;
        }
        case ColType::Boolean: r.kind = FieldRule::Boolean; break;
        case ColType::SmallInt: whole(-32768, 32767); break;
        case ColType::Word: whole(0, 65535); break;
        case ColType::Integer:
        case ColType::AutoInc:
        case ColType::RecordId:
            whole(std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
            break;
        case ColType::Float: r.kind = FieldRule::Real; break;
        case ColType::Money:
        case ColType::Decimal:
            whole(std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
            break;
        default:
            break; // dates, times, time stamps and bytes: the engine's text as it is
        }
        if (r.kind != FieldRule::Text && r.kind != FieldRule::Pass) {
            if (c.noNull)
                r.null = QByteArrayLiteral("0");
            r.zeroIsNull = c.nullZero;
        }
        rules.push_back(r);
    }

    const auto fail = PostgresResultError;
    const QByteArray into = QStringLiteral("COPY %1 (%2) FROM STDIN").arg(SqlName(def.name), names.join(QStringLiteral(", "))).toUtf8();
    // A piece of whole rows as one COPY: the target's transaction never sees half a piece.
    const auto send = [&](const QByteArray &rows) {
        PGresult *r = PQexec(out, into.constData());
        if (PQresultStatus(r) != PGRES_COPY_IN)
            throw fail(out, r);
        PQclear(r);
        if (PQputCopyData(out, rows.constData(), int(rows.size())) != 1 || PQputCopyEnd(out, nullptr) != 1)
            throw DbError(DbErrorKind::ServerUnreachable, QString::fromUtf8(PQerrorMessage(out)).trimmed());
        PGresult *failed = nullptr;
        while (PGresult *done = PQgetResult(out)) {
            if (PQresultStatus(done) != PGRES_COMMAND_OK && !failed)
                failed = done;
            else
                PQclear(done);
        }
        if (failed)
            throw fail(out, failed);
    };

    PGresult *start = PQexec(in, QStringLiteral("COPY (SELECT %1 FROM %2) TO STDOUT")
                                     .arg(selected.join(QStringLiteral(", ")), SqlName(def.name))
                                     .toUtf8()
                                     .constData());
    if (PQresultStatus(start) != PGRES_COPY_OUT)
        throw fail(in, start);
    PQclear(start);
    constexpr qsizetype PieceBytes = 1 << 20;
    QByteArray piece;
    piece.reserve(PieceBytes + 4096);
    bool refused = false;
    std::exception_ptr failure;
    for (;;) {
        char *line = nullptr;
        const int n = PQgetCopyData(in, &line, 0);
        if (n == -1)
            break;
        if (n < 0)
            throw fail(in, nullptr);
        // After a refusal or a failure the rest of the stream is read, so that the source's
        // connection stays usable.
        if (!refused && !failure) {
            const qsizetype rowStart = piece.size();
            const qsizetype end = n > 0 && line[n - 1] == '\n' ? n - 1 : n;
            qsizetype begin = 0;
            for (size_t c = 0; c < rules.size() && !refused; ++c) {
                qsizetype stop = begin;
                while (stop < end && line[stop] != '\t')
                    ++stop;
                const char *field = line + begin;
                const qsizetype size = stop - begin;
                const FieldRule &rule = rules[c];
                if (c > 0)
                    piece += '\t';
                // A number field: refused unless all of it reads as a number its rule takes; a zero
                // goes as NULL where zero means none.
                const auto number = [&](auto value, auto takes) {
                    const auto [p, ec] = std::from_chars(field, field + size, value);
                    if (ec != std::errc() || p != field + size || !takes(value))
                        refused = true;
                    else if (value == 0 && rule.zeroIsNull)
                        piece += "\\N";
                    else
                        piece.append(field, size);
                };
                if (size == 2 && field[0] == '\\' && field[1] == 'N') {
                    piece += rule.null;
                } else {
                    switch (rule.kind) {
                    case FieldRule::Pass:
                        piece.append(field, size);
                        break;
                    case FieldRule::Text:
                        if (size == 0)
                            piece += rule.empty;
                        else if (copyFieldFits(field, size, rule.bytes))
                            piece.append(field, size);
                        else
                            refused = true;
                        break;
                    case FieldRule::Whole:
                        number(qint64(0), [&](qint64 v) { return v >= rule.low && v <= rule.high; });
                        break;
                    case FieldRule::Real:
                        number(0.0, [](double v) { return std::isfinite(v); });
                        break;
                    case FieldRule::Boolean:
                        if (size == 1 && (field[0] == '0' || field[0] == '1'))
                            piece.append(field, size);
                        else
                            refused = true;
                        break;
                    }
                }
                begin = stop + 1;
            }
            if (refused) {
                piece.truncate(rowStart);
            } else {
                piece += '\n';
                if (piece.size() >= PieceBytes) {
                    try {
                        send(piece);
                    } catch (...) {
                        failure = std::current_exception();
                    }
                    piece.clear();
                }
            }
        }
        PQfreemem(line);
    }
    PGresult *done = PQgetResult(in);
    if (PQresultStatus(done) != PGRES_COMMAND_OK)
        throw fail(in, done);
    PQclear(done);
    while (PGresult *rest = PQgetResult(in))
        PQclear(rest);
    if (failure)
        std::rethrow_exception(failure);
    if (refused) {
        target.exec(QStringLiteral("DELETE FROM ") + SqlName(def.name));
        return false;
    }
    if (!piece.isEmpty())
        send(piece);
    return true;
}

// A table of the copy: emptied in the target and filled with the source's rows, each value under
// its column's write rules. Timestamps travel as the engine's text, to the last digit it keeps.
// True when the table went in cleared already (see clearedColumns). A local copy reads the source
// through the target's connection (attached as SourceSchema), and copies in the engine where the
// rules let it.
bool copyTable(Db &source, Db &target, const TableDef &def, RowRules *check)
{
    if (!source.tableExists(def.name))
        return false;
    prepareTargetTable(target, def);
    const bool attached = check != nullptr;
    if (attached && copyTableInEngine(target, def, *check))
        return true;
    if (source.isPostgres() && target.isPostgres() && copyTableByCopy(source, target, def))
        return true;
    Db &reader = attached ? target : source;
    const QString from = attached ? SourceSchema + u'.' + SqlName(def.name) : SqlName(def.name);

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
    QSqlQuery rows(reader.connection());
    rows.setForwardOnly(true);
    if (!rows.exec(QStringLiteral("SELECT %1 FROM %2").arg(selected.join(QStringLiteral(", ")), from)))
        reader.raise(rows.lastError());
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
        reader.raise(rows.lastError());
    insert.finish();
    return false;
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

    // A local copy reads the source's file through the target's own connection, in the target's
    // transaction: one snapshot of the source, and the rows go from table to table in the engine.
    const bool attached = source.isSqlite() && m_db->isSqlite();
    // The rules of copy_row_fits, which the connection knows only while the source is attached.
    RowRules rules;
    const auto forgetRules = [](Db &db) {
        sqlite3_create_function_v2(db.sqliteHandle(), "copy_row_fits", -1, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr,
                                   nullptr);
    };
    struct Attachment {
        Db *db = nullptr;
        void (*forget)(Db &) = nullptr;
        // Before the connection closes.
        void release()
        {
            if (!db)
                return;
            Db &attachedTo = *db;
            db = nullptr;
            forget(attachedTo);
            try {
                attachedTo.exec(QStringLiteral("DETACH DATABASE ") + SourceSchema);
            } catch (...) {
                // Closed with the connection.
            }
        }
        ~Attachment() { release(); }
    } attachment;
    attachment.forget = forgetRules;
    try {
        if (attached) {
            DbQuery(*m_db, QStringLiteral("ATTACH DATABASE ? AS ") + SourceSchema).bind(0, source.fileName()).exec();
            attachment.db = m_db.get();
            sqlite3_create_function_v2(m_db->sqliteHandle(), "copy_row_fits", -1, SQLITE_UTF8, &rules, copyRowFits,
                                       nullptr, nullptr, nullptr);
        }
        {
            std::optional<DbTransaction> snapshot;
            if (!attached)
                snapshot.emplace(source, TxMode::ReadSnapshot);
            DbTransaction tx(*m_db);
            if (m_needsSchema)
                CreateOrUpgradeDatabase(*m_db);
            QList<const TableDef *> copied;
            QSet<QString> clearedAlready;
            for (int i = 0; i < list.size(); ++i) {
                if (progress)
                    progress(i + 1, int(list.size()), list[i].description);
                if (!wanted.contains(list[i].table.toLower()))
                    continue;
                for (const QString &name : TablesCopiedWith(list[i].table)) {
                    const TableDef *def = FindTable(name);
                    if (copyTable(source, *m_db, *def, attached ? &rules : nullptr))
                        clearedAlready.insert(def->name.toLower());
                    copied << def;
                }
            }
            for (const char *table : {"FoundInfo", "Supplier", "Customer"}) {
                const QString name = QString::fromLatin1(table);
                if (!wanted.contains(name.toLower()) || clearedAlready.contains(name.toLower()))
                    continue;
                QStringList sets;
                const QHash<QString, QString> cleared = clearedColumns(name);
                for (auto it = cleared.begin(); it != cleared.end(); ++it)
                    sets << it.key() + QStringLiteral(" = ") + it.value();
                sets.sort();
                m_db->exec(QStringLiteral("UPDATE %1 SET %2").arg(name, sets.join(QStringLiteral(", "))));
            }
            // The counters last: PostgreSQL's sequences keep a new value even when the transaction
            // is rolled back.
            for (const TableDef *def : copied)
                ResyncIdentity(*m_db, *def);
            tx.commit();
        }
        attachment.db = nullptr;
        if (attached) {
            forgetRules(*m_db);
            m_db->exec(QStringLiteral("DETACH DATABASE ") + SourceSchema);
        }
        if (m_new)
            putInPlace();
        m_committed = true;
    } catch (...) {
        attachment.release();
        removeMadeFile();
        throw;
    }
}
