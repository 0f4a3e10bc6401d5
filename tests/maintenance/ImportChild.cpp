// A second process for the import's tests: it imports a customer file (code, name and the fields
// after them, a header line) a piece of the given bytes at a time and, halfway through the file,
// says "halfway <customers its transaction sees>" and waits to be killed.
//
//   mt_importchild <location> <file> <piece bytes>

#include "ChildDb.h"
#include "maintenance/CsvImport.h"

#include <QCoreApplication>

#include <cstdlib>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: mt_importchild <location> <file> <piece bytes>\n");
        return 2;
    }
    try {
        std::unique_ptr<Db> db = OpenChildDb(args[1]);
        ImportRequest r;
        r.target = ImportTarget::Customer;
        r.fileName = args[2];
        r.pieceBytes = args[3].toLongLong();
        for (int i = 1; i <= 17; ++i)
            r.mapping << i;
        const ImportResult result = ImportRows(*db, r, [&](int done, int total) {
            if (total > 0 && done >= total / 2) {
                ChildSay(QStringLiteral("halfway %1").arg(db->scalar(QStringLiteral("SELECT COUNT(*) FROM Customer")).toLongLong()));
                ChildWaitForInputEnd();
                std::_Exit(3); // never commit: the test kills us before this
            }
        });
        ChildSay(result.ok ? QStringLiteral("done") : QStringLiteral("error ") + result.error);
        return 0;
    } catch (const std::exception &e) {
        ChildSay(QStringLiteral("error ") + QString::fromUtf8(e.what()));
        return 1;
    }
}
