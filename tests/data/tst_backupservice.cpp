// The safety backup and the silent backup at exit, on both engines.
#include "PrivateHome.h"
#include "TestDatabase.h"

#include "BackupTestData.h"

#include "common/AppPaths.h"
#include "common/IniFile.h"
#include "common/Messages.h"
#include "data/BackupService.h"
#include "data/BackupFile.h"
#include "data/DbTransaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace backuptest;

Q_DECLARE_METATYPE(MsgAnswer)

class tst_BackupService : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { UsePrivateTestHome(); }
    void initTestCase_data() { AddEngineRows(); }
    void silentBackupKeepsTheNewest();
    void failedSilentBackupDeletesNothing();
    void damagedDatabaseAtExit_data();
    void damagedDatabaseAtExit();
    void safetyNamesOfTwoDatabasesDiffer();
    void safetyBackupRestores();
    void olderSafetyBackupRestoresOnlyAsSafetyBackup();
    void restoreHoldsWhatTheBackupHolds_data();
    void restoreHoldsWhatTheBackupHolds();
};

namespace {

// Session settings that name the test database.
TSessionSettings sessionOf(const TestDatabase &t)
{
    TSessionSettings s;
    if (t.engine() == DbEngine::SQLite) {
        s.LocalDatabase = t.folder();
    } else {
        s.SessionType = 1;
        s.RemoteDatabase = t.pgParams().database;
    }
    return s;
}

QStringList bkpFiles(const QString &dir)
{
    QStringList files = QDir(dir).entryList({QStringLiteral("*.bkp")}, QDir::Files | QDir::Hidden);
    files.sort();
    return files;
}


} // namespace

void tst_BackupService::silentBackupKeepsTheNewest()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    MT_TRY(fillEveryTable(t.db()));
    QTemporaryDir root;
    IniFile ini;
    ini.writeString(QStringLiteral("Option"), QStringLiteral("BackupDirectory"), root.path());
    const TSessionSettings s = sessionOf(t);
    const QString folder = root.filePath(BackupDatabaseWord(s));
    // Old backups of this database (copies of a real one), and one file the program did not write.
    QTemporaryDir seedDir;
    const QString seed = seedDir.filePath(QStringLiteral("seed.bkp"));
    MT_TRY(WriteBackupFile(t.db(), seed, QStringLiteral("seed"), {QStringLiteral("Customer")}));
    QStringList old = makeOldBackups(folder, 20, seed);
    makeFile(QDir(folder).filePath(QStringLiteral("a-user-file.bkp")), Now.addYears(-5));

    int last = -1;
    QString written;
    MT_TRY(written = RunSilentBackup(t.db(), ini, s, [&](int percent) { last = percent; }));
    QCOMPARE(last, 100);
    QCOMPARE(QFileInfo(written).absolutePath(), QFileInfo(folder).absoluteFilePath());
    QString description;
    quint16 info = 0;
    QStringList tables;
    QVERIFY(ReadBackupInfo(written, description, info, tables));
    QCOMPARE(description, QStringLiteral("メンサルト　mensalto210-FullBackup"));
    QCOMPARE(info, quint16(BackupFormatVersion));
    QCOMPARE(tables, GetRequiredTables());
    // 16 kept: the new one and the 15 newest old ones.
    QStringList expected = old.mid(5);
    expected << QFileInfo(written).fileName() << QStringLiteral("a-user-file.bkp");
    expected.sort();
    QCOMPARE(bkpFiles(folder), expected);

    // MaxBackupCount 0 reads as the default 16: it never empties the folder.
    ini.writeInteger(QStringLiteral("Option"), QStringLiteral("MaxBackupCount"), 0);
    MT_TRY(written = RunSilentBackup(t.db(), ini, s));
    QCOMPARE(bkpFiles(folder).size(), 17);
    QVERIFY(bkpFiles(folder).contains(QFileInfo(written).fileName()));
    QVERIFY(bkpFiles(folder).contains(QStringLiteral("a-user-file.bkp")));
}

void tst_BackupService::failedSilentBackupDeletesNothing()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    QTemporaryDir root;
    IniFile ini;
    ini.writeString(QStringLiteral("Option"), QStringLiteral("BackupDirectory"), root.path());
    const TSessionSettings s = sessionOf(t);
    const QString folder = root.filePath(BackupDatabaseWord(s));
    const QStringList old = makeOldBackups(folder, 20);
    try {
        RunSilentBackup(t.db(), ini, s, [](int percent) {
            if (percent >= 50)
                throw DbError(DbErrorKind::IoError, QStringLiteral("disk full"), QString(), 28);
        });
        QFAIL("the failure was not reported");
    } catch (const DbError &e) {
        QCOMPARE(e.kind(), DbErrorKind::IoError);
    }
    QStringList expected = old;
    expected.sort();
    QCOMPARE(allEntries(folder), expected);
}

