// The local database file under real faults: a seat killed while it saves, the file replaced by
// another store's copy, deleted or moved while it is open, shortened while it is read, a read-only
// folder with journal data that was never folded into the file, read-only files of SQLite's own
// left beside a writable database, SQLite's files of another user's live seat.
#include "BuildPaths.h"
#include "ChildProcess.h"
#include "FullDisk.h"
#include "TestDatabase.h"

#include "data/BackupFile.h"
#include "data/Db.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/WriteRights.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

class tst_FileSafety : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void journalOfKilledSeat_data();
    void journalOfKilledSeat();
    void fileGoneWhileOpen_data();
    void fileGoneWhileOpen();
    void shortenedWhileRead();
    void readOnlyFolderWithJournal_data();
    void readOnlyFolderWithJournal();
    void readOnlyFilesBeside_data();
    void readOnlyFilesBeside();
    void liveFilesOfAnotherUser();
    void unreadableFileIsNamed_data();
    void unreadableFileIsNamed();
    void fullDisk_data();
    void fullDisk();
    void killedBackupLeavesNoPart();

private:
    // Runs DbChild as a user who may not write the folder (root may write anywhere).
    QByteArray countAsReader(const QString &file, const QString &table);

    QTemporaryDir m_childDir;
    QString m_child = DbChildProgram();
};

namespace {

bool runsAsRoot()
{
    return ::geteuid() == 0;
}

QString fileIn(const QString &folder)
{
    return Db::databaseFileIn(folder);
}

// A database of this program with the table big(n, payload) and `rows` rows, closed again (the
// last connection folds its journal into the file).
void makeDatabase(const QString &folder, int rows)
{
    SqliteOptions o;
    o.create = true;
    std::unique_ptr<Db> db = Db::openFolder(folder, o);
    db->exec(QStringLiteral("PRAGMA application_id = %1").arg(Db::ApplicationId));
    db->exec(QStringLiteral("CREATE TABLE big (n INTEGER NOT NULL PRIMARY KEY, payload TEXT)"));
    DbTransaction tx(*db);
    for (int i = 0; i < rows; ++i)
        DbQuery(*db, QStringLiteral("INSERT INTO big (n, payload) VALUES (?, 'x')")).bind(0, 1000000 + i).exec();
    tx.commit();
}

// A database file made by another program (or an older one): the same table, no identity.
void makeForeignFile(const QString &file, int rows)
{
    QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("foreign"));
    c.setDatabaseName(file);
    QVERIFY(c.open());
    QSqlQuery q(c);
    QVERIFY(q.exec(QStringLiteral("CREATE TABLE big (n INTEGER NOT NULL PRIMARY KEY, payload TEXT)")));
    for (int i = 0; i < rows; ++i)
        QVERIFY(q.exec(QStringLiteral("INSERT INTO big (n, payload) VALUES (%1, 'y')").arg(i)));
    q.finish();
    c.close();
    c = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("foreign"));
}

// Copies a file over another in place, as cp does (the target keeps its inode).
void copyOver(const QString &from, const QString &to)
{
    QFile in(from);
    QVERIFY(in.open(QIODevice::ReadOnly));
    QFile out(to);
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(out.write(in.readAll()), in.size());
}

// Starts a seat that saves row after row and kills it (SIGKILL) while it is still saving, once it
// has reported `saved` commits. Gives the number of commits it reported.
qint64 killSavingSeat(const QString &file, int saved)
{
    QProcess child;
    child.start(DbChildProgram(), {QStringLiteral("saveloop"), QStringLiteral("sqlite:") + file});
    QByteArray line;
    for (int i = 0; i < saved; ++i) {
        line = ReadChildLine(child);
        if (!line.startsWith("saved "))
            break;
    }
    child.kill();
    WaitForChildEnd(child);
    // Lines written before the kill are still in the pipe.
    const QList<QByteArray> rest = child.readAllStandardOutput().split('\n');
    for (const QByteArray &r : rest)
        if (r.startsWith("saved "))
            line = r;
    return line.startsWith("saved ") ? line.mid(6).toLongLong() + 1 : -1;
}

