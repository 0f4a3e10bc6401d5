// The backup and restore dialogs on both engines: the naming modes, the ".bkp" name, the pruning of
// the dated folder after a backup that was written, failures that change nothing, and restores that
// give back every row or refuse a bad file before anything is touched.
#include "PrivateHome.h"
#include "SessionFixture.h"
#include "TestDatabase.h"

#include "../data/BackupTestData.h"

#include "common/IniFile.h"
#include "common/Messages.h"
#include "data/BackupService.h"
#include "data/DataModule.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "maintenance/Backup.h"
#include "maintenance/ui/BackupWindow.h"
#include "maintenance/ui/RestoreWindow.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <optional>
#include <unistd.h>

using namespace backuptest;

// Drives the backup and restore dialogs through their own widgets and checks three things: the
// scripted messages, the files on disk and a text dump of the database. init() makes the message
// script and the data module and points the backup folder at m_root. A test that needs a database
// calls open() before it makes a dialog, because open() fills the session settings and connects
// the module. Helpers in the anonymous namespace press 実行, list backups and freeze folders.
// cleanup() frees frozen folders first, then drops the objects and empties m_root, so that each
// test row starts from an empty folder.
class tst_BackupDialogs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { UsePrivateTestHome(); }
    // The rows are global data: QTest runs the test functions once for each engine row, and
    // QFETCH_GLOBAL reads the row's engine.
    void initTestCase_data() { AddEngineRows(); }
    void init();
    void cleanup();

    void namingModes_data();
    void namingModes();
    void backupNameEndsInBkp_data();
    void backupNameEndsInBkp();
    void pruningAfterBackup_data();
    void pruningAfterBackup();
    void failedBackupChangesNothing_data();
    void failedBackupChangesNothing();
    void lastBackupIsOffered();
    void restoreGivesBackEveryRow();
    void restoreRefusesBadFiles_data();
    void restoreRefusesBadFiles();
    void otherSeatWaitsForTheRestore();

private:
    // The test database of the engine, with the data module connected to it.
    TestDatabase &open(TestSchema schema = TestSchema::Current);
    std::unique_ptr<TfmBackup> backupDialog();
    // Usable only between init() and cleanup(), because it goes through m_dm, which is null
    // outside them.
    IniFile &ini() { return m_dm->ini(); }

    std::unique_ptr<ScriptedMessages> m_messages;
    std::unique_ptr<Tdm> m_dm;
    // Stays null in a test that never calls open(), such as namingModes, which works from the
    // settings alone.
    std::unique_ptr<TestDatabase> m_t;
    QTemporaryDir m_root; // the backup folder of [Option] BackupDirectory
    QStringList m_frozen; // folders made unwritable, to be freed again
};

namespace {

// These texts are compared whole with what the dialogs show, so a change of wording there has to
// be made here too.
const QString Succeeded = QStringLiteral("バックアップに成功しました。");
const QString Failed = QStringLiteral("バックアップに失敗しました。");
const QString Restored = QStringLiteral("リストアに成功しました。");
const QString NotRestored = QStringLiteral("リストアに失敗しました。");

// QDir::Files leaves out folders, so the folder "x.bkp" of the pruning test is not taken for a
// backup.
QStringList bkpFiles(const QString &dir)
{
    QStringList files = QDir(dir).entryList({QStringLiteral("*.bkp")}, QDir::Files);
    files.sort();
    return files;
}

// show() starts no event loop of its own and click() runs the connected slots before it returns,
// so the caller can check messages and files straight away. The button must be enabled, since
// click() does nothing on a disabled one.
void clickExe(QDialog &d)
{
    d.show();
    d.findChild<QPushButton *>(QStringLiteral("ExeButton"))->click();
}

// Makes a folder that this process cannot write into (for root, which writes through permissions,
// by the immutable attribute). False where the system offers no such folder.
bool makeUnwritable(const QString &dir)
{
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::ExeGroup);
    // access() still reports a writable folder for root after the permission bits are gone; only
    // then is the immutable attribute tried.
    if (::access(QFile::encodeName(dir).constData(), W_OK) == 0)
        QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), dir});
    // The results of both attempts are ignored, so creating a file is what decides. A probe that
    // does get created is removed again, which leaves the folder's listing as it was.
    QFile probe(QDir(dir).filePath(QStringLiteral("probe")));
    if (probe.open(QIODevice::WriteOnly)) {
        probe.close();
        probe.remove();
        return false;
    }
    return true;
}