void tst_BackupService::damagedDatabaseAtExit_data()
{
    QTest::addColumn<MsgAnswer>("answer");
    QTest::addColumn<bool>("mayClose");
    QTest::newRow("close without a backup") << MsgAnswer::Yes << true;
    QTest::newRow("stay open") << MsgAnswer::No << false;
}

void tst_BackupService::damagedDatabaseAtExit()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(MsgAnswer, answer);
    QFETCH(bool, mayClose);
    if (engine != DbEngine::SQLite)
        QSKIP("the database file is SQLite's");
    TestDatabase t(engine, TestSchema::Current);
    MT_TRY(fillEveryTable(t.db()));
    t.closeConnection(); // the journal is folded into the file
    // Pages in the middle of the file are overwritten, as a failing disk does.
    const QString file = Db::databaseFileIn(t.folder());
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        const qint64 page = 4096;
        QVERIFY(f.seek((f.size() / page / 2) * page));
        f.write(QByteArray(3 * page, char(0xA5)));
    }
    std::unique_ptr<Db> db;
    MT_TRY(db = Db::openFolder(t.folder()));
    QTemporaryDir root;
    IniFile ini;
    ini.writeString(QStringLiteral("Option"), QStringLiteral("BackupDirectory"), root.path());
    const TSessionSettings s = sessionOf(t);
    const QString folder = root.filePath(BackupDatabaseWord(s));
    const QStringList old = makeOldBackups(folder, 3);

    ScriptedMessages messages;
    messages.answer(answer);
    bool result = !mayClose;
    MT_TRY(result = RunSilentExitBackup(*db, ini, s));
    QCOMPARE(result, mayClose);
    QCOMPARE(messages.messages().size(), size_t(1));
    const QString text = messages.last();
    // The database is named as the damaged one, not a temporary backup file, and closing without a
    // backup is offered.
    QVERIFY2(text.contains(QDir::toNativeSeparators(file)), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral(".part")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("壊れて")), qPrintable(text));
    QCOMPARE(messages.messages().front().buttons, MsgButtons::YesNo);
    // Nothing was written or pruned.
    QStringList expected = old;
    expected.sort();
    QCOMPARE(allEntries(folder), expected);
}

void tst_BackupService::safetyNamesOfTwoDatabasesDiffer()
{
    QFETCH_GLOBAL(DbEngine, engine);
    // Two databases of one name: two folders called Shop1, or one database name on two servers.
    std::unique_ptr<Db> a, b;
    QTemporaryDir root;
    if (engine == DbEngine::SQLite) {
        SqliteOptions o;
        o.create = true;
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("a/Shop1")));
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("b/Shop1")));
        a = Db::openFolder(root.filePath(QStringLiteral("a/Shop1")), o);
        b = Db::openFolder(root.filePath(QStringLiteral("b/Shop1")), o);
        QVERIFY(SafetyBackupPrefix(*a).startsWith(QStringLiteral("Shop1_")));
        QVERIFY(SafetyBackupPrefix(*a) != SafetyBackupPrefix(*b));
    } else {
        TestDatabase t(engine);
        PgConnectParams byName = t.pgParams();
        byName.host = QStringLiteral("localhost");
        byName.address.clear();
        a = Db::openPostgres(t.pgParams());
        b = Db::openPostgres(byName);
        const QString prefix = SafetyBackupPrefix(*a);
        QVERIFY(prefix.startsWith(t.pgParams().database + u'_'));
        // Another server's database of the same name.
        QVERIFY(SafetyBackupPrefix(*b) != prefix);
        a.reset();
        b.reset();
    }
    // The folder is this user's own, beside the settings file, and closed to others.
    const QString dir = SafetyBackupDir();
    QCOMPARE(QFileInfo(dir).absolutePath(), QFileInfo(GetIniFileName()).absolutePath());
    QCOMPARE(QFileInfo(dir).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
}

void tst_BackupService::safetyBackupRestores()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    MT_TRY(fillEveryTable(t.db()));
    const QStringList before = DumpDatabase(t.db());
    QString file;
    bool made = false;
    MT_TRY(made = MakeSafetyBackup(t.db(), file));
    QVERIFY(made);
    // Written on this machine, also for a server database.
    QCOMPARE(QFileInfo(file).absolutePath(), SafetyBackupDir());
    QCOMPARE(QFileInfo(file).fileName(), SafetyBackupPrefix(t.db()) + QStringLiteral("mensalto210_fullbackup.bkp"));

    t->exec(QStringLiteral("DELETE FROM SaleMast"));
    t->exec(QStringLiteral("DROP TABLE Stockfoods"));
    bool restored = false;
    MT_TRY(restored = RestoreSafetyBackup(t.db(), file));
    QVERIFY(restored);
    QCOMPARE(DumpDatabase(t.db()), before);
    // The routines leave the file for their callers to delete.
    QVERIFY(QFileInfo::exists(file));
    QFile::remove(file);
    QVERIFY(!RestoreSafetyBackup(t.db(), file));

    // A database of unknown version gets no safety backup.
    t->exec(QStringLiteral("DELETE FROM SchemaInfo WHERE TableName = 'FoundInfo'"));
    QString none = QStringLiteral("unchanged");
    QVERIFY(!MakeSafetyBackup(t.db(), none));
    QCOMPARE(none, QStringLiteral("unchanged"));
}