qint64 rowCount(Db &db)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM big")).toLongLong();
}

struct FileIdentity {
    bool exists = false;
    ino_t inode = 0;
};

FileIdentity identityOf(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {true, st.st_ino};
}

QStringList asideFiles(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("mensalto.db-wal.*.unused")}, QDir::Files | QDir::Hidden);
}

} // namespace

void tst_FileSafety::initTestCase()
{
    if (!runsAsRoot())
        return;
    // The reader runs as "nobody", from a copy of the child program that "nobody" may reach.
    QVERIFY(m_childDir.isValid());
    const QString copy = m_childDir.filePath(QStringLiteral("mt_dbchild"));
    QVERIFY(QFile::copy(m_child, copy));
    const auto readAndRun = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
        | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    QVERIFY(QFile::setPermissions(m_childDir.path(), readAndRun));
    QVERIFY(QFile::setPermissions(copy, readAndRun));
    m_child = copy;
}

QByteArray tst_FileSafety::countAsReader(const QString &file, const QString &table)
{
    QProcess child;
    if (runsAsRoot()) {
        child.setChildProcessModifier([] {
            const gid_t nogroup = 65534;
            if (::setgroups(0, nullptr) != 0 || ::setgid(nogroup) != 0 || ::setuid(65534) != 0)
                ::_exit(3);
        });
    }
    child.start(m_child, {QStringLiteral("count"), QStringLiteral("sqlite:") + file, table});
    const QByteArray line = ReadChildLine(child);
    WaitForChildEnd(child);
    return line;
}

void tst_FileSafety::journalOfKilledSeat_data()
{
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<bool>("journalApplied");
    // The seat's own file: the saves in its journal are all there at the next start.
    QTest::newRow("own database") << "" << true;
    // Another store's database copied into the folder: its own rows, untouched, and the journal
    // kept aside.
    QTest::newRow("other store's database") << "other" << false;
    // A file of another program (or of an older version) without an identity: the same.
    QTest::newRow("file without identity") << "foreign" << false;
}

