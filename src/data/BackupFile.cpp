// Backup files: writing from either engine, reading the information row, the check made before a
// restore, and the restore into either engine.

#include "data/BackupFile.h"

#include "data/DbBulkInsert.h"
#include "common/Errors.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/PostgresHandle.h"
#include "data/SqlFunctions.h"
#include "data/SqliteWorkSettings.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QUrl>
#include <QUtf8StringView>

#include <atomic>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <map>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

#include <QUuid>
#include <QtEndian>

#include <libpq-fe.h>
#include <openssl/evp.h>
#include <sqlite3.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

qint64 BackupInfo::totalRows() const
{
    qint64 n = 0;
    for (const QString &t : tables)
        n += rowCount(t);
    return n;
}

namespace {

const QString SchemaInfoName = QString::fromUtf16(SchemaInfoTable);
constexpr int ProgressEvery = 5000;
// Connections that read a whole file (checks, checksums, a restore's source) read its pages from
// a mapping of it rather than by a read call a page, which halves what a pass over the file costs.
constexpr char MapWholeFile[] = "PRAGMA mmap_size = 1073741824";

// Table and column names go into SQL text: only plain identifiers are accepted from a file.
bool plainIdentifier(const QString &name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return plain.match(name).hasMatch();
}

bool reservedTableName(const QString &name)
{
    const QString lower = name.toLower();
    return lower == QStringLiteral("schemainfo") || lower == QStringLiteral("backupinfo") || lower == QStringLiteral("dbidentity")
        || lower.startsWith(u"sqlite_");
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

void report(const BackupProgress &progress, int percent)
{
    if (progress)
        progress(std::clamp(percent, 0, 100));
}

// ---- messages ---------------------------------------------------------------------------------

[[noreturn]] void refuse(BackupFault fault, const QString &fileName, const QString &detail = {})
{
    const QString name = QDir::toNativeSeparators(fileName);
    QString text;
    switch (fault) {
    case BackupFault::NotFound:
        text = QStringLiteral("バックアップファイルが見つかりません。\n%1").arg(name);
        break;
    case BackupFault::NotABackup:
        text = QStringLiteral("このファイルはメンサルトのバックアップファイルではありません。\n%1").arg(name);
        break;
    case BackupFault::Damaged:
        text = QStringLiteral("バックアップファイルが壊れているため使用できません。\n%1").arg(name);
        break;
    case BackupFault::OtherVersion:
        text = QStringLiteral("このバックアップファイルはデータベースのバージョンが異なるため復元できません。\n%1").arg(name);
        break;
    case BackupFault::WrongDescription:
        text = QStringLiteral("バックアップファイルの説明が一致しないため復元できません。\n%1").arg(name);
        break;
    case BackupFault::CannotStore:
        text = QStringLiteral("このバックアップファイルにはデータベースサーバに保存できないデータが含まれているため復元できません。\n%1").arg(name);
        break;
    }
    if (!detail.isEmpty())
        text += u'\n' + detail;
    throw BackupRefused(fault, text);
}

QString versionText(TableVersion v)
{
    return QStringLiteral("%1.%2").arg(v.major).arg(v.minor);
}

// ---- column storage ---------------------------------------------------------------------------

// A column's storage as a short key that is the same for both engines' spelling of a type:
// v<n> text of n bytes, m text, s small integer, i integer, b big integer (money), f double,
// d date, t time, ts timestamp, l bytes.
QString storageKey(const QString &declared)
{
    const QString t = declared.trimmed().toLower();
    static const QRegularExpression lengthRx(QStringLiteral("\\(\\s*(\\d+)"));
    const QRegularExpressionMatch m = lengthRx.match(t);
    if (t.contains(u"char"))
        return m.hasMatch() ? u'v' + m.captured(1) : QStringLiteral("m");
    if (t.contains(u"text") || t.contains(u"clob"))
        return QStringLiteral("m");
    if (t.startsWith(u"smallint") || t == u"int2" || t.contains(u"bool"))
        return QStringLiteral("s");
    if (t.startsWith(u"bigint") || t == u"int8")
        return QStringLiteral("b");
    if (t.contains(u"int"))
        return QStringLiteral("i");
    if (t.contains(u"real") || t.contains(u"floa") || t.contains(u"doub") || t.contains(u"numeric") || t.contains(u"decimal"))
        return QStringLiteral("f");
    if (t.startsWith(u"timestamp") || t.contains(u"datetime"))
        return QStringLiteral("ts");
    if (t.startsWith(u"time"))
        return QStringLiteral("t");
    if (t.startsWith(u"date"))
        return QStringLiteral("d");
    if (t.contains(u"blob") || t.contains(u"bytea"))
        return QStringLiteral("l");
    return QStringLiteral("x:") + t;
}

QString storageKey(const ColumnDef &c)
{
    switch (c.type) {
    case ColType::VarChar: return u'v' + QString::number(c.length);
    case ColType::Memo: return QStringLiteral("m");
    case ColType::Boolean:
    case ColType::SmallInt: return QStringLiteral("s");
    case ColType::Word:
    case ColType::Integer:
    case ColType::AutoInc:
    case ColType::RecordId: return QStringLiteral("i");
    case ColType::Money:
    case ColType::Decimal: return QStringLiteral("b");
    case ColType::Float: return QStringLiteral("f");
    case ColType::Date: return QStringLiteral("d");
    case ColType::Time: return QStringLiteral("t");
    case ColType::Timestamp: return QStringLiteral("ts");
    case ColType::Blob:
    case ColType::Graphic: return QStringLiteral("l");
    }
    return QString();
}

// A column as a database's catalogue gives it.
struct CatalogColumn {
    QString name;
    QString type;
    bool identity = false;
    int pkPosition = 0; // 1-based position in the primary key, 0 outside it
};

[[noreturn]] void raiseSql(const QSqlError &error, const Db *db)
{
    if (db)
        db->raise(error);
    throw DbError(DbErrorKind::Other, error.databaseText().isEmpty() ? error.text() : error.databaseText());
}

void run(QSqlQuery &q, const Db *db)
{
    if (!q.exec())
        raiseSql(q.lastError(), db);
}

void prepare(QSqlQuery &q, const QString &sql, const Db *db)
{
    if (!q.prepare(sql))
        raiseSql(q.lastError(), db);
}

// The columns of a SQLite table (of a live database or of a backup file).
QList<CatalogColumn> sqliteCatalog(const QSqlDatabase &connection, const QString &table, const Db *db)
{
    QList<CatalogColumn> columns;
    {
        QSqlQuery q(connection);
        q.setForwardOnly(true);
        prepare(q, QStringLiteral("SELECT name, type, pk FROM pragma_table_info(?) ORDER BY cid"), db);
        q.addBindValue(table);
        run(q, db);
        while (q.next())
            columns << CatalogColumn{q.value(0).toString(), q.value(1).toString(), false, q.value(2).toInt()};
    }
    QSqlQuery s(connection);
    s.setForwardOnly(true);
    prepare(s, QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND lower(name) = lower(?)"), db);
    s.addBindValue(table);
    run(s, db);
    const bool autoIncrement = s.next() && s.value(0).toString().contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive);
    int keyColumns = 0;
    for (const CatalogColumn &c : columns)
        keyColumns += c.pkPosition > 0 ? 1 : 0;
    for (CatalogColumn &c : columns)
        c.identity = autoIncrement && keyColumns == 1 && c.pkPosition == 1 && storageKey(c.type) == u"i";
    return columns;
}

QString quotedStoredName(const QString &name)
{
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// The catalogue's columns of each of the tables (names as stored), in their order: one query for
// all of them.
QList<QList<CatalogColumn>> postgresCatalogs(Db &db, const QStringList &tables)
{
    DbQuery q(db, QStringLiteral(
        "SELECT t.position, a.attname, format_type(a.atttypid, a.atttypmod), "
        "CASE WHEN a.attidentity <> '' OR COALESCE(pg_get_expr(d.adbin, d.adrelid), '') LIKE 'nextval(%' "
        "THEN 1 ELSE 0 END, "
        // indkey counts from 0
        "COALESCE(array_position(CAST(i.indkey AS int2[]), a.attnum) + 1 - array_lower(CAST(i.indkey AS int2[]), 1), 0) "
        "FROM unnest(string_to_array(CAST(? AS text), chr(10))) WITH ORDINALITY AS t(name, position) "
        "JOIN pg_attribute a ON a.attrelid = to_regclass(t.name) "
        "LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
        "LEFT JOIN pg_index i ON i.indrelid = a.attrelid AND i.indisprimary "
        "WHERE a.attnum > 0 AND NOT a.attisdropped "
        "ORDER BY t.position, a.attnum"));
    QStringList names;
    for (const QString &t : tables)
        names << quotedStoredName(t);
    q.bind(0, names.join(u'\n')).exec();
    QList<QList<CatalogColumn>> columns(tables.size());
    while (q.next()) {
        const qsizetype at = q.int64(0) - 1;
        if (at >= 0 && at < columns.size())
            columns[at] << CatalogColumn{q.text(1), q.text(2), q.integer(3) != 0, q.integer(4)};
    }
    return columns;
}

QList<CatalogColumn> postgresCatalog(Db &db, const QString &table)
{
    return postgresCatalogs(db, {table}).value(0);
}

QList<CatalogColumn> liveCatalog(Db &db, const QString &table)
{
    return db.isSqlite() ? sqliteCatalog(db.connection(), table, &db) : postgresCatalog(db, table);
}

// ---- table layouts ----------------------------------------------------------------------------

// How a table is laid out in a backup: the schema's description of a table of 2.1 (with any further
// columns an upgrade kept), or, for anything else, what the catalogue says.
struct TableLayout {
    TableDef def;
    bool described = false;
};

ColumnDef columnFrom(const CatalogColumn &c)
{
    ColumnDef col;
    col.name = c.name;
    const QString key = storageKey(c.type);
    if (key.startsWith(u'v')) {
        col.type = ColType::VarChar;
        col.length = key.mid(1).toInt();
    } else if (key == u"s") {
        col.type = ColType::SmallInt;
    } else if (key == u"i") {
        col.type = c.identity ? (sameName(c.name, QStringLiteral("RecordID")) ? ColType::RecordId : ColType::AutoInc)
                              : ColType::Integer;
    } else if (key == u"b") {
        col.type = ColType::Money;
    } else if (key == u"f") {
        col.type = ColType::Float;
    } else if (key == u"d") {
        col.type = ColType::Date;
    } else if (key == u"t") {
        col.type = ColType::Time;
    } else if (key == u"ts") {
        col.type = ColType::Timestamp;
    } else if (key == u"l") {
        col.type = ColType::Blob;
    } else {
        col.type = ColType::Memo;
    }
    return col;
}

TableLayout makeLayout(const QString &storedName, const QList<CatalogColumn> &columns)
{
    TableLayout layout;
    const TableDef *known = FindTable(storedName);
    auto findColumn = [&](const QString &name) -> const CatalogColumn * {
        for (const CatalogColumn &c : columns)
            if (sameName(c.name, name))
                return &c;
        return nullptr;
    };
    bool described = known && !known->isOld() && !known->columns.isEmpty();
    for (int i = 0; described && i < known->columns.size(); ++i) {
        const CatalogColumn *c = findColumn(known->columns[i].name);
        described = c && storageKey(c->type) == storageKey(known->columns[i]);
    }
    if (described) {
        layout.def = *known;
        layout.described = true;
        for (const CatalogColumn &c : columns)
            if (!known->column(c.name))
                layout.def.columns << columnFrom(c);
        return layout;
    }
    layout.def.name = known ? known->name : storedName;
    layout.def.required = true;
    QList<const CatalogColumn *> key;
    for (const CatalogColumn &c : columns) {
        layout.def.columns << columnFrom(c);
        if (c.pkPosition > 0)
            key << &c;
    }
    std::sort(key.begin(), key.end(), [](const CatalogColumn *a, const CatalogColumn *b) { return a->pkPosition < b->pkPosition; });
    for (const CatalogColumn *c : key)
        layout.def.primaryKey << c->name;
    return layout;
}

QStringList createSql(DbEngine engine, const TableLayout &layout)
{
    if (layout.described)
        return GetCreateTableSql(engine, layout.def);
    const TableDef &def = layout.def;
    const bool sqlite = engine == DbEngine::SQLite;
    QStringList parts;
    for (const ColumnDef &c : def.columns)
        parts << SqlName(c.name) + u' ' + SqlColumnType(engine, c);
    if (!def.primaryKey.isEmpty() && !(sqlite && def.identityColumn())) {
        QStringList key;
        for (const QString &k : def.primaryKey)
            key << SqlName(k);
        parts << QStringLiteral("PRIMARY KEY (") + key.join(QStringLiteral(", ")) + u')';
    }
    return {QStringLiteral("CREATE TABLE ") + SqlName(def.name) + QStringLiteral(" (") + parts.join(QStringLiteral(", ")) + u')'};
}

bool sameLayout(const QList<CatalogColumn> &live, const TableDef &def)
{
    if (live.size() != def.columns.size())
        return false;
    for (int i = 0; i < live.size(); ++i) {
        const ColumnDef &c = def.columns[i];
        if (!sameName(live[i].name, c.name) || storageKey(live[i].type) != storageKey(c) || live[i].identity != c.isIdentity())
            return false;
    }
    return true;
}

QStringList selectColumns(const TableDef &def)
{
    QStringList names;
    for (const ColumnDef &c : def.columns)
        names << SqlName(c.name);
    return names;
}

// ---- framing rows for checksums -------------------------------------------------------------

// The framing of one value: its storage class as a letter, then an integer in 8 bytes
// (little-endian), a real number in its 8 bytes as the machine holds it, a text or bytes as their
// length in 4 bytes (little-endian) and the bytes themselves.
inline void frameNull(std::vector<char> &out)
{
    out.push_back('N');
}
inline void frameInteger(std::vector<char> &out, qint64 value)
{
    const qint64 v = qToLittleEndian(value);
    out.push_back('I');
    out.insert(out.end(), reinterpret_cast<const char *>(&v), reinterpret_cast<const char *>(&v) + sizeof v);
}
inline void frameReal(std::vector<char> &out, double value)
{
    out.push_back('F');
    out.insert(out.end(), reinterpret_cast<const char *>(&value), reinterpret_cast<const char *>(&value) + sizeof value);
}
// 'T' for a text, 'B' for bytes.
inline void frameBytes(std::vector<char> &out, char tag, const void *p, quint32 n)
{
    const quint32 le = qToLittleEndian(n);
    out.push_back(tag);
    out.insert(out.end(), reinterpret_cast<const char *>(&le), reinterpret_cast<const char *>(&le) + sizeof le);
    if (n > 0)
        out.insert(out.end(), static_cast<const char *>(p), static_cast<const char *>(p) + n);
}
void frameValue(std::vector<char> &out, sqlite3_value *value)
{
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER: frameInteger(out, sqlite3_value_int64(value)); break;
    case SQLITE_FLOAT: frameReal(out, sqlite3_value_double(value)); break;
    case SQLITE_TEXT: {
        const void *p = sqlite3_value_text(value);
        frameBytes(out, 'T', p, quint32(sqlite3_value_bytes(value)));
        break;
    }
    case SQLITE_BLOB: {
        const void *p = sqlite3_value_blob(value);
        frameBytes(out, 'B', p, quint32(sqlite3_value_bytes(value)));
        break;
    }
    default: frameNull(out);
    }
}

// ---- reading PostgreSQL with COPY ------------------------------------------------------------

// One field of COPY's text format with its escapes undone.
QByteArray unescapeCopy(const char *p, qsizetype n)
{
    QByteArray out;
    out.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        if (p[i] != '\\' || i + 1 >= n) {
            out += p[i];
            continue;
        }
        const char c = p[++i];
        switch (c) {
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'v': out += '\v'; break;
        case 'x': {
            int value = 0, digits = 0;
            while (digits < 2 && i + 1 < n && std::isxdigit(static_cast<unsigned char>(p[i + 1]))) {
                value = value * 16 + QByteArray(1, p[++i]).toInt(nullptr, 16);
                ++digits;
            }
            out += char(value);
            break;
        }
        default:
            if (c >= '0' && c <= '7') {
                int value = c - '0', digits = 1;
                while (digits < 3 && i + 1 < n && p[i + 1] >= '0' && p[i + 1] <= '7') {
                    value = value * 8 + (p[++i] - '0');
                    ++digits;
                }
                out += char(value);
            } else {
                out += c;
            }
        }
    }
    return out;
}

// bytea as the server writes it: hex ("\x" and two digits a byte) or, as the Qt driver asks for on
// its connections, escaped (most bytes as they are, "\\" for a backslash, "\ooo" in octal).
QByteArray decodeBytea(const QByteArray &text)
{
    if (text.startsWith("\\x"))
        return QByteArray::fromHex(text.mid(2));
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '\\') {
            out += '\\';
            ++i;
        } else if (i + 3 < text.size()) {
            out += char(((text[i + 1] - '0') << 6) | ((text[i + 2] - '0') << 3) | (text[i + 3] - '0'));
            i += 3;
        }
    }
    return out;
}