// The attribute has to go before the permissions, because an immutable folder refuses a change of
// mode. Where the attribute was never set, the first step changes nothing.
void makeWritable(const QString &dir)
{
    QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), dir});
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace

// The data module comes before the settings are written, because ini() reaches them through m_dm.
// The backup folder is set here, ahead of the dialogs, which build their proposed name from it.
void tst_BackupDialogs::init()
{
    m_messages = std::make_unique<ScriptedMessages>();
    m_dm = std::make_unique<Tdm>();
    ini().writeString(QStringLiteral("Option"), QStringLiteral("BackupDirectory"), m_root.path());
}

// QTest calls this after a failed or skipped test too. Frozen folders are freed first, since
// nothing inside them could be deleted otherwise, and the data module goes before the database it
// is connected to.
void tst_BackupDialogs::cleanup()
{
    for (const QString &dir : std::as_const(m_frozen))
        makeWritable(dir);
    m_frozen.clear();
    m_dm.reset();
    m_t.reset();
    m_messages.reset();
    for (const QFileInfo &entry : QDir(m_root.path()).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        if (entry.isDir())
            QDir(entry.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(entry.absoluteFilePath());
    }
}

// PointSessionAt must come before connectDatabase, which connects by the session settings. The
// returned reference holds until cleanup() or another call of open() replaces m_t.
TestDatabase &tst_BackupDialogs::open(TestSchema schema)
{
    QFETCH_GLOBAL(DbEngine, engine);
    m_t = std::make_unique<TestDatabase>(engine, schema);
    PointSessionAt(*m_dm, *m_t);
    // QVERIFY leaves the function with a plain return, which does not compile where a reference is
    // returned, so a failed connection ends the whole run instead.
    if (!m_dm->connectDatabase())
        qFatal("the test database does not connect");
    return *m_t;
}

std::unique_ptr<TfmBackup> tst_BackupDialogs::backupDialog()
{
    auto dialog = std::make_unique<TfmBackup>(*m_dm, nullptr);
    // A real file dialog would wait for a user who is not there. Tests that click 参照 put their own
    // function here; in the others an unexpected call ends the run.
    dialog->browseSave = [](const QString &) -> QString {
        qFatal("no save dialog expected");
        return {};
    };
    return dialog;
}

// Numbers outside 0 to 2 and text that is no number are expected to fall back to mode 0. Mode 1
// depends on LastName as well, so it has a row with the key and one without.
void tst_BackupDialogs::namingModes_data()
{
    QTest::addColumn<QString>("nameIndex"); // as the settings file holds it; empty: no key
    QTest::addColumn<bool>("lastNameStored");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("name"); // "dated", "last" or empty
    QTest::newRow("no key: mode 0") << QString() << true << 0 << "dated";
    QTest::newRow("5 selects no item: mode 0") << "5" << true << 0 << "dated";
    QTest::newRow("-1: mode 0") << "-1" << true << 0 << "dated";
    QTest::newRow("not a number: mode 0") << "zwei" << true << 0 << "dated";
    QTest::newRow("1 without LastName: empty, 実行 off") << "1" << false << 1 << "";
    QTest::newRow("1 with LastName") << "1" << true << 1 << "last";
    QTest::newRow("2: typed or browsed, 実行 off") << "2" << true << 2 << "";
}

void tst_BackupDialogs::namingModes()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, nameIndex);
    QFETCH(bool, lastNameStored);
    QFETCH(int, mode);
    QFETCH(QString, name);
    if (engine != DbEngine::SQLite)
        QSKIP("the names come from the settings alone");
    // The folder need not exist, because only its text is used and no database is opened.
    m_dm->sessionSettings.SessionType = 0;
    m_dm->sessionSettings.LocalDatabase = QStringLiteral("/srv/店舗A");
    const QString last = m_root.filePath(QStringLiteral("前回/shop.bkp"));
    // An empty nameIndex writes nothing, so that the row tests an absent key and not a key with an
    // empty value.
    if (!nameIndex.isEmpty())
        ini().writeString(QStringLiteral("Backup"), QStringLiteral("NameIndex"), nameIndex);
    if (lastNameStored)
        ini().writeString(QStringLiteral("Backup"), QStringLiteral("LastName"), last);

    // The settings have to be written before this, because the mode and name checked below are
    // those the dialog has when it is made.
    std::unique_ptr<TfmBackup> d = backupDialog();
    QCOMPARE(d->ComboBox1->count(), 3);
    QCOMPARE(d->ComboBox1->itemText(0), QStringLiteral("DB(フォルダ)+日時でバックアップ"));
    QCOMPARE(d->ComboBox1->itemText(1), QStringLiteral("最後のバックアップに上書き"));
    QCOMPARE(d->ComboBox1->itemText(2), QStringLiteral("参照or手入力"));
    QCOMPARE(d->ComboBox1->currentIndex(), mode);
    QCOMPARE(d->dbdir->text(), QStringLiteral("/srv/店舗A"));
    const QString shown = d->BackupFileName->text();
    if (name == u"dated") {
        // The last part of the database folder names both the subfolder and the start of the file:
        // "/srv/店舗A" gives "<root>/店舗A/店舗A_", then the date and time, which the test leaves open.
        const QString prefix = m_root.path() + QStringLiteral("/店舗A/店舗A_");
        QVERIFY2(shown.startsWith(prefix) && shown.endsWith(QStringLiteral(".bkp")), qPrintable(shown));
    } else if (name == u"last") {
        QCOMPARE(shown, last);
    } else {
        QCOMPARE(shown, QString());
    }
    // The rule in all three modes: 実行 is enabled exactly when the name box is not empty.
    QCOMPARE(d->ExeButton->isEnabled(), !shown.isEmpty());

    // Typing a name turns 実行 on; choosing mode 2 empties the box again.
    d->BackupFileName->setText(QStringLiteral("x"));
    QVERIFY(d->ExeButton->isEnabled());
    d->ComboBox1->setCurrentIndex(2);
    // The slot is called directly because in the row for mode 2 the index is already 2, and
    // setting the same index again emits no change signal. The box would keep its "x".
    d->ComboBox1Select();
    QCOMPARE(d->BackupFileName->text(), QString());
    QVERIFY(!d->ExeButton->isEnabled());
}

