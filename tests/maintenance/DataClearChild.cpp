// A second process for the data clear's tests: it runs the clear as the window does (safety backup,
// then the clear) and, at the step given, says "step <n> <backup file>" and waits to be killed.
//
//   mt_clearchild <location> <clear up to, yyyy-MM-dd> <today, yyyy-MM-dd> <step>

#include "ChildDb.h"
#include "maintenance/DataClear.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <cstdlib>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The parent's private home folder (inherited through HOME), in the same test mode.
    QStandardPaths::setTestModeEnabled(true);
    const QStringList args = app.arguments();
    if (args.size() < 5) {
        std::fprintf(stderr, "usage: mt_clearchild <location> <clear up to> <today> <step>\n");
        return 2;
    }
    try {
        std::unique_ptr<Db> db = OpenChildDb(args[1]);
        const QDate clearUpTo = QDate::fromString(args[2], Qt::ISODate);
        const QDate today = QDate::fromString(args[3], Qt::ISODate);
        const int stopAt = args[4].toInt();
        QString backup;
        RunDataClear(*db, clearUpTo, today, backup, [&](int step, const QString &) {
            if (step == stopAt) {
                ChildSay(QStringLiteral("step %1 %2").arg(step).arg(backup));
                ChildWaitForInputEnd();
                std::_Exit(3); // never commit: the test kills us before this
            }
            return false;
        });
        ChildSay(QStringLiteral("done"));
        return 0;
    } catch (const std::exception &e) {
        ChildSay(QStringLiteral("error ") + QString::fromUtf8(e.what()));
        return 1;
    }
}