// A value of COPY's text output as SQLite stores it (see DbValue).
QVariant fromCopyText(const QByteArray &text, ColType type)
{
    switch (type) {
    case ColType::VarChar:
    case ColType::Memo: return QVariant(QString::fromUtf8(text));
    case ColType::Boolean:
    case ColType::SmallInt:
    case ColType::Word:
    case ColType::Integer:
    case ColType::AutoInc:
    case ColType::RecordId:
    case ColType::Money:
    case ColType::Decimal: {
        bool ok = false;
        const qint64 v = text.toLongLong(&ok);
        return ok ? QVariant(qlonglong(v)) : DbValue::param(DbValue::toInt64(QVariant(QString::fromLatin1(text))));
    }
    case ColType::Float: return DbValue::param(text.toDouble());
    case ColType::Date: return DbValue::param(DbValue::toDate(QVariant(QString::fromLatin1(text))));
    case ColType::Time: return DbValue::param(DbValue::toTime(QVariant(QString::fromLatin1(text.left(12)))));
    case ColType::Timestamp: return DbValue::param(DbValue::toTimestamp(QVariant(QString::fromLatin1(text.left(23)))));
    case ColType::Blob:
    case ColType::Graphic: {
        QByteArray bytes = decodeBytea(text);
        if (bytes.isNull())
            bytes = QByteArray("", 0);
        return QVariant(bytes);
    }
    }
    return QVariant(QString::fromUtf8(text));
}

// The affinity SQLite gives a column of the declared type, by its rules in their order.
enum class Affinity { Integer, Text, Blob, Real, Numeric };

Affinity affinityOf(const QString &declared)
{
    const QString t = declared.toUpper();
    if (t.contains(u"INT"))
        return Affinity::Integer;
    if (t.contains(u"CHAR") || t.contains(u"CLOB") || t.contains(u"TEXT"))
        return Affinity::Text;
    if (t.contains(u"BLOB") || t.trimmed().isEmpty())
        return Affinity::Blob;
    if (t.contains(u"REAL") || t.contains(u"FLOA") || t.contains(u"DOUB"))
        return Affinity::Real;
    return Affinity::Numeric;
}

// Whether a column of numeric affinity could store the text as a number: blanks, a sign, digits
// with a point among them, an exponent, blanks (wider than what SQLite reads as a number: the
// digits of an exponent may be missing).
bool couldBeNumber(const char *p, qsizetype n)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    qsizetype i = 0;
    while (i < n && blank(p[i]))
        ++i;
    if (i < n && (p[i] == '+' || p[i] == '-'))
        ++i;
    bool digits = false;
    for (; i < n && digit(p[i]); ++i)
        digits = true;
    if (i < n && p[i] == '.')
        ++i;
    for (; i < n && digit(p[i]); ++i)
        digits = true;
    if (!digits)
        return false;
    if (i < n && (p[i] == 'e' || p[i] == 'E')) {
        ++i;
        if (i < n && (p[i] == '+' || p[i] == '-'))
            ++i;
        while (i < n && digit(p[i]))
            ++i;
    }
    while (i < n && blank(p[i]))
        ++i;
    return i == n;
}

// Whether the field is digits and separators in that pattern ('9' a digit, anything else itself).
bool fieldLike(const char *p, qsizetype n, const char *pattern)
{
    if (qsizetype(std::strlen(pattern)) != n)
        return false;
    for (qsizetype i = 0; i < n; ++i)
        if (pattern[i] == '9' ? !(p[i] >= '0' && p[i] <= '9') : p[i] != pattern[i])
            return false;
    return true;
}

int digitsOf(const char *p, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i)
        v = v * 10 + (p[i] - '0');
    return v;
}

// One value of a row read from COPY's text output, as it is bound: a text or bytes point into the
// line or into what the batch holds.
struct CopyValue {
    union {
        qint64 integer;
        double real;
        const char *bytes;
    };
    int size;
    enum Kind : char { Null, Integer, Real, Text, Bytes } kind;
};

// Lines of COPY's text output: received, read into values on the receiving thread, then written.
struct CopyBatch {
    std::vector<std::pair<char *, int>> lines;
    std::vector<CopyValue> values; // row by row
    std::deque<QByteArray> held;  // texts and bytes the values point to outside the lines
    std::exception_ptr failure;   // the lines could not all be read, or (at the end) the query failed
    bool end = false;             // no lines: the query's rows are all received
    CopyBatch() = default;
    CopyBatch(CopyBatch &&other) noexcept { *this = std::move(other); }
    CopyBatch &operator=(CopyBatch &&other) noexcept
    {
        if (this != &other) {
            clear();
            lines.swap(other.lines);
            values.swap(other.values);
            held.swap(other.held);
            failure = std::exchange(other.failure, nullptr);
            end = std::exchange(other.end, false);
        }
        return *this;
    }
    ~CopyBatch() { clear(); }
    // Empty again, keeping what it had allocated for the next lines.
    void clear()
    {
        for (const auto &line : lines)
            PQfreemem(line.first);
        lines.clear();
        held.clear();
        failure = nullptr;
        end = false;
    }
};

// The rows of COPY's text output written into a table of a backup file: on the thread that
// receives them each line is read into values as a record's values would be bound (see
// fromCopyText), and beside it the table's checksum is summed over the rows as the file will store
// them, for as long as the rows come in rowid order and every value is stored as it is bound (else
// there is none, and the caller sums the file's own rows). The caller's thread binds the values
// of a batch to a statement of as many rows.
class CopyWriter {
public:
    CopyWriter(Db &file, const TableDef &def) : m_file(file), m_h(file.sqliteHandle()), m_def(def), m_context(EVP_MD_CTX_new())
    {
        EVP_DigestInit_ex(m_context, EVP_sha256(), nullptr);
        const int columns = int(def.columns.size());
        m_groupRows = std::clamp(sqlite3_limit(m_h, SQLITE_LIMIT_VARIABLE_NUMBER, -1) / std::max(1, columns), 1, 64);
        m_frames.reserve(Flush + 4096);
        // How the file declared each column, and which one is the rowid, if any.
        QHash<QString, std::pair<QString, int>> declared;
        {
            DbQuery q(file, QStringLiteral("SELECT name, type, pk FROM pragma_table_info(?)"));
            q.bind(0, def.name);
            q.exec();
            while (q.next())
                declared.insert(q.text(0).toLower(), {q.text(1), q.integer(2)});
        }
        int keys = 0;
        for (const auto &d : std::as_const(declared))
            keys += d.second > 0 ? 1 : 0;
        m_summing = !declared.isEmpty();
        for (const ColumnDef &c : def.columns) {
            const auto it = declared.constFind(c.name.toLower());
            m_summing = m_summing && it != declared.constEnd();
            const QString type = it != declared.constEnd() ? it->first : QString();
            m_affinity << affinityOf(type);
            // A key of one integer column may be the rowid: its values must rise row by row.
            if (keys == 1 && it != declared.constEnd() && it->second == 1 && affinityOf(type) == Affinity::Integer)
                m_rowidColumn = int(m_affinity.size()) - 1;
        }
    }
    ~CopyWriter()
    {
        for (sqlite3_stmt *st : {m_group, m_rest})
            sqlite3_finalize(st);
        EVP_MD_CTX_free(m_context);
    }
    CopyWriter(const CopyWriter &) = delete;
    CopyWriter &operator=(const CopyWriter &) = delete;

    // Lines a batch takes: the rows of one statement.
    int batchLines() const { return m_groupRows; }

    // On the receiving thread: the batch's lines into values, the rows into the checksum. A value
    // that cannot be read leaves its failure in the batch.
    void read(CopyBatch &batch)
    {
        try {
            const int width = int(m_def.columns.size());
            batch.values.resize(batch.lines.size() * size_t(width));
            CopyValue *v = batch.values.data();
            for (const auto &[line, n] : batch.lines) {
                readLine(batch, v, line, n);
                v += width;
                if (m_summing) {
                    m_frames.push_back('\n');
                    if (m_frames.size() >= Flush)
                        flush();
                }
            }
        } catch (...) {
            batch.failure = std::current_exception();
        }
    }