// Only the last extension of the file name is replaced: "a.tar.gz" becomes "a.tar.bkp". A dot in a
// folder name does not count, nor does a leading one, so ".hidden" gains an extension. The first
// two rows also write a file, the others check the name alone.
void tst_BackupDialogs::backupNameEndsInBkp_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("backUp"); // make the backup through the dialog too
    QTest::newRow("no extension") << "a" << "a.bkp" << true;
    QTest::newRow("other extension") << "a.txt" << "a.bkp" << true;
    QTest::newRow("already .bkp") << "a.bkp" << "a.bkp" << false;
    QTest::newRow("dots in the folder") << "店舗.v2/a" << "店舗.v2/a.bkp" << false;
    QTest::newRow("two extensions") << "a.tar.gz" << "a.tar.bkp" << false;
    QTest::newRow("a name that starts with a dot") << ".hidden" << ".hidden.bkp" << false;
}

void tst_BackupDialogs::backupNameEndsInBkp()
{
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QFETCH(bool, backUp);
    QCOMPARE(WithBackupExtension(m_root.filePath(typed)), m_root.filePath(written));
    // A name of blanks must come back empty and not as a file called ".bkp".
    QCOMPARE(WithBackupExtension(QStringLiteral("  ")), QString());
    if (!backUp)
        return;

    open();
    // Typed: 実行 writes the name with ".bkp".
    std::unique_ptr<TfmBackup> d = backupDialog();
    d->ComboBox1->setCurrentIndex(BrowseOrType);
    d->ComboBox1Select();
    d->BackupFileName->setText(m_root.filePath(typed));
    clickExe(*d);
    // Success must be the only message; an error shown before it would make the list longer.
    QCOMPARE(m_messages->texts(), QStringList{Succeeded});
    QVERIFY(QFileInfo(m_root.filePath(written)).isFile());
    // Nothing may be left under the name as typed, unless that name already had the right
    // extension.
    QVERIFY(!QFileInfo::exists(m_root.filePath(typed)) || typed == written);
    QCOMPARE(ReadBackupFileInfo(m_root.filePath(written)).description, QStringLiteral("メンサルト　mensalto210-fullbackup"));
    QCOMPARE(ReadBackupFileInfo(m_root.filePath(written)).tables, GetRequiredTables());
    // The name remembered is the one written, with ".bkp", so that it can be offered again as it
    // is.
    QCOMPARE(LastBackupName(ini()), m_root.filePath(written));
    QCOMPARE(BackupNameIndex(ini()), int(BrowseOrType));

    // Browsed: the chosen name comes back with ".bkp", the mode stays.
    d = backupDialog();
    QString startedIn;
    d->browseSave = [&](const QString &start) {
        startedIn = start;
        return m_root.filePath(QStringLiteral("参照/") + typed);
    };
    // The test leaves mode 2 on purpose: if browsing switched the mode, the last check of this
    // test would see it.
    d->ComboBox1->setCurrentIndex(NameByDate);
    d->ComboBox1Select();
    d->FileSaveButton->click();
    // m_root is both the backup folder and the folder of the backup just made, so both lead to the
    // same starting place.
    QCOMPARE(startedIn, m_root.path());
    QCOMPARE(d->BackupFileName->text(), m_root.filePath(QStringLiteral("参照/") + written));
    QCOMPARE(d->ComboBox1->currentIndex(), int(NameByDate));
}

