#include "data/DbBulkInsert.h"

#include <QSqlDriver>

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
        QStringList marks;
        for (qsizetype i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        m_insert = std::make_unique<DbQuery>(
            db, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
            Kept);
    } else {
        m_conn = pgConnection(db);
        if (!m_conn)
            throw DbError(DbErrorKind::Other, QStringLiteral("no PostgreSQL connection"));
    }
}

DbBulkInsert::~DbBulkInsert()
{
    if (m_copying) {
        // Abandoned half way (an exception): end COPY with an error so that nothing is kept.
        auto *conn = static_cast<PGconn *>(m_conn);
        PQputCopyEnd(conn, "abandoned");
        while (PGresult *r = PQgetResult(conn))
            PQclear(r);
    }
}

void DbBulkInsert::add(const QVariantList &values)
{
    if (values.size() != m_columns.size())
        throw std::invalid_argument("bulk insert: wrong number of values");
    ++m_rows;
    if (m_insert) {
        for (qsizetype i = 0; i < values.size(); ++i)
            m_insert->sqlQuery().bindValue(int(i), values[i]);
        m_insert->exec();
        return;
    }
    if (!m_copying) {
        auto *conn = static_cast<PGconn *>(m_conn);
        const QByteArray sql = QStringLiteral("COPY %1 (%2) FROM STDIN").arg(m_table, m_columns.join(QStringLiteral(", "))).toUtf8();
        PGresult *r = PQexec(conn, sql.constData());
        const bool ok = PQresultStatus(r) == PGRES_COPY_IN;
        const QString state = QString::fromLatin1(PQresultErrorField(r, PG_DIAG_SQLSTATE));
        PQclear(r);
        if (!ok) {
            const QString message = pgError(conn);
            throw DbError(ClassifyPostgresError(state, message), message, state);
        }
        m_copying = true;
    }
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i)
            m_buffer += '\t';
        appendCopyValue(m_buffer, values[i]);
    }
    m_buffer += '\n';
    if (m_buffer.size() >= (1 << 18))
        flush(false);
}

void DbBulkInsert::flush(bool last)
{
    auto *conn = static_cast<PGconn *>(m_conn);
    if (!m_buffer.isEmpty() && PQputCopyData(conn, m_buffer.constData(), int(m_buffer.size())) != 1)
        throw DbError(DbErrorKind::ServerUnreachable, pgError(conn));
    m_buffer.clear();
    if (!last)
        return;
    m_copying = false;
    if (PQputCopyEnd(conn, nullptr) != 1)
        throw DbError(DbErrorKind::ServerUnreachable, pgError(conn));
    QString failure;
    QString state;
    while (PGresult *r = PQgetResult(conn)) {
        if (PQresultStatus(r) != PGRES_COMMAND_OK && failure.isEmpty()) {
            failure = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
            state = QString::fromLatin1(PQresultErrorField(r, PG_DIAG_SQLSTATE));
        }
        PQclear(r);
    }
    if (!failure.isEmpty())
        throw DbError(ClassifyPostgresError(state, failure), failure, state);
}

void DbBulkInsert::finish()
{
    if (m_copying)
        flush(true);
    m_insert.reset();
}
