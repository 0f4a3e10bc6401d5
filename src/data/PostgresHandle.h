#pragma once

#include "data/Db.h"
#include "data/DbError.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QString>

#include <libpq-fe.h>

// libpq's own connection under a connection of the program, for what the Qt driver cannot do (COPY,
// the transaction's state); null when it is not a PostgreSQL connection.
inline PGconn *PostgresHandle(const QSqlDatabase &connection)
{
    const QVariant v = connection.driver() ? connection.driver()->handle() : QVariant();
    if (!v.isValid() || (qstrcmp(v.typeName(), "PGconn*") != 0 && qstrcmp(v.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn *const *>(v.constData());
}

inline PGconn *PostgresHandle(Db &db) { return PostgresHandle(db.connection()); }

// The error of a failed libpq call as the program raises it: the result's message and state (the
// connection's message where there is no result), the result cleared and any results left on the
// connection read off, so that it can take the next statement.
inline DbError PostgresResultError(PGconn *conn, PGresult *r)
{
    const QString message = QString::fromUtf8(r ? PQresultErrorMessage(r) : PQerrorMessage(conn)).trimmed();
    const QString state = r ? QString::fromLatin1(PQresultErrorField(r, PG_DIAG_SQLSTATE)) : QString();
    if (r)
        PQclear(r);
    while (PGresult *rest = PQgetResult(conn))
        PQclear(rest);
    return DbError(ClassifyPostgresError(state, message), message, state);
}