// Each row starts from 16 old backups and makes one more, 17 in all. A limit of 16 removes one,
// and limits of 17 or 200 remove none. The rows for modes 1 and 2 set the limit to 1, so pruning
// there would leave far fewer than 17.
void tst_BackupDialogs::pruningAfterBackup_data()
{
    QTest::addColumn<QString>("fileSize"); // [Backup] BackupFileSize as written; empty: no key
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("oursLeft");     // backups of this database afterwards, the new one included
    QTest::addColumn<bool>("oldestGone");
    QTest::newRow("16 by default, mode 0") << QString() << 0 << 16 << true;
    QTest::newRow("0 reads as 16") << "0" << 0 << 16 << true;
    QTest::newRow("above 65535 reads as 16") << "70000" << 0 << 16 << true;
    QTest::newRow("not a number reads as 16") << "viele" << 0 << 16 << true;
    QTest::newRow("200 keeps 200") << "200" << 0 << 17 << false;
    QTest::newRow("17 keeps every one") << "17" << 0 << 17 << false;
    QTest::newRow("mode 1 never prunes") << "1" << 1 << 17 << false;
    QTest::newRow("mode 2 never prunes") << "1" << 2 << 17 << false;
}

void tst_BackupDialogs::pruningAfterBackup()
{
    QFETCH(QString, fileSize);
    QFETCH(int, mode);
    QFETCH(int, oursLeft);
    QFETCH(bool, oldestGone);
    TestDatabase &t = open();
    if (!fileSize.isEmpty())
        ini().writeString(QStringLiteral("Backup"), QStringLiteral("BackupFileSize"), fileSize);
    // This word comes from the session settings, so it can be asked for only after open() has
    // filled them.
    const QString folder = m_root.filePath(BackupDatabaseWord(m_dm->sessionSettings));
    // 16 older backups of this database, one of another database and a folder named like a backup.
    const QString model = m_root.filePath(QStringLiteral("model.bkp"));
    MT_TRY(WriteBackupFile(t.db(), model, QStringLiteral("model"), GetRequiredTables()));
    const QStringList old = makeOldBackups(folder, 16, model);
    QFile::remove(model);
    QString otherIdentity;
    QString other;
    MT_TRY(other = makeSmallBackup(m_root.filePath(QStringLiteral("other")), otherIdentity));
    {
        // Older than every backup of ours: pruning by age alone would take it first.
        QFile moved(other);
        QVERIFY(moved.rename(QDir(folder).filePath(QStringLiteral("a_other.bkp"))));
        QVERIFY(moved.open(QIODevice::ReadWrite));
        QVERIFY(moved.setFileTime(Now.addYears(-3), QFileDevice::FileModificationTime));
    }
    // The name matches "*.bkp" but it is a folder, and pruning has to leave it alone.
    QVERIFY(QDir(folder).mkdir(QStringLiteral("x.bkp")));
    // This file does not exist yet. It lies in the same folder so that mode 1 also writes next to
    // the old backups.
    const QString last = QDir(folder).filePath(QStringLiteral("last.bkp"));
    ini().writeString(QStringLiteral("Backup"), QStringLiteral("LastName"), last);

    std::unique_ptr<TfmBackup> d = backupDialog();
    d->ComboBox1->setCurrentIndex(mode);
    d->ComboBox1Select();
    if (mode == BrowseOrType)
        d->BackupFileName->setText(QDir(folder).filePath(QStringLiteral("typed")));
    // The expected name is read before the click. The extension is added here because the name
    // typed in mode 2 has none.
    const QString name = WithBackupExtension(d->BackupFileName->text());
    // Were the new backup written elsewhere, the old ones would survive for that reason alone and
    // the counts below would prove nothing about modes 1 and 2.
    QCOMPARE(QFileInfo(name).absolutePath(), folder);
    clickExe(*d);
    QCOMPARE(m_messages->texts(), QStringList{Succeeded});

    QVERIFY(QFileInfo(name).isFile());
    int ours = 0;
    // Backups are counted by the database identity stored in them, not by file name, so
    // "a_other.bkp" is left out and the new backup is included. With a limit of 16 that makes 16 +
    // 1 - 1 = 16.
    for (const QString &f : bkpFiles(folder))
        if (ReadBackupFileInfo(QDir(folder).filePath(f)).sourceDatabase == t->identity())
            ++ours;
    QCOMPARE(ours, oursLeft);
    // The oldest is the first made; only it may go, and only in mode 0.
    QCOMPARE(!QFileInfo::exists(QDir(folder).filePath(old.first())), oldestGone);
    for (const QString &f : old.mid(1))
        QVERIFY2(QFileInfo::exists(QDir(folder).filePath(f)), qPrintable(f));
    QVERIFY(QFileInfo(QDir(folder).filePath(QStringLiteral("a_other.bkp"))).isFile());
    QVERIFY(QFileInfo(QDir(folder).filePath(QStringLiteral("x.bkp"))).isDir());
}