void tst_BackupService::olderSafetyBackupRestoresOnlyAsSafetyBackup()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    MT_TRY(fillEveryTable(t.db()));
    {
        DbTransaction tx(t.db());
        for (const QString &name : GetRequiredTables())
            WriteTableVersion(t.db(), name, FindTable(name)->tableDescription, TableVersion{2, 0});
        tx.commit();
    }
    const QStringList before = DumpDatabase(t.db());
    QString file;
    MT_TRY(QVERIFY(MakeSafetyBackup(t.db(), file)));
    QVERIFY(file.endsWith(QStringLiteral("_mensalto200_fullbackup.bkp")));
    QString description;
    quint16 info = 0;
    QStringList tables;
    QVERIFY(ReadBackupInfo(file, description, info, tables));
    QCOMPARE(description, QStringLiteral("メンサルト　mensalto200-fullBackup　復元用"));
    QVERIFY(!ReadBackupInfo(QString(), description, info, tables));
    QVERIFY(!ReadBackupInfo(t.folder() + QStringLiteral("/none.bkp"), description, info, tables));

    t->exec(QStringLiteral("DELETE FROM Customer"));
    const QStringList changed = DumpDatabase(t.db());
    // The restore dialog's routine refuses it: it is not of schema 2.1.
    QVERIFY_THROWS_EXCEPTION(BackupRefused, RestoreBackupFile(t.db(), file));
    QCOMPARE(DumpDatabase(t.db()), changed);
    QVERIFY(!RestoreBackupFile(t.db(), QString()));
    MT_TRY(QVERIFY(RestoreSafetyBackup(t.db(), file)));
    QCOMPARE(DumpDatabase(t.db()), before);
    QFile::remove(file);
}


void tst_BackupService::restoreHoldsWhatTheBackupHolds_data()
{
    QTest::addColumn<bool>("wholeDatabase");
    QTest::addColumn<qint64>("keptRowsAfter");
    // A backup of the previous version: every table but AdjuKuri, which it did not have.
    QTest::newRow("a whole database without AdjuKuri") << true << qint64(0);
    // A backup of a few tables says nothing of the others.
    QTest::newRow("a few tables") << false << qint64(2);
}

// After a restore the database holds what the backup holds: the rows of a table the backup of a
// whole database lacks (one added to the schema since) are gone, not kept beside the restored data.
void tst_BackupService::restoreHoldsWhatTheBackupHolds()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(bool, wholeDatabase);
    QFETCH(qint64, keptRowsAfter);
    TestDatabase t(engine, TestSchema::Current);
    t->exec(QStringLiteral("INSERT INTO Customer (CustomerNo, CustomerName) VALUES ('C1', '喫茶ポプラ')"));
    QStringList tables = wholeDatabase ? GetRequiredTables() : QStringList{QStringLiteral("Customer"), QStringLiteral("FoodsPri")};
    tables.removeAll(QStringLiteral("AdjuKuri"));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("previous.bkp"));
    MT_TRY(WriteBackupFile(t.db(), file, QStringLiteral("previous"), tables));
    t->exec(QStringLiteral("INSERT INTO AdjuKuri (AdjuID, DelDate, FoodsID, SireNumber, SireTotal) VALUES (1, '2024-03-31', 1, 2.5, 10000)"));
    t->exec(QStringLiteral("INSERT INTO AdjuKuri (AdjuID, DelDate, FoodsID, SireNumber, SireTotal) VALUES (1, '2024-03-31', 2, 1, 20000)"));
    t->exec(QStringLiteral("DELETE FROM Customer"));
    bool restored = false;
    MT_TRY(restored = RestoreBackupFile(t.db(), file));
    QVERIFY(restored);
    QCOMPARE(t->scalar(QStringLiteral("SELECT COUNT(*) FROM Customer")).toLongLong(), qint64(1));
    QVERIFY(t->tableExists(QStringLiteral("AdjuKuri")));
    QCOMPARE(t->scalar(QStringLiteral("SELECT COUNT(*) FROM AdjuKuri")).toLongLong(), keptRowsAfter);
}

QTEST_GUILESS_MAIN(tst_BackupService)
#include "tst_backupservice.moc"