    // On the caller's thread: the batch's rows into the table. Raises DbError.
    void write(const CopyBatch &batch)
    {
        const int rows = int(batch.lines.size());
        if (rows == 0)
            return;

        sqlite3_stmt *&st = rows == m_groupRows ? m_group : m_rest;
        if (!st)
            st = prepare(rows);
        int at = 1;
        for (const CopyValue &v : batch.values) {
            int rc = SQLITE_OK;
            switch (v.kind) {
            case CopyValue::Null: rc = sqlite3_bind_null(st, at); break;
            case CopyValue::Integer: rc = sqlite3_bind_int64(st, at, v.integer); break;
            case CopyValue::Real: rc = sqlite3_bind_double(st, at, v.real); break;
            case CopyValue::Text: rc = sqlite3_bind_text(st, at, v.bytes, v.size, SQLITE_STATIC); break;
            case CopyValue::Bytes: rc = sqlite3_bind_blob(st, at, v.bytes, v.size, SQLITE_STATIC); break;
            }
            if (rc != SQLITE_OK)
                raise();
            ++at;
        }
        const int rc = sqlite3_step(st);
        if (rc != SQLITE_DONE) {
            const QString message = QString::fromUtf8(sqlite3_errmsg(m_h));
            const int code = sqlite3_extended_errcode(m_h);
            sqlite3_reset(st);
            m_file.raise(QSqlError(QString(), message, QSqlError::StatementError, QString::number(code)));
        }
        sqlite3_reset(st);
        if (st == m_rest) {
            sqlite3_finalize(m_rest);
            m_rest = nullptr;
        }
    }

    // Once every batch is read: the checksum, or empty when the rows could not be followed as the
    // file stores them.
    QString checksum()
    {
        if (!m_summing)
            return QString();
        flush();
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(m_context, digest, &length);
        m_summing = false;
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex());
    }

private:
    static constexpr size_t Flush = 64 * 1024;

    sqlite3_stmt *prepare(int rows)
    {
        QStringList marks;
        for (qsizetype i = 0; i < m_def.columns.size(); ++i)
            marks << QStringLiteral("?");
        const QString row = u'(' + marks.join(u',') + u')';
        QStringList values;
        for (int i = 0; i < rows; ++i)
            values << row;
        const QByteArray sql = (QStringLiteral("INSERT INTO ") + SqlName(m_def.name) + QStringLiteral(" (") + selectColumns(m_def).join(u',')
                                + QStringLiteral(") VALUES ") + values.join(u','))
                                   .toUtf8();
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v3(m_h, sql.constData(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK)
            raise();
        return st;
    }
    [[noreturn]] void raise()
    {
        m_file.raise(QSqlError(QString(), QString::fromUtf8(sqlite3_errmsg(m_h)), QSqlError::StatementError,
                               QString::number(sqlite3_extended_errcode(m_h))));
    }
    void flush()
    {
        if (!m_frames.empty())
            EVP_DigestUpdate(m_context, m_frames.data(), m_frames.size());
        m_frames.clear();
    }
    // Whether the value is stored as it is bound (the column's affinity keeps a value of its
    // storage class) and its row comes in rowid order: else the checksum cannot follow.
    void follow(bool kept)
    {
        if (!kept)
            m_summing = false;
    }

    void readLine(CopyBatch &batch, CopyValue *values, const char *line, int n)
    {
        qsizetype begin = 0;
        const qsizetype end = n > 0 && line[n - 1] == '\n' ? n - 1 : n;
        for (int c = 0; c < int(m_def.columns.size()); ++c) {
            qsizetype stop = begin;
            while (stop < end && line[stop] != '\t')
                ++stop;
            readField(batch, values[c], c, line + begin, stop - begin);
            begin = stop + 1;
        }
    }

    // A text or bytes the batch holds for as long as its values are bound.
    static const char *hold(CopyBatch &batch, QByteArray bytes)
    {
        batch.held.push_back(std::move(bytes));
        return batch.held.back().constData();
    }

    void text(CopyValue &v, int column, const char *p, qsizetype n)
    {
        v.kind = CopyValue::Text;
        v.bytes = p;
        v.size = int(n);
        const Affinity a = m_affinity[column];
        follow(a == Affinity::Text || a == Affinity::Blob || !couldBeNumber(p, n));
        if (m_summing)
            frameBytes(m_frames, 'T', p, quint32(n));
    }
    void integer(CopyValue &v, int column, qint64 i)
    {
        v.kind = CopyValue::Integer;
        v.integer = i;
        const Affinity a = m_affinity[column];
        follow(a == Affinity::Integer || a == Affinity::Numeric || a == Affinity::Blob);
        if (column == m_rowidColumn) {
            follow(!m_anyRowid || i > m_lastRowid);
            m_anyRowid = true;
            m_lastRowid = i;
        }
        if (m_summing)
            frameInteger(m_frames, i);
    }
    void real(CopyValue &v, int column, double d)
    {
        v.kind = CopyValue::Real;
        v.real = d;
        const Affinity a = m_affinity[column];
        // A negative zero is stored as a zero.
        follow((a == Affinity::Real || a == Affinity::Blob) && !(d == 0 && std::signbit(d)));
        if (m_summing)
            frameReal(m_frames, d);
    }
    void null(CopyValue &v, int column)
    {
        v.kind = CopyValue::Null;
        follow(column != m_rowidColumn);
        if (m_summing)
            frameNull(m_frames);
    }
    void bytes(CopyValue &v, const char *p, qsizetype n)
    {
        v.kind = CopyValue::Bytes;
        v.bytes = p;
        v.size = int(n);
        if (m_summing)
            frameBytes(m_frames, 'B', p, quint32(n));
    }

    void readField(CopyBatch &batch, CopyValue &v, int column, const char *p, qsizetype n)
    {
        if (n == 2 && p[0] == '\\' && p[1] == 'N') {
            null(v, column);
            return;
        }
        const bool escaped = std::memchr(p, '\\', size_t(n)) != nullptr;
        const ColType type = m_def.columns[column].type;
        switch (type) {
        case ColType::VarChar:
        case ColType::Memo: {
            if (escaped) {
                const QByteArray unescaped = unescapeCopy(p, n);
                n = unescaped.size();
                p = hold(batch, unescaped);
            }
            // A text is kept byte for byte when it is UTF-8 as it stands; anything else goes the
            // way of a record's text.
            const bool bom = n >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0;
            if (bom || !QByteArrayView(p, n).isValidUtf8()) {
                const QByteArray utf8 = QString::fromUtf8(p, n).toUtf8();
                n = utf8.size();
                p = hold(batch, utf8);
            }
            text(v, column, p, n);
            return;
        }
        case ColType::Boolean:
        case ColType::SmallInt:
        case ColType::Word:
        case ColType::Integer:
        case ColType::AutoInc:
        case ColType::RecordId:
        case ColType::Money:
        case ColType::Decimal: {
            qint64 i = 0;
            const auto [stop, error] = std::from_chars(p, p + n, i);
            if (error == std::errc() && stop == p + n && n > 0 && p[0] != '+') {
                integer(v, column, i);
                return;
            }
            break;
        }
        case ColType::Float:
            if (!escaped) {
                const double d = QByteArrayView(p, n).toDouble();
                if (!std::isfinite(d))
                    DbValue::param(d); // raises as a record's value would
                real(v, column, d);
                return;
            }
            break;
        case ColType::Date:
            if (fieldLike(p, n, "9999-99-99") && QDate(digitsOf(p, 4), digitsOf(p + 5, 2), digitsOf(p + 8, 2)).isValid()) {
                text(v, column, p, n);
                return;
            }
            break;
        case ColType::Time:
            if (fieldLike(p, n, "99:99:99") && QTime(digitsOf(p, 2), digitsOf(p + 3, 2), digitsOf(p + 6, 2)).isValid()) {
                text(v, column, p, n);
                return;
            }
            break;
        case ColType::Timestamp:
        case ColType::Blob:
        case ColType::Graphic: break;
        }
        // Anything else as a record's value.
        const QVariant value = fromCopyText(unescapeCopy(p, n), type);
        if (value.isNull()) {
            null(v, column);
            return;
        }
        switch (value.typeId()) {
        case QMetaType::Double: real(v, column, value.toDouble()); return;
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Bool:
        case QMetaType::Short:
        case QMetaType::UInt: integer(v, column, value.toLongLong()); return;
        case QMetaType::QByteArray: {
            const QByteArray b = value.toByteArray();
            bytes(v, hold(batch, b), b.size());
            return;
        }
        default: {
            const QByteArray utf8 = value.toString().toUtf8();
            text(v, column, hold(batch, utf8), utf8.size());
        }
        }
    }

    Db &m_file;
    sqlite3 *m_h;
    const TableDef &m_def;
    EVP_MD_CTX *m_context;
    QList<Affinity> m_affinity;
    int m_rowidColumn = -1;
    qint64 m_lastRowid = 0;
    bool m_anyRowid = false;
    bool m_summing = false;
    int m_groupRows = 1;
    sqlite3_stmt *m_group = nullptr;
    sqlite3_stmt *m_rest = nullptr;
    std::vector<char> m_frames;
};

// Items handed from one thread to another, at most `most` of them waiting: the giving thread waits
// for room, the taking one for an item. Once stopped, what waits is let go and nothing more is taken
// in, so that a giver never waits for a taker that is gone.
template <typename T> class Handover {
public:
    explicit Handover(size_t most) : m_most(most) {}
    Handover(const Handover &) = delete;
    Handover &operator=(const Handover &) = delete;

    // False (the item left with the caller) once stopped.
    bool give(T &item)
    {
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&] { return m_items.size() < m_most || m_stopped; });
            if (m_stopped)
                return false;
            m_items.push_back(std::move(item));
        }
        m_changed.notify_all();
        return true;
    }
    T take()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return !m_items.empty(); });
        T item = std::move(m_items.front());
        m_items.pop_front();
        lock.unlock();
        m_changed.notify_all();
        return item;
    }
    void stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopped = true;
            m_items.clear();
        }
        m_changed.notify_all();
    }
    bool stopped()
    {
        std::lock_guard lock(m_mutex);
        return m_stopped;
    }

private:
    const size_t m_most;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<T> m_items;
    bool m_stopped = false;
};

// One table's rows to copy: the query that reads them on the server, and the writer of the table
// in the backup file.
struct CopySource {
    QByteArray select;
    CopyWriter *writer;
};

// The rows of several queries copied into tables of a backup file through COPY TO STDOUT, one query
// after the other. A thread of its own receives the lines and reads them into values (see
// CopyWriter::read), and starts the next query as soon as one ends, while the caller's thread
// writes the rows of each table in turn and whatever comes between (the indexes of the table
// before): what is received ahead stays bounded. Once anything fails no further query is started,
// and the one being received is read to its end, so that the connection stays usable.
class CopyStream {
public:
    CopyStream(Db &db, std::vector<CopySource> sources) : m_conn(PostgresHandle(db)), m_sources(std::move(sources))
    {
        if (!m_conn)
            throw DbError(DbErrorKind::Other, QStringLiteral("no PostgreSQL connection"));
        m_receiver = std::jthread([this] { receive(); });
    }
    // Stops at once: what is still received is let go, and the thread waited for.
    ~CopyStream()
    {
        m_received.stop();
        if (m_receiver.joinable())
            m_receiver.join();
    }
    CopyStream(const CopyStream &) = delete;
    CopyStream &operator=(const CopyStream &) = delete;

    // On the caller's thread: the rows of the next query into its table; `done` hears of every
    // batch written. Gives the number of rows. A failure is raised once that query's rows are all
    // received.
    qint64 writeNext(const std::function<void(qint64 rows)> &done)
    {
        CopyWriter &writer = *m_sources.at(m_next++).writer;
        qint64 rows = 0;
        std::exception_ptr failure;
        for (;;) {
            CopyBatch batch = m_received.take();
            if (batch.end) {
                // The server's failure before any of the rows'.
                if (batch.failure)
                    failure = batch.failure;
                break;
            }
            if (!failure && batch.failure)
                failure = batch.failure;
            if (!failure) {
                try {
                    writer.write(batch);
                    rows += qint64(batch.lines.size());
                    done(rows);
                } catch (...) {
                    failure = std::current_exception();
                }
            }
            std::lock_guard lock(m_mutex);
            // After a failure the rest of this query's rows are let go and no further query starts.
            m_halted = m_halted || failure != nullptr;
            m_written.push_back(std::move(batch));
        }
        if (failure)
            std::rethrow_exception(failure);
        return rows;
    }

private:
    static constexpr size_t MostBatches = 64; // what is received ahead stays bounded