// One row fails while the folder is being made, the other while a file is being written into an
// existing folder.
void tst_BackupDialogs::failedBackupChangesNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("folder that cannot be made") << "cannot make";
    QTest::newRow("read-only folder") << "read-only";
}

void tst_BackupDialogs::failedBackupChangesNothing()
{
    QFETCH(QString, kind);
    TestDatabase &t = open();
    QString folder;
    if (kind == u"cannot make") {
        // The backup folder's place is taken by a file: no folder can be made there.
        const QString blocker = m_root.filePath(QStringLiteral("blocker"));
        makeFile(blocker, Now);
        ini().writeString(QStringLiteral("Option"), QStringLiteral("BackupDirectory"), blocker);
        folder = QDir(blocker).filePath(BackupDatabaseWord(m_dm->sessionSettings));
    } else {
        folder = m_root.filePath(BackupDatabaseWord(m_dm->sessionSettings));
        const QString model = m_root.filePath(QStringLiteral("model.bkp"));
        MT_TRY(WriteBackupFile(t.db(), model, QStringLiteral("model"), GetRequiredTables()));
        // 17 backups are more than the default limit of 16, so this folder is already due for
        // pruning when the backup fails.
        makeOldBackups(folder, 17, model);
        // The folder is noted before it is frozen, so that cleanup() restores its permissions even
        // when the test is skipped halfway.
        m_frozen << folder;
        if (!makeUnwritable(folder))
            QSKIP("this system offers no folder that this user cannot write into");
    }
    // Both snapshots are taken after the setup and before the dialog, so a difference can come
    // only from the failed backup.
    const QStringList before = allEntries(folder);
    const QStringList rows = DumpDatabase(t.db());

    std::unique_ptr<TfmBackup> d = backupDialog();
    QCOMPARE(d->ComboBox1->currentIndex(), int(NameByDate));
    const QString name = d->BackupFileName->text();
    clickExe(*d);
    // The reason names the folder, then the dialog's own failure message.
    const QStringList texts = m_messages->texts();
    QCOMPARE(texts.size(), 2);
    QVERIFY2(texts[0].contains(QDir::toNativeSeparators(folder)), qPrintable(texts[0]));
    QCOMPARE(texts[1], Failed);
    QCOMPARE(allEntries(folder), before);
    QCOMPARE(DumpDatabase(t.db()), rows);
    // The choice is remembered all the same.
    QCOMPARE(LastBackupName(ini()), name);
}