void tst_FileSafety::journalOfKilledSeat()
{
    QFETCH(QString, replacement);
    QFETCH(bool, journalApplied);
    QTemporaryDir dir, otherDir;
    makeDatabase(dir.path(), 0);
    const QString file = fileIn(dir.path());
    const qint64 saved = killSavingSeat(file, 40);
    QVERIFY2(saved >= 40, "the seat did not save");
    QVERIFY(QFileInfo(file + QStringLiteral("-wal")).size() > 0);

    qint64 expectedRows = saved;
    if (replacement == u"other") {
        makeDatabase(otherDir.path(), 7);
        copyOver(fileIn(otherDir.path()), file);
        expectedRows = 7;
    } else if (replacement == u"foreign") {
        makeForeignFile(otherDir.filePath(QStringLiteral("f.db")), 5);
        copyOver(otherDir.filePath(QStringLiteral("f.db")), file);
        expectedRows = 5;
    }
    const qint64 sizeBefore = QFileInfo(file).size();

    std::unique_ptr<Db> db;
    MT_TRY(db = Db::openFolder(dir.path()));
    if (journalApplied) {
        // Every commit the seat reported is there (it may have committed one more before it died).
        QVERIFY(rowCount(*db) >= saved);
        QVERIFY(rowCount(*db) <= saved + 1);
        QVERIFY(db->openNotices().isEmpty());
        QVERIFY(asideFiles(dir.path()).isEmpty());
    } else {
        QCOMPARE(rowCount(*db), expectedRows);
        QCOMPARE(db->openNotices().size(), 1);
        QVERIFY(db->openNotices().first().contains(QDir::toNativeSeparators(file)));
        const QStringList aside = asideFiles(dir.path());
        QCOMPARE(aside.size(), 1);
        QVERIFY(db->openNotices().first().contains(aside.first()));
        QVERIFY(QFileInfo(dir.filePath(aside.first())).size() > 0);
    }
    QCOMPARE(db->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    // Closing folds nothing foreign into the file either: it opens again with the same rows.
    const qint64 rows = rowCount(*db);
    db.reset();
    if (!journalApplied)
        QVERIFY(QFileInfo(file).size() >= sizeBefore);
    MT_TRY(db = Db::openFolder(dir.path()));
    QCOMPARE(rowCount(*db), rows);
    QVERIFY(db->openNotices().isEmpty());
    QCOMPARE(db->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
}

void tst_FileSafety::fileGoneWhileOpen_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("file deleted") << "deleted";
    QTest::newRow("folder moved") << "moved";
    QTest::newRow("file replaced") << "replaced";
}

void tst_FileSafety::fileGoneWhileOpen()
{
    QFETCH(QString, fault);
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("Shop1"));
    QVERIFY(QDir().mkpath(folder));
    makeDatabase(folder, 3);
    std::unique_ptr<Db> db;
    MT_TRY(db = Db::openFolder(folder));
    const QString file = fileIn(folder);
    {
        DbTransaction tx(*db);
        DbQuery(*db, QStringLiteral("INSERT INTO big (n, payload) VALUES (100, 'kept')")).exec();
        MT_TRY(tx.commit());
    }
    qint64 rowsAtNextStart = 4;
    if (fault == u"deleted") {
        QVERIFY(QFile::remove(file));
        rowsAtNextStart = -1;
    } else if (fault == u"moved") {
        QVERIFY(QDir().rename(folder, root.filePath(QStringLiteral("Shop1-moved"))));
        rowsAtNextStart = -1;
    } else {
        QTemporaryDir other;
        makeDatabase(other.path(), 2);
        QVERIFY(QFile::remove(file));
        QVERIFY(QFile::copy(fileIn(other.path()), file));
        rowsAtNextStart = 2;
    }

    // The next save is refused with the path named, and nothing is said to be saved.
    try {
        DbTransaction tx(*db);
        DbQuery(*db, QStringLiteral("INSERT INTO big (n, payload) VALUES (101, 'lost')")).exec();
        tx.commit();
        QFAIL("the save was reported as done");
    } catch (const DbError &e) {
        QVERIFY2(e.message().contains(QDir::toNativeSeparators(file)), qPrintable(e.message()));
    }
    QVERIFY(!db->inTransaction());
    db.reset();

    // What the next start finds at the path.
    if (rowsAtNextStart < 0) {
        QVERIFY(!QFileInfo::exists(file));
    } else {
        MT_TRY(db = Db::openFolder(folder));
        QCOMPARE(rowCount(*db), rowsAtNextStart);
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM big WHERE n = 101")).toLongLong(), 0);
    }
}

// A file shortened from outside while it is read (a failing disk, a stick or network folder that
// goes away) gives a read error that is reported, and the program goes on. Were pages read through
// a mapping of the file, the first page past its new end would end this very process (SIGBUS).
void tst_FileSafety::shortenedWhileRead()
{
    QTemporaryDir dir;
    makeDatabase(dir.path(), 40000);
    const QString file = fileIn(dir.path());
    std::unique_ptr<Db> db;
    MT_TRY(db = Db::openFolder(dir.path()));
    const auto readAll = [&db] { return db->scalar(QStringLiteral("SELECT COUNT(*), SUM(n) FROM big")).toLongLong(); };
    qint64 rows = 0;
    MT_TRY(rows = readAll());
    QCOMPARE(rows, 40000);

    // Shortened halfway through a read: the rest of that read ends or raises, nothing worse.
    {
        DbQuery q(*db, QStringLiteral("SELECT n, payload FROM big ORDER BY n"));
        q.exec();
        for (int i = 0; i < 100; ++i)
            QVERIFY(q.next());
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.resize(f.size() / 4));
        try {
            while (q.next()) {
            }
        } catch (const DbError &) {
        }
    }
    // The next read of the file says what became of it.
    try {
        readAll();
        QFAIL("a shortened file was read as a sound database");
    } catch (const DbError &e) {
        const QString text = DbErrorText(e);
        QVERIFY2(text.contains(QDir::toNativeSeparators(file)) && text.contains(QStringLiteral("壊れています")), qPrintable(text));
    }
}

