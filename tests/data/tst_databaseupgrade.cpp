// The upgrade behind a safety backup: no backup, no upgrade; a successful upgrade deletes the backup;
// a failed one is restored from it; a failed restore names the file that holds the data.
#include "PrivateHome.h"
#include "TestDatabase.h"

#include "BackupTestData.h"

#include "common/Messages.h"
#include "data/BackupService.h"
#include "data/DatabaseUpgrade.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

using namespace backuptest;

// Runs the upgrade from schema 2.0 to 2.1 with trouble forced at one chosen stage, and checks the
// outcome, the resulting version and data, the backup file left on disk and the messages shown.
// The data rows name the trouble; the test stamps a current database back to 2.0, then spoils its
// contents or throws from the progress callbacks. The safety backup folder outlives a single run,
// so each run empties it first.
Q_DECLARE_METATYPE(UpgradeOutcome)

class tst_DatabaseUpgrade : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { UsePrivateTestHome(); }
    void initTestCase_data() { AddEngineRows(); }
    void outcomes_data();
    void outcomes();
    void currentDatabaseNeedsNoUpgrade();
};

namespace {

// A database of version 2.0: the tables of 2.1 stamped 2.0, as an older program left them.
void makeVersion20(Db &db)
{
    DbTransaction tx(db);
    // Only the version stamps go back; the tables keep their 2.1 layout. The stamp {2, 0} is what
    // DetectDbVersion later reports as 200.
    for (const QString &name : GetRequiredTables())
        WriteTableVersion(db, name, FindTable(name)->tableDescription, TableVersion{2, 0});
    db.exec(QStringLiteral("UPDATE FoundInfo SET DbName = 'mensalto200'"));
    tx.commit();
}

QStringList safetyBackups()
{
    return QDir(SafetyBackupDir()).entryList({QStringLiteral("*.bkp")}, QDir::Files);
}

} // namespace

void tst_DatabaseUpgrade::outcomes_data()
{
    QTest::addColumn<QString>("trouble");
    QTest::addColumn<UpgradeOutcome>("outcome");
    // 210 is schema 2.1, 200 is 2.0, and 0 means that no version could be determined.
    QTest::addColumn<int>("versionAfter");
    QTest::addColumn<bool>("backupKept");
    QTest::newRow("upgraded") << "" << UpgradeOutcome::Upgraded << 210 << false;
    QTest::newRow("no version: no backup") << "no version" << UpgradeOutcome::NoBackup << 0 << false;
    QTest::newRow("backup fails") << "backup fails" << UpgradeOutcome::NoBackup << 200 << false;
    QTest::newRow("upgrade fails") << "bad text" << UpgradeOutcome::Restored << 200 << true;
    // Still 200 with an unchanged dump: neither the refused upgrade nor the interrupted restore
    // may leave half of its work behind.
    QTest::newRow("restore fails too") << "restore fails" << UpgradeOutcome::NotRestored << 200 << true;
}

