#include "maintenance/DbRepair.h"

#include "data/DbError.h"
#include "data/DbQuery.h"
#include "data/Schema.h"
#include "data/SchemaAdditions.h"
#include "data/SqlFunctions.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <sqlite3.h>

#include <fcntl.h>
#include <limits>
#include <optional>
#include <unistd.h>

namespace {

const QString Sound = QStringLiteral("正常");
const QString Mended = QStringLiteral("修復");
const QString Broken = QStringLiteral("破損");
const QString InUse = QStringLiteral("使用中");
const QString Failed = QStringLiteral("エラー");
const QString Done = QStringLiteral("完了");

enum class Failure { Busy, NoRights, Damaged, Other };

bool corruptCode(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

Failure classify(const DbError &e)
{
    if (e.kind() == DbErrorKind::RelatedBusy || e.kind() == DbErrorKind::RowLocked)
        return Failure::Busy;
    if (e.kind() == DbErrorKind::NoRights)
        return Failure::NoRights;
    const QString &code = e.nativeCode();
    bool numeric = false;
    const int sqliteCode = code.toInt(&numeric);
    if ((numeric && corruptCode(sqliteCode)) || code.startsWith(QStringLiteral("XX")))
        return Failure::Damaged;
    return Failure::Other;
}

// --- SQLite, through its own interface -----------------------------------------------------------

[[noreturn]] void raiseSqlite(sqlite3 *h)
{
    const int code = sqlite3_extended_errcode(h);
    const QString message = QString::fromUtf8(sqlite3_errmsg(h));
    throw DbError(ClassifySqliteError(code, message), message, QString::number(code));
}

void execSqlite(sqlite3 *h, const QString &sql)
{
    if (sqlite3_exec(h, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        raiseSqlite(h);
}

class Statement {
public:
    Statement(sqlite3 *h, const QString &sql) : m_h(h)
    {
        if (sqlite3_prepare_v2(h, sql.toUtf8().constData(), -1, &m_st, nullptr) != SQLITE_OK)
            raiseSqlite(h);
    }
    ~Statement() { sqlite3_finalize(m_st); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    sqlite3_stmt *get() const { return m_st; }
    int step() { return sqlite3_step(m_st); }
    void reset() { sqlite3_reset(m_st); }
    QString text(int column) const
    {
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(m_st, column)), sqlite3_column_bytes(m_st, column));
    }
    // Steps through every row, raising on an error.
    QList<QStringList> all()
    {
        QList<QStringList> rows;
        int rc;
        while ((rc = step()) == SQLITE_ROW) {
            QStringList row;
            for (int c = 0; c < sqlite3_column_count(m_st); ++c)
                row << text(c);
            rows << row;
        }
        if (rc != SQLITE_DONE)
            raiseSqlite(m_h);
        return rows;
    }

private:
    sqlite3 *m_h;
    sqlite3_stmt *m_st = nullptr;
};

QString quoted(const QString &identifier)
{
    QString q = identifier;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

// One of SQLite's checks: true when it finds nothing, false when it finds damage. Raises for
// anything else (another connection's lock above all).
bool sqliteCheckPasses(Db &db, const QString &pragma)
{
    sqlite3 *h = db.sqliteHandle();
    sqlite3_stmt *st = nullptr;
    const QByteArray sql = pragma.toUtf8();
    if (sqlite3_prepare_v2(h, sql.constData(), -1, &st, nullptr) != SQLITE_OK) {
        if (corruptCode(sqlite3_extended_errcode(h)))
            return false;
        raiseSqlite(h);
    }
    QStringList lines;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        lines << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) {
        if (corruptCode(sqlite3_extended_errcode(h)))
            return false;
        raiseSqlite(h);
    }
    return lines == QStringList{QStringLiteral("ok")};
}

// The table's own integrity check.
bool sqliteTableSound(Db &db, const QString &table)
{
    return sqliteCheckPasses(db, QStringLiteral("PRAGMA integrity_check(") + quoted(table) + u')');
}

// The whole file's structure, which the checks of single tables leave out: the list of free pages,
// pages that belong to nothing, and the tables beside the required ones (the program's own
// bookkeeping, the identity counters). Read once, without comparing indexes with their tables
// again: that the tables' own checks have done.
bool sqliteFileSound(Db &db)
{
    return sqliteCheckPasses(db, QStringLiteral("PRAGMA quick_check"));
}

// The row of the report for damage that lies in no table (the free pages, pages of nothing).
const QString FileStructure = QStringLiteral("データベースファイルの管理領域");

// Finds where the damage that the whole file's check reports lies, when no required table holds
// it: in a table beside the required ones, or else in no table. Adds a damaged row for each and
// gives their places in `rows`.
QList<int> listDamageOutsideTables(Db &db, const QStringList &required, QList<RepairRow> &rows)
{
    QSet<QString> requiredNames;
    for (const QString &name : required)
        requiredNames.insert(name.toLower());
    QList<int> places;
    DbQuery q(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid"));
    q.exec();
    QStringList others;
    while (q.next())
        if (!requiredNames.contains(q.text(0).toLower()))
            others << q.text(0);
    for (const QString &name : std::as_const(others)) {
        if (sqliteTableSound(db, name))
            continue;
        const TableDef *t = FindTable(name);
        places << int(rows.size());
        rows << RepairRow{t ? t->description : name, name, Broken};
    }
    if (places.isEmpty()) {
        places << int(rows.size());
        rows << RepairRow{FileStructure, QString(), Broken};
    }
    return places;
}

QString stampNow()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
}

// A name beside the database file that no file holds yet: mensalto_<stamp>_<word>.db.
QString besideName(const QString &databaseFile, const QString &stamp, const QString &word)
{
    const QFileInfo fi(databaseFile);
    const QString stem = fi.absolutePath() + QStringLiteral("/") + fi.completeBaseName() + u'_' + stamp + u'_' + word;
    QString name = stem + QStringLiteral(".db");
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = stem + QStringLiteral("_%1.db").arg(n);
    return name;
}

void syncFile(const QString &path, bool directory)
{
    const int fd = ::open(QFile::encodeName(path).constData(), directory ? O_RDONLY | O_DIRECTORY : O_RDWR);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Copies the database page by page, as it is (damaged pages too), into a new file beside it.
QString copyAside(Db &db)
{
    const QString name = besideName(db.fileName(), stampNow(), QStringLiteral("修復前"));
    sqlite3 *copy = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(name).constData(), &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        const QString message = QString::fromUtf8(sqlite3_errmsg(copy));
        sqlite3_close(copy);
        QFile::remove(name);
        throw DbError(DbErrorKind::Other, QStringLiteral("修復前のデータベースの写しを作成できません: %1\n%2").arg(QDir::toNativeSeparators(name), message));
    }
    sqlite3_backup *backup = sqlite3_backup_init(copy, "main", db.sqliteHandle(), "main");
    int rc = backup ? sqlite3_backup_step(backup, -1) : sqlite3_errcode(copy);
    if (backup)
        rc = rc == SQLITE_DONE ? sqlite3_backup_finish(backup) : (sqlite3_backup_finish(backup), rc);
    const QString message = QString::fromUtf8(sqlite3_errmsg(copy));
    sqlite3_close(copy);
    if (rc != SQLITE_OK && rc != SQLITE_DONE) {
        QFile::remove(name);
        if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED)
            throw DbError(DbErrorKind::RelatedBusy, message, QString::number(rc));
        throw DbError(DbErrorKind::Other, QStringLiteral("修復前のデータベースの写しを作成できません: %1\n%2").arg(QDir::toNativeSeparators(name), message),
                      QString::number(rc));
    }
    syncFile(name, false);
    return name;
}

struct TableCopy {
    qint64 before = -1; // rows the damaged table held, as far as it can be counted; -1 unknown
    qint64 copied = 0;
    bool unreadable = false;
};

// Counts a table's rows: through its smallest index first (as count(*) reads it), else through the
// table itself.
qint64 countRows(sqlite3 *h, const QString &table)
{
    for (const QString &sql : {QStringLiteral("SELECT count(*) FROM main.%1"), QStringLiteral("SELECT count(*) FROM main.%1 NOT INDEXED")}) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(h, sql.arg(quoted(table)).toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK
            && sqlite3_step(st) == SQLITE_ROW) {
            const qint64 n = sqlite3_column_int64(st, 0);
            sqlite3_finalize(st);
            return n;
        }
        sqlite3_finalize(st);
    }
    return -1;
}

// The keys of rows an index of the damaged table (main) still lists but the fresh table (attached
// as fresh) lacks.
QStringList lostKeys(sqlite3 *h, const QString &table, const QString &rowidColumn)
{
    QList<QStringList> indexes;
    try {
        Statement list(h, QStringLiteral("SELECT name, origin FROM pragma_index_list(?1, 'main') ORDER BY origin <> 'pk', name"));
        sqlite3_bind_text(list.get(), 1, table.toUtf8().constData(), -1, SQLITE_TRANSIENT);
        indexes = list.all();
    } catch (const DbError &) {
        return {};
    }
    for (const QStringList &index : indexes) {
        try {
            Statement info(h, QStringLiteral("SELECT name FROM pragma_index_info(?1, 'main') ORDER BY seqno"));
            sqlite3_bind_text(info.get(), 1, index.value(0).toUtf8().constData(), -1, SQLITE_TRANSIENT);
            QStringList columns;
            for (const QStringList &c : info.all())
                columns << c.value(0);
            if (columns.isEmpty() || columns.contains(QString()))
                continue;
            if (!rowidColumn.isEmpty())
                columns = QStringList{};
            QStringList selected;
            for (const QString &c : columns)
                selected << QStringLiteral("o.") + quoted(c);
            selected << QStringLiteral("o.rowid");
            Statement keys(h, QStringLiteral("SELECT %1 FROM main.%2 AS o INDEXED BY %3 WHERE NOT EXISTS "
                                             "(SELECT 1 FROM fresh.%2 AS n WHERE n.rowid = o.rowid) LIMIT 11")
                                  .arg(selected.join(u','), quoted(table), quoted(index.value(0))));
            QStringList found;
            for (const QStringList &row : keys.all()) {
                QStringList parts;
                if (!rowidColumn.isEmpty())
                    parts << rowidColumn + u'=' + row.value(0);
                for (int i = 0; i < columns.size(); ++i)
                    parts << columns[i] + u'=' + row.value(i);
                found << parts.join(QStringLiteral(", "));
            }
            return found;
        } catch (const DbError &) {
            continue;
        }
    }
    return {};
}

// Copies every readable row of a table of the damaged file (read by r) into the fresh file (written
// by w), keeping row ids; a damaged stretch is stepped over by searching the next row id from which
// reading works again. The two files have connections of their own: an error met while reading
// would otherwise leave the writing transaction unable to go on.
TableCopy copyReadableRows(sqlite3 *r, sqlite3 *w, const QString &table, const QString &createSql, const RepairEvents &events,
                           QString &rowidColumn)
{
    sqlite3 *h = r;
    TableCopy result;
    result.before = countRows(r, table);
    Statement info(r, QStringLiteral("SELECT name, type, pk FROM pragma_table_info(?1, 'main') ORDER BY cid"));
    sqlite3_bind_text(info.get(), 1, table.toUtf8().constData(), -1, SQLITE_TRANSIENT);
    QStringList columns;
    rowidColumn.clear();
    int keyColumns = 0;
    for (const QStringList &c : info.all()) {
        columns << c.value(0);
        if (c.value(2).toInt() > 0) {
            ++keyColumns;
            if (c.value(1).compare(QStringLiteral("INTEGER"), Qt::CaseInsensitive) == 0)
                rowidColumn = c.value(0);
        }
    }
    if (keyColumns != 1)
        rowidColumn.clear();
    const bool withoutRowid = createSql.contains(QStringLiteral("WITHOUT ROWID"), Qt::CaseInsensitive);
    QStringList quotedColumns;
    for (const QString &c : columns)
        quotedColumns << quoted(c);
    const bool bindRowid = rowidColumn.isEmpty() && !withoutRowid;
    QStringList marks;
    for (int i = 0; i < columns.size() + (bindRowid ? 1 : 0); ++i)
        marks << QStringLiteral("?");
    Statement insert(w, QStringLiteral("INSERT INTO main.%1 (%2%3) VALUES (%4)")
                            .arg(quoted(table), bindRowid ? QStringLiteral("rowid, ") : QString(), quotedColumns.join(u','), marks.join(u',')));

    if (withoutRowid) {
        // No row ids to search by: everything up to the first damage.
        Statement read(r, QStringLiteral("SELECT %1 FROM main.%2").arg(quotedColumns.join(u','), quoted(table)));
        int rc;
        while ((rc = read.step()) == SQLITE_ROW) {
            for (int c = 0; c < columns.size(); ++c)
                sqlite3_bind_value(insert.get(), c + 1, sqlite3_column_value(read.get(), c));
            if (insert.step() != SQLITE_DONE)
                raiseSqlite(w);
            insert.reset();
            ++result.copied;
        }
        if (rc != SQLITE_DONE) {
            if (!corruptCode(sqlite3_extended_errcode(h)))
                raiseSqlite(h);
            result.unreadable = true;
        }
        return result;
    }

    const QString select = QStringLiteral("SELECT rowid, %1 FROM main.%2 WHERE rowid >= ?1 ORDER BY rowid").arg(quotedColumns.join(u','), quoted(table));
    Statement read(h, select);
    Statement probe(h, select + QStringLiteral(" LIMIT 1"));
    // Reading from this row id on works (at least its first row).
    auto readableFrom = [&](qint64 from) {
        probe.reset();
        sqlite3_bind_int64(probe.get(), 1, from);
        const int rc = probe.step();
        probe.reset();
        if (rc == SQLITE_ROW || rc == SQLITE_DONE)
            return true;
        if (!corruptCode(sqlite3_extended_errcode(h)))
            raiseSqlite(h);
        return false;
    };
    constexpr qint64 Max = std::numeric_limits<qint64>::max();
    qint64 from = std::numeric_limits<qint64>::min();
    for (;;) {
        read.reset();
        sqlite3_bind_int64(read.get(), 1, from);
        std::optional<qint64> last;
        int rc;
        while ((rc = read.step()) == SQLITE_ROW) {
            last = sqlite3_column_int64(read.get(), 0);
            int p = 1;
            if (bindRowid)
                sqlite3_bind_int64(insert.get(), p++, *last);
            for (int c = 0; c < columns.size(); ++c)
                sqlite3_bind_value(insert.get(), p++, sqlite3_column_value(read.get(), c + 1));
            if (insert.step() != SQLITE_DONE)
                raiseSqlite(w);
            insert.reset();
            if (++result.copied % 20000 == 0 && events.poll)
                events.poll();
        }
        if (rc == SQLITE_DONE)
            break;
        if (!corruptCode(sqlite3_extended_errcode(h)))
            raiseSqlite(h);
        result.unreadable = true;
        // Reading from `failing` fails: find the smallest row id above it from which it works.
        const qint64 failing = last ? *last + 1 : from;
        if (last && *last == Max)
            break;
        qint64 lo = failing, hi = failing;
        bool found = false;
        for (qint64 step = 1;; step = step > Max / 2 ? Max : step * 2) {
            hi = lo > Max - step ? Max : lo + step;
            if (readableFrom(hi)) {
                found = true;
                break;
            }
            if (hi == Max)
                break;
            lo = hi;
        }
        if (!found)
            break;
        while (hi - lo > 1) {
            const qint64 mid = lo + (hi - lo) / 2;
            (readableFrom(mid) ? hi : lo) = mid;
        }
        from = hi;
    }
    return result;
}

QString describe(const QString &table)
{
    const TableDef *t = FindTable(table);
    return t ? t->description + QStringLiteral("（") + t->name + QStringLiteral("）") : table;
}

// Replaces the damaged file by a fresh one holding every row that can still be read. The damaged
// file stays beside it; `db` is closed meanwhile and opened again on the fresh file.
void rebuildSqlite(std::unique_ptr<Db> &db, const RepairTarget &target, RepairOutcome &out, const RepairEvents &events)
{
    const QString file = QFileInfo(target.file).absoluteFilePath();
    const QString folder = QFileInfo(file).absolutePath();
    const QString temp = folder + QStringLiteral("/.%1.rebuild-%2.part").arg(QFileInfo(file).fileName()).arg(QCoreApplication::applicationPid());
    QFile::remove(temp);
    db.reset(); // no connection of this program writes the file while it is copied and replaced

    // r reads the damaged file, w writes the fresh one.
    sqlite3 *r = nullptr;
    sqlite3 *w = nullptr;
    struct Closer {
        sqlite3 *&r;
        sqlite3 *&w;
        const QString &temp;
        bool keep = false;
        ~Closer()
        {
            sqlite3_close(w);
            sqlite3_close(r);
            if (!keep)
                QFile::remove(temp);
        }
    } closer{r, w, temp};
    const auto open = [&](sqlite3 *&h, const QString &name, int flags) {
        if (sqlite3_open_v2(QFile::encodeName(name).constData(), &h, flags, nullptr) != SQLITE_OK)
            raiseSqlite(h);
        sqlite3_extended_result_codes(h, 1);
        sqlite3_busy_timeout(h, target.waitMs);
        RegisterSqliteFunctions(h);
    };
    open(r, file, SQLITE_OPEN_READONLY);
    open(w, temp, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);

    const QString pageSize = Statement(r, QStringLiteral("PRAGMA page_size")).all().value(0).value(0);
    const QString applicationId = Statement(r, QStringLiteral("PRAGMA application_id")).all().value(0).value(0);
    const QString userVersion = Statement(r, QStringLiteral("PRAGMA user_version")).all().value(0).value(0);
    execSqlite(w, QStringLiteral("PRAGMA page_size = %1").arg(pageSize.toInt()));
    execSqlite(w, QStringLiteral("PRAGMA journal_mode = OFF"));
    execSqlite(w, QStringLiteral("PRAGMA synchronous = OFF"));
    execSqlite(w, QStringLiteral("PRAGMA application_id = %1").arg(applicationId.toLongLong()));
    execSqlite(w, QStringLiteral("PRAGMA user_version = %1").arg(userVersion.toLongLong()));

    const QList<QStringList> schema =
        Statement(r, QStringLiteral("SELECT type, name, sql FROM sqlite_master WHERE sql IS NOT NULL AND name NOT LIKE 'sqlite!_%' "
                                    "ESCAPE '!' ORDER BY rowid"))
            .all();
    execSqlite(w, QStringLiteral("BEGIN"));
    for (const QStringList &entry : schema)
        if (entry.value(0) == u"table")
            execSqlite(w, entry.value(2));
    struct Loss {
        QString table;
        QString rowidColumn;
        qint64 missing;
    };
    QList<Loss> losses;
    for (const QStringList &entry : schema) {
        if (entry.value(0) != u"table")
            continue;
        QString rowidColumn;
        const TableCopy copy = copyReadableRows(r, w, entry.value(1), entry.value(2), events, rowidColumn);
        const qint64 missing = copy.before >= 0 ? copy.before - copy.copied : -1;
        if (missing > 0 || (copy.unreadable && missing < 0))
            losses << Loss{entry.value(1), rowidColumn, missing};
    }
    // Identity counters continue where the damaged file had them, or above every row kept.
    try {
        const QList<QStringList> counters = Statement(r, QStringLiteral("SELECT name, seq FROM sqlite_sequence")).all();
        for (const QStringList &c : counters) {
            Statement update(w, QStringLiteral("UPDATE sqlite_sequence SET seq = max(seq, ?2) WHERE name = ?1"));
            sqlite3_bind_text(update.get(), 1, c.value(0).toUtf8().constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(update.get(), 2, c.value(1).toLongLong());
            if (update.step() != SQLITE_DONE)
                raiseSqlite(w);
            if (sqlite3_changes(w) == 0) {
                Statement add(w, QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?1, ?2)"));
                sqlite3_bind_text(add.get(), 1, c.value(0).toUtf8().constData(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int64(add.get(), 2, c.value(1).toLongLong());
                if (add.step() != SQLITE_DONE)
                    raiseSqlite(w);
            }
        }
    } catch (const DbError &e) {
        if (classify(e) != Failure::Damaged)
            throw;
    }
    for (const QStringList &entry : schema)
        if (entry.value(0) != u"table")
            execSqlite(w, entry.value(2));
    const QList<QStringList> check = Statement(w, QStringLiteral("PRAGMA integrity_check")).all();
    if (check != QList<QStringList>{QStringList{QStringLiteral("ok")}})
        throw DbError(DbErrorKind::Other, QStringLiteral("修復したデータベースの検査に失敗しました: %1").arg(check.value(0).value(0)));
    execSqlite(w, QStringLiteral("COMMIT"));
    sqlite3_close(w);
    w = nullptr;
    syncFile(temp, false);

    // What was lost, named by the keys the damaged file's indexes still hold.
    QStringList lost;
    if (!losses.isEmpty()) {
        {
            Statement attach(r, QStringLiteral("ATTACH DATABASE ?1 AS fresh"));
            sqlite3_bind_text(attach.get(), 1, QFile::encodeName(temp).constData(), -1, SQLITE_TRANSIENT);
            if (attach.step() != SQLITE_DONE)
                raiseSqlite(r);
        }
        for (const Loss &loss : std::as_const(losses)) {
            QString text = loss.missing > 0
                ? QStringLiteral("%1: %2 行を読み取れず、失いました。").arg(describe(loss.table)).arg(loss.missing)
                : QStringLiteral("%1: 読み取れない行があり、失いました（行数不明）。").arg(describe(loss.table));
            const QStringList keys = lostKeys(r, loss.table, loss.rowidColumn);
            if (!keys.isEmpty()) {
                const QStringList shown = keys.mid(0, 10);
                text += QStringLiteral("\n  失った行: ") + shown.join(QStringLiteral(" / "));
                if (keys.size() > shown.size() || loss.missing > shown.size())
                    text += QStringLiteral(" ほか");
            }
            lost << text;
        }
        execSqlite(r, QStringLiteral("DETACH DATABASE fresh"));
    }
    sqlite3_close(r);
    r = nullptr;

    // The damaged file keeps its content under a dated name (with its journal, where one is left);
    // the fresh one takes its place in one rename.
    const QString damaged = besideName(file, stampNow(), QStringLiteral("破損"));
    if (::link(QFile::encodeName(file).constData(), QFile::encodeName(damaged).constData()) != 0 && !QFile::copy(file, damaged))
        throw DbError(DbErrorKind::Other, QStringLiteral("破損したデータベースを残せないため、修復を中止しました: %1").arg(QDir::toNativeSeparators(damaged)));
    const QString wal = file + QStringLiteral("-wal");
    if (QFileInfo(wal).size() > 0)
        QFile::rename(wal, damaged + QStringLiteral("-wal"));
    QFile::remove(wal);
    QFile::remove(file + QStringLiteral("-shm"));
    if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(file).constData()) != 0)
        throw DbError(DbErrorKind::Other, QStringLiteral("修復したデータベースを置けません: %1").arg(QDir::toNativeSeparators(file)));
    closer.keep = true;
    syncFile(folder, true);
    out.damagedFile = damaged;
    out.lostRows << lost;
    db = target.open();
}

// --- PostgreSQL ----------------------------------------------------------------------------------

// The schema-qualified name of amcheck's check function when it is installed and this user may call
// it; empty otherwise.
QString amcheckFunction(Db &db)
{
    try {
        DbQuery q(db, QStringLiteral("SELECT n.nspname FROM pg_extension e JOIN pg_namespace n ON n.oid = e.extnamespace "
                                     "WHERE e.extname = 'amcheck'"));
        if (!q.first())
            return QString();
        const QString function = u'"' + q.text(0).replace(u'"', QStringLiteral("\"\"")) + QStringLiteral("\".bt_index_check");
        DbQuery right(db, QStringLiteral("SELECT has_function_privilege(CAST(? AS text), 'EXECUTE')"));
        right.bind(0, function + QStringLiteral("(regclass)"));
        return right.first() && right.boolean(0) ? function : QString();
    } catch (const DbError &) {
        return QString();
    }
}

bool postgresTableSound(Db &db, const QString &table, const QString &amcheck)
{
    try {
        db.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + SqlName(table));
        if (!amcheck.isEmpty()) {
            DbQuery q(db, QStringLiteral("SELECT %1(CAST(i.indexrelid AS regclass)) FROM pg_index i JOIN pg_class c ON c.oid = i.indexrelid "
                                         "JOIN pg_am a ON a.oid = c.relam WHERE i.indrelid = to_regclass(CAST(? AS text)) "
                                         "AND a.amname = 'btree'")
                              .arg(amcheck));
            q.bind(0, table.toLower());
            q.exec();
            while (q.next()) {
            }
        }
        return true;
    } catch (const DbError &e) {
        if (classify(e) == Failure::Damaged)
            return false;
        throw;
    }
}

// VACUUM only warns, and skips the table, where the user may not vacuum it: that is asked first,
// once for every table of the schema (lower-case names of the tables this user may vacuum).
QSet<QString> vacuumableTables(Db &db)
{
    DbQuery q(db, QStringLiteral("SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                                 "JOIN pg_database d ON d.datname = current_database() JOIN pg_roles r ON r.rolname = current_user "
                                 "WHERE n.nspname = current_schema() AND c.relkind = 'r' "
                                 "AND (pg_has_role(c.relowner, 'USAGE') OR pg_has_role(d.datdba, 'USAGE') OR r.rolsuper)"));
    q.exec();
    QSet<QString> names;
    while (q.next())
        names.insert(q.text(0).toLower());
    return names;
}

// The tables of the database, by lower-case name, read once for a task.
QSet<QString> existingTables(Db &db)
{
    QSet<QString> names;
    for (const QString &n : db.tableNames())
        names.insert(n.toLower());
    return names;
}

// --- Shared -------------------------------------------------------------------------------------

bool tableSound(Db &db, const QString &table, const QString &amcheck)
{
    return db.isSqlite() ? sqliteTableSound(db, table) : postgresTableSound(db, table, amcheck);
}

// Lets window events run every few thousand steps of a long SQLite statement.
class PollScope {
public:
    PollScope(Db *db, const RepairEvents &events) : m_db(db), m_events(events)
    {
        if (m_db && m_db->isSqlite() && m_events.poll)
            m_db->setProgressHandler(&PollScope::poll, this);
    }
    ~PollScope()
    {
        if (m_db && m_db->isSqlite() && m_events.poll)
            m_db->setProgressHandler(nullptr, nullptr);
    }

private:
    static bool poll(void *self)
    {
        static_cast<PollScope *>(self)->m_events.poll();
        return false;
    }
    Db *m_db;
    const RepairEvents &m_events;
};

void announce(const RepairEvents &events, int position, int count, const QString &description)
{
    if (events.table)
        events.table(position, count, description);
    if (events.gauge)
        events.gauge((position - 1) * 100 / std::max(1, count));
    if (events.poll)
        events.poll();
}

// Records a table step that failed with `e` (called while it is being handled): a busy table is
// listed as in use, missing rights are noted, anything else is listed as failed and kept as the
// run's error. Gives the kind so the caller can count it and go on or stop.
Failure recordFailure(const DbError &e, const TableDef &t, QList<RepairRow> &rows, bool &noRights, std::exception_ptr &error)
{
    const Failure f = classify(e);
    if (f == Failure::Busy) {
        rows << RepairRow{t.description, t.name, InUse};
    } else if (f == Failure::NoRights) {
        noRights = true;
    } else {
        rows << RepairRow{t.description, t.name, Failed};
        error = std::current_exception();
    }
    return f;
}

} // namespace

