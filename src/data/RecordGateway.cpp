// Whole-row reads and writes of one table, with the column rules and the check for rows changed by
// another seat.

#include "data/RecordGateway.h"

#include "data/DbBulkInsert.h"
#include "data/DbQuery.h"
#include "data/GatewayStatement.h"
#include "data/KeyList.h"
#include "data/SqliteBind.h"

#include <QScopeGuard>
#include <QSqlError>

#include <sqlite3.h>

#include <algorithm>
#include <vector>
#include <functional>
#include <stdexcept>

namespace {

// Ends a query when the scope ends, also on an exception: an open SQLite read keeps its snapshot.
struct Finisher {
    GatewayStatement &statement;
    ~Finisher() { statement.finish(); }
};

const TableDef &tableNamed(const QString &name)
{
    const TableDef *t = FindTable(name);
    if (!t)
        throw std::invalid_argument(QStringLiteral("no table %1 in the schema").arg(name).toStdString());
    return *t;
}

} // namespace

namespace {

// Rows inserted on SQLite many to a statement, values holding each row's written columns in turn
// as a Record holds them with the write rules applied, each bound as it is: texts as they are,
// numbers and money as integers, the rest as RecordDetail::param converts it. Inside the caller's
// transaction.
void insertSqliteRows(Db &db, const QString &table, const QStringList &names, const TableDef &t,
                      const QList<int> &written, const std::vector<QVariant> &values)
{
    sqlite3 *h = db.sqliteHandle();
    const auto raise = [&] {
        const int code = sqlite3_extended_errcode(h);
        db.raise(QSqlError(QString(), QString::fromUtf8(sqlite3_errmsg(h)), QSqlError::StatementError, QString::number(code)));
    };
    const int width = int(names.size());
    const int variables = sqlite3_limit(h, SQLITE_LIMIT_VARIABLE_NUMBER, -1);
    const int groupRows = std::clamp(variables / std::max(1, width), 1, 64);
    const QString rowMarks = u'(' + KeyListMarks(width) + u')';
    // Each column's last value bound through its parameter form, that form and its bytes.
    QList<QVariant> lastValue(width);
    QList<QVariant> lastParam(width);
    QList<QByteArray> lastText(width);
    const auto statementOf = [&](int rows) {
        QStringList marks;
        for (int r = 0; r < rows; ++r)
            marks << rowMarks;
        return QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
            .arg(table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    };
    const qsizetype rowCount = qsizetype(values.size()) / std::max(1, width);
    // The texts of a statement as UTF-8, the database's own form, alive until it has run: bound as
    // UTF-16 the engine would convert each of them itself, more slowly.
    std::vector<QByteArray> texts;
    for (qsizetype at = 0; at < rowCount; at += groupRows) {
        const int n = int(std::min<qsizetype>(groupRows, rowCount - at));
        const QString sql = statementOf(n);
        sqlite3_stmt *st = db.takeSqliteStatement(sql);
        const auto giveBack = qScopeGuard([&] { db.giveBackSqliteStatement(sql, st); });
        texts.clear();
        int position = 1;
        for (qsizetype r = at; r < at + n; ++r) {
            for (int i = 0; i < width; ++i, ++position) {
                const ColumnDef &column = t.columns[written[i]];
                const QVariant &v = values[size_t(r) * size_t(width) + size_t(i)];
                int rc = SQLITE_OK;
                if (v.isNull()) {
                    rc = sqlite3_bind_null(st, position);
                } else if (v.typeId() == QMetaType::QString && column.isText()) {
                    texts.push_back(static_cast<const QString *>(v.constData())->toUtf8());
                    rc = sqlite3_bind_text(st, position, texts.back().constData(), int(texts.back().size()), SQLITE_STATIC);
                } else if (!BindHeldValue(st, position, column, v, rc)) {
                    // Dates and the like repeat from row to row: converted once each.
                    if (lastValue[i] != v) {
                        lastValue[i] = v;
                        lastParam[i] = RecordDetail::param(column, v);
                        lastText[i] = lastParam[i].typeId() == QMetaType::QByteArray ? lastParam[i].toByteArray()
                                                                                   : lastParam[i].toString().toUtf8();
                    }
                    if (!BindSqliteNumber(st, position, lastParam[i], rc)) {
                        const QByteArray &b = lastText[i];
                        rc = lastParam[i].typeId() == QMetaType::QByteArray
                                 ? sqlite3_bind_blob(st, position, b.constData(), int(b.size()), SQLITE_TRANSIENT)
                                 : sqlite3_bind_text(st, position, b.constData(), int(b.size()), SQLITE_TRANSIENT);
                    }
                }
                if (rc != SQLITE_OK)
                    raise();
            }
        }
        if (sqlite3_step(st) != SQLITE_DONE)
            raise();
    }
}

} // namespace

struct RecordGateway::Impl {
    Impl(Db &db, const TableDef &table) : db(db), t(table) {}

