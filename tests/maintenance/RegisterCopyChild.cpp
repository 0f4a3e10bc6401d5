// A second process for the register copy's tests: it copies every register of the source into the
// target and, before the entry given, says "entry <n>" and waits to be killed.
//
//   mt_copychild <source location> <target folder or server database> <entry>

#include "ChildDb.h"
#include "maintenance/RegisterCopy.h"

#include <QCoreApplication>

#include <cstdlib>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: mt_copychild <source location> <target> <entry>\n");
        return 2;
    }
    try {
        std::unique_ptr<Db> source = OpenChildDb(args[1]);
        const QString target = args[2];
        const int stopAt = args[3].toInt();
        QStringList tables;
        for (const CopyableTable &t : CopyableTableList())
            tables << t.table;
        std::unique_ptr<RegisterCopyTarget> copy =
            RegisterCopyTarget::open(*source, target, source->isPostgres() ? QStringList{target} : QStringList());
        copy->copy(*source, tables, [&](int index, int, const QString &) {
            if (index == stopAt) {
                ChildSay(QStringLiteral("entry %1").arg(index));
                ChildWaitForInputEnd();
                std::_Exit(3); // never commit: the test kills us before this
            }
        });
        ChildSay(QStringLiteral("done"));
        return 0;
    } catch (const std::exception &e) {
        ChildSay(QStringLiteral("error ") + QString::fromUtf8(e.what()));
        return 1;
    }
}