    // Hands a batch to the caller's thread (or lets it go once stopped) and takes back one that was
    // written, for the next lines.
    void pass(CopyBatch &batch)
    {
        m_received.give(batch);
        {
            std::lock_guard lock(m_mutex);
            if (!m_written.empty()) {
                batch = std::move(m_written.back());
                m_written.pop_back();
            }
        }
        batch.clear();
    }

    bool halted()
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_halted)
                return true;
        }
        return m_received.stopped();
    }

    void receive()
    {
        CopyBatch batch;
        for (const CopySource &source : m_sources) {
            if (halted())
                return;
            std::exception_ptr failure;
            PGresult *start = PQexec(m_conn, "COPY (" + source.select + ") TO STDOUT");
            if (PQresultStatus(start) != PGRES_COPY_OUT) {
                failure = std::make_exception_ptr(PostgresResultError(m_conn, start));
            } else {
                PQclear(start);
                failure = receiveRows(*source.writer, batch);
            }
            batch.clear();
            batch.end = true;
            batch.failure = failure;
            pass(batch);
            if (failure)
                return;
        }
    }

    // The lines of the query begun, to its end; the failure of the query, if any.
    std::exception_ptr receiveRows(CopyWriter &writer, CopyBatch &batch)
    {
        const size_t batchLines = size_t(writer.batchLines());
        bool unread = false; // a batch could not be read (or the rows are let go): the rest is received and let go
        const auto full = [&] {
            unread = unread || halted();
            if (!unread) {
                writer.read(batch);
                unread = batch.failure != nullptr;
            }
            if (!unread || batch.failure)
                pass(batch);
            batch.clear();
        };
        for (;;) {
            char *line = nullptr;
            const int n = PQgetCopyData(m_conn, &line, 0);
            if (n < 0) {
                if (!batch.lines.empty())
                    full();
                if (n < -1)
                    return std::make_exception_ptr(PostgresResultError(m_conn, nullptr));
                break;
            }
            batch.lines.emplace_back(line, n);
            if (batch.lines.size() == batchLines)
                full();
        }
        PGresult *r = PQgetResult(m_conn);
        if (PQresultStatus(r) != PGRES_COMMAND_OK)
            return std::make_exception_ptr(PostgresResultError(m_conn, r));
        PQclear(r);
        while (PGresult *rest = PQgetResult(m_conn))
            PQclear(rest);
        return nullptr;
    }

    PGconn *m_conn;
    std::vector<CopySource> m_sources;
    size_t m_next = 0;
    Handover<CopyBatch> m_received{MostBatches}; // stopped once nobody takes the batches any more
    std::mutex m_mutex;
    std::vector<CopyBatch> m_written; // taken back by the receiving thread
    bool m_halted = false;            // something failed: no further query starts
    std::jthread m_receiver;
};

// ---- files ------------------------------------------------------------------------------------

QString sqliteUri(const QString &fileName, const char *mode)
{
    const QByteArray path = QUrl::toPercentEncoding(QFileInfo(fileName).absoluteFilePath(), "/");
    return QStringLiteral("file:") + QString::fromLatin1(path) + QStringLiteral("?mode=") + QLatin1String(mode);
}

void removeWithSidecars(const QString &fileName)
{
    for (const char *suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(fileName + QLatin1String(suffix));
}

// Removes a temporary file (and SQLite's files beside it) unless released.
class TemporaryFile {
public:
    explicit TemporaryFile(QString name) : m_name(std::move(name)) { removeWithSidecars(m_name); }
    ~TemporaryFile()
    {
        if (!m_name.isEmpty())
            removeWithSidecars(m_name);
    }
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;
    const QString &name() const { return m_name; }
    void release() { m_name.clear(); }

private:
    QString m_name;
};

// Pushes a file (or a folder's entries) to the disk. The error number when the disk refused what
// was written (some file systems tell a full disk only then), else 0.
int syncPath(const QString &path, bool directory)
{
    const int fd = ::open(QFile::encodeName(path).constData(), directory ? O_RDONLY | O_DIRECTORY : O_RDONLY);
    if (fd < 0)
        return 0;
    const int error = ::fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP ? 0 : errno;
    ::close(fd);
    return error;
}

// Pushes a file being written to the disk on a thread of its own, from once the bulk of it is
// written, so that little is left to push when the writer is done: `again` once the file is whole,
// then `finish` waits and tells the error number as syncPath does. The file is held open until then
// (closing another descriptor of a file lets go of SQLite's locks on it), and `finish` is called
// once no SQLite connection has it open.
class BackgroundSync {
public:
    BackgroundSync() = default;
    ~BackgroundSync() { finish(); }
    BackgroundSync(const BackgroundSync &) = delete;
    BackgroundSync &operator=(const BackgroundSync &) = delete;

    void start(const QString &path)
    {
        if (m_fd >= 0)
            return;
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (m_fd >= 0)
            m_thread = std::jthread([this] { sync(); });
    }
    // Pushes what was written since the last push, after it.
    void again()
    {
        if (m_fd >= 0)
            m_thread = std::jthread([this, before = std::move(m_thread)]() mutable {
                if (before.joinable())
                    before.join();
                sync();
            });
    }
    // 0 when everything pushed reached the disk, else the error number; -1 when nothing was
    // started.
    int finish()
    {
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd < 0)
            return -1;
        ::close(m_fd);
        m_fd = -1;
        return m_error;
    }

private:
    void sync()
    {
        if (::fsync(m_fd) != 0 && errno != EINVAL && errno != ENOTSUP && m_error == 0)
            m_error = errno;
    }
    int m_fd = -1;
    int m_error = 0;
    std::jthread m_thread;
};

// A file layer over SQLite's own, for a file written from scratch: the pages a commit writes one by
// one, in the order of the file, are gathered into writes of 64 KiB (a write call a page costs most
// of a commit's time otherwise; the layer below writes less than 128 KiB a call). Any other call
// first writes out what is gathered; a write that fails is kept and told by every later call, and
// by writeOutGathered.
namespace gathered {

constexpr int Capacity = 64 * 1024;
constexpr int WriteOut = 0x4D4E5701; // a file control: write out what is gathered, tell a failure kept

struct File {
    sqlite3_file base;
    sqlite3_file *real;  // SQLite's own file, right behind this
    bool gather;         // the database file itself (anything else is passed through)
    int failure;         // SQLITE_OK, or the result of the write that failed
    int errorNumber;     // the system's error number of that write
    sqlite3_int64 start; // where the gathered bytes go
    int used;
    char *buffer;
};

File *self(sqlite3_file *p)
{
    return reinterpret_cast<File *>(p);
}

int writeOut(File *f)
{
    if (f->used > 0) {
        errno = 0;
        const int rc = f->real->pMethods->xWrite(f->real, f->buffer, f->used, f->start);
        f->used = 0;
        if (rc != SQLITE_OK && f->failure == SQLITE_OK) {
            f->failure = rc;
            f->errorNumber = errno != 0 ? errno : ENOSPC;
        }
    }
    return f->failure;
}

int close(sqlite3_file *p)
{
    File *f = self(p);
    const int rc = writeOut(f);
    const int closed = f->real->pMethods ? f->real->pMethods->xClose(f->real) : SQLITE_OK;
    sqlite3_free(f->buffer);
    f->buffer = nullptr;
    return rc != SQLITE_OK ? rc : closed;
}
// A call of the file below, once what is gathered is written out.
template <auto Method, typename... Args> int afterWriteOut(sqlite3_file *p, Args... args)
{
    File *f = self(p);
    if (const int rc = writeOut(f))
        return rc;
    return (f->real->pMethods->*Method)(f->real, args...);
}
int write(sqlite3_file *p, const void *in, int n, sqlite3_int64 at)
{
    File *f = self(p);
    if (!f->gather)
        return f->real->pMethods->xWrite(f->real, in, n, at);
    if (f->used > 0 && (at != f->start + f->used || f->used + n > Capacity))
        writeOut(f);
    if (f->failure != SQLITE_OK)
        return f->failure;
    if (n > Capacity)
        return f->real->pMethods->xWrite(f->real, in, n, at);
    if (f->used == 0)
        f->start = at;
    std::memcpy(f->buffer + f->used, in, size_t(n));
    f->used += n;
    return SQLITE_OK;
}
int unlock(sqlite3_file *p, int level)
{
    File *f = self(p);
    writeOut(f); // what a commit wrote reaches the file before the lock is let go
    return f->real->pMethods->xUnlock(f->real, level);
}
int checkReservedLock(sqlite3_file *p, int *out)
{
    File *f = self(p);
    return f->real->pMethods->xCheckReservedLock(f->real, out);
}
int fileControl(sqlite3_file *p, int op, void *arg)
{
    File *f = self(p);
    const int rc = writeOut(f);
    if (op == WriteOut) {
        *static_cast<int *>(arg) = rc != SQLITE_OK ? f->errorNumber : 0;
        return rc;
    }
    return f->real->pMethods->xFileControl(f->real, op, arg);
}
int sectorSize(sqlite3_file *p)
{
    return self(p)->real->pMethods->xSectorSize(self(p)->real);
}
int deviceCharacteristics(sqlite3_file *p)
{
    return self(p)->real->pMethods->xDeviceCharacteristics(self(p)->real);
}
int shmMap(sqlite3_file *p, int region, int size, int extend, void volatile **out)
{
    return self(p)->real->pMethods->xShmMap(self(p)->real, region, size, extend, out);
}
int shmLock(sqlite3_file *p, int offset, int n, int flags)
{
    return self(p)->real->pMethods->xShmLock(self(p)->real, offset, n, flags);
}
void shmBarrier(sqlite3_file *p)
{
    self(p)->real->pMethods->xShmBarrier(self(p)->real);
}
int shmUnmap(sqlite3_file *p, int deleteFlag)
{
    return self(p)->real->pMethods->xShmUnmap(self(p)->real, deleteFlag);
}
int fetch(sqlite3_file *p, sqlite3_int64 at, int n, void **out)
{
    *out = nullptr; // no mapping when what is gathered cannot be written out
    return afterWriteOut<&sqlite3_io_methods::xFetch, sqlite3_int64, int, void **>(p, at, n, out);
}
int unfetch(sqlite3_file *p, sqlite3_int64 at, void *page)
{
    return self(p)->real->pMethods->xUnfetch(self(p)->real, at, page);
}

sqlite3_vfs *underlying(sqlite3_vfs *vfs)
{
    return static_cast<sqlite3_vfs *>(vfs->pAppData);
}

int open(sqlite3_vfs *vfs, const char *name, sqlite3_file *p, int flags, int *outFlags)
{
    File *f = self(p);
    f->base.pMethods = nullptr;
    f->real = reinterpret_cast<sqlite3_file *>(f + 1);
    f->gather = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    f->failure = SQLITE_OK;
    f->errorNumber = 0;
    f->start = 0;
    f->used = 0;
    f->buffer = nullptr;
    if (f->gather && !(f->buffer = static_cast<char *>(sqlite3_malloc(Capacity))))
        return SQLITE_NOMEM;
    const int rc = underlying(vfs)->xOpen(underlying(vfs), name, f->real, flags, outFlags);
    if (rc != SQLITE_OK || !f->real->pMethods) {
        if (f->real->pMethods)
            f->real->pMethods->xClose(f->real);
        sqlite3_free(f->buffer);
        f->buffer = nullptr;
        return rc;
    }
    static sqlite3_io_methods methods = [] {
        sqlite3_io_methods m{};
        m.xClose = close;
        m.xRead = afterWriteOut<&sqlite3_io_methods::xRead, void *, int, sqlite3_int64>;
        m.xWrite = write;
        m.xTruncate = afterWriteOut<&sqlite3_io_methods::xTruncate, sqlite3_int64>;
        m.xSync = afterWriteOut<&sqlite3_io_methods::xSync, int>;
        m.xFileSize = afterWriteOut<&sqlite3_io_methods::xFileSize, sqlite3_int64 *>;
        m.xLock = afterWriteOut<&sqlite3_io_methods::xLock, int>;
        m.xUnlock = unlock;
        m.xCheckReservedLock = checkReservedLock;
        m.xFileControl = fileControl;
        m.xSectorSize = sectorSize;
        m.xDeviceCharacteristics = deviceCharacteristics;
        m.xShmMap = shmMap;
        m.xShmLock = shmLock;
        m.xShmBarrier = shmBarrier;
        m.xShmUnmap = shmUnmap;
        m.xFetch = fetch;
        m.xUnfetch = unfetch;
        return m;
    }();
    // As many of the methods as the file below has.
    static sqlite3_io_methods versions[4];
    const int version = std::clamp(f->real->pMethods->iVersion, 1, 3);
    static std::once_flag made;
    std::call_once(made, [] {
        for (int v = 1; v <= 3; ++v) {
            versions[v] = methods;
            versions[v].iVersion = v;
            if (v < 3)
                versions[v].xFetch = nullptr, versions[v].xUnfetch = nullptr;
            if (v < 2)
                versions[v].xShmMap = nullptr, versions[v].xShmLock = nullptr, versions[v].xShmBarrier = nullptr,
                versions[v].xShmUnmap = nullptr;
        }
    });
    f->base.pMethods = &versions[version];
    return SQLITE_OK;
}

// The name to open a file through (registered once; not the default).
const char *name()
{
    static std::once_flag registered;
    static sqlite3_vfs vfs{};
    std::call_once(registered, [] {
        sqlite3_vfs *below = sqlite3_vfs_find(nullptr);
        vfs = *below;
        vfs.szOsFile = int(sizeof(File)) + below->szOsFile;
        vfs.pNext = nullptr;
        vfs.zName = "mensalto-gathered";
        vfs.pAppData = below;
        vfs.xOpen = open;
        vfs.xDelete = [](sqlite3_vfs *v, const char *n, int syncDir) { return underlying(v)->xDelete(underlying(v), n, syncDir); };
        vfs.xAccess = [](sqlite3_vfs *v, const char *n, int flags, int *out) { return underlying(v)->xAccess(underlying(v), n, flags, out); };
        vfs.xFullPathname = [](sqlite3_vfs *v, const char *n, int size, char *out) {
            return underlying(v)->xFullPathname(underlying(v), n, size, out);
        };
        vfs.xDlOpen = [](sqlite3_vfs *v, const char *n) { return underlying(v)->xDlOpen(underlying(v), n); };
        vfs.xDlError = [](sqlite3_vfs *v, int size, char *out) { underlying(v)->xDlError(underlying(v), size, out); };
        vfs.xDlSym = [](sqlite3_vfs *v, void *h, const char *n) { return underlying(v)->xDlSym(underlying(v), h, n); };
        vfs.xDlClose = [](sqlite3_vfs *v, void *h) { underlying(v)->xDlClose(underlying(v), h); };
        vfs.xRandomness = [](sqlite3_vfs *v, int size, char *out) { return underlying(v)->xRandomness(underlying(v), size, out); };
        vfs.xSleep = [](sqlite3_vfs *v, int micro) { return underlying(v)->xSleep(underlying(v), micro); };
        vfs.xCurrentTime = [](sqlite3_vfs *v, double *out) { return underlying(v)->xCurrentTime(underlying(v), out); };
        vfs.xGetLastError = [](sqlite3_vfs *v, int size, char *out) { return underlying(v)->xGetLastError(underlying(v), size, out); };
        if (below->iVersion >= 2 && below->xCurrentTimeInt64)
            vfs.xCurrentTimeInt64 = [](sqlite3_vfs *v, sqlite3_int64 *out) {
                return underlying(v)->xCurrentTimeInt64(underlying(v), out);
            };
        // The system calls stay the file layer's below.
        vfs.iVersion = std::min(below->iVersion, 2);
        sqlite3_vfs_register(&vfs, 0);
    });
    return vfs.zName;
}

} // namespace gathered