    Db &db;
    const TableDef &t;
    QList<QString> captions;  // by column
    QList<bool> isKey;        // by column
    QList<int> key;           // key columns in the key's order
    int identity = -1;
    int version = -1;
    QList<int> written;       // the columns an insert or update writes: all but the identity
    QList<int> compared;      // besides the key, what names the row as read
    QString columnList;
    std::optional<Record> fresh; // newRecord's defaults of freshDay
    QDate freshDay;
    std::unique_ptr<GatewayStatement> insert, update, remove, load;
    QHash<int, std::shared_ptr<GatewayStatement>> loadWhere; // by column and kind of match

    GatewayStatement &statement(std::unique_ptr<GatewayStatement> &slot, const std::function<QString()> &sql)
    {
        if (!slot)
            slot = std::make_unique<GatewayStatement>(db, sql());
        return *slot;
    }
    QString where() const
    {
        QStringList parts;
        for (int k : key)
            parts << SqlName(t.columns[k].name) + QStringLiteral(" = ?");
        for (int c : compared)
            parts << SqlName(t.columns[c].name) + QStringLiteral(" IS NOT DISTINCT FROM ?");
        return parts.join(QStringLiteral(" AND "));
    }
    QString orderByKey() const
    {
        QStringList parts;
        for (int k : key)
            parts << SqlSortTerm(t.columns[k]);
        return parts.join(QStringLiteral(", "));
    }
    void checkRecord(const Record &record) const
    {
        if (&record.table() != &t && record.table().name != t.name)
            throw std::invalid_argument("a record of another table");
    }
    Record readRow(GatewayStatement &st) const
    {
        QList<QVariant> values;
        values.reserve(t.columns.size());
        for (qsizetype i = 0; i < t.columns.size(); ++i)
            values << st.value(int(i), t.columns[i]);
        return Record(t, std::move(values));
    }
    // What the written columns will hold: the record's values with the rules applied and the new
    // stamp in the version column. Raises before anything is bound.
    QList<QVariant> toStore(const Record &record, const QDateTime &stamp) const
    {
        QList<QVariant> values;
        values.reserve(t.columns.size());
        for (qsizetype c = 0; c < t.columns.size(); ++c) {
            if (c == identity)
                values << record.m_values[c];
            else if (c == version)
                values << QVariant(stamp);
            else
                values << RecordDetail::storedValue(t, t.columns[c], isKey[c], record.m_values[c], captions[c]);
        }
        return values;
    }
    // Every record checked by the column rules and converted to its stored values (which can
    // refuse a value too), before anything is written.
    QList<QList<QVariant>> toStoreAll(const QList<Record> &records, const QDateTime &stamp) const
    {
        QList<QList<QVariant>> stored;
        stored.reserve(records.size());
        for (const Record &r : records) {
            checkRecord(r);
            stored << toStore(r, stamp);
        }
        return stored;
    }
    // Binds the written columns from position 0; the next free position.
    int bindWritten(GatewayStatement &st, const QList<QVariant> &values) const
    {
        int at = 0;
        for (int c : written)
            st.bind(at++, t.columns[c], values[c]);
        return at;
    }
    // Binds the row as read (key and compared columns) from position at.
    void bindAsRead(GatewayStatement &st, int at, const Record &record) const
    {
        for (int k : key)
            st.bind(at++, t.columns[k], record.m_stored[k]);
        for (int c : compared)
            st.bind(at++, t.columns[c], record.m_stored[c]);
    }
    // The stamp of a write: now, and later than the stamp read (when the record was read). None
    // for a table without a version column: the local clock costs a look at the time zone file,
    // which a run writing rows by the hundred thousand would pay for every row.
    QDateTime stamp(const Record *read) const
    {
        if (version < 0)
            return QDateTime();
        const QDateTime now = QDateTime::currentDateTime(); // local wall-clock time, as stored
        if (!read || !read->m_isStored || read->m_stored[version].isNull())
            return now;
        const QVariant &stored = read->m_stored[version];
        if (stored.typeId() == QMetaType::QString) {
            // Still the engine's text: in our own layout texts sort as the times do.
            const QString &text = *static_cast<const QString *>(stored.constData());
            if (isStampText(text) && DbValue::param(now).toString() > text)
                return now;
        }
        const QDateTime before = DbValue::toTimestamp(stored);
        return now > before ? now : before.addMSecs(1);
    }
    // "yyyy-MM-dd HH:mm:ss" or "yyyy-MM-dd HH:mm:ss.zzz", as DbValue::param writes a timestamp.
    static bool isStampText(const QString &text)
    {
        if (text.size() != 19 && !(text.size() == 23 && text[19] == u'.'))
            return false;
        static constexpr char16_t layout[] = u"0000-00-00 00:00:00.000";
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t c = text[i].unicode();
            if (layout[i] == u'0' ? (c < u'0' || c > u'9') : c != layout[i])
                return false;
        }
        return true;
    }
    [[noreturn]] void changedByOther() const
    {
        throw DbError(DbErrorKind::ChangedByOther,
                      QStringLiteral("%1(%2)の行は別のユーザーによって修正あるいは削除されました。").arg(t.description, t.name));
    }
};

