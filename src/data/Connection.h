#pragma once

#include "data/Db.h"
#include "common/SessionSettings.h"

#include <memory>

// A user name and password given at a login prompt during this run; they take the place of the
// settings' own for every later connection of the run.
struct LoginOverride {
    bool given = false;
    QString user;
    QString password;
};

// The local folder the settings name ("サンプルデータ" stands for the sample folder).
QString ResolveLocalFolder(const TSessionSettings &s);
// The PostgreSQL parameters the settings name.
PgConnectParams PostgresParams(const TSessionSettings &s, const LoginOverride &login = {});

// Opens the database the settings name: type 0 the folder's SQLite file (a folder without one
// connects empty and creates nothing), type 1 the server database. Raises DbError; any other
// session type gives nullptr.
std::unique_ptr<Db> ConnectDatabase(const TSessionSettings &s, const LoginOverride &login = {});

// The databases of the server that the connection's user may connect to, by name, without the
// templates and the server's own "postgres". A database dropped while the list is read is left out. Raises DbError.
QStringList ListServerDatabases(Db &server);

// The session probe: with a server, one request; locally, only whether the connection is open.
// A failure is shown through ReportDbError and gives false; without a database it is false and
// silent.
bool CheckSessionAlive(Db *db);