// Writes out what the file layer of a file being written gathered; raises when anything it
// gathered could not be written.
void writeOutGathered(Db &file, const QString &target)
{
    int error = 0;
    if (sqlite3_file_control(file.sqliteHandle(), "main", gathered::WriteOut, &error) != SQLITE_OK)
        throw DbError(DbErrorKind::IoError, QStringLiteral("バックアップファイルを書き込めません。\n%1: %2")
                                                .arg(QDir::toNativeSeparators(target), QString::fromLocal8Bit(std::strerror(error))),
                      QString(), error);
}

struct SqliteHeader {
    bool sqlite = false;
    qint64 pageSize = 0;
    qint64 pageCount = 0;
    bool pageCountValid = false;
    quint32 applicationId = 0;
};

quint32 bigEndian32(const unsigned char *p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

SqliteHeader readHeader(const QString &fileName)
{
    SqliteHeader h;
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return h;
    const QByteArray bytes = f.read(100);
    if (bytes.size() < 100 || !bytes.startsWith(QByteArray("SQLite format 3\0", 16)))
        return h;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    h.sqlite = true;
    const int size = (p[16] << 8) | p[17];
    h.pageSize = size == 1 ? 65536 : size;
    h.pageCount = bigEndian32(p + 28);
    h.pageCountValid = h.pageCount > 0 && bigEndian32(p + 24) == bigEndian32(p + 92);
    h.applicationId = bigEndian32(p + 68);
    return h;
}

// A backup file opened for reading only.
class BackupReader {
public:
    explicit BackupReader(const QString &fileName)
    {
        static QAtomicInteger<quint64> counter;
        m_name = QStringLiteral("mensalto-backup-%1").arg(counter.fetchAndAddRelaxed(1) + 1);
        bool opened = false;
        {
            QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
            c.setDatabaseName(sqliteUri(fileName, "ro"));
            c.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_OPEN_READONLY"));
            opened = c.open();
        }
        m_db = QSqlDatabase::database(m_name, false);
        if (!opened) {
            close();
            refuse(BackupFault::Damaged, fileName);
        }
        const QVariant v = m_db.driver()->handle();
        if (v.isValid() && qstrcmp(v.typeName(), "sqlite3*") == 0) {
            sqlite3 *h = *static_cast<sqlite3 *const *>(v.constData());
            sqlite3_extended_result_codes(h, 1);
            RegisterSqliteFunctions(h);
            // The check reads the indexes out of order: a larger cache saves reading pages again.
            sqlite3_exec(h, "PRAGMA cache_size = -65536", nullptr, nullptr, nullptr);
            sqlite3_exec(h, MapWholeFile, nullptr, nullptr, nullptr);
        }
    }
    ~BackupReader() { close(); }
    BackupReader(const BackupReader &) = delete;
    BackupReader &operator=(const BackupReader &) = delete;

    const QSqlDatabase &connection() const { return m_db; }
    sqlite3 *handle() const
    {
        const QVariant v = m_db.driver()->handle();
        return v.isValid() && qstrcmp(v.typeName(), "sqlite3*") == 0 ? *static_cast<sqlite3 *const *>(v.constData()) : nullptr;
    }

private:
    void close()
    {
        if (m_db.isValid())
            m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    QString m_name;
    QSqlDatabase m_db;
};

// ---- the information row ----------------------------------------------------------------------

QString countsText(const QStringList &tables, const QHash<QString, qint64> &values)
{
    QStringList parts;
    for (const QString &t : tables)
        if (values.contains(t.toLower()))
            parts << t + u'=' + QString::number(values.value(t.toLower()));
    return parts.join(u',');
}

bool parseCounts(const QString &text, QHash<QString, qint64> &into)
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

QString engineWord(DbEngine e)
{
    return e == DbEngine::SQLite ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL");
}

void writeInfoRow(Db &file, const BackupInfo &info)
{
    file.exec(QStringLiteral("CREATE TABLE BackupInfo (FormatVersion INTEGER NOT NULL, Description TEXT NOT NULL, "
                             "TableList TEXT NOT NULL, RowCounts TEXT NOT NULL, Counters TEXT NOT NULL, "
                             "SchemaMajor INTEGER NOT NULL, SchemaMinor INTEGER NOT NULL, Created TEXT NOT NULL, "
                             "SourceEngine TEXT NOT NULL, Checksums TEXT NOT NULL, SourceDatabase TEXT NOT NULL, "
                             "BackupId TEXT NOT NULL)"));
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
    const int format = q.value(0).toInt();
    if (format != 1 && format != BackupFormatVersion)
        refuse(BackupFault::OtherVersion, fileName);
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
    info.tables = list.isEmpty() ? QStringList() : list.split(u',');
    const bool countsOk = parseCounts(q.value(3).toString(), info.rowCounts) && parseCounts(q.value(4).toString(), info.counters);
    info.schemaVersion = TableVersion{q.value(5).toInt(), q.value(6).toInt()};
    info.created = DbValue::toTimestamp(q.value(7));
    const QString engine = q.value(8).toString();
    info.sourceEngine = engine == u"PostgreSQL" ? DbEngine::PostgreSQL : DbEngine::SQLite;
    bool sumsOk = true;
    if (format >= 2) {
        const QString sums = q.value(9).toString();
        for (const QString &part : sums.isEmpty() ? QStringList() : sums.split(u',')) {
            const qsizetype eq = part.lastIndexOf(u'=');
            const QString hex = part.mid(eq + 1);
            sumsOk = sumsOk && eq > 0 && hex.size() == 64;
            info.checksums.insert(part.left(eq).toLower(), hex);
        }
        info.sourceDatabase = q.value(10).toString();
        info.backupId = q.value(11).toString();
    }
    bool tablesOk = countsOk && sumsOk && (engine == u"SQLite" || engine == u"PostgreSQL");
    QSet<QString> seen;
    for (const QString &t : info.tables) {
        tablesOk = tablesOk && plainIdentifier(t) && !reservedTableName(t) && !seen.contains(t.toLower())
            && info.rowCounts.contains(t.toLower()) && (format < 2 || info.checksums.contains(t.toLower()));
        seen.insert(t.toLower());
    }
    if (!tablesOk)
        refuse(BackupFault::Damaged, fileName);
    return info;
}

// SchemaInfo rows of a file or database, by lower-case table name.
struct SchemaRow {
    QString table;
    QString description;
    TableVersion version;
};

QHash<QString, SchemaRow> readSchemaRows(const QSqlDatabase &connection, const Db *db)
{
    QHash<QString, SchemaRow> rows;
    QSqlQuery q(connection);
    q.setForwardOnly(true);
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

// ---- checksums --------------------------------------------------------------------------------

// A table's checksum is SHA-256 over its rows in rowid order: every value framed with its storage
// class (and, for texts and bytes, its length), each row ended by a line feed. A table is read in
// pieces, disjoint ranges of its rowids, by several connections at once; each piece frames its rows
// into bytes of its own, and the pieces feed the table's one digest in rowid order, so that the
// digest is the one a single pass in rowid order gives.

// What the readers of one run share: each table's digest, the piece that feeds it now, the rows
// counted, and the first failure.
struct SumRun {
    struct Table {
        EVP_MD_CTX *context = nullptr;
        int head = 0; // the piece whose bytes go into the digest now; those before it are in
        qint64 rows = 0;
        std::map<int, std::pair<std::vector<char>, qint64>> parked; // ended pieces after the head: bytes, rows
    };
    std::mutex mutex;
    std::condition_variable turn;
    std::vector<Table> tables;
    QString failure; // guarded by mutex, as are the heads and what is parked
    size_t parkedBytes = 0;
    std::atomic<bool> failed{false};
    const std::atomic<bool> *cancel = nullptr;

    explicit SumRun(size_t count) : tables(count)
    {
        for (Table &t : tables) {
            t.context = EVP_MD_CTX_new();
            EVP_DigestInit_ex(t.context, EVP_sha256(), nullptr);
        }
    }
    ~SumRun()
    {
        for (Table &t : tables)
            EVP_MD_CTX_free(t.context);
    }
    SumRun(const SumRun &) = delete;
    SumRun &operator=(const SumRun &) = delete;

    bool stopped() const { return failed.load() || (cancel && cancel->load()); }
    void fail(const QString &message)
    {
        {
            std::lock_guard lock(mutex);
            if (failure.isEmpty())
                failure = message;
            failed = true;
        }
        turn.notify_all();
    }
    QString hex(size_t table)
    {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(tables[table].context, digest, &length);
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex());
    }
};

// The rows of one piece, framed into bytes. While the piece feeds its table's digest they stream
// into it through a small buffer; before then they are held (up to a bound, then the reader waits
// for its turn).
class PieceFrames {
public:
    PieceFrames(SumRun &run, int table, int piece) : m_run(run), m_table(table), m_piece(piece) { m_buffer.reserve(Flush + 4096); }

    void add(sqlite3_value *value) { frameValue(m_buffer, value); }
    // Ends a row; false when the run has stopped (a failure elsewhere, or cancelled).
    bool endRow()
    {
        m_buffer.push_back('\n');
        if (m_buffer.size() < Flush)
            return true;
        if (!m_turn && m_buffer.size() < Hold) {
            std::lock_guard lock(m_run.mutex);
            m_turn = m_run.tables[m_table].head == m_piece;
        }
        if (!m_turn && m_buffer.size() < Hold)
            return true;
        return waitTurn() && feed();
    }
    // Puts the rest into the digest and hands it to the next piece; false when the run has stopped.
    // A piece that ends before its turn leaves its bytes for the piece before it to put in, and its
    // reader goes on; while too much is left so, it waits for its turn instead.
    bool finish(qint64 rows)
    {
        std::unique_lock lock(m_run.mutex);
        SumRun::Table &t = m_run.tables[m_table];
        m_run.turn.wait(lock, [&] { return t.head == m_piece || m_run.parkedBytes + m_buffer.size() <= Park || m_run.stopped(); });
        if (m_run.stopped())
            return false;
        if (t.head != m_piece) {
            m_run.parkedBytes += m_buffer.size();
            t.parked.emplace(m_piece, std::pair{std::move(m_buffer), rows});
            return true;
        }
        // Its turn: its own bytes, then those of the ended pieces after it.
        feed();
        t.rows += rows;
        ++t.head;
        for (auto it = t.parked.find(t.head); it != t.parked.end(); it = t.parked.find(t.head)) {
            EVP_DigestUpdate(t.context, it->second.first.data(), it->second.first.size());
            t.rows += it->second.second;
            m_run.parkedBytes -= it->second.first.size();
            t.parked.erase(it);
            ++t.head;
        }
        lock.unlock();
        m_run.turn.notify_all();
        return true;
    }

private:
    // Holding more than this, a piece waits for its turn: what the readers hold stays bounded.
    static constexpr size_t Flush = 64 * 1024, Hold = 8 * 1024 * 1024, Park = 64 * 1024 * 1024;
    bool waitTurn()
    {
        if (m_turn)
            return !m_run.stopped();
        std::unique_lock lock(m_run.mutex);
        // The piece before this one is being read by a reader that never waits: it ends, or fails
        // and wakes everyone.
        m_run.turn.wait(lock, [&] { return m_run.tables[m_table].head == m_piece || m_run.stopped(); });
        m_turn = m_run.tables[m_table].head == m_piece;
        return m_turn && !m_run.stopped();
    }
    bool feed()
    {
        if (!m_buffer.empty())
            EVP_DigestUpdate(m_run.tables[m_table].context, m_buffer.data(), m_buffer.size());
        m_buffer.clear();
        if (m_buffer.capacity() > 2 * Flush) {
            m_buffer.shrink_to_fit();
            m_buffer.reserve(Flush + 4096);
        }
        return true;
    }
    SumRun &m_run;
    const int m_table, m_piece;
    bool m_turn = false;
    std::vector<char> m_buffer;
};

// Where the rows of the piece being read go, and what keeps them honest: each row must come after
// the one before in rowid order.
struct RowSink {
    PieceFrames *frames = nullptr;
    qint64 last = 0;
    qint64 rows = 0;
    const std::atomic<bool> *cancel = nullptr;

    bool cancelled() { return ++rows % 4096 == 0 && cancel && cancel->load(); }
};

// mensalto_checksum_row(rowid, value, ...): adds the values (not the rowid) as one row to the
// frames of the connection's sink. The rows reach it inside the engine, one call a row, rather than
// as result rows read value by value through the interface.
void checksumRow(sqlite3_context *context, int count, sqlite3_value **values)
{
    auto *sink = static_cast<RowSink *>(sqlite3_user_data(context));
    const qint64 rowid = sqlite3_value_int64(values[0]);
    if (sink->rows > 0 && rowid <= sink->last) {
        sqlite3_result_error(context, "rows out of key order", -1);
        return;
    }
    if (sink->cancelled()) {
        sqlite3_result_error(context, "cancelled", -1);
        return;
    }
    sink->last = rowid;
    for (int c = 1; c < count; ++c)
        sink->frames->add(values[c]);
    if (!sink->frames->endRow()) {
        sqlite3_result_error(context, "stopped", -1);
        return;
    }
    sqlite3_result_int(context, 1);
}

// How many connections read rows for the checksums at once.
int checksumReaders()
{
    return int(std::clamp(std::thread::hardware_concurrency(), 2u, 8u)) - 1;
}

// A connection of its own to a SQLite file, used by one thread. Raises DbError.
sqlite3 *openReader(const QString &fileName, bool live)
{
    sqlite3 *h = nullptr;
    const int flags = (live ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(QFile::encodeName(fileName).constData(), &h, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = QString::fromUtf8(h ? sqlite3_errmsg(h) : sqlite3_errstr(rc));
        sqlite3_close_v2(h);
        throw DbError(ClassifySqliteError(rc, message), QDir::toNativeSeparators(fileName) + QStringLiteral(": ") + message,
                      QString::number(rc));
    }
    sqlite3_extended_result_codes(h, 1);
    sqlite3_busy_timeout(h, 10000);
    sqlite3_exec(h, MapWholeFile, nullptr, nullptr, nullptr);
    RegisterSqliteFunctions(h);
    return h;
}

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

Readers fileReaders(const QString &fileName, int count)
{
    Readers r;
    for (int i = 0; i < count; ++i)
        r.handles.push_back(openReader(fileName, false));
    return r;
}

[[noreturn]] void raiseReader(sqlite3 *h, int rc, const QString &table)
{
    const QString message = QString::fromUtf8(sqlite3_errmsg(h));
    throw DbError(ClassifySqliteError(sqlite3_extended_errcode(h) ? sqlite3_extended_errcode(h) : rc, message),
                  table + QStringLiteral(": ") + message, QString::number(rc));
}

// One piece of a table: the rows whose rowid lies in [from, to].
struct Piece {
    int table;
    int index;
    qint64 from, to;
};

// Reads the rows of one piece (of a table named as the file stores it) on connection h into its
// frames. Raises DbError.
void readPiece(sqlite3 *h, SumRun &run, const Piece &piece, const QString &table)
{
    PieceFrames frames(run, piece.table, piece.index);
    RowSink sink;
    sink.frames = &frames;
    sink.cancel = run.cancel;
    sqlite3_stmt *st = nullptr;
    bool registered = false;
    auto fail = [&](int rc) {
        const QString message = QString::fromUtf8(sqlite3_errmsg(h));
        const int code = sqlite3_extended_errcode(h);
        sqlite3_finalize(st);
        if (registered)
            sqlite3_create_function_v2(h, "mensalto_checksum_row", -1, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr, nullptr);
        throw DbError(ClassifySqliteError(code ? code : rc, message), table + QStringLiteral(": ") + message, QString::number(rc));
    };
    const QString name = quotedStoredName(table);
    const QString range = QStringLiteral(" WHERE rowid >= ?1 AND rowid <= ?2");
    int rc = sqlite3_prepare_v2(h, (QStringLiteral("SELECT * FROM ") + name + range + QStringLiteral(" ORDER BY rowid")).toUtf8().constData(),
                                -1, &st, nullptr);
    if (rc != SQLITE_OK)
        fail(rc);
    const int columns = sqlite3_column_count(st);
    // The rows go through the function where it takes that many values, else row by row.
    if (columns < sqlite3_limit(h, SQLITE_LIMIT_FUNCTION_ARG, -1)
        && sqlite3_create_function_v2(h, "mensalto_checksum_row", -1, SQLITE_UTF8, &sink, checksumRow, nullptr, nullptr, nullptr)
            == SQLITE_OK) {
        registered = true;
        QStringList arguments{QStringLiteral("rowid")};
        for (int c = 0; c < columns; ++c)
            arguments << quotedStoredName(QString::fromUtf8(sqlite3_column_name(st, c)));
        sqlite3_finalize(st);
        st = nullptr;
        // NOT INDEXED: the table's own tree, in rowid order, never an index and a seek a row.
        const QByteArray sql = (QStringLiteral("SELECT count(mensalto_checksum_row(") + arguments.join(u',') + QStringLiteral(")) FROM ")
                                + name + QStringLiteral(" NOT INDEXED") + range)
                                   .toUtf8();
        rc = sqlite3_prepare_v2(h, sql.constData(), -1, &st, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_bind_int64(st, 1, piece.from);
            sqlite3_bind_int64(st, 2, piece.to);
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            }
        }
        if (rc != SQLITE_DONE)
            fail(rc);
        sqlite3_finalize(st);
        st = nullptr;
        registered = false;
        sqlite3_create_function_v2(h, "mensalto_checksum_row", -1, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr, nullptr);
    } else {
        sqlite3_bind_int64(st, 1, piece.from);
        sqlite3_bind_int64(st, 2, piece.to);
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c)
                frames.add(sqlite3_column_value(st, c));
            if (!frames.endRow() || sink.cancelled())
                fail(SQLITE_INTERRUPT);
        }
        if (rc != SQLITE_DONE)
            fail(rc);
        sqlite3_finalize(st);
        st = nullptr;
    }
    if (!frames.finish(sink.rows))
        fail(SQLITE_INTERRUPT);
}

