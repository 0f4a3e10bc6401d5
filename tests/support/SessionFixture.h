#pragma once

// The window tests' data module on the test database, as the connection dialog would set it.

#include "TestDatabase.h"

#include "data/DataModule.h"

#include <QString>

// Points the data module's session at the test database: its folder on SQLite, its server on
// PostgreSQL, logging in as `user` with `password` where a user is given, else as the test
// database's own user. Connecting is left to the caller.
inline void PointSessionAt(Tdm &dm, TestDatabase &t, const QString &user = {}, const QString &password = {})
{
    TSessionSettings &s = dm.sessionSettings;
    if (t.engine() == DbEngine::SQLite) {
        s.SessionType = 0;
        s.LocalDatabase = t.folder();
    } else {
        dm.remoteSessionAllowed = true;
        const PgConnectParams &p = t.pgParams();
        s.SessionType = 1;
        s.RemoteHost = p.hostOrAddress();
        s.RemotePort = std::uint16_t(p.port);
        s.RemoteUser = user.isEmpty() ? p.user : user;
        s.RemotePassword = user.isEmpty() ? p.password : password;
        s.RemoteDatabase = p.database;
    }
}