RepairTarget RepairTarget::of(const Db &db)
{
    RepairTarget t;
    t.engine = db.engine();
    t.file = db.fileName();
    t.pg = db.pgParams();
    return t;
}

std::unique_ptr<Db> RepairTarget::open() const
{
    if (engine == DbEngine::PostgreSQL) {
        std::unique_ptr<Db> db = Db::openPostgres(pg);
        db->exec(QStringLiteral("SET lock_timeout TO %1").arg(std::max(1, waitMs)));
        return db;
    }
    SqliteOptions o;
    o.busyTimeoutMs = std::max(0, waitMs);
    return Db::openSqliteFile(file, o);
}

QString RepairProgressText(const QString &description, int position, int count)
{
    return description + QStringLiteral("  %1/%2").arg(position).arg(count, 3);
}

// The required tables a sound database has: all of them but an added table not made yet (it is
// made empty when a user who may create tables opens the database).
static int expectedTables(const QStringList &required, const QSet<QString> &existing)
{
    int n = 0;
    for (const QString &name : required)
        if (existing.contains(name.toLower()) || !IsAddedTable(*FindTable(name)))
            ++n;
    return n;
}

QString RepairOutcome::verdict() const
{
    if (damaged - repaired > 0)
        return QStringLiteral("異常");
    if (checked == 0)
        return QStringLiteral("--");
    if (checked < expected)
        return Failed;
    return Sound;
}

