#include "data/DbBulkInsert.h"

#include <QSqlDriver>
#include <QSqlError>

#include <sqlite3.h>

#include <libpq-fe.h>

namespace {

PGconn *pgConnection(Db &db)
{
    const QVariant v = db.connection().driver()->handle();
    if (!v.isValid() || (qstrcmp(v.typeName(), "PGconn*") != 0 && qstrcmp(v.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn *const *>(v.constData());
}

// One value in COPY's text format.
void appendCopyValue(QByteArray &out, const QVariant &v)
{
    if (v.isNull()) {
        out += "\\N";
        return;
    }
    if (v.typeId() == QMetaType::QByteArray) {
        out += "\\\\x";
        out += v.toByteArray().toHex();
        return;
    }
    QByteArray text;
    if (v.typeId() == QMetaType::Double)
        text = QByteArray::number(v.toDouble(), 'g', 17);
    else
        text = v.toString().toUtf8();
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
}

QString pgError(PGconn *conn)
{
    return QString::fromUtf8(PQerrorMessage(conn)).trimmed();
}

} // namespace

DbBulkInsert::DbBulkInsert(Db &db, const QString &table, const QStringList &columns)
    : m_db(db), m_table(table), m_columns(columns)
{
    if (db.isSqlite()) {
        // The engine's own statement: the general query class's work per value (named
        // placeholders, variant copies) would cost more than the insert itself.
        QStringList marks;
        for (qsizetype i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        const QByteArray sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                   .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")))
                                   .toUtf8();
        m_sqlite = db.sqliteHandle();
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(m_sqlite, sql.constData(), int(sql.size()), &statement, nullptr) != SQLITE_OK)
            raiseSqlite();
        m_statement = statement;
    } else {
        m_conn = pgConnection(db);
        if (!m_conn)
            throw DbError(DbErrorKind::Other, QStringLiteral("no PostgreSQL connection"));
    }
}

DbBulkInsert::~DbBulkInsert()
{
    if (m_statement)
        sqlite3_finalize(static_cast<sqlite3_stmt *>(m_statement));
}

void DbBulkInsert::raiseSqlite()
{
    const int code = sqlite3_extended_errcode(m_sqlite);
    m_db.raise(QSqlError(QString(), QString::fromUtf8(sqlite3_errmsg(m_sqlite)), QSqlError::StatementError, QString::number(code)));
}

// One row through the prepared statement, each value bound as the Qt driver binds it. The values
// outlive the step, so the engine need not copy them.
void DbBulkInsert::insertSqlite(const QVariantList &values)
{
    auto *st = static_cast<sqlite3_stmt *>(m_statement);
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QVariant &v = values[i];
        const int at = int(i) + 1;
        int rc = SQLITE_OK;
        if (v.isNull()) {
            rc = sqlite3_bind_null(st, at);
        } else {
            switch (v.typeId()) {
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::Bool:
            case QMetaType::Short:
            case QMetaType::UInt:
                rc = sqlite3_bind_int64(st, at, v.toLongLong());
                break;
            case QMetaType::Double:
                rc = sqlite3_bind_double(st, at, v.toDouble());
                break;
            case QMetaType::QByteArray: {
                const QByteArray *b = static_cast<const QByteArray *>(v.constData());
                rc = sqlite3_bind_blob(st, at, b->constData(), int(b->size()), SQLITE_STATIC);
                break;
            }
            case QMetaType::QString: {
                const QString *t = static_cast<const QString *>(v.constData());
                rc = sqlite3_bind_text16(st, at, t->utf16(), int(t->size() * sizeof(QChar)), SQLITE_STATIC);
                break;
            }
            default: {
                const QString t = v.toString();
                rc = sqlite3_bind_text16(st, at, t.utf16(), int(t.size() * sizeof(QChar)), SQLITE_TRANSIENT);
            }
            }
        }
        if (rc != SQLITE_OK)
            raiseSqlite();
    }
    if (sqlite3_step(st) != SQLITE_DONE)
        raiseSqlite();
    sqlite3_reset(st);
}

void DbBulkInsert::add(const QVariantList &values)
{
    if (values.size() != m_columns.size())
        throw std::invalid_argument("bulk insert: wrong number of values");
    ++m_rows;
    if (m_statement) {
        insertSqlite(values);
        return;
    }
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i)
            m_buffer += '\t';
        appendCopyValue(m_buffer, values[i]);
    }
    m_buffer += '\n';
    if (m_buffer.size() >= (1 << 20))
        flush();
}

// The buffered rows as one whole COPY: the connection is free again between two flushes, so that
// several inserts can fill their tables side by side.
void DbBulkInsert::flush()
{
    if (m_buffer.isEmpty())
        return;
    auto *conn = static_cast<PGconn *>(m_conn);
    auto raise = [&](PGresult *r) {
        const QString message = r ? QString::fromUtf8(PQresultErrorMessage(r)).trimmed() : pgError(conn);
        const QString state = r ? QString::fromLatin1(PQresultErrorField(r, PG_DIAG_SQLSTATE)) : QString();
        if (r)
            PQclear(r);
        while (PGresult *rest = PQgetResult(conn))
            PQclear(rest);
        throw DbError(ClassifyPostgresError(state, message), message, state);
    };
    const QByteArray sql = QStringLiteral("COPY %1 (%2) FROM STDIN").arg(m_table, m_columns.join(QStringLiteral(", "))).toUtf8();
    PGresult *r = PQexec(conn, sql.constData());
    if (PQresultStatus(r) != PGRES_COPY_IN)
        raise(r);
    PQclear(r);
    if (PQputCopyData(conn, m_buffer.constData(), int(m_buffer.size())) != 1 || PQputCopyEnd(conn, nullptr) != 1)
        throw DbError(DbErrorKind::ServerUnreachable, pgError(conn));
    m_buffer.clear();
    PGresult *failed = nullptr;
    while (PGresult *done = PQgetResult(conn)) {
        if (PQresultStatus(done) != PGRES_COMMAND_OK && !failed)
            failed = done;
        else
            PQclear(done);
    }
    if (failed)
        raise(failed);
}

void DbBulkInsert::finish()
{
    if (m_statement) {
        sqlite3_finalize(static_cast<sqlite3_stmt *>(m_statement));
        m_statement = nullptr;
    } else {
        flush();
    }
}