void tst_BackupDialogs::lastBackupIsOffered()
{
    open();
    std::unique_ptr<TfmBackup> d = backupDialog();
    const QString name = d->BackupFileName->text();
    clickExe(*d);
    QCOMPARE(m_messages->texts(), QStringList{Succeeded});
    QCOMPARE(d->result(), int(QDialog::Accepted));

    // The backup dialog's mode 1 and its 参照 offer that file and its folder.
    d = backupDialog();
    d->ComboBox1->setCurrentIndex(OverwriteLast);
    d->ComboBox1Select();
    QCOMPARE(d->BackupFileName->text(), name);
    QString startedIn;
    // An empty string stands for a cancelled file dialog; the name already in the box must stay.
    d->browseSave = [&](const QString &start) {
        startedIn = start;
        return QString();
    };
    d->FileSaveButton->click();
    QCOMPARE(startedIn, QFileInfo(name).absolutePath());
    QCOMPARE(d->BackupFileName->text(), name);

    // The restore dialog opens with it, and its 参照 starts in its folder (or in the typed name's).
    TfmRestore r(*m_dm, nullptr);
    r.show();
    QCOMPARE(r.BackupFileName->text(), name);
    QCOMPARE(r.dbdir->text(), BackupLocationText(m_dm->sessionSettings));
    startedIn.clear();
    r.browseOpen = [&](const QString &start) {
        startedIn = start;
        return QStringLiteral("/chosen/file.bkp");
    };
    // With the box empty, 参照 falls back to the folder of the last backup.
    r.BackupFileName->clear();
    r.FileOpenButton->click();
    QCOMPARE(startedIn, QFileInfo(name).absolutePath());
    QCOMPARE(r.BackupFileName->text(), QStringLiteral("/chosen/file.bkp"));
    // The box now holds the chosen file, whose folder takes precedence over the last backup's,
    // even though "/chosen" need not exist.
    r.FileOpenButton->click();
    QCOMPARE(startedIn, QStringLiteral("/chosen"));
}

void tst_BackupDialogs::restoreGivesBackEveryRow()
{
    TestDatabase &t = open();
    MT_TRY(fillEveryTable(t.db()));
    const QStringList before = DumpDatabase(t.db());
    std::unique_ptr<TfmBackup> d = backupDialog();
    clickExe(*d);
    QCOMPARE(m_messages->texts(), QStringList{Succeeded});
    // Without this the success of the backup would still be in the list when the restore's message
    // is compared.
    m_messages->clear();

    // Rows are deleted, changed and added, so the restore has to undo all three kinds of change.
    t->exec(QStringLiteral("DELETE FROM SaleDetl"));
    t->exec(QStringLiteral("UPDATE Customer SET CustomerName = '変更後'"));
    insertSlip(t.db());
    QVERIFY(DumpDatabase(t.db()) != before);

    // The last backup's name, typed without its extension.
    TfmRestore r(*m_dm, nullptr);
    r.show();
    QVERIFY(r.BackupFileName->text().endsWith(QStringLiteral(".bkp")));
    // Cuts off the four characters of ".bkp"; the restore must add them again to find the file.
    r.BackupFileName->setText(r.BackupFileName->text().chopped(4));
    clickExe(r);
    QCOMPARE(m_messages->texts(), QStringList{Restored});
    QCOMPARE(r.result(), int(QDialog::Accepted));
    QCOMPARE(DumpDatabase(t.db()), before);
}