RecordGateway::RecordGateway(Db &db, const QString &table) : RecordGateway(db, tableNamed(table)) {}

RecordGateway::RecordGateway(Db &db, const TableDef &table) : d(std::make_unique<Impl>(db, table))
{
    const qsizetype n = table.columns.size();
    if (n == 0 || table.primaryKey.isEmpty())
        throw std::invalid_argument(QStringLiteral("table %1 has no columns or no key").arg(table.name).toStdString());
    d->captions.resize(n);
    d->isKey.resize(n);
    for (const QString &k : table.primaryKey) {
        const int i = table.columnIndex(k);
        d->key << i;
        d->isKey[i] = true;
    }
    QStringList names;
    for (qsizetype i = 0; i < n; ++i) {
        const ColumnDef &c = table.columns[i];
        names << SqlName(c.name);
        if (c.isIdentity())
            d->identity = int(i);
        else
            d->written << int(i);
        if (c.type == ColType::Timestamp
            && (c.name.compare(u"LastDate", Qt::CaseInsensitive) == 0 || c.name.compare(u"LastTime", Qt::CaseInsensitive) == 0))
            d->version = int(i);
    }
    if (d->version >= 0) {
        d->compared << d->version;
    } else {
        for (qsizetype i = 0; i < n; ++i)
            if (!d->isKey[i])
                d->compared << int(i);
    }
    // The version column is read as the engine's own text, to the last digit it keeps: the check
    // names it exactly as stored, whoever wrote it and however finely (PostgreSQL keeps microseconds).
    if (d->version >= 0)
        names[d->version] = QStringLiteral("CAST(%1 AS TEXT)").arg(SqlName(table.columns[d->version].name));
    d->columnList = names.join(QStringLiteral(", "));
}

RecordGateway::~RecordGateway() = default;

const TableDef &RecordGateway::table() const
{
    return d->t;
}

int RecordGateway::versionColumn() const
{
    return d->version;
}

void RecordGateway::setCaptions(const QHash<QString, QString> &captions)
{
    QList<QString> byColumn(d->t.columns.size());
    for (auto it = captions.constBegin(); it != captions.constEnd(); ++it) {
        const int i = d->t.columnIndex(it.key());
        if (i < 0)
            throw std::invalid_argument(QStringLiteral("no column %1 in %2").arg(it.key(), d->t.name).toStdString());
        byColumn[i] = it.value();
    }
    d->captions = byColumn;
}