// The pieces a table whose rowids lie in `span` is read in: about `perPiece` rowids each, at most
// `most` of them; the first starts at the lowest rowid there can be and the last ends at the
// highest, so that together they cover every row, each once.
void planPieces(std::vector<Piece> &pieces, int table, std::optional<std::pair<qint64, qint64>> span, quint64 perPiece, int most)
{
    using Wide = unsigned __int128;
    int count = 1;
    quint64 width = 0; // rowids in the span, less one
    if (span && perPiece > 0) {
        width = quint64(span->second) - quint64(span->first);
        count = width / perPiece >= quint64(most) ? most : int(width / perPiece + 1);
    }
    // Where piece i starts: the lowest rowid, and i / count of the way along the span.
    const auto start = [&](int i) { return qint64(quint64(span->first) + quint64((Wide(width) + 1) * Wide(i) / Wide(count))); };
    for (int i = 0; i < count; ++i) {
        const qint64 from = i == 0 ? std::numeric_limits<qint64>::min() : start(i);
        const qint64 to = i + 1 == count ? std::numeric_limits<qint64>::max() : qint64(quint64(start(i + 1)) - 1);
        pieces.push_back(Piece{table, i, from, to});
    }
}

// The checksums of the tables (names as the file stores them), in their order, and their rows;
// raises DbError. The readers read pieces of tables, the largest tables first; each reader is used
// by one thread, and all must read the same rows (one file, or one snapshot). A set `cancel` stops
// the work early with a DbError. `perPiece` sets how many rowids a piece spans (0: as many as
// keep every reader busy).
QStringList tableChecksums(const std::vector<sqlite3 *> &readers, const QStringList &tables, const std::atomic<bool> *cancel,
                           QList<qint64> *rowCounts = nullptr, quint64 perPiece = 0)
{
    // The span of each table's rowids (read from the ends of its tree).
    std::vector<std::pair<std::optional<std::pair<qint64, qint64>>, int>> spans;
    for (int t = 0; t < tables.size(); ++t) {
        sqlite3_stmt *st = nullptr;
        // Each end by a query of its own: the engine reads an end of the tree for one, but scans
        // the whole table for both.
        const QString name = quotedStoredName(tables[t]);
        const QByteArray sql = (QStringLiteral("SELECT (SELECT min(rowid) FROM ") + name + QStringLiteral("), (SELECT max(rowid) FROM ") + name
                                + u')')
                                   .toUtf8();
        int rc = sqlite3_prepare_v2(readers.front(), sql.constData(), -1, &st, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_step(st);
        if (rc != SQLITE_ROW) {
            sqlite3_finalize(st);
            raiseReader(readers.front(), rc, tables[t]);
        }
        std::optional<std::pair<qint64, qint64>> span;
        if (sqlite3_column_type(st, 0) != SQLITE_NULL)
            span = std::pair{sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1)};
        spans.push_back({span, t});
        sqlite3_finalize(st);
    }
    const auto width = [](const auto &s) { return s.first ? quint64(s.first->second) - quint64(s.first->first) : 0; };
    std::stable_sort(spans.begin(), spans.end(), [&](const auto &a, const auto &b) { return width(a) > width(b); });
    // A piece of a few thousand rows costs one seek more than reading them in one pass: small
    // tables are read whole.
    constexpr quint64 FewestPerPiece = 8192;
    const int readerCount = int(readers.size());
    std::vector<Piece> pieces;
    for (const auto &s : spans) {
        const quint64 per = perPiece > 0 ? perPiece
            : readerCount > 1              ? std::max(FewestPerPiece, width(s) / quint64(readerCount * 8) + 1)
                                           : 0;
        planPieces(pieces, s.second, s.first, per, perPiece > 0 ? 4096 : readerCount * 8);
    }

    SumRun run(size_t(tables.size()));
    run.cancel = cancel;
    std::atomic<size_t> next{0};
    std::vector<std::jthread> workers;
    for (size_t w = 0; w < std::min(readers.size(), pieces.size()); ++w) {
        workers.emplace_back([&, h = readers[w]] {
            for (;;) {
                const size_t k = next++;
                if (k >= pieces.size())
                    return;
                if (run.failed.load())
                    return;
                try {
                    readPiece(h, run, pieces[k], tables[pieces[k].table]);
                } catch (const DbError &e) {
                    run.fail(e.message());
                } catch (const std::exception &e) {
                    run.fail(QString::fromUtf8(e.what()));
                }
            }
        });
    }
    for (std::jthread &w : workers)
        w.join();
    if (!run.failure.isEmpty())
        throw DbError(DbErrorKind::Other, run.failure);
    if (cancel && cancel->load())
        throw DbError(DbErrorKind::Other, QStringLiteral("cancelled"));
    QStringList sums;
    for (int t = 0; t < tables.size(); ++t)
        sums << run.hex(size_t(t));
    if (rowCounts) {
        rowCounts->clear();
        for (const SumRun::Table &t : run.tables)
            *rowCounts << t.rows;
    }
    return sums;
}