QString OptimizeOutcome::verdict() const
{
    if (done == 0)
        return QStringLiteral("--");
    if (failed > 0)
        return QStringLiteral("未完了");
    return Done;
}

RepairOutcome VerifyAndRepairTables(const RepairTarget &target, const RepairEvents &events)
{
    RepairOutcome out;
    std::unique_ptr<Db> db;
    try {
        db = target.open();
    } catch (const DbError &e) {
        if (classify(e) == Failure::NoRights)
            out.noRights = true;
        else
            out.error = std::current_exception();
        return out;
    } catch (...) {
        out.error = std::current_exception();
        return out;
    }
    const QString amcheck = db->isPostgres() ? amcheckFunction(*db) : QString();
    const QStringList required = GetRequiredTables();
    QSet<QString> existing;
    try {
        existing = existingTables(*db);
    } catch (...) {
        out.error = std::current_exception();
        return out;
    }
    out.expected = expectedTables(required, existing);

    // Every table is verified first; the damaged ones are repaired afterwards, so that a rebuild of
    // the file never hides the damage of a table not yet verified.
    QList<int> damagedRows;
    {
        PollScope polling(db.get(), events);
        for (int i = 0; i < required.size(); ++i) {
            const TableDef &t = *FindTable(required[i]);
            announce(events, i + 1, required.size(), t.description);
            try {
                if (!existing.contains(t.name.toLower()))
                    continue;
                if (tableSound(*db, t.name, amcheck)) {
                    out.rows << RepairRow{t.description, t.name, Sound};
                } else {
                    ++out.damaged;
                    damagedRows << out.rows.size();
                    out.rows << RepairRow{t.description, t.name, Broken};
                }
                ++out.checked;
            } catch (const DbError &e) {
                if (recordFailure(e, t, out.rows, out.noRights, out.error) == Failure::Busy) {
                    ++out.inUse;
                    continue;
                }
                break;
            } catch (...) {
                out.error = std::current_exception();
                break;
            }
        }
    }
    // SQLite: damage the tables' own checks cannot see is found by one check of the whole file.
    if (db->isSqlite() && damagedRows.isEmpty() && !out.error && !out.noRights && out.inUse == 0) {
        try {
            PollScope polling(db.get(), events);
            if (!sqliteFileSound(*db)) {
                const QList<int> places = listDamageOutsideTables(*db, required, out.rows);
                damagedRows << places;
                out.damaged += int(places.size());
            }
        } catch (const DbError &e) {
            if (classify(e) == Failure::NoRights)
                out.noRights = true;
            else if (classify(e) != Failure::Busy)
                out.error = std::current_exception();
            return out;
        } catch (...) {
            out.error = std::current_exception();
            return out;
        }
    }
    if (damagedRows.isEmpty())
        return out;

    // Repairs: the copy aside first, then REINDEX; what REINDEX leaves damaged, the rebuild.
    try {
        if (db->isSqlite())
            out.savedCopy = copyAside(*db);
    } catch (...) {
        if (!out.error)
            out.error = std::current_exception();
        return out; // nothing is repaired without the copy
    }
    QList<int> still;
    {
        PollScope polling(db.get(), events);
        for (int row : std::as_const(damagedRows)) {
            RepairRow &r = out.rows[row];
            announce(events, std::max(1, int(required.indexOf(r.table)) + 1), required.size(), r.description);
            if (r.table.isEmpty()) {
                still << row; // damage in no table: only the rebuild of the file mends it
                continue;
            }
            try {
                db->exec(db->isSqlite() ? QStringLiteral("REINDEX ") + r.table : QStringLiteral("REINDEX TABLE ") + SqlName(r.table));
                if (tableSound(*db, r.table, amcheck)) {
                    r.word = Mended;
                    ++out.repaired;
                } else {
                    still << row;
                }
            } catch (const DbError &e) {
                switch (classify(e)) {
                case Failure::Busy:
                    r.word = InUse;
                    ++out.inUse;
                    break;
                case Failure::Damaged:
                    still << row;
                    break;
                case Failure::NoRights:
                    out.noRights = true;
                    return out;
                case Failure::Other:
                    r.word = Failed;
                    if (!out.error)
                        out.error = std::current_exception();
                    return out;
                }
            }
        }
    }
    if (!db->isSqlite())
        return out;
    try {
        // What REINDEX mended, the file's own check confirms: damage left beside the tables (free
        // pages, say) still needs the rebuild.
        if (still.isEmpty()) {
            PollScope polling(db.get(), events);
            if (sqliteFileSound(*db))
                return out;
            still << int(out.rows.size());
            out.rows << RepairRow{FileStructure, QString(), Broken};
            ++out.damaged;
        }
        rebuildSqlite(db, target, out, events);
        for (int row : std::as_const(still)) {
            RepairRow &r = out.rows[row];
            if (r.table.isEmpty() ? sqliteFileSound(*db) : sqliteTableSound(*db, r.table)) {
                r.word = Mended;
                ++out.repaired;
            }
        }
    } catch (const DbError &e) {
        if (classify(e) == Failure::Busy) {
            for (int row : std::as_const(still))
                out.rows[row].word = InUse;
            out.inUse += int(still.size());
        } else if (!out.error) {
            out.error = std::current_exception();
        }
    } catch (...) {
        if (!out.error)
            out.error = std::current_exception();
    }
    return out;
}

