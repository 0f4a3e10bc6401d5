#pragma once

#include "data/Db.h"
#include "data/DbQuery.h"
#include "data/GatewayStatement.h"
#include "data/PostgresRows.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>

// A read-only statement of a list of many rows, read row by row on the engine's own interface:
// SQLite's own statement (GatewayStatement), or PostgreSQL's whole result as libpq reads it
// (PostgresRows), so that a value is made only when it is asked for. Each value comes out as the
// Qt driver gives it, so that the DbValue readers read the same either way. Where libpq cannot
// take the statement or a value as the driver would (PostgresRows::read), the connection's kept
// statement runs it. Raises DbError.
class ListStatement : public DbValue::RowReaders<ListStatement> {
public:
    // Runs sql with its "?" parameters (DbValue::param values).
    ListStatement(Db &db, const QString &sql, const QVariantList &params)
    {
        if (db.isPostgres())
            m_server = PostgresRows::read(db, sql, params, db.connection().numericalPrecisionPolicy());
        if (!m_server) {
            m_local = std::make_unique<GatewayStatement>(db, sql);
            for (int i = 0; i < int(params.size()); ++i)
                m_local->bind(i, params[i]);
        }
    }

    // Moves to the next row (the first, at the first call); false after the last.
    bool next()
    {
        if (m_server)
            return ++m_row < m_server->rowCount();
        return m_row++ < 0 ? m_local->first() : m_local->next();
    }
    QVariant value(int column) const { return m_server ? m_server->value(m_row, column) : m_local->value(column); }
    // SQLite: the engine's statement, on the current row (null on PostgreSQL).
    sqlite3_stmt *sqliteStatement() const { return m_local ? m_local->sqliteStatement() : nullptr; }

private:
    std::unique_ptr<PostgresRows> m_server;
    std::unique_ptr<GatewayStatement> m_local;
    int m_row = -1;
};
