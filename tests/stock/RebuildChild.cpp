// A second process for the journal rebuild's tests: it opens a database, starts the rebuild, says
// "sales done" once the sales rows are written inside the rebuild's transaction and then waits to
// be killed (or ends, without committing, when its standard input closes).
//
//   mt_rebuildchild <location>      <location> is "sqlite:<file>" or "postgres:<conninfo>"

#include "data/Db.h"
#include "stock/JournalRebuild.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <unistd.h>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: mt_rebuildchild <location>\n");
        return 2;
    }
    try {
        const QString location = args[1];
        std::unique_ptr<Db> db;
        if (location.startsWith(u"postgres:")) {
            db = Db::openPostgres(PgConnectParams::fromConnInfo(location.mid(9)));
        } else {
            SqliteOptions o;
            o.busyTimeoutMs = std::numeric_limits<int>::max();
            db = Db::openSqliteFile(location.mid(7), o);
        }
        JournalRebuildHooks hooks;
        hooks.salesPhase = [](bool on) {
            if (on)
                return;
            std::printf("sales done\n");
            std::fflush(stdout);
            char buffer[64];
            while (::read(0, buffer, sizeof buffer) > 0) {
            }
            std::_Exit(3); // never commits
        };
        RebuildStockJournal(*db, QDate(2024, 5, 1), hooks, std::numeric_limits<int>::max());
        std::printf("committed\n");
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
