#pragma once

#include "data/Db.h"

#include <QString>

#include <cstdio>
#include <limits>
#include <memory>
#include <unistd.h>

// The connection of a child process of the tests to "sqlite:<file>" or "postgres:<conninfo>" (as
// TestDatabase::childLocation() writes it). Like the tests' own connections, it waits for other
// connections' locks for as long as it takes.
inline std::unique_ptr<Db> OpenChildDb(const QString &location)
{
    if (location.startsWith(u"postgres:")) {
        std::unique_ptr<Db> db = Db::openPostgres(PgConnectParams::fromConnInfo(location.mid(9)));
        db->exec(QStringLiteral("SET lock_timeout TO 0"));
        return db;
    }
    SqliteOptions o;
    o.busyTimeoutMs = std::numeric_limits<int>::max();
    return Db::openSqliteFile(location.mid(7), o);
}

// One line on the child's standard output, at once.
inline void ChildSay(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// Waits until the child's standard input closes: in practice until the test kills the child.
inline void ChildWaitForInputEnd()
{
    char buffer[64];
    while (::read(0, buffer, sizeof buffer) > 0) {
    }
}
