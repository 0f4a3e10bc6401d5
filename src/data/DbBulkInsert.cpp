#include "data/DbBulkInsert.h"

#include "data/PostgresHandle.h"
#include "data/SqliteBind.h"

#include <QSqlDriver>
#include <QScopeGuard>
#include <QSqlError>

#include <sqlite3.h>

#include <algorithm>

#include <libpq-fe.h>

namespace {

// A text in COPY's text format: backslash, tab and line ends escaped.
QByteArray copyText(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size());
    for (char c : utf8) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

QString pgError(PGconn *conn)
{
    return QString::fromUtf8(PQerrorMessage(conn)).trimmed();
}

} // namespace

DbBulkInsert::DbBulkInsert(Db &db, const QString &table, const QStringList &columns, BulkSending sending)
    : m_db(db), m_table(table), m_columns(columns), m_overlapped(sending == BulkSending::Overlapped)
{
    if (db.isSqlite()) {
        // The engine's own statements: the general query class's work per value (named
        // placeholders, variant copies) would cost more than the insert itself. A statement of
        // many rows runs the engine's insert program once for all of them.
        m_sqlite = db.sqliteHandle();
        const int variables = sqlite3_limit(m_sqlite, SQLITE_LIMIT_VARIABLE_NUMBER, -1);
        m_groupRows = int(std::clamp<qsizetype>(variables / std::max<qsizetype>(1, columns.size()), 1, 64));
        m_gathered.reserve(m_groupRows);
    } else {
        m_conn = PostgresHandle(db);
        if (!m_conn)
            throw DbError(DbErrorKind::Other, QStringLiteral("no PostgreSQL connection"));
    }
    m_lastText.resize(columns.size());
    m_lastUtf8.resize(columns.size());
}

DbBulkInsert::~DbBulkInsert()
{
    if (m_copyOpen) {
        // Left by a failure: the open COPY is abandoned, which fails the transaction, and the
        // connection made ready for the statements that undo the work.
        auto *conn = static_cast<PGconn *>(m_conn);
        PQputCopyEnd(conn, "abandoned");
        m_answerDue = true;
    }
    if (m_answerDue) {
        // Left by a failure: the connection is made ready for the statements that undo the work.
        while (PGresult *r = PQgetResult(static_cast<PGconn *>(m_conn)))
            PQclear(r);
    }
    for (void *statement : {m_group, m_single})
        if (statement)
            sqlite3_finalize(static_cast<sqlite3_stmt *>(statement));
}

void *DbBulkInsert::prepareSqlite(int rows)
{
    QStringList marks;
    for (qsizetype i = 0; i < m_columns.size(); ++i)
        marks << QStringLiteral("?");
    const QString row = QStringLiteral("(") + marks.join(QStringLiteral(", ")) + QStringLiteral(")");
    QStringList values;
    for (int i = 0; i < rows; ++i)
        values << row;
    const QByteArray sql = QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
                               .arg(m_table, m_columns.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")))
                               .toUtf8();
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v3(m_sqlite, sql.constData(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &statement, nullptr) !=
        SQLITE_OK)
        raiseSqlite();
    return statement;
}

void DbBulkInsert::raiseSqlite()
{
    const int code = sqlite3_extended_errcode(m_sqlite);
    m_db.raise(QSqlError(QString(), QString::fromUtf8(sqlite3_errmsg(m_sqlite)), QSqlError::StatementError, QString::number(code)));
}

// One value, bound as the Qt driver binds it; texts go in as UTF-8, the database's own encoding,
// so that the engine need not convert each one. What is bound stays alive until the step.
void DbBulkInsert::bindSqlite(void *statement, int at, qsizetype column, const QVariant &v)
{
    auto *st = static_cast<sqlite3_stmt *>(statement);
    int rc = SQLITE_OK;
    if (BindSqliteNumber(st, at, v, rc)) {
        // bound
    } else if (v.typeId() == QMetaType::QByteArray) {
        m_held.push_back(*static_cast<const QByteArray *>(v.constData()));
        rc = sqlite3_bind_blob(st, at, m_held.back().constData(), int(m_held.back().size()), SQLITE_STATIC);
    } else {
        const QString text = v.typeId() == QMetaType::QString ? *static_cast<const QString *>(v.constData()) : v.toString();
        if (m_lastUtf8[column].isNull() || m_lastText[column] != text) {
            m_lastText[column] = text;
            m_lastUtf8[column] = text.toUtf8();
        }
        m_held.push_back(m_lastUtf8[column]);
        rc = sqlite3_bind_text(st, at, m_held.back().constData(), int(m_held.back().size()), SQLITE_STATIC);
    }
    if (rc != SQLITE_OK)
        raiseSqlite();
}

// Gathered rows [from, from + rows) through a statement of that many rows.
void DbBulkInsert::writeSqlite(void *statement, qsizetype from, qsizetype rows)
{
    auto *st = static_cast<sqlite3_stmt *>(statement);
    const qsizetype width = m_columns.size();
    int rc = SQLITE_OK;
    try {
        for (qsizetype r = 0; r < rows; ++r) {
            const QVariantList &values = m_gathered[from + r];
            for (qsizetype i = 0; i < width; ++i)
                bindSqlite(st, int(r * width + i + 1), i, values[i]);
        }
        rc = sqlite3_step(st);
    } catch (...) {
        m_held.clear();
        throw;
    }
    if (rc != SQLITE_DONE) {
        // The message before the reset, which would give its own.
        m_held.clear();
        try {
            raiseSqlite();
        } catch (...) {
            sqlite3_reset(st);
            throw;
        }
    }
    sqlite3_reset(st);
    m_held.clear();
}

void DbBulkInsert::add(const QVariantList &values)
{
    if (values.size() != m_columns.size())
        throw std::invalid_argument("bulk insert: wrong number of values");
    if (m_finished)
        throw std::logic_error("bulk insert: add() after finish()");
    ++m_rows;
    if (m_sqlite) {
        m_gathered.append(values);
        if (m_gathered.size() == m_groupRows) {
            // A group the engine refused is not sent again.
            const auto sent = qScopeGuard([this] { m_gathered.clear(); });
            // Made at the first whole group: the few rows of a slip go one by one.
            if (!m_group)
                m_group = prepareSqlite(m_groupRows);
            writeSqlite(m_group, 0, m_groupRows);
        }
        return;
    }
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i)
            m_buffer += '\t';
        appendCopyValue(i, values[i]);
    }
    m_buffer += '\n';
    // An overlapped chunk goes on the COPY that is open, small enough for the server to start on
    // it while the caller makes the next; a waited one is a COPY of its own, and larger, as it is
    // waited for anyway.
    if (m_buffer.size() >= (m_overlapped ? (1 << 16) : (1 << 20)))
        flush();
}