OptimizeOutcome OptimizeTables(const RepairTarget &target, const RepairEvents &events)
{
    OptimizeOutcome out;
    std::unique_ptr<Db> db;
    try {
        db = target.open();
    } catch (const DbError &e) {
        if (classify(e) == Failure::NoRights)
            out.noRights = true;
        else
            out.error = std::current_exception();
        ++out.failed;
        return out;
    } catch (...) {
        out.error = std::current_exception();
        ++out.failed;
        return out;
    }
    const QStringList required = GetRequiredTables();
    bool vacuumed = false; // SQLite compacts the whole file at once
    QSet<QString> existing, vacuumable;
    try {
        existing = existingTables(*db);
        if (db->isPostgres())
            vacuumable = vacuumableTables(*db);
    } catch (...) {
        out.error = std::current_exception();
        ++out.failed;
        return out;
    }
    {
        PollScope polling(db.get(), events);
        for (int i = 0; i < required.size(); ++i) {
            const TableDef &t = *FindTable(required[i]);
            announce(events, i + 1, required.size(), t.description);
            try {
                if (!existing.contains(t.name.toLower())) {
                    // A table added since the database was made is not there yet: nothing to do.
                    if (IsAddedTable(t))
                        continue;
                    out.rows << RepairRow{t.description, t.name, Failed};
                    ++out.done;
                    continue;
                }
                if (db->isSqlite()) {
                    if (!vacuumed) {
                        db->exec(QStringLiteral("VACUUM"));
                        vacuumed = true;
                    }
                } else {
                    if (!vacuumable.contains(t.name.toLower()))
                        throw DbError(DbErrorKind::NoRights, QStringLiteral("must be owner of table %1").arg(t.name), QStringLiteral("42501"));
                    db->exec(QStringLiteral("VACUUM (ANALYZE) ") + SqlName(t.name));
                }
                out.rows << RepairRow{t.description, t.name, Done};
                ++out.done;
            } catch (const DbError &e) {
                const Failure f = recordFailure(e, t, out.rows, out.noRights, out.error);
                if (f != Failure::NoRights)
                    ++out.failed;
                if (f == Failure::Busy)
                    continue;
                break;
            } catch (...) {
                ++out.failed;
                out.error = std::current_exception();
                break;
            }
        }
        if (db->isSqlite() && vacuumed && !out.error) {
            try {
                db->exec(QStringLiteral("PRAGMA optimize"));
            } catch (const DbError &) {
                // Statistics are a help, not a result: a busy moment leaves them as they were.
            }
        }
    }
    if (events.gauge)
        events.gauge(100);
    return out;
}