void tst_FileSafety::readOnlyFolderWithJournal_data()
{
    QTest::addColumn<bool>("journal");
    QTest::addColumn<bool>("sharedMemory");
    QTest::addColumn<QByteArray>("expected"); // "all": every saved row; "main": the file's rows; else an error
    QTest::newRow("no journal") << false << false << QByteArray("main");
    QTest::newRow("journal and shared memory") << true << true << QByteArray("all");
    QTest::newRow("journal without shared memory") << true << false << QByteArray("error");
}

void tst_FileSafety::readOnlyFolderWithJournal()
{
    QFETCH(bool, journal);
    QFETCH(bool, sharedMemory);
    QFETCH(QByteArray, expected);
    QTemporaryDir dir;
    makeDatabase(dir.path(), 6);
    const QString file = fileIn(dir.path());
    qint64 saved = 0;
    if (journal) {
        saved = killSavingSeat(file, 30);
        QVERIFY(saved >= 30);
        QVERIFY(QFileInfo(file + QStringLiteral("-wal")).size() > 0);
    }
    if (!sharedMemory)
        QFile::remove(file + QStringLiteral("-shm"));
    for (const QString &f : QDir(dir.path()).entryList(QDir::Files))
        QCOMPARE(::chmod(QFile::encodeName(dir.filePath(f)).constData(), 0444), 0);
    QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0555), 0);
    const QByteArray answer = countAsReader(file, QStringLiteral("big"));
    QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0700), 0);
    for (const QString &f : QDir(dir.path()).entryList(QDir::Files))
        ::chmod(QFile::encodeName(dir.filePath(f)).constData(), 0600);

    // What a writable open finds: nothing was lost.
    std::unique_ptr<Db> db;
    MT_TRY(db = Db::openFolder(dir.path()));
    const qint64 all = rowCount(*db);
    QVERIFY(all >= 6 + saved);
    if (expected == "all") {
        QCOMPARE(answer, QByteArray("count ") + QByteArray::number(all));
    } else if (expected == "main") {
        QCOMPARE(answer, QByteArray("count 6"));
    } else {
        QVERIFY2(answer.startsWith("error "), answer.constData());
        const QString text = QString::fromUtf8(answer);
        QVERIFY2(text.contains(QStringLiteral("読み取り専用")) && text.contains(file), answer.constData());
    }
}

void tst_FileSafety::readOnlyFilesBeside_data()
{
    QTest::addColumn<QString>("beside");   // "-shm" or "-wal"
    QTest::addColumn<bool>("immutable");   // a file whose mode no one may change (chattr +i)
    // Left read-only by an open while the database file was read-only: given write bits again.
    QTest::newRow("read-only index") << "-shm" << false;
    QTest::newRow("read-only journal with saves") << "-wal" << false;
    // Not to be mended by the program: the database opens read-only, and the notice names the file.
    QTest::newRow("unchangeable index") << "-shm" << true;
}