// The empty name gets a single prompt. The other rows get a reason followed by the failure
// message, and the reason must name the file.
void tst_BackupDialogs::restoreRefusesBadFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("namesFile"); // the reason shown names the file
    QTest::newRow("empty name") << "empty" << false;
    QTest::newRow("no backup") << "text" << true;
    QTest::newRow("damaged") << "damaged" << true;
    QTest::newRow("truncated") << "truncated" << true;
    QTest::newRow("schema 2.0") << "schema20" << true;
    QTest::newRow("missing") << "missing" << true;
}

void tst_BackupDialogs::restoreRefusesBadFiles()
{
    QFETCH(QString, kind);
    QFETCH(bool, namesFile);
    TestDatabase &t = open();
    MT_TRY(fillEveryTable(t.db()));
    // Version 2.0 is written before the backup so that it ends up in the file. Further down the
    // database is set to 2.1, so that only the file is old when the restore runs.
    if (kind == u"schema20") {
        DbTransaction tx(t.db());
        WriteTableVersion(t.db(), QStringLiteral("FoundInfo"), QStringLiteral("基本情報"), TableVersion{2, 0});
        tx.commit();
    }
    QString file = m_root.filePath(QStringLiteral("shop.bkp"));
    MT_TRY(RunBackup(t.db(), file, BrowseOrType, 16));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    f.close();
    if (kind == u"text") {
        bytes = QStringLiteral("これはバックアップではありません。\n").toUtf8().repeated(200);
    } else if (kind == u"damaged") {
        // Picks a whole 4096-byte block near the middle. A file of 100000 bytes has 24 full
        // blocks, so block 12 is overwritten, from byte 49152 to 53247. The length stays the same,
        // and in a file of at least 8192 bytes so does the beginning.
        const qsizetype at = (bytes.size() / 4096 / 2) * 4096;
        for (qsizetype i = at; i < at + 4096; ++i)
            bytes[i] = char(0xA5);
    } else if (kind == u"truncated") {
        bytes.truncate(bytes.size() / 2);
    }
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    // Only the name changes; the good backup stays on disk under its own name.
    if (kind == u"missing")
        file = m_root.filePath(QStringLiteral("none.bkp"));
    if (kind == u"schema20") {
        DbTransaction tx(t.db());
        WriteTableVersion(t.db(), QStringLiteral("FoundInfo"), QStringLiteral("基本情報"), TableVersion{2, 1});
        tx.commit();
    }
    // Makes the database differ from the file. If a refused restore had written its rows after
    // all, the deleted slip lines would be back and the dumps would differ.
    t->exec(QStringLiteral("DELETE FROM SaleDetl"));
    const QStringList before = DumpDatabase(t.db());

    TfmRestore r(*m_dm, nullptr);
    r.show();
    // Two blanks, not an empty text, so the dialog must ignore blanks when it looks for a name.
    r.BackupFileName->setText(kind == u"empty" ? QStringLiteral("  ") : file);
    clickExe(r);
    const QStringList texts = m_messages->texts();
    if (kind == u"empty") {
        QCOMPARE(texts, QStringList{QStringLiteral("復元用バックアップファイルを指定して下さい。")});
    } else {
        QCOMPARE(texts.size(), 2);
        QCOMPARE(texts[1], NotRestored);
        QCOMPARE(texts[0].contains(QDir::toNativeSeparators(file)), namesFile);
    }
    QCOMPARE(DumpDatabase(t.db()), before);
}