// ---- writing ----------------------------------------------------------------------------------

// The live tables to back up: name as stored, and name in the backup (the schema's spelling).
struct SourceTable {
    QString stored;
    QString name;
};

QList<SourceTable> resolveTables(Db &db, const QStringList &requested)
{
    QHash<QString, QString> live;
    for (const QString &n : db.tableNames())
        live.insert(n.toLower(), n);
    QList<SourceTable> tables;
    QSet<QString> seen;
    for (const QString &r : requested) {
        const QString lower = r.trimmed().toLower();
        if (lower.isEmpty() || seen.contains(lower) || reservedTableName(lower) || !live.contains(lower) || !plainIdentifier(lower))
            continue;
        seen.insert(lower);
        const QString stored = live.value(lower);
        const TableDef *known = FindTable(stored);
        tables << SourceTable{stored, known ? known->name : stored};
    }
    return tables;
}

TableVersion sourceVersion(Db &db)
{
    return ReadTableVersion(db, QStringLiteral("FoundInfo")).value_or(TableVersion{});
}

void createSchemaInfo(Db &file)
{
    file.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS SchemaInfo (TableName VARCHAR(40) NOT NULL PRIMARY KEY, "
                             "Description VARCHAR(40), UserMajor INTEGER, UserMinor INTEGER)"));
}

// The message for a database that fails its own check: the database is the one to name, never the
// backup being made of it.
[[noreturn]] void raiseDamagedSource(const Db &db, const QString &verdict)
{
    throw DatabaseDamaged(QStringLiteral("データベース %1 が壊れているため、バックアップを作成できません（バックアップファイルではなく、"
                                         "データベースの異常です）。\n%2")
                              .arg(QDir::toNativeSeparators(db.fileName()), verdict));
}

// The problems PRAGMA quick_check finds (of the whole database, or of the named tables and their
// indexes), empty when there are none.
QString quickCheck(sqlite3 *h, const QStringList &tables)
{
    QStringList statements;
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
        if (rc != SQLITE_DONE)
            problems << QString::fromUtf8(sqlite3_errmsg(h));
        sqlite3_finalize(st);
    }
    return problems.mid(0, 3).join(u'\n');
}

// Connections of their own that read the very rows the connection of db reads: while one more
// connection holds the write lock, so that nothing can be committed, `beginMain` starts the read of
// db's connection and each reader starts its own; then the lock is let go (within milliseconds).
// Empty when the lock is not had within a moment or a connection cannot be opened (a read-only
// folder, say): `beginMain` has then run alone and the caller works without them.
Readers snapshotReaders(Db &db, int count, const std::function<void()> &beginMain)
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
        const int workers = checksumReaders();
        Readers readers;
        if (db.inTransaction() && db.transactionDepth() > 1)
            db.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
        else
            readers = snapshotReaders(db, workers + 1, [&] { db.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master")); });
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
            const std::vector<sqlite3 *> summers(readers.handles.begin(), readers.handles.end() - 1);
            summing = std::jthread([&, summers] {
                try {
                    sums = tableChecksums(summers, stored, &cancel, &counted);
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
        sums = TableChecksums(temp, stored);

   
   
   
    // Keep only what was asked for.
    std::unique_ptr<Db> file = Db::openSqliteFile(temp);
    file->exec(QStringLiteral("PRAGMA synchronous = OFF"));
    {
        DbTransaction tx(*file);
        QSet<QString> keep{SchemaInfoName.toLower()};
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

// From PostgreSQL: every table read through a cursor inside one read-only snapshot.
BackupInfo writeFromPostgres(Db &db, const QString &temp, const QString &target, BackupInfo info, const QList<SourceTable> &tables,
                             const BackupProgress &progress, BackgroundSync &sync)
{
    SqliteOptions o;
    o.create = true;
    o.vfs = QString::fromLatin1(gathered::name());
    std::unique_ptr<Db> file = Db::openSqliteFile(temp, o);
    // A temporary file that is thrown away on any failure and synced before it is renamed: no
    // journal while it is written. Rows are only added to it, so that few of its pages are needed
    // again once full: a small page cache, whose pages are used again, rather than fresh memory
    // as large as the file (a fresh page costs more than writing a full one out early).
    file->exec(QStringLiteral("PRAGMA journal_mode = OFF"));
    file->exec(QStringLiteral("PRAGMA synchronous = OFF"));
    file->exec(QStringLiteral("PRAGMA cache_size = -2048"));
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
    // Every table first, so that the rows of each are received while the table before is written
    // and indexed; the indexes of each once its rows are in.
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
        const QStringList read = TableChecksums(temp, names);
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
    return info;
}

// Raises DatabaseDamaged when the database fails its own check (SQLite; a server checks its own).
void blameDamagedSource(Db &db)
{
    if (!db.isSqlite() || db.inTransaction())
        return;
    QString verdict;
    try {
        QSqlQuery q(db.connection());
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("PRAGMA quick_check")))
            verdict = q.lastError().databaseText();
        QStringList problems;
        while (q.next())
            problems << q.value(0).toString();
        if (verdict.isEmpty() && problems != QStringList{QStringLiteral("ok")})
            verdict = problems.mid(0, 3).join(u'\n');
    } catch (const std::exception &e) {
        verdict = QString::fromUtf8(e.what());
    }
    if (verdict.isEmpty())
        return;
    raiseDamagedSource(db, verdict);
}

// Temporary files (".<name>.<pid>-<n>.part", with SQLite's files beside them) left by processes
// that ended without removing them (killed, say). Those of live processes are files being
// written: left alone.
void removeStaleParts(const QDir &dir)
{
    static const QRegularExpression part(QStringLiteral("^\\..+\\.(\\d+)-\\d+\\.part(-journal|-wal|-shm|-id)?$"));
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        const QRegularExpressionMatch m = part.match(name);
        if (!m.hasMatch())
            continue;
        const qint64 pid = m.captured(1).toLongLong();
        if (pid == QCoreApplication::applicationPid())
            continue;
        if (pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM))
            continue;
        QFile::remove(dir.filePath(name));
    }
}

QString temporaryNameFor(const QFileInfo &target)
{
    static QAtomicInteger<quint64> counter;
    return target.absoluteDir().filePath(QStringLiteral(".%1.%2-%3.part")
                                             .arg(target.fileName())
                                             .arg(QCoreApplication::applicationPid())
                                             .arg(counter.fetchAndAddRelaxed(1) + 1));
}

// ---- restoring --------------------------------------------------------------------------------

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

// The rows of a backup file's tables in COPY's text format, read on a thread of its own so that the
// file is read while the server stores what was sent before. Each value is written as the Qt driver
// would give it and the bulk insert would send it: integers and reals as numbers, texts escaped,
// blobs as bytea, NULL as \N. A text holding a NUL (which the server cannot store) stops the feed.
class CopyFeed {
public:
    struct Piece {
        int table = 0;
        QByteArray bytes;
        qint64 rows = 0;
        bool last = false;    // the table's rows end with this piece
        QString failure;      // the file could not be read: nothing follows
        bool nulText = false; // a text holds a NUL: nothing follows
        int column = -1;      // where that text is
    };

    CopyFeed(const QString &fileName, const QStringList &selects) : m_fileName(fileName), m_selects(selects)
    {
        m_reader = std::jthread([this] { run(); });
    }
    ~CopyFeed() { m_pieces.stop(); }
    CopyFeed(const CopyFeed &) = delete;
    CopyFeed &operator=(const CopyFeed &) = delete;

    Piece next() { return m_pieces.take(); }

private:
    static constexpr qsizetype PieceBytes = 256 * 1024;
    static constexpr size_t MostPieces = 16; // what is read ahead stays bounded

    // False once the reader is to stop.
    bool push(Piece &&p) { return m_pieces.give(p); }

    static void appendEscaped(QByteArray &out, const char *p, qsizetype n)
    {
        const char *end = p + n;
        while (p < end) {
            const char *special = p;
            while (special < end && *special != '\\' && *special != '\t' && *special != '\n' && *special != '\r')
                ++special;
            out.append(p, special - p);
            if (special == end)
                break;
            switch (*special) {
            case '\\': out.append("\\\\", 2); break;
            case '\t': out.append("\\t", 2); break;
            case '\n': out.append("\\n", 2); break;
            default: out.append("\\r", 2); break;
            }
            p = special + 1;
        }
    }

    // False when the text holds a NUL.
    static bool appendValue(QByteArray &out, sqlite3_stmt *st, int c)
    {
        switch (sqlite3_column_type(st, c)) {
        case SQLITE_NULL:
            out.append("\\N", 2);
            return true;
        case SQLITE_INTEGER: {
            char digits[24];
            const auto r = std::to_chars(digits, digits + sizeof digits, sqlite3_column_int64(st, c));
            out.append(digits, r.ptr - digits);
            return true;
        }
        case SQLITE_FLOAT:
            out.append(QByteArray::number(sqlite3_column_double(st, c), 'g', 17));
            return true;
        case SQLITE_BLOB: {
            const auto *p = static_cast<const unsigned char *>(sqlite3_column_blob(st, c));
            const int n = sqlite3_column_bytes(st, c);
            static constexpr char Hex[] = "0123456789abcdef";
            out.append("\\\\x", 3);
            const qsizetype at = out.size();
            out.resize(at + 2 * qsizetype(n));
            char *to = out.data() + at;
            for (int i = 0; i < n; ++i) {
                *to++ = Hex[p[i] >> 4];
                *to++ = Hex[p[i] & 15];
            }
            return true;
        }
        default:
            break;
        }
        const char *p = reinterpret_cast<const char *>(sqlite3_column_text(st, c));
        const int n = sqlite3_column_bytes(st, c);
        if (std::memchr(p, 0, size_t(n)))
            return false;
        if (QUtf8StringView(p, n).isValidUtf8()) {
            appendEscaped(out, p, n);
            return true;
        }
        // Bytes that are not UTF-8 go as the Qt driver reads them: through the engine's UTF-16.
        const QByteArray utf8 = QString(reinterpret_cast<const QChar *>(sqlite3_column_text16(st, c)),
                                        sqlite3_column_bytes16(st, c) / qsizetype(sizeof(QChar)))
                                    .toUtf8();
        appendEscaped(out, utf8.constData(), utf8.size());
        return true;
    }

    void run()
    {
        sqlite3 *h = nullptr;
        sqlite3_stmt *st = nullptr;
        const auto close = qScopeGuard([&] {
            sqlite3_finalize(st);
            sqlite3_close_v2(h);
        });
        const auto fail = [&](int table, const QString &why) {
            Piece p;
            p.table = table;
            p.failure = why.isEmpty() ? QStringLiteral("?") : why;
            push(std::move(p));
        };
        try {
            h = openReader(m_fileName, false);
        } catch (const DbError &e) {
            fail(0, e.message());
            return;
        }
        for (int t = 0; t < m_selects.size(); ++t) {
            const QByteArray sql = m_selects[t].toUtf8();
            sqlite3_finalize(st);
            st = nullptr;
            if (sqlite3_prepare_v2(h, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK) {
                fail(t, QString::fromUtf8(sqlite3_errmsg(h)));
                return;
            }
            const int columns = sqlite3_column_count(st);
            Piece piece;
            piece.table = t;
            piece.bytes.reserve(PieceBytes + 4096);
            int rc;
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
                for (int c = 0; c < columns; ++c) {
                    if (c > 0)
                        piece.bytes.append('\t');
                    if (!appendValue(piece.bytes, st, c)) {
                        Piece nul;
                        nul.table = t;
                        nul.nulText = true;
                        nul.column = c;
                        push(std::move(nul));
                        return;
                    }
                }
                piece.bytes.append('\n');
                ++piece.rows;
                if (piece.bytes.size() >= PieceBytes) {
                    if (!push(std::move(piece)))
                        return;
                    piece = Piece();
                    piece.table = t;
                    piece.bytes.reserve(PieceBytes + 4096);
                }
            }
            if (rc != SQLITE_DONE) {
                fail(t, QString::fromUtf8(sqlite3_errmsg(h)));
                return;
            }
            piece.last = true;
            if (!push(std::move(piece)))
                return;
        }
    }

    QString m_fileName;
    QStringList m_selects;
    Handover<Piece> m_pieces{MostPieces};
    std::jthread m_reader; // last: started once everything it uses is made
};

// A SQLite target reads the backup file directly: attached (read only) for the time of the restore.
class AttachedBackup {
public:
    AttachedBackup(Db &db, const QString &fileName) : m_db(db)
    {
        DbQuery attach(db, QStringLiteral("ATTACH DATABASE ? AS mensalto_backup"));
        attach.bind(0, sqliteUri(fileName, "ro")).exec();
        db.exec(QStringLiteral("PRAGMA mensalto_backup.mmap_size = 1073741824"));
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

} // namespace

// Whether the restore that wrote `mark` was committed, asked over a new connection; nothing when the
// server cannot be reached.
static std::optional<bool> restoreCommitted(const PgConnectParams &params, const QString &mark)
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
static void refuseNulTexts(const BackupReader &reader, const BackupInfo &info, const QList<TableLayout> &layouts, const QString &fileName)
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
static qint64 copyFromFeed(Db &db, CopyFeed &feed, const QString &target, const QStringList &columns,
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

// ---- public -----------------------------------------------------------------------------------

QString TableChecksum(sqlite3 *file, const QString &table)
{
    if (!file)
        throw DbError(DbErrorKind::Other, QStringLiteral("no SQLite file to read"));
    return tableChecksums({file}, {table}, nullptr).value(0);
}

QStringList TableChecksums(const QString &fileName, const QStringList &tables, quint64 rowidsPerPiece)
{
    return tableChecksums(fileReaders(fileName, checksumReaders()).handles, tables, nullptr, nullptr, rowidsPerPiece);
}

BackupInfo ReadBackupFileInfo(const QString &fileName)
{
    const QFileInfo fi(fileName);
    if (fileName.trimmed().isEmpty() || !fi.exists())
        refuse(BackupFault::NotFound, fileName);
    if (!fi.isFile())
        refuse(BackupFault::NotABackup, fileName);
    const SqliteHeader h = readHeader(fileName);
    if (!h.sqlite)
        refuse(BackupFault::NotABackup, fileName);
    if (h.applicationId != quint32(BackupApplicationId))
        refuse(BackupFault::NotABackup, fileName);
    if (h.pageSize < 512 || fi.size() % h.pageSize != 0 || (h.pageCountValid && fi.size() < h.pageSize * h.pageCount))
        refuse(BackupFault::Damaged, fileName);
    BackupReader reader(fileName);
    return readInfoRow(reader, fileName);
}

// How much of a file is checked: before a restore everything, every index against its table
// included; right after writing a file whose checksums were read from the file itself, the
// structure of every page instead; right after copying the pages of a SQLite database whose
// snapshot was checked and summed while they were copied, what the writing itself could have got
// wrong (the information row, the tables kept and their row counts).
enum class FileCheck { Thorough, Quick, Written };

namespace {

// The part of a file's check that reads every page and every row: the engine's own check of the
// file and the checksums of its tables, each on connections of its own, while the caller goes on
// (with the rest of the check, or with a restore that is not committed before `finish`).
class DeepFileCheck {
public:
    DeepFileCheck(const QString &fileName, const BackupInfo &info, FileCheck level) : m_fileName(fileName), m_tables(info.tables)
    {
        if (level == FileCheck::Written)
            return;
        try {
            m_checker = openReader(fileName, false);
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
                    m_sums = tableChecksums(fileReaders(m_fileName, checksumReaders()).handles, m_tables, &m_cancel);
                } catch (const DbError &e) {
                    m_sumsFailure = e.message();
                }
            });
        }
    }
    ~DeepFileCheck()
    {
        m_cancel = true;
        if (m_checker && m_structure.joinable())
            sqlite3_interrupt(m_checker);
        join();
    }
    DeepFileCheck(const DeepFileCheck &) = delete;
    DeepFileCheck &operator=(const DeepFileCheck &) = delete;

    // Waits for both; raises BackupRefused when either found the file damaged.
    void finish(const BackupInfo &info)
    {
        const bool summed = m_summing.joinable();
        join();
        if (!m_structureFailure.isEmpty())
            refuse(BackupFault::Damaged, m_fileName, m_structureFailure);
        if (!summed)
            return;
        if (!m_sumsFailure.isEmpty())
            refuse(BackupFault::Damaged, m_fileName, m_sumsFailure);
        for (int i = 0; i < m_tables.size(); ++i)
            if (m_sums.value(i) != info.checksums.value(m_tables[i].toLower()))
                refuse(BackupFault::Damaged, m_fileName,
                       QStringLiteral("テーブル %1 のデータがバックアップ作成時と一致しません（チェックサムの不一致）。").arg(m_tables[i]));
    }

private:
    void checkStructure(const char *sql)
    {
        QStringList problems;
        sqlite3_stmt *st = nullptr;
        int rc = sqlite3_prepare_v2(m_checker, sql, -1, &st, nullptr);
        if (rc == SQLITE_OK)
            while ((rc = sqlite3_step(st)) == SQLITE_ROW)
                problems << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        if (rc != SQLITE_DONE)
            problems = {QString::fromUtf8(sqlite3_errmsg(m_checker))};
        sqlite3_finalize(st);
        if (problems != QStringList{QStringLiteral("ok")})
            m_structureFailure = problems.mid(0, 3).join(u'\n');
    }
    void join()
    {
        if (m_structure.joinable())
            m_structure.join();
        if (m_summing.joinable())
            m_summing.join();
        sqlite3_close_v2(m_checker);
        m_checker = nullptr;
    }

    QString m_fileName;
    QStringList m_tables;
    sqlite3 *m_checker = nullptr;
    std::atomic<bool> m_cancel{false};
    QString m_structureFailure, m_sumsFailure;
    QStringList m_sums;
    std::jthread m_structure, m_summing;
};

} // namespace

// The whole check of a file. With `deferred`, the reading of every page and row is left running
// there for the caller to finish: it must, before it relies on the file's rows.
static BackupInfo checkBackupFile(const QString &fileName, const BackupExpectation &expect, FileCheck level,
                                  std::unique_ptr<DeepFileCheck> *deferred = nullptr)
{
    const BackupInfo info = ReadBackupFileInfo(fileName);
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
                const TableLayout layout = makeLayout(t, sqliteCatalog(reader.connection(), t, nullptr));
                const auto row = schemaRows.constFind(t.toLower());
                if (known->isOld() || !layout.described || row == schemaRows.constEnd() || !(row->version == CurrentSchemaVersion))
                    refuse(BackupFault::OtherVersion, fileName, t);
            }
        }
        if (info.description.trimmed().isEmpty() || info.description.size() > MaxBackupDescriptionLength
            || (!expect.description.isEmpty() && info.description != expect.description))
            refuse(BackupFault::WrongDescription, fileName, info.description);
    } catch (const DbError &) {
        deep->finish(info);
        throw;
    }
    if (deferred)
        *deferred = std::move(deep);
    return info;
}