// SQLite's own files beside a writable database, left read-only by an open of the database while
// it was read-only, must not turn every save into a refusal: they are mended and the database
// saves, or the database opens read-only and says which file keeps it from being written.
void tst_FileSafety::readOnlyFilesBeside()
{
    QFETCH(QString, beside);
    QFETCH(bool, immutable);
    QTemporaryDir dir;
    makeDatabase(dir.path(), 3);
    const QString file = fileIn(dir.path());
    const QString side = file + beside;
    if (beside == u"-wal") {
        // A seat that died while saving leaves its journal, with saves not yet in the file.
        QVERIFY(killSavingSeat(file, 5) >= 5);
        QVERIFY(QFileInfo(side).size() > 0);
    } else {
        // An index of zeros is one SQLite has yet to set up.
        QFile f(side);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(QByteArray(32768, '\0')), 32768);
    }
    QCOMPARE(::chmod(QFile::encodeName(side).constData(), 0444), 0);
    QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0644), 0);
    const auto mutableAgain = qScopeGuard([&] {
        if (immutable)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), side});
    });
    if (immutable) {
        if (!runsAsRoot())
            QSKIP("making a file unchangeable (chattr +i) needs root, and this test is not root");
        if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), side}) != 0)
            QSKIP("this file system keeps no unchangeable (chattr +i) files");
    }

    std::unique_ptr<Db> db;
    MT_TRY(db = Db::openFolder(dir.path()));
    // A key that neither the database's rows nor the dead seat's saves (0, 1, 2, ...) took.
    const auto save = [&db] {
        DbTransaction tx(*db);
        DbQuery(*db, QStringLiteral("INSERT INTO big (n, payload) VALUES (-7, 'saved')")).exec();
        tx.commit();
    };
    const qint64 rows = rowCount(*db);
    if (!immutable) {
        QCOMPARE(db->openNotices(), QStringList());
        QVERIFY(!QFileInfo::exists(side) || (QFileInfo(side).permissions() & QFileDevice::WriteOwner));
        MT_TRY(QVERIFY(ProbeWriteRight(*db)));
        MT_TRY(save());
        QCOMPARE(rowCount(*db), rows + 1);
        return;
    }
    // Read-only, said with the file that blocks writing; a save is refused and changes nothing.
    QCOMPARE(db->openNotices().size(), 1);
    QVERIFY2(db->openNotices().first().contains(QDir::toNativeSeparators(side)), qPrintable(db->openNotices().first()));
    QVERIFY2(db->openNotices().first().contains(QStringLiteral("読み取り専用")), qPrintable(db->openNotices().first()));
    MT_TRY(QVERIFY(!ProbeWriteRight(*db)));
    try {
        save();
        QFAIL("a save into a read-only database was reported as done");
    } catch (const DbError &e) {
        QCOMPARE(e.kind(), DbErrorKind::NoRights);
    }
    QCOMPARE(rowCount(*db), rows);
}

