// Backup names, the pruning of old backup files, safety backup names and what happens at exit.
#include "BackupTestData.h"
#include "PrivateHome.h"
#include "TestDatabase.h"
#include "common/AppPaths.h"
#include "common/EnvOption.h"
#include "common/IniFile.h"
#include "data/BackupService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Data-driven Qt tests of how backups are named, pruned and chosen at exit. Each slot ending in
// _data fills a table, and Qt Test then runs its partner slot once per row, which fetches the
// columns by name. Settings go into an IniFile created anew for each row, so one row cannot affect
// the next. Times come from the shared constant Now instead of the clock, which lets the tables
// spell out whole file names. Pruning alone works on real backup files, made in temporary folders.
Q_DECLARE_METATYPE(ExitBackupKind)

class tst_BackupNames : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this once before any table is filled, so the documents folder looked up in
    // backupFileName_data() is read after the private home is set.
    void initTestCase() { UsePrivateTestHome(); }
    void backupFileName_data();
    void backupFileName();
    void namesOfOneMinuteDiffer();
    void prune_data();
    void prune();
    void maxBackupCount_data();
    void maxBackupCount();
    void exitBackupKind_data();
    void exitBackupKind();
    void safetyBackupName_data();
    void safetyBackupName();
};

using namespace backuptest;

namespace {

// Session type 0 names its database through LocalDatabase. Tests that need a remote session change
// the type on the returned copy.
TSessionSettings localSession(const QString &folder)
{
    TSessionSettings s;
    s.SessionType = 0;
    s.LocalDatabase = folder;
    return s;
}


} // namespace

// Without a backup directory the result lies under the documents folder. The database's last path
// part is used twice, as subfolder and as file prefix: /data/Shop1 at 2024-03-05 14:07:09 gives
// Shop1/Shop1_20240305_140709.bkp.
void tst_BackupNames::backupFileName_data()
{
    const QString docs = GetMyDocumentsDir() + QStringLiteral("/メンサルトbackup");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("backupDirectory");
    QTest::addColumn<int>("sessionType");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("expected");
    QTest::newRow("local folder") << 0 << "" << 0 << "/data/Shop1" << docs + "/Shop1/Shop1_20240305_140709.bkp";
    // The closing slash must not leave an empty database name.
    QTest::newRow("trailing separator") << 0 << "" << 0 << "/data/Shop1/" << docs + "/Shop1/Shop1_20240305_140709.bkp";
    QTest::newRow("sample data") << 0 << "" << 0 << "サンプルデータ" << docs + "/サンプルデータ/サンプルデータ_20240305_140709.bkp";
    QTest::newRow("backup directory") << 0 << "/srv/backups" << 0 << "/data/店舗2" << "/srv/backups/店舗2/店舗2_20240305_140709.bkp";
    // Here the slash ends the backup directory, and the result must not contain it twice.
    QTest::newRow("server database") << 0 << "/srv/backups/" << 1 << "shopdb" << "/srv/backups/shopdb/shopdb_20240305_140709.bkp";
    QTest::newRow("last name") << 1 << "" << 0 << "/data/Shop1" << "/home/u/last.bkp";
    // Mode 2 and an unknown mode both yield an empty name, even though LastName is set in every
    // row.
    QTest::newRow("typed name") << 2 << "" << 0 << "/data/Shop1" << "";
    QTest::newRow("unknown mode") << 7 << "" << 0 << "/data/Shop1" << "";
}

void tst_BackupNames::backupFileName()
{
    QFETCH(int, mode);
    QFETCH(QString, backupDirectory);
    QFETCH(int, sessionType);
    QFETCH(QString, database);
    QFETCH(QString, expected);
    IniFile ini;
    // An empty column leaves the key out altogether, so these rows test a missing setting.
    if (!backupDirectory.isEmpty())
        ini.writeString(QStringLiteral("Option"), QStringLiteral("BackupDirectory"), backupDirectory);
    ini.writeString(QStringLiteral("Backup"), QStringLiteral("LastName"), QStringLiteral("/home/u/last.bkp"));
    TSessionSettings s = localSession(database);
    if (sessionType == 1) {
        s.SessionType = 1;
        // A decoy: a name built from LocalDatabase in a server session would contain "other"
        // instead of "shopdb" and fail the comparison.
        s.LocalDatabase = QStringLiteral("/data/other");
        s.RemoteDatabase = database;
    }
    QCOMPARE(GetBackupFileName(mode, ini, s, Now), expected);
}