void tst_DatabaseUpgrade::outcomes()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, trouble);
    QFETCH(UpgradeOutcome, outcome);
    QFETCH(int, versionAfter);
    QFETCH(bool, backupKept);
    // A failed check returns from the test before the removal at its end, and a leftover file
    // would spoil the count of backups below.
    for (const QString &f : safetyBackups())
        QFile::remove(QDir(SafetyBackupDir()).filePath(f));

    TestDatabase t(engine, TestSchema::Current);
    MT_TRY(fillEveryTable(t.db()));
    makeVersion20(t.db());
    if (trouble == u"no version")
        t->exec(QStringLiteral("DELETE FROM SchemaInfo WHERE TableName = 'FoundInfo'"));
    // A restore is attempted only after a failed upgrade, so the "restore fails" row needs the bad
    // text too.
    if (trouble == u"bad text" || trouble == u"restore fails") {
        // A name the old program stored but code page 932 cannot hold: the upgrade refuses it.
        t->exec(QStringLiteral("UPDATE Customer SET CustomerName = 'カフェ☕' WHERE ID = 1000"));
    }
    QVERIFY(HoldsTablesToUpgrade(t.db()));
    // Taken after the spoiling, so the later comparison expects the bad text or the missing stamp
    // to be still there.
    const QStringList before = DumpDatabase(t.db());

    QStringList steps;
    QString currentStep;
    UpgradeProgress progress;
    // currentStep follows each call because the gauge depends on it, while the list keeps only
    // steps without a counter and the first table: "2/47" changes currentStep but is not listed.
    progress.step = [&](const QString &step, const QString &counter) {
        currentStep = step;
        if (counter.isEmpty() || counter == u"1/47")
            steps << step + (counter.isEmpty() ? QString() : u' ' + counter);
    };
    // The gauge receives only a percentage, so currentStep tells the phases apart. In the "restore
    // fails" row the backup passes 30 percent undisturbed, and the first report of 30 or more
    // during the restore throws out of the running work.
    progress.gauge = [&](int percent) {
        if (percent >= 30 && ((trouble == u"backup fails" && currentStep == u"バックアップ中")
                              || (trouble == u"restore fails" && currentStep == u"バックアップ復元中")))
            throw DbError(DbErrorKind::IoError, QStringLiteral("disk full"), QString(), 28);
    };
    const UpgradeResult result = UpgradeWithSafetyBackup(t.db(), progress);
    QCOMPARE(result.outcome, outcome);
    QCOMPARE(DetectDbVersion(t.db()), versionAfter);
    if (outcome != UpgradeOutcome::Upgraded) {
        QCOMPARE(DumpDatabase(t.db()), before); // nothing changed, or everything put back
    } else {
        QVERIFY(!HoldsTablesToUpgrade(t.db()));
        // The new stamps rule out comparing dumps here, so the surviving customer rows are counted
        // instead.
        QCOMPARE(renderTable(t.db(), *FindTable(QStringLiteral("Customer"))).size(), 3);
    }

    // The backup is kept exactly when something went wrong after it was made.
    QCOMPARE(QFileInfo::exists(result.backupFile), backupKept);
    QCOMPARE(safetyBackups().size(), backupKept ? 1 : 0);
    // After a successful upgrade the result still names the backup, although the file is gone.
    if (outcome != UpgradeOutcome::NoBackup) {
        QVERIFY(result.backupFile.endsWith(QStringLiteral("_mensalto200_fullbackup.bkp")));
        QCOMPARE(steps.first(), QStringLiteral("バックアップ中"));
        QCOMPARE(steps.value(1), QStringLiteral("基本情報 1/47"));
    }
    if (outcome == UpgradeOutcome::Restored || outcome == UpgradeOutcome::NotRestored)
        QCOMPARE(steps.last(), QStringLiteral("バックアップ復元中"));

    // What the user reads.
    ScriptedMessages messages;
    ShowUpgradeResult(result);
    const QStringList texts = messages.texts();
    // One message for each error, then the closing one: a single error gives two texts.
    QCOMPARE(texts.size(), int(result.errors.size()) + 1);
    const QString last = texts.last();
    switch (outcome) {
    case UpgradeOutcome::NoBackup:
        QCOMPARE(last, QStringLiteral("バックアップに失敗しました。更新処理は完了していません。"));
        break;
    case UpgradeOutcome::Upgraded:
        QCOMPARE(last, QStringLiteral("データベースの更新処理が完了しました。"));
        QCOMPARE(messages.messages().back().kind, MsgKind::Information);
        break;
    case UpgradeOutcome::Restored:
        QCOMPARE(last, QStringLiteral("データベースの更新処理に失敗しました。"));
        QVERIFY(texts.first().contains(QStringLiteral("☕")));
        break;
    case UpgradeOutcome::NotRestored:
        QVERIFY(last.startsWith(QStringLiteral("データベースの更新処理に失敗しました。")));
        QVERIFY2(last.contains(QDir::toNativeSeparators(result.backupFile)), qPrintable(last));
        break;
    }
    // For a backup already deleted, QFile::remove just returns false.
    if (!result.backupFile.isEmpty())
        QFile::remove(result.backupFile);
}

void tst_DatabaseUpgrade::currentDatabaseNeedsNoUpgrade()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    QVERIFY(!HoldsTablesToUpgrade(t.db()));
    // Having no tables counts as nothing to upgrade, unlike the filled database without a version
    // in outcomes().
    TestDatabase empty(engine, TestSchema::Empty);
    QVERIFY(!HoldsTablesToUpgrade(empty.db()));
}

QTEST_GUILESS_MAIN(tst_DatabaseUpgrade)
#include "tst_databaseupgrade.moc"