// A seat of one user has the database open in WAL mode, its journal and shared-memory index made
// under umask 077 (only that user may open them), and then lets every user write the database file.
// A seat of a second user cannot look at those files: they count as in use, and nothing beside the
// database is removed or moved (removing the index under the live seat loses its saves). SQLite
// cannot open the database for that user, even to read: the open is refused, naming the files and
// the user whose seat holds them.
void tst_FileSafety::liveFilesOfAnotherUser()
{
    if (!runsAsRoot())
        QSKIP("needs processes of two users other than the test's own, which only root can start; this test is not root");
    // Two users by number alone (the second has no entry in the user list): nobody, and another.
    const uid_t holderUser = 65534;
    const uid_t seatUser = 65533;
    const auto runAs = [](uid_t user) {
        return [user] {
            ::umask(077);
            if (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0)
                ::_exit(3);
        };
    };
    QTemporaryDir dir;
    QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
    makeDatabase(dir.path(), 3);
    const QString file = fileIn(dir.path());
    for (const QString &f : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden)) {
        QCOMPARE(::chown(QFile::encodeName(dir.filePath(f)).constData(), holderUser, holderUser), 0);
        QCOMPARE(::chmod(QFile::encodeName(dir.filePath(f)).constData(), 0600), 0);
    }

    QProcess holder;
    holder.setChildProcessModifier(runAs(holderUser));
    holder.start(m_child, {QStringLiteral("hold"), QStringLiteral("sqlite:") + file, QStringLiteral("big")});
    QCOMPARE(ReadChildLine(holder), QByteArray("held"));
    const auto endHolder = qScopeGuard([&holder] {
        holder.closeWriteChannel();
        WaitForChildEnd(holder);
    });
    QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0666), 0);
    const QString index = file + QStringLiteral("-shm");
    const QString journal = file + QStringLiteral("-wal");
    const FileIdentity indexBefore = identityOf(index);
    QVERIFY(indexBefore.exists);
    QVERIFY(QFileInfo::exists(journal));
    QCOMPARE(QFileInfo(index).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());

    QProcess seat;
    seat.setChildProcessModifier(runAs(seatUser));
    seat.start(m_child, {QStringLiteral("count"), QStringLiteral("sqlite:") + file, QStringLiteral("big")});
    const QString answer = QString::fromUtf8(ReadChildLine(seat));
    WaitForChildEnd(seat);

    // Nothing beside the database was removed or moved.
    const FileIdentity indexAfter = identityOf(index);
    QVERIFY(indexAfter.exists);
    QCOMPARE(indexAfter.inode, indexBefore.inode);
    QVERIFY(QFileInfo::exists(journal));
    QVERIFY(asideFiles(dir.path()).isEmpty());
    // The open was refused, naming the files and whose they are.
    QVERIFY2(answer.startsWith(QStringLiteral("error ")), qPrintable(answer));
    for (const QString &said : {QDir::toNativeSeparators(file), QDir::toNativeSeparators(index), QDir::toNativeSeparators(journal),
                                QStringLiteral("別のユーザー（nobody）の席")})
        QVERIFY2(answer.contains(said), qPrintable(answer));

    // The holder's seat goes on, and what it holds is whole.
    holder.closeWriteChannel();
    WaitForChildEnd(holder);
    std::unique_ptr<Db> db;
    MT_TRY(db = Db::openFolder(dir.path()));
    QCOMPARE(rowCount(*db), 3);
    QCOMPARE(db->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
}

void tst_FileSafety::unreadableFileIsNamed_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("said");
    QTest::newRow("another program's file") << "text" << "別のプログラムのファイル";
    QTest::newRow("truncated database") << "truncated" << "壊れています";
    QTest::newRow("overwritten pages") << "overwritten" << "壊れています";
}

void tst_FileSafety::unreadableFileIsNamed()
{
    QFETCH(QString, kind);
    QFETCH(QString, said);
    QTemporaryDir dir;
    const QString file = fileIn(dir.path());
    if (kind == u"text") {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("売上メモ\n").toUtf8().repeated(2000));
    } else {
        makeDatabase(dir.path(), 3000);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        if (kind == u"truncated") {
            QVERIFY(f.resize(f.size() / 3));
        } else {
            QVERIFY(f.seek(4096));
            f.write(QByteArray(int(f.size() - 8192), char(0x5A)));
        }
    }
    try {
        std::unique_ptr<Db> db = Db::openFolder(dir.path());
        db->scalar(QStringLiteral("SELECT SUM(LENGTH(payload)) FROM big"));
        QFAIL("the file was read as a sound database");
    } catch (const DbError &e) {
        const QString text = DbErrorText(e);
        QVERIFY2(text.contains(QDir::toNativeSeparators(file)) && text.contains(said), qPrintable(text));
    }
}

void tst_FileSafety::fullDisk_data()
{
    QTest::addColumn<QString>("work");
    QTest::newRow("saving") << "save";
    QTest::newRow("backing up") << "backup";
}

