#pragma once

#include "data/DbError.h"

#include <QString>

class QSqlError;

// Why a PostgreSQL connection failed, told from the client library's message and, when that is
// not clear, by asking whether the server answers at all: the DbError the connect raises, with
// the text users read where the message alone would not tell them what to do. The user and the
// database are the ones the connection asked for; connInfo is libpq's text for the same server
// (without the password).
DbError DiagnosePostgresConnect(const QString &user, const QString &database, const QString &connInfo, const QSqlError &error);

// What is said when the server refuses a session because the role (its CONNECTION LIMIT) or the
// database has as many sessions as it may: the limit met, named, and what frees a session.
QString RoleConnectionLimitText(const QString &role);
QString DatabaseConnectionLimitText(const QString &database);
