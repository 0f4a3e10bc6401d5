// A second process for tests: it opens a database, does one thing, prints a line on its standard
// output and then waits to be killed (or ends when its standard input closes).
//
//   DbChild transaction <location> <rows>   insert rows into big(n, payload) inside one transaction
//   DbChild lock <location> <name>          take a named lock
//   DbChild rights <location>               print the write-rights tests
//   DbChild counter <location> <table> <n> [barrier]
//                                           take n slip numbers, one line each; with "barrier",
//                                           say "ready" and wait for a line on standard input first
//   DbChild restore <location> <file>       restore a backup file; says "halfway" at half of it
//   DbChild saveloop <location>             saves one row of big(n, payload) per transaction, for
//                                           ever, saying "saved <n>" after each commit
//   DbChild count <location> <table>        prints "count <rows>" of a table
//   DbChild hold <location> <table>         holds a table inside an open transaction (SQLite: the
//                                           database's write lock; PostgreSQL: the table's
//                                           exclusive lock) and says "held"
//   DbChild plainlayout <location>          rebuilds the tables that declare the collation ja; says
//                                           "halfway" when half of them are rebuilt
//   DbChild backuploop <location> <dir>     writes backups of every table into dir, for ever,
//                                           saying "writing <n>" while it writes one (and goes
//                                           on writing) and "backup <n>" once it is complete
//
// <location> is "sqlite:<file>" or "postgres:<conninfo>".

#include "ChildDb.h"
#include "data/BackupFile.h"
#include "data/Db.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/LockService.h"
#include "data/Schema.h"
#include "data/SlipCounter.h"
#include "data/WriteRights.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: DbChild <command> <location> ...\n");
        return 2;
    }
    try {
        const QString command = args[1];
        std::unique_ptr<Db> db = OpenChildDb(args[2]);
        if (command == u"transaction") {
            DbTransaction tx(*db);
            DbQuery q(*db, QStringLiteral("INSERT INTO big (n, payload) VALUES (?, ?)"));
            const int rows = args.value(3).toInt();
            const QString payload(200, u'あ');
            for (int i = 0; i < rows; ++i)
                q.bind(0, i).bind(1, payload).exec();
            ChildSay(QStringLiteral("ready"));
            ChildWaitForInputEnd();
            return 0;
        }
        if (command == u"lock") {
            ChildSay(db->locks().tryLock(args.value(3)) ? QStringLiteral("locked") : QStringLiteral("refused"));
            ChildWaitForInputEnd();
            return 0;
        }
        if (command == u"rights") {
            ChildSay(QStringLiteral("modify=%1 ddl=%2").arg(CanModifyCardtbl(*db) ? 1 : 0).arg(ProbeWriteRight(*db) ? 1 : 0));
            return 0;
        }
        if (command == u"counter") {
            const int n = args.value(4).toInt();
            if (args.value(5) == u"barrier") {
                // Connected and ready: wait for the word to start, so that every process takes its
                // numbers at the same time.
                ChildSay(QStringLiteral("ready"));
                char c = 0;
                while (::read(0, &c, 1) == 1 && c != '\n') {
                }
            }
            for (int i = 0; i < n; ++i) {
                DbTransaction tx(*db);
                const auto v = NextCounterValue(*db, args.value(3));
                tx.commit();
                ChildSay(v ? QString::number(*v) : QStringLiteral("none"));
            }
            return 0;
        }
        if (command == u"saveloop") {
            const QString payload(200, u'い');
            for (qint64 i = 0;; ++i) {
                DbTransaction tx(*db);
                DbQuery q(*db, QStringLiteral("INSERT INTO big (n, payload) VALUES (?, ?)"));
                q.bind(0, i).bind(1, payload).exec();
                tx.commit();
                ChildSay(QStringLiteral("saved %1").arg(i));
            }
        }
        if (command == u"hold") {
            DbTransaction tx(*db);
            if (db->isSqlite())
                db->exec(QStringLiteral("UPDATE %1 SET rowid = rowid WHERE 0 = 1").arg(args.value(3)));
            else
                db->exec(QStringLiteral("LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE").arg(args.value(3)));
            ChildSay(QStringLiteral("held"));
            ChildWaitForInputEnd();
            return 0;
        }
        if (command == u"count") {
            ChildSay(QStringLiteral("count %1").arg(db->scalar(QStringLiteral("SELECT COUNT(*) FROM ") + args.value(3)).toLongLong()));
            return 0;
        }
        if (command == u"backuploop") {
            for (int i = 0;; ++i) {
                bool said = false;
                WriteBackupFile(*db, args.value(3) + QStringLiteral("/loop%1.bkp").arg(i), QStringLiteral("loop"), db->tableNames(),
                                [&](int percent) {
                                    if (percent >= 20 && !said) {
                                        said = true;
                                        ChildSay(QStringLiteral("writing %1").arg(i));
                                    }
                                });
                ChildSay(QStringLiteral("backup %1").arg(i));
            }
        }
        if (command == u"restore") {
            bool said = false;
            RestoreBackup(*db, args.value(3), BackupExpectation{BackupAccept::AnyLayout, QString()}, [&](int percent) {
                if (percent >= 50 && !said) {
                    said = true;
                    ChildSay(QStringLiteral("halfway"));
                    ChildWaitForInputEnd();
                    std::_Exit(3); // never commit: the test kills us before this

                }
            });
            ChildSay(QStringLiteral("done"));
            return 0;
        }
        if (command == u"plainlayout") {
            RebuildCollatedTables(*db, [](int index, int count, const QString &) {
                if (index == count / 2) {
                    ChildSay(QStringLiteral("halfway"));
                    ChildWaitForInputEnd();
                    std::_Exit(3); // never commit: the test kills us before this
                }
            });
            ChildSay(QStringLiteral("done"));
            return 0;
        }
        std::fprintf(stderr, "unknown command\n");
        return 2;
    } catch (const std::exception &e) {
        ChildSay(QStringLiteral("error ") + QString::fromUtf8(e.what()));
        return 1;
    }
}