Record RecordGateway::newRecord(const QDate &today) const
{
    // The defaults are the same all day long: copies share one list until they are written.
    if (!d->fresh || d->freshDay != today) {
        d->fresh = Record::fresh(d->t, today);
        d->freshDay = today;
    }
    return *d->fresh;
}

std::optional<Record> RecordGateway::load(const QVariantList &keyValues)
{
    if (keyValues.size() != d->key.size())
        throw std::invalid_argument(QStringLiteral("%1 has %2 key columns").arg(d->t.name).arg(d->key.size()).toStdString());
    GatewayStatement &st = d->statement(d->load, [&] {
        QStringList parts;
        for (int k : d->key)
            parts << SqlName(d->t.columns[k].name) + QStringLiteral(" = ?");
        return QStringLiteral("SELECT %1 FROM %2 WHERE %3")
            .arg(d->columnList, SqlName(d->t.name), parts.join(QStringLiteral(" AND ")));
    });
    for (qsizetype i = 0; i < keyValues.size(); ++i)
        st.bind(int(i), ColumnLookupParam(d->t.columns[d->key[i]], keyValues[i]));
    const Finisher done{st};
    std::optional<Record> out;
    if (st.first())
        out = d->readRow(st);
    return out;
}

QList<Record> RecordGateway::loadWhere(const QString &column, const QVariant &value)
{
    const int c = d->t.columnIndex(column);
    if (c < 0)
        throw std::invalid_argument(QStringLiteral("no column %1 in %2").arg(column, d->t.name).toStdString());
    const ColumnDef &def = d->t.columns[c];
    const QVariant v = ColumnValue(def, value);
    // What a write stores as NULL is found as NULL too: an empty text, 0 of a nullzero column.
    enum Match { Equal, Null, EqualOrNull };
    Match match = Equal;
    if (v.isNull())
        match = Null;
    else if (def.isText() ? v.toString().isEmpty() && !def.noNull && !d->isKey[c]
                          : def.nullZero && RecordDetail::param(def, v).toDouble() == 0)
        match = EqualOrNull;
    std::shared_ptr<GatewayStatement> &slot = d->loadWhere[c * 3 + match];
    if (!slot) {
        const QString name = SqlName(def.name);
        const QString condition = match == Equal ? name + QStringLiteral(" = ?")
            : match == Null                      ? name + QStringLiteral(" IS NULL")
                                                 : QStringLiteral("(%1 IS NULL OR %1 = ?)").arg(name);
        slot = std::make_shared<GatewayStatement>(d->db, QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %4")
                                                      .arg(d->columnList, SqlName(d->t.name), condition, d->orderByKey()));
    }
    GatewayStatement &st = *slot;
    if (match != Null)
        st.bind(0, RecordDetail::param(def, v));
    const Finisher done{st};
    QList<Record> rows;
    for (bool more = st.first(); more; more = st.next())
        rows << d->readRow(st);
    return rows;
}