void tst_FileSafety::fullDisk()
{
    QFETCH(QString, work);
    FullDisk disk(320 * 1024);
    if (!disk.mounted())
        QSKIP(qPrintable(QStringLiteral("no small file system to fill: ") + disk.why()));
    const QString small = disk.path();

    const QString payload(1500, u'満');
    if (work == u"save") {
        makeDatabase(small, 0);
        std::unique_ptr<Db> db;
        MT_TRY(db = Db::openFolder(small));
        qint64 saved = 0;
        try {
            for (;; ++saved) {
                DbTransaction tx(*db);
                DbQuery(*db, QStringLiteral("INSERT INTO big (n, payload) VALUES (?, ?)")).bind(0, saved).bind(1, payload).exec();
                tx.commit();
            }
        } catch (const DbError &e) {
            QVERIFY2(e.diskFull(), qPrintable(e.message()));
            QVERIFY2(DbErrorText(e).contains(QStringLiteral("空き容量")), qPrintable(DbErrorText(e)));
        }
        QVERIFY(saved > 0);
        QVERIFY(!db->inTransaction());
        db.reset();
        // Every save that was reported is there; the one that failed is not.
        MT_TRY(db = Db::openFolder(small));
        QCOMPARE(rowCount(*db), saved);
        QCOMPARE(db->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    } else {
        QTemporaryDir source;
        makeDatabase(source.path(), 0);
        std::unique_ptr<Db> db;
        MT_TRY(db = Db::openFolder(source.path()));
        {
            DbTransaction tx(*db);
            for (int i = 0; i < 400; ++i)
                DbQuery(*db, QStringLiteral("INSERT INTO big (n, payload) VALUES (?, ?)")).bind(0, i).bind(1, payload).exec();
            tx.commit();
        }
        try {
            WriteBackupFile(*db, QDir(small).filePath(QStringLiteral("shop.bkp")), QStringLiteral("full"), db->tableNames());
            QFAIL("a backup onto a full disk was reported as written");
        } catch (const DbError &e) {
            QVERIFY2(e.diskFull(), qPrintable(e.message()));
            QVERIFY2(DbErrorText(e).contains(QStringLiteral("空き容量")), qPrintable(DbErrorText(e)));
        }
        QCOMPARE(QDir(small).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }
}

void tst_FileSafety::killedBackupLeavesNoPart()
{
    QTemporaryDir source, target;
    makeDatabase(source.path(), 0);
    {
        std::unique_ptr<Db> db = Db::openFolder(source.path());
        DbTransaction tx(*db);
        const QString payload(300, u'控');
        for (int i = 0; i < 40000; ++i)
            DbQuery(*db, QStringLiteral("INSERT INTO big (n, payload) VALUES (?, ?)")).bind(0, i).bind(1, payload).exec();
        tx.commit();
    }
    // A backup killed while it writes leaves its temporary file.
    QProcess child;
    child.start(DbChildProgram(), {QStringLiteral("backuploop"), QStringLiteral("sqlite:") + fileIn(source.path()), target.path()});
    QCOMPARE(ReadChildLine(child), QByteArray("writing 0"));
    child.kill();
    QVERIFY(WaitForChildEnd(child));
    const QStringList parts = QDir(target.path()).entryList({QStringLiteral(".*.part*")}, QDir::Files | QDir::Hidden);
    QVERIFY2(!parts.isEmpty(), "the killed backup left no temporary file");
    // One of a process that is still running is a backup being written.
    QProcess live;
    live.start(QStringLiteral("cat"));
    QVERIFY(live.waitForStarted(-1));
    const QString livePart = QStringLiteral(".other.bkp.%1-1.part").arg(live.processId());
    {
        QFile f(target.filePath(livePart));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }

    std::unique_ptr<Db> db;
    MT_TRY(db = Db::openFolder(source.path()));
    MT_TRY(WriteBackupFile(*db, target.filePath(QStringLiteral("next.bkp")), QStringLiteral("next"), db->tableNames()));
    QCOMPARE(QDir(target.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{livePart, QStringLiteral("next.bkp")}));
    live.closeWriteChannel();
    QVERIFY(WaitForChildEnd(live));
}

QTEST_GUILESS_MAIN(tst_FileSafety)
#include "tst_filesafety.moc"
