// A second process for the journal rebuild's tests: it opens a database, starts the rebuild, says
// "sales done" once the sales rows are written inside the rebuild's transaction and then waits to
// be killed (or ends, without committing, when its standard input closes). Given "backup", it
// writes the rebuild's backup of the journal instead and waits in the same way once the file is
// written under its temporary name, before it is checked and renamed.
//
//   mt_rebuildchild <location> [backup]    <location> is "sqlite:<file>" or "postgres:<conninfo>"

#include "data/BackupFile.h"
#include "data/Db.h"
#include "stock/JournalRebuild.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <unistd.h>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The parent's private home folder (inherited through HOME), in the same test mode.
    QStandardPaths::setTestModeEnabled(true);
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
        const auto waitToBeKilled = [] {
            char buffer[64];
            while (::read(0, buffer, sizeof buffer) > 0) {
            }
            std::_Exit(3); // never commits
        };
        if (args.size() > 2 && args[2] == u"backup") {
            WriteBackupFile(*db, JournalBackupFileName(*db), QString::fromUtf16(JournalRebuildText::BackupDescription),
                            {QStringLiteral("Stockfoods")}, [&](int percent) {
                                if (percent < 85)
                                    return;
                                std::printf("backup written\n");
                                std::fflush(stdout);
                                waitToBeKilled();
                            });
            return 1;
        }
        JournalRebuildHooks hooks;
        hooks.salesPhase = [&](bool on) {
            if (on)
                return;
            std::printf("sales done\n");
            std::fflush(stdout);
            waitToBeKilled();
        };
        RebuildStockJournal(*db, QDate(2024, 5, 1), hooks, std::numeric_limits<int>::max());
        std::printf("committed\n");
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