void RecordGateway::insert(Record &record)
{
    d->checkRecord(record);
    QList<QVariant> values = d->toStore(record, d->stamp(nullptr));
    const bool returning = d->identity >= 0 && !d->db.isSqlite();
    GatewayStatement &st = d->statement(d->insert, [&] {
        QStringList names;
        QStringList marks;
        for (int c : d->written) {
            names << SqlName(d->t.columns[c].name);
            marks << QStringLiteral("?");
        }
        QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                          .arg(SqlName(d->t.name), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
        if (returning)
            sql += QStringLiteral(" RETURNING ") + SqlName(d->t.columns[d->identity].name);
        return sql;
    });
    d->bindWritten(st, values);
    qint64 id = 0;
    if (returning) {
        const Finisher done{st};
        if (!st.first())
            throw DbError(DbErrorKind::Other, QStringLiteral("%1: no identity returned").arg(d->t.name));
        id = DbValue::toInt64(st.value(0));
    } else {
        st.run();
        if (d->identity >= 0)
            id = st.lastInsertRowId();
    }
    if (d->identity >= 0)
        values[d->identity] = qlonglong(id);
    record.m_values = values;
    record.m_stored = values;
    record.m_isStored = true;
}

void RecordGateway::insertAll(QList<Record> &records)
{
    insertAll(records, QString(), {});
}

bool RecordGateway::insertAll(QList<Record> &records, const QString &returning,
                              const std::function<void(const GatewayStatement &)> &eachRow)
{
    const QDateTime stamp = d->stamp(nullptr);
    const QList<QList<QVariant>> stored = d->toStoreAll(records, stamp);
    if (d->db.isSqlite() || d->identity >= 0) {
        for (Record &r : records)
            insert(r);
        return false;
    }
    const QString returnClause = returning.isEmpty() ? QString() : QStringLiteral(" RETURNING ") + returning;
    QStringList names;
    for (int c : d->written)
        names << SqlName(d->t.columns[c].name);
    const QString rowMarks = u'(' + KeyListMarks(d->written.size()) + u')';
    constexpr qsizetype RowsPerStatement = 100;
    for (qsizetype at = 0; at < stored.size(); at += RowsPerStatement) {
        const qsizetype n = std::min(RowsPerStatement, stored.size() - at);
        QStringList rows;
        for (qsizetype i = 0; i < n; ++i)
            rows << rowMarks;
        GatewayStatement st(d->db, QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
                                .arg(SqlName(d->t.name), names.join(QStringLiteral(", ")), rows.join(QStringLiteral(", ")))
                                + returnClause);
        int position = 0;
        for (qsizetype i = at; i < at + n; ++i)
            for (int c : d->written)
                st.bind(position++, d->t.columns[c], stored[i][c]);
        if (returnClause.isEmpty()) {
            st.run();
        } else {
            for (bool more = st.first(); more; more = st.next())
                if (eachRow)
                    eachRow(st);
        }
    }
    for (qsizetype i = 0; i < records.size(); ++i) {
        records[i].m_values = stored[i];
        records[i].m_stored = stored[i];
        records[i].m_isStored = true;
    }
    return true;
}

void RecordGateway::insertBulk(QList<Record> &records)
{
    if (records.isEmpty())
        return;
    const QDateTime stamp = d->stamp(nullptr);
    QList<QList<QVariant>> stored = d->toStoreAll(records, stamp);
    const bool numbered = d->identity >= 0;
    const bool sqlite = d->db.isSqlite();
    if (numbered && !sqlite) {
        // The sequence's numbers, taken now: they are the server's and never given twice.
        DbQuery q(d->db, QStringLiteral("SELECT nextval(pg_get_serial_sequence('%1', '%2')) FROM generate_series(1, ?)")
                             .arg(SqlName(d->t.name).toLower(), SqlName(d->t.columns[d->identity].name).toLower()),
                  Kept);
        q.bind(0, qint64(stored.size())).exec();
        for (QList<QVariant> &row : stored) {
            if (!q.next())
                throw DbError(DbErrorKind::Other, QStringLiteral("%1: no identity returned").arg(d->t.name));
            row[d->identity] = qlonglong(q.int64(0));
        }
    }
    QList<int> columns = d->written;
    if (numbered && !sqlite)
        columns.prepend(d->identity);
    QStringList names;
    for (int c : columns)
        names << SqlName(d->t.columns[c].name);
    DbBulkInsert bulk(d->db, SqlName(d->t.name), names);
    QVariantList values;
    values.reserve(columns.size());
    for (const QList<QVariant> &row : std::as_const(stored)) {
        values.clear();
        for (int c : columns)
            values << RecordDetail::param(d->t.columns[c], row[c]);
        bulk.add(values);
    }
    bulk.finish();
    if (numbered && sqlite) {
        // The writer holds the database alone until it commits, so the engine numbered the rows
        // one after the other, in the order they were given, the last with the last row number.
        const qint64 last = sqlite3_last_insert_rowid(d->db.sqliteHandle());
        const qint64 first = last - stored.size() + 1;
        for (qsizetype i = 0; i < stored.size(); ++i)
            stored[i][d->identity] = qlonglong(first + i);
    }
    for (qsizetype i = 0; i < records.size(); ++i) {
        records[i].m_values = stored[i];
        records[i].m_stored = stored[i];
        records[i].m_isStored = true;
    }
}

void RecordGateway::insertBulk(const QStringList &columns, const QList<QVariantList> &rows)
{
    if (rows.isEmpty())
        return;
    // Each written column: the position of its value in a row, or -1 and what it holds unset.
    const Record empty(d->t);
    QList<int> given;
    for (const QString &name : columns) {
        given << empty.indexOf(name);
        if (!d->written.contains(given.last()))
            throw std::invalid_argument(QStringLiteral("%1.%2: not a written column").arg(d->t.name, name).toStdString());
    }
    QList<int> from;
    QVariantList unset;
    for (int c : std::as_const(d->written)) {
        const qsizetype at = given.indexOf(c);
        from << int(at);
        unset << (at >= 0 ? QVariant() : RecordDetail::storedValue(d->t, d->t.columns[c], d->isKey[c], empty.value(c), d->captions[c]));
    }
    const QDateTime stamp = d->stamp(nullptr);
    // What written column i of a row stores: as Record::setValue holds the value, then as a write
    // stores it.
    const auto stored = [&](qsizetype r, int i) -> QVariant {
        const int c = d->written[i];
        if (c == d->version)
            return QVariant(stamp);
        if (from[i] < 0)
            return unset[i];
        const ColumnDef &column = d->t.columns[c];
        const QVariant &v = rows[r][from[i]];
        const int id = v.typeId();
        const bool held = (id == QMetaType::QString && column.isText())
                          || (id == QMetaType::LongLong && RecordDetail::fits<qint64>(column.type));
        return RecordDetail::storedValue(d->t, column, d->isKey[c], held ? v : ColumnValue(column, v), d->captions[c]);
    };
    // Every row checked and stored in one piece before anything is written.
    const int width = int(d->written.size());
    std::vector<QVariant> values(size_t(rows.size()) * size_t(width));
    for (qsizetype r = 0; r < rows.size(); ++r) {
        if (rows[r].size() != columns.size())
            throw std::invalid_argument("bulk insert: wrong number of values");
        for (int i = 0; i < width; ++i)
            values[size_t(r) * size_t(width) + size_t(i)] = stored(r, i);
    }
    QStringList names;
    for (int c : std::as_const(d->written))
        names << SqlName(d->t.columns[c].name);
    if (d->db.isSqlite()) {
        insertSqliteRows(d->db, SqlName(d->t.name), names, d->t, d->written, values);
        return;
    }
    DbBulkInsert bulk(d->db, SqlName(d->t.name), names);
    QVariantList converted;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        converted.clear();
        for (int i = 0; i < width; ++i)
            converted << RecordDetail::param(d->t.columns[d->written[i]], values[size_t(r) * size_t(width) + size_t(i)]);
        bulk.add(converted);
    }
    bulk.finish();
}

void RecordGateway::update(Record &record)
{
    d->checkRecord(record);
    if (!record.isStored())
        throw std::logic_error("update of a record that was never read");
    const QList<QVariant> values = d->toStore(record, d->stamp(&record));
    GatewayStatement &st = d->statement(d->update, [&] {
        QStringList sets;
        for (int c : d->written)
            sets << SqlName(d->t.columns[c].name) + QStringLiteral(" = ?");
        return QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(SqlName(d->t.name), sets.join(QStringLiteral(", ")), d->where());
    });
    d->bindAsRead(st, d->bindWritten(st, values), record);
    if (st.run() == 0)
        d->changedByOther();
    record.m_values = values;
    record.m_stored = values;
}

void RecordGateway::remove(Record &record)
{
    d->checkRecord(record);
    if (!record.isStored())
        throw std::logic_error("delete of a record that was never read");
    GatewayStatement &st = d->statement(d->remove, [&] {
        return QStringLiteral("DELETE FROM %1 WHERE %2").arg(SqlName(d->t.name), d->where());
    });
    d->bindAsRead(st, 0, record);
    if (st.run() == 0)
        d->changedByOther();
    record.m_isStored = false;
}