void tst_BackupNames::namesOfOneMinuteDiffer()
{
    QTemporaryDir dir;
    IniFile ini;
    ini.writeString(QStringLiteral("Option"), QStringLiteral("BackupDirectory"), dir.path());
    const TSessionSettings s = localSession(QStringLiteral("/data/Shop1"));
    const QString first = GetBackupFileName(0, ini, s, Now);
    // 14:07:09 plus 30 seconds is 14:07:39, still the same minute, so the seconds have to be part
    // of the name.
    QVERIFY(GetBackupFileName(0, ini, s, Now.addSecs(30)) != first);
    // Even within one second a second backup gets a name of its own.
    QDir().mkpath(QFileInfo(first).absolutePath());
    // The same time is asked for twice, so only the file now on disk can make the second name
    // differ.
    makeFile(first, Now);
    const QString second = GetBackupFileName(0, ini, s, Now);
    QVERIFY(second != first);
    QVERIFY(second.endsWith(QStringLiteral(".bkp")));
    QVERIFY(!QFileInfo::exists(second));
}

void tst_BackupNames::prune_data()
{
    // The number of deleted files is files minus keep, or none when that is not positive: 20 files
    // with a limit of 16 lose four, b99 to b96.
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("keep");
    QTest::addColumn<QString>("owner"); // whose backups the files are
    QTest::addColumn<QStringList>("deleted");
    QTest::newRow("10 of 16") << 10 << 16 << "this" << QStringList();
    QTest::newRow("16 of 16") << 16 << 16 << "this" << QStringList();
    QTest::newRow("keep 16 of 20") << 20 << 16 << "this" << QStringList{"b99.bkp", "b98.bkp", "b97.bkp", "b96.bkp"};
    QTest::newRow("keep 1 of 3") << 3 << 1 << "this" << QStringList{"b99.bkp", "b98.bkp"};
    // Files the program did not write for this database never go, however many there are.
    QTest::newRow("another database's backups") << 20 << 1 << "other" << QStringList();
    QTest::newRow("files that are no backups") << 20 << 1 << "none" << QStringList();
}

void tst_BackupNames::prune()
{
    QFETCH(int, files);
    QFETCH(int, keep);
    QFETCH(QString, owner);
    QFETCH(QStringList, deleted);
    QTemporaryDir dir, source;
    QString identity, otherIdentity;
    QString backup;
    MT_TRY(backup = makeSmallBackup(source.path(), identity));
    QVERIFY(!identity.isEmpty());
    QTemporaryDir otherSource;
    MT_TRY(makeSmallBackup(otherSource.path(), otherIdentity));
    // If both databases had the same identity, the "other" rows would prove nothing.
    QVERIFY(otherIdentity != identity);
    // The files still belong to the first database; only the identity handed to the pruning
    // changes, so none of them match.
    if (owner == u"other")
        identity = otherIdentity;
    const QStringList made = makeOldBackups(dir.path(), files, owner == u"none" ? QString() : backup);
    if (owner == u"this") {
        // A backup of another database among them neither counts nor goes.
        QTemporaryDir foreign;
        QString foreignIdentity;
        QString foreignFile;
        MT_TRY(foreignFile = makeSmallBackup(foreign.path(), foreignIdentity));
        // In the row "16 of 16" this makes 17 backups in the folder, yet nothing may go, because
        // only 16 belong to this database.
        QVERIFY(QFile::copy(foreignFile, dir.filePath(QStringLiteral("a00.bkp"))));
        QFile f(dir.filePath(QStringLiteral("a00.bkp")));
        QVERIFY(f.open(QIODevice::ReadWrite));
        // The date is set after copying, on an open file as setFileTime() requires. Being three
        // years old, the copy would be an obvious candidate if pruning ignored the identity.
        QVERIFY(f.setFileTime(Now.addYears(-3), QFileDevice::FileModificationTime));
    }
    // Neither a folder named like a backup nor another kind of file counts or goes.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("x.bkp")));
    makeFile(dir.filePath(QStringLiteral("notes.txt")), Now.addYears(-5));

    PruneBackupFiles(dir.path(), quint16(keep), identity);
    QStringList expected = made;
    for (const QString &d : deleted)
        expected.removeAll(d);
    expected << QStringLiteral("notes.txt") << QStringLiteral("x.bkp");
    if (owner == u"this")
        expected << QStringLiteral("a00.bkp");
    // List comparison depends on order, and the extra names were appended at the end.
    expected.sort();
    QCOMPARE(allEntries(dir.path()), expected);
}

// Anything that is not a positive number falls back to 16.
void tst_BackupNames::maxBackupCount_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("count");
    QTest::newRow("missing") << "" << 16;
    QTest::newRow("0 would delete every backup") << "0" << 16;
    QTest::newRow("negative") << "-3" << 16;
    QTest::newRow("not a number") << "zwölf" << 16;
    QTest::newRow("1") << "1" << 1;
    QTest::newRow("99") << "99" << 99;
    // Typed into the file by hand: kept, never cut down to the dialog's 99.
    QTest::newRow("150 by hand") << "150" << 150;
}

