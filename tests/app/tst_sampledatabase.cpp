// The sample database of a first start: made whole under another name and only then put in place,
// so that whatever a killed start left behind, the next start has a sample it can open.
#include "PrivateHome.h"
#include "TestDatabase.h"

#include "app/SampleDatabase.h"
#include "common/AppPaths.h"
#include "common/Messages.h"
#include "data/Db.h"
#include "data/Schema.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

class tst_SampleDatabase : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { UsePrivateTestHome(); }
    void leftovers_data();
    void leftovers();
};

void tst_SampleDatabase::leftovers_data()
{
    QTest::addColumn<QString>("left");
    QTest::newRow("first start") << "";
    // A start killed after it made the folder and before the database was complete.
    QTest::newRow("empty sample folder") << "empty folder";
    QTest::newRow("building folder of an ended start") << "building";
    QTest::newRow("sample already there") << "sample";
}

void tst_SampleDatabase::leftovers()
{
    QFETCH(QString, left);
    ScriptedMessages messages;
    const QString folder = QDir::cleanPath(GetSampleDatabaseDir());
    QDir(folder).removeRecursively();
    QString stale;
    if (left == u"empty folder") {
        QVERIFY(QDir().mkpath(folder));
    } else if (left == u"building") {
        // The process id of a process that has ended.
        QProcess ended;
        ended.start(QStringLiteral("cat"));
        QVERIFY(ended.waitForStarted(-1));
        const qint64 pid = ended.processId();
        ended.closeWriteChannel();
        QVERIFY(ended.waitForFinished(-1));
        stale = folder + QStringLiteral(".building-%1").arg(pid);
        QVERIFY(QDir().mkpath(stale));
        QFile half(Db::databaseFileIn(stale));
        QVERIFY(half.open(QIODevice::WriteOnly));
        half.write("SQLite format 3");
    } else if (left == u"sample") {
        QVERIFY(EnsureSampleDatabase());
        std::unique_ptr<Db> db = Db::openFolder(folder);
        db->exec(QStringLiteral("UPDATE FoundInfo SET StoreName = 'そのまま'"));
    }

    QVERIFY(EnsureSampleDatabase());
    QVERIFY(messages.texts().isEmpty());
    std::unique_ptr<Db> db;
    MT_TRY(db = Db::openFolder(folder));
    QCOMPARE(DetectDbVersion(*db), 210);
    QVERIFY(!RequiredTableMissing(*db));
    if (left == u"sample")
        QCOMPARE(db->scalar(QStringLiteral("SELECT StoreName FROM FoundInfo")).toString(), QStringLiteral("そのまま"));
    // Nothing half-made is left beside it.
    const QStringList beside = QDir(QFileInfo(folder).absolutePath())
                                   .entryList({QFileInfo(folder).fileName() + QStringLiteral(".*")},
                                              QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QCOMPARE(beside, QStringList());
}

QTEST_MAIN(tst_SampleDatabase)
#include "tst_sampledatabase.moc"