BackupInfo CheckBackupFile(const QString &fileName, const BackupExpectation &expect)
{
    return checkBackupFile(fileName, expect, FileCheck::Thorough);
}

BackupInfo WriteBackupFile(Db &db, const QString &fileName, const QString &description, const QStringList &tables,
                           const BackupProgress &progress)
{
    if (description.trimmed().isEmpty() || description.size() > MaxBackupDescriptionLength)
        throw DbError(DbErrorKind::Other, QStringLiteral("バックアップの説明は1文字以上%1文字以内です。").arg(MaxBackupDescriptionLength));
    if (fileName.trimmed().isEmpty())
        throw DbError(DbErrorKind::Other, QStringLiteral("バックアップファイル名がありません。"));
    if (db.isEmptyFolder())
        throw DbError(DbErrorKind::NoData, QStringLiteral("接続先にデータベースがありません。"));
    const QFileInfo target(QFileInfo(fileName).absoluteFilePath());
    if (target.exists() && !target.isFile())
        throw DbError(DbErrorKind::Other, QStringLiteral("同じ名前のフォルダがあるためバックアップできません。\n%1")
                                              .arg(QDir::toNativeSeparators(target.filePath())));
    if (!QDir().mkpath(target.absolutePath()))
        throw DbError(DbErrorKind::IoError, QStringLiteral("フォルダを作成できません。\n%1").arg(QDir::toNativeSeparators(target.absolutePath())),
                      QString(), EACCES);

    report(progress, 0);
    const QList<SourceTable> sources = resolveTables(db, tables);
    BackupInfo info;
    info.description = description;
    info.created = QDateTime::currentDateTime();
    info.sourceEngine = db.engine();
    for (const SourceTable &t : sources)
        info.tables << t.name;

    info.sourceDatabase = db.ensureIdentity();
    info.backupId = QUuid::createUuid().toString(QUuid::WithoutBraces);

    removeStaleParts(target.absoluteDir());
    TemporaryFile temp(temporaryNameFor(target));
    bool pagesChecked = false;
    BackgroundSync sync;
    try {
        info = db.isSqlite() ? writeFromSqlite(db, temp.name(), info, sources, progress, pagesChecked, sync)
                             : writeFromPostgres(db, temp.name(), target.filePath(), info, sources, progress, sync);
    } catch (const DbError &e) {
        if (e.kind() == DbErrorKind::NotOurs || e.kind() == DbErrorKind::IoError)
            blameDamagedSource(db);
        throw;
    }
    report(progress, 85);
    // The file is whole: what was written after the first push goes to the disk during the check.
    sync.again();
    try {
        checkBackupFile(temp.name(), BackupExpectation{BackupAccept::AnyLayout, description},
                        pagesChecked ? FileCheck::Written : FileCheck::Quick);
    } catch (const BackupRefused &e) {
        // A copy of a damaged database fails its check: then the database is the one to name.
        blameDamagedSource(db);
        QString detail = e.message();
        detail.replace(QDir::toNativeSeparators(temp.name()), QDir::toNativeSeparators(target.filePath()));
        throw DbError(DbErrorKind::Other, QStringLiteral("書き込んだバックアップファイルの検証に失敗しました。\n") + detail);
    }
    int synced = sync.finish();
    if (synced < 0)
        synced = syncPath(temp.name(), false);
    if (const int error = synced)
        throw DbError(DbErrorKind::IoError, QStringLiteral("バックアップファイルを書き込めません。\n%1: %2")
                                                .arg(QDir::toNativeSeparators(target.filePath()), QString::fromLocal8Bit(std::strerror(error))),
                      QString(), error);
    if (::rename(QFile::encodeName(temp.name()).constData(), QFile::encodeName(target.filePath()).constData()) != 0) {
        const int error = errno;
        throw DbError(DbErrorKind::IoError, QStringLiteral("バックアップファイルを書き込めません。\n%1: %2")
                                                .arg(QDir::toNativeSeparators(target.filePath()), QString::fromLocal8Bit(std::strerror(error))),
                      QString(), error);
    }
    temp.release();
    syncPath(target.absolutePath(), true);
    report(progress, 100);
    return info;
}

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
    if (db.isPostgres()) {
        // Every table to be replaced is held from the start: other seats' saves wait for this
        // transaction (or give up at their lock timeout) and never mix their rows into a table
        // that is emptied by DELETE, as it is where the user may not TRUNCATE.
        for (const TableLayout &layout : layouts) {
            const QString stored = live.value(layout.def.name.toLower());
            if (!stored.isEmpty())
                db.exec(QStringLiteral("LOCK TABLE ") + SqlName(stored) + QStringLiteral(" IN ACCESS EXCLUSIVE MODE"));
        }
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
    const bool haveSchemaInfo = db.tableExists(SchemaInfoName);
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

QString TemporaryFileNameFor(const QString &target)
{
    return temporaryNameFor(QFileInfo(QFileInfo(target).absoluteFilePath()));
}

void RemoveStaleTemporaryFiles(const QString &folder)
{
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        removeStaleParts(QDir(folder));
}