void tst_BackupNames::maxBackupCount()
{
    QFETCH(QString, value);
    QFETCH(int, count);
    IniFile ini;
    if (!value.isEmpty())
        ini.writeString(QStringLiteral("Option"), QStringLiteral("MaxBackupCount"), value);
    QCOMPARE(MaxBackupCountOf(ini), count);
    // Both ways of reading the setting must agree.
    QCOMPARE(ReadEnvOptions(ini).MaxBackupCount, count);
}

void tst_BackupNames::exitBackupKind_data()
{
    QTest::addColumn<QString>("backupType");
    QTest::addColumn<int>("sessionType");
    // Q_DECLARE_METATYPE above is what lets the enum be stored in a column.
    QTest::addColumn<ExitBackupKind>("kind");
    QTest::newRow("missing") << "" << 0 << ExitBackupKind::None;
    QTest::newRow("0") << "0" << 0 << ExitBackupKind::None;
    QTest::newRow("1") << "1" << 0 << ExitBackupKind::ShowDialog;
    QTest::newRow("2") << "2" << 0 << ExitBackupKind::Silent;
    QTest::newRow("3") << "3" << 0 << ExitBackupKind::None;
    QTest::newRow("not a number") << "abc" << 0 << ExitBackupKind::None;
    // A remote session gets no exit backup, even with values 1 and 2, which work locally.
    QTest::newRow("2 remote") << "2" << 1 << ExitBackupKind::None;
    QTest::newRow("1 remote") << "1" << 1 << ExitBackupKind::None;
}

void tst_BackupNames::exitBackupKind()
{
    QFETCH(QString, backupType);
    QFETCH(int, sessionType);
    QFETCH(ExitBackupKind, kind);
    IniFile ini;
    if (!backupType.isEmpty())
        ini.writeString(QStringLiteral("Option"), QStringLiteral("BackupType"), backupType);
    TSessionSettings s = localSession(QStringLiteral("/data/Shop1"));
    s.SessionType = std::uint8_t(sessionType);
    QCOMPARE(ExitBackupFor(ini, s), kind);
}

void tst_BackupNames::safetyBackupName_data()
{
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("description");
    QTest::newRow("1.0") << 1 << 0 << "P_mensalto100_fullbackup.bkp" << "メンサルト　mensalto100-fullBackup　復元用";
    QTest::newRow("1.5") << 1 << 5 << "P_mensalto150_fullbackup.bkp" << "メンサルト　mensalto150-fullBackup　復元用";
    QTest::newRow("1.6") << 1 << 6 << "P_mensalto160_fullbackup.bkp" << "メンサルト　mensalto160-fullBackup　復元用";
    QTest::newRow("1.7") << 1 << 7 << "P_mensalto170_fullbackup.bkp" << "メンサルト　mensalto170-fullBackup　復元用";
    QTest::newRow("1.8") << 1 << 8 << "P_mensalto180_fullbackup.bkp" << "メンサルト　mensalto180-fullBackup　復元用";
    QTest::newRow("2.0") << 2 << 0 << "P_mensalto200_fullbackup.bkp" << "メンサルト　mensalto200-fullBackup　復元用";
    QTest::newRow("2.1") << 2 << 1 << "P_mensalto210_fullbackup.bkp" << "メンサルト　mensalto210-fullBackup　復元用";
    QTest::newRow("1.9") << 1 << 9 << "P_不正backup.bkp" << "メンサルト　Ver ??? -fullBackup　復元用";
    QTest::newRow("2.2") << 2 << 2 << "P_不正backup.bkp" << "メンサルト　Ver ??? -fullBackup　復元用";
    QTest::newRow("3.0") << 3 << 0 << "unchanged" << "unchanged";
    QTest::newRow("0.0") << 0 << 0 << "unchanged" << "unchanged";
}

void tst_BackupNames::safetyBackupName()
{
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(QString, file);
    QFETCH(QString, description);
    // Preset so the test can tell that a refused version leaves both strings untouched.
    QString name = QStringLiteral("unchanged"), text = QStringLiteral("unchanged");
    const bool made = GetSafetyBackupName(TableVersion{major, minor}, QStringLiteral("P_"), name, text);
    // The return value must be true exactly when a name was written.
    QCOMPARE(made, file != u"unchanged");
    QCOMPARE(name, file);
    QCOMPARE(text, description);
}

QTEST_GUILESS_MAIN(tst_BackupNames)
#include "tst_backupnames.moc"