void tst_BackupDialogs::otherSeatWaitsForTheRestore()
{
    QFETCH_GLOBAL(DbEngine, engine);
    if (engine != DbEngine::PostgreSQL)
        QSKIP("one local machine: other seats share a server database");
    TestDatabase &t = open();
    MT_TRY(fillEveryTable(t.db()));
    t->ensureIdentity();
    const QStringList inFile = DumpDatabase(t.db());
    const QString file = m_root.filePath(QStringLiteral("shop.bkp"));
    MT_TRY(RunBackup(t.db(), file, BrowseOrType, 16));
    t->exec(QStringLiteral("DELETE FROM Customer"));

    // A clerk who owns the tables but may not TRUNCATE them: the restore empties them by DELETE.
    const TestRole clerk(QStringLiteral("pw"));
    // PostgreSQL wants the new owner of a table to hold CREATE on its schema, unless a superuser
    // makes the change.
    t->exec(QStringLiteral("GRANT CREATE ON SCHEMA public TO %1").arg(clerk.name()));
    const QStringList owned = t->tableNames() << QString::fromUtf16(Db::IdentityTable);
    for (const QString &table : owned)
        t->exec(QStringLiteral("ALTER TABLE %1 OWNER TO %2").arg(SqlName(table), clerk.name()));
    PgConnectParams asClerk = t.pgParams();
    asClerk.user = clerk.name();
    asClerk.password = QStringLiteral("pw");
    std::unique_ptr<Db> seat;
    MT_TRY(seat = Db::openPostgres(asClerk));
    // The clerk revokes the right from itself, which it can do as owner, so this must follow the
    // change of ownership.
    for (const QString &table : GetRequiredTables())
        seat->exec(QStringLiteral("REVOKE TRUNCATE ON %1 FROM %2").arg(SqlName(table), clerk.name()));
    // Confirms that the revoke took effect. TRUNCATE locks out other sessions by itself, while
    // DELETE lets them insert, so only without this right does the test show that the restore
    // takes a lock of its own.
    DbQuery right(*seat, QStringLiteral("SELECT has_table_privilege('customer', 'TRUNCATE')"));
    QVERIFY(right.first() && !right.boolean(0));
    right.finish();

    // Halfway through the restore another seat saves a customer, on a connection of its own that
    // waits half a second for a lock.
    std::optional<DbErrorKind> otherFailed;
    bool otherSaved = false;
    bool tried = false;
    // Runs inside the restore. Reports up to 5 percent are passed over, the first one above that
    // makes the attempt, and "tried" keeps later ones from repeating it.
    const BackupProgress progress = [&](int percent) {
        if (tried || percent <= 5)
            return;
        tried = true;
        QThread *other = QThread::create([&] {
            try {
                // The connection is opened inside the thread because Qt allows a database
                // connection to be used only in the thread that made it.
                std::unique_ptr<Db> db = Db::openPostgres(t.pgParams());
                // The restore waits for this thread while the thread waits for the restore's lock.
                // Without a time limit on the lock neither would ever go on.
                db->exec(QStringLiteral("SET lock_timeout TO 500"));
                DbTransaction tx(*db);
                db->exec(QStringLiteral("INSERT INTO Customer (CustomerNo, CustomerName, FirstClaim) VALUES ('SEAT2', '別の席', 0)"));
                tx.commit();
                otherSaved = true;
            } catch (const DbError &e) {
                otherFailed = e.kind();
            }
        });
        other->start();
        // Holds the restore where it is until the attempt has ended, so the save is tried entirely
        // while the restore is under way.
        other->wait();
        delete other;
    };
    MT_TRY(RunRestore(*seat, file, progress));
    // If no report above 5 percent came, the other seat never tried, and the checks after this
    // would say nothing about locking.
    QVERIFY(tried);
    QVERIFY2(!otherSaved, "the other seat's save went through during the restore");
    // An empty value would mean that no DbError was caught; the expected kind shows that the save
    // failed on the lock and not for another reason.
    QCOMPARE(otherFailed, std::optional<DbErrorKind>(DbErrorKind::RelatedBusy));
    QCOMPARE(DumpDatabase(t.db()), inFile);
}

// The .moc file is included after it because the Q_OBJECT class is declared in this .cpp and its
// generated code needs the full declaration.
QTEST_MAIN(tst_BackupDialogs)
#include "tst_backupdialogs.moc"