// One value in COPY's text format.
void DbBulkInsert::appendCopyValue(qsizetype column, const QVariant &v)
{
    if (v.isNull()) {
        m_buffer += "\\N";
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UInt:
        m_buffer += QByteArray::number(v.toLongLong());
        return;
    case QMetaType::Double:
        m_buffer += QByteArray::number(v.toDouble(), 'g', 17);
        return;
    case QMetaType::QByteArray:
        m_buffer += "\\\\x";
        m_buffer += v.toByteArray().toHex();
        return;
    default:
        break;
    }
    const QString text = v.typeId() == QMetaType::QString ? *static_cast<const QString *>(v.constData()) : v.toString();
    if (m_lastUtf8[column].isNull() || m_lastText[column] != text) {
        m_lastText[column] = text;
        m_lastUtf8[column] = copyText(text);
    }
    m_buffer += m_lastUtf8[column];
}

// The buffered rows sent. A waited insert sends them as one whole COPY and leaves the connection
// free between two flushes, so that several inserts can fill their tables side by side. An
// overlapped one sends them on one COPY that stays open until finish(): the server takes each
// chunk as it comes, as from a file, while the caller makes the next, and the socket's buffers
// hold back a caller that runs ahead.
void DbBulkInsert::flush()
{
    if (m_buffer.isEmpty())
        return;
    if (m_answerDue)
        readAnswer();
    auto *conn = static_cast<PGconn *>(m_conn);
    if (!m_copyOpen) {
        const QByteArray sql =
            QStringLiteral("COPY %1 (%2) FROM STDIN").arg(m_table, m_columns.join(QStringLiteral(", "))).toUtf8();
        PGresult *r = PQexec(conn, sql.constData());
        if (PQresultStatus(r) != PGRES_COPY_IN)
            throw PostgresResultError(conn, r);
        PQclear(r);
        m_copyOpen = true;
    }
    if (PQputCopyData(conn, m_buffer.constData(), int(m_buffer.size())) != 1)
        throw DbError(DbErrorKind::ServerUnreachable, pgError(conn));
    m_buffer.clear();
    if (!m_overlapped)
        endCopy();
}

// The open COPY ended and its answer read: a row the server refused is raised here.
void DbBulkInsert::endCopy()
{
    auto *conn = static_cast<PGconn *>(m_conn);
    m_copyOpen = false;
    m_answerDue = true;
    if (PQputCopyEnd(conn, nullptr) != 1)
        throw DbError(DbErrorKind::ServerUnreachable, pgError(conn));
    readAnswer();
}

// The server's answer to the chunk sent last.
void DbBulkInsert::readAnswer()
{
    auto *conn = static_cast<PGconn *>(m_conn);
    m_answerDue = false;
    PGresult *failed = nullptr;
    while (PGresult *done = PQgetResult(conn)) {
        if (PQresultStatus(done) != PGRES_COMMAND_OK && !failed)
            failed = done;
        else
            PQclear(done);
    }
    if (failed)
        throw PostgresResultError(conn, failed);
}

void DbBulkInsert::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    if (!m_sqlite) {
        flush();
        if (m_copyOpen)
            endCopy();
        return;
    }
    // The rows short of a whole group, one by one.
    if (!m_gathered.isEmpty()) {
        const auto sent = qScopeGuard([this] { m_gathered.clear(); });
        m_single = prepareSqlite(1);
        for (qsizetype r = 0; r < m_gathered.size(); ++r)
            writeSqlite(m_single, r, 1);
    }
    for (void **statement : {&m_group, &m_single}) {
        if (*statement)
            sqlite3_finalize(static_cast<sqlite3_stmt *>(*statement));
        *statement = nullptr;
    }
}
