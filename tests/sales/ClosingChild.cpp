// A seat that runs the invoice closing for tests that kill it: it issues every open group up to the
// closing date, says "paused <n>" once n groups are done and waits there (inside the run) to be
// killed; with its standard input closed it goes on.
//
//   mt_closingchild <location> <yyyy-MM-dd> <n>     <location>: "sqlite:<file>" or "postgres:<conninfo>"

#include "common/Messages.h"
#include "data/Db.h"
#include "sales/ClaimClosing.h"

#include <QCoreApplication>
#include <QDate>

#include <cstdio>
#include <limits>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return 2;
    const QString location = args[1];
    std::unique_ptr<Db> db;
    if (location.startsWith(u"postgres:")) {
        db = Db::openPostgres(PgConnectParams::fromConnInfo(location.mid(9)));
    } else {
        SqliteOptions o;
        o.busyTimeoutMs = std::numeric_limits<int>::max();
        db = Db::openSqliteFile(location.mid(7), o);
    }
    const QDate closing = QDate::fromString(args[2], Qt::ISODate);
    const int pauseAt = args[3].toInt();
    ScriptedMessages messages;
    const QList<ClosingGroup> groups = ListOpenClosings(*db, CustomerClosingSide(), closing);
    RunClosings(*db, CustomerClosingSide(), groups, closing.addMonths(1), [&](int done) {
        if (done != pauseAt)
            return;
        std::printf("paused %d\n", done);
        std::fflush(stdout);
        while (std::getchar() != EOF) {
        }
    });
    std::printf("done\n");
    std::fflush(stdout);
    return 0;
}
