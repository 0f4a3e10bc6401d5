// The local database file as any SQLite tool sees it: a connection of the bare SQLite library, with
// none of the program's functions or collations, checks the file, counts every table and sorts and
// searches the registers by name; so it does a backup file. A file of the earlier layout, whose
// text columns declared the program's own collation, is rebuilt in place with every row, index
// and counter kept, its backups still restore, a rebuild killed halfway leaves it as it was, and
// two seats opening it at once rebuild it once.
#include "BuildPaths.h"
#include "ChildProcess.h"
#include "TestDatabase.h"

#include "data/BackupFile.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/Schema.h"

#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <QStandardPaths>

#include <sqlite3.h>

#include <thread>
#include <unistd.h>

class tst_PlainSqlite : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void plainToolReadsTheFile_data();
    void plainToolReadsTheFile();
    void rebuildKeepsEverything();
    void backupOfTheEarlierLayoutRestores();
    void killedRebuildLeavesTheEarlierLayout();
    void twoSeatsRebuildOnce();
    void dumpOpensAgain_data();
    void dumpOpensAgain();
};

namespace {

const QString Probe = QStringLiteral("たなか商店");

// The registers (the company row aside, which marks the database as the program's).
QStringList registers()
{
    QStringList tables = GetCopyableTables();
    tables.removeAll(QStringLiteral("FoundInfo"));
    return tables;
}

// The tables of schema 2.1 that have a text column, in name order.
QStringList tablesWithText()
{
    QStringList tables;
    for (const QString &name : GetRequiredTables()) {
        const TableDef &t = *FindTable(name);
        if (std::any_of(t.columns.begin(), t.columns.end(), [](const ColumnDef &c) { return c.isText(); }))
            tables << t.name;
    }
    std::sort(tables.begin(), tables.end());
    return tables;
}

// A name column of a register: the first text column named like one, else its first text column.
const ColumnDef *nameColumn(const TableDef &t)
{
    for (const ColumnDef &c : t.columns)
        if (c.isText() && c.name.endsWith(QStringLiteral("Name"), Qt::CaseInsensitive))
            return &c;
    for (const ColumnDef &c : t.columns)
        if (c.isText())
            return &c;
    return nullptr;
}

// A few rows in every register, keyed 1, 2, ... (as text where the key is a text), one of them
// named by the probe. A deleted row at the end leaves the identity counters above the highest
// number; in the other tables the first row is deleted, so that row numbers start above 1.
void fillRegisters(Db &db)
{
    DbTransaction tx(db);
    for (const QString &name : registers()) {
        const TableDef &t = *FindTable(name);
        const ColumnDef *text = nameColumn(t);
        QStringList columns, marks;
        for (const QString &k : t.primaryKey)
            if (!t.column(k)->isIdentity() && k.compare(text->name, Qt::CaseInsensitive) != 0)
                columns << SqlName(k);
        columns << SqlName(text->name);
        for (qsizetype i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        db.exec(QStringLiteral("DELETE FROM ") + SqlName(t.name));
        DbQuery q(db, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(SqlName(t.name), columns.join(u','), marks.join(u',')));
        const QStringList names{QStringLiteral("消える"), QStringLiteral("ﾀﾅｶ商店"), Probe, QStringLiteral("田中商店"),
                                QStringLiteral("最後")};
        for (int row = 0; row < names.size(); ++row) {
            int at = 0;
            for (const QString &k : t.primaryKey) {
                const ColumnDef *c = t.column(k);
                if (c->isIdentity() || c == text)
                    continue;
                if (c->isText())
                    q.bind(at++, QString::number(row + 1));
                else
                    q.bind(at++, row + 1);
            }
            q.bind(at, names[row]).exec();
        }
        if (const ColumnDef *id = t.identityColumn())
            db.exec(QStringLiteral("DELETE FROM %1 WHERE %2 = (SELECT MAX(%2) FROM %1)").arg(SqlName(t.name), SqlName(id->name)));
        else
            DbQuery(db, QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(SqlName(t.name), SqlName(text->name)))
                .bind(0, names.first()).exec();
    }
    tx.commit();
}

// The statement of a table in the layout of earlier builds: every text column declared with the
// collation ja, as their schema wrote it.
QStringList collatedCreateSql(const TableDef &t)
{
    static const QRegularExpression text(QStringLiteral(R"(( VARCHAR\(\d+\)| TEXT)(?=[ ,)]))"));
    QStringList sql = GetCreateTableSql(DbEngine::SQLite, t);
    sql[0].replace(text, QStringLiteral("\\1 COLLATE ja"));
    return sql;
}

// A database of schema 2.1 in the earlier layout, with its registers filled.
void makeCollatedDatabase(Db &db)
{
    DbTransaction tx(db);
    db.exec(QStringLiteral("PRAGMA application_id = %1").arg(Db::ApplicationId));
    for (const TableDef &t : GetMasterTableList()) {
        if (t.isOld())
            continue;
        for (const QString &sql : collatedCreateSql(t))
            db.exec(sql);
        WriteTableVersion(db, t.name, t.tableDescription, CurrentSchemaVersion);
    }
    DbQuery(db, QStringLiteral("INSERT INTO FoundInfo (DbName) VALUES (?)")).bind(0, QString::fromUtf16(CurrentDbName)).exec();
    tx.commit();
    fillRegisters(db);
}

// Row counts of every table as the program's connection gives them.
QHash<QString, qint64> countRows(Db &db)
{
    QHash<QString, qint64> counts;
    DbQuery q(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"));
    q.exec();
    QStringList tables;
    while (q.next())
        tables << q.text(0);
    for (const QString &t : tables)
        counts.insert(t, db.scalar(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(t)).toLongLong());
    return counts;
}

// A connection of the bare SQLite library: nothing of the program is registered on it.
class PlainSqlite {
public:
    explicit PlainSqlite(const QString &file)
    {
        m_ok = sqlite3_open_v2(file.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    }
    ~PlainSqlite() { sqlite3_close(m_db); }
    bool ok() const { return m_ok; }
    // Every row of a statement with text parameters, its columns joined by "|"; the error text of
    // SQLite (prefixed "error: ") when it fails.
    QStringList rows(const QString &sql, const QStringList &params = {})
    {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
            return {QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(m_db))};
        for (int i = 0; i < params.size(); ++i) {
            const QByteArray v = params[i].toUtf8();
            sqlite3_bind_text(st, i + 1, v.constData(), int(v.size()), SQLITE_TRANSIENT);
        }
        QStringList out;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            QStringList row;
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                row << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)));
            out << row.join(u'|');
        }
        if (rc != SQLITE_DONE)
            out << QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(m_db));
        sqlite3_finalize(st);
        return out;
    }

private:
    sqlite3 *m_db = nullptr;
    bool m_ok = false;
};

// What a plain SQLite tool must be able to do with a file of the program.
void checkWithPlainSqlite(const QString &file, const QHash<QString, qint64> &counts, bool withRegisters)
{
    PlainSqlite plain(file);
    QVERIFY(plain.ok());
    QCOMPARE(plain.rows(QStringLiteral("PRAGMA integrity_check")), QStringList{QStringLiteral("ok")});
    QCOMPARE(plain.rows(QStringLiteral("PRAGMA quick_check")), QStringList{QStringLiteral("ok")});
    QStringList tables = plain.rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"));
    QCOMPARE(QSet<QString>(tables.begin(), tables.end()), QSet<QString>(counts.keyBegin(), counts.keyEnd()));
    for (const QString &t : tables)
        QCOMPARE(plain.rows(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(t)), QStringList{QString::number(counts.value(t))});
    if (!withRegisters)
        return;
    for (const QString &name : registers()) {
        const TableDef &t = *FindTable(name);
        const QString column = SqlName(nameColumn(t)->name);
        const QStringList sorted = plain.rows(QStringLiteral("SELECT %1 FROM %2 ORDER BY %1").arg(column, SqlName(t.name)));
        QVERIFY2(sorted.size() == counts.value(t.name) && !sorted.join(u' ').contains(QStringLiteral("error:")),
                 qPrintable(t.name + u' ' + sorted.join(u' ')));
        QVERIFY2(plain.rows(QStringLiteral("SELECT %1 FROM %2 WHERE %1 = ?").arg(column, SqlName(t.name)), {Probe})
                     == QStringList{Probe},
                 qPrintable(t.name));
    }
}

} // namespace

void tst_PlainSqlite::plainToolReadsTheFile_data()
{
    QTest::addColumn<bool>("earlierLayout");
    QTest::newRow("made by the program") << false;
    QTest::newRow("upgraded from the earlier layout") << true;
}

void tst_PlainSqlite::plainToolReadsTheFile()
{
    QFETCH(bool, earlierLayout);
    QHash<QString, qint64> counts;
    QString file;
    TestDatabase t(DbEngine::SQLite, earlierLayout ? TestSchema::Empty : TestSchema::Current);
    if (earlierLayout) {
        MT_TRY(makeCollatedDatabase(t.db()));
        QCOMPARE(CollatedTables(t.db()), tablesWithText());
        MT_TRY(CreateOrUpgradeDatabase(t.db()));
    } else {
        MT_TRY(fillRegisters(t.db()));
    }
    QCOMPARE(CollatedTables(t.db()), QStringList());
    MT_TRY(counts = countRows(t.db()));
    file = t->fileName();
    // A backup of the file, too, is a plain SQLite file.
    QTemporaryDir dir;
    const QString backup = dir.filePath(QStringLiteral("shop.bkp"));
    MT_TRY(WriteBackupFile(t.db(), backup, QStringLiteral("plain"), t->tableNames()));
    QHash<QString, qint64> backupCounts;
    {
        std::unique_ptr<Db> b;
        MT_TRY(b = Db::openSqliteFile(backup));
        MT_TRY(backupCounts = countRows(*b));
    }
    t.closeConnection();
    checkWithPlainSqlite(file, counts, true);
    if (QTest::currentTestFailed())
        return;
    checkWithPlainSqlite(backup, backupCounts, false);
}

void tst_PlainSqlite::rebuildKeepsEverything()
{
    TestDatabase t(DbEngine::SQLite);
    MT_TRY(makeCollatedDatabase(t.db()));
    const QStringList before = DumpDatabase(t.db());
    const qint64 counter = t->scalar(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = 'Customer'")).toLongLong();
    QCOMPARE(counter, t->scalar(QStringLiteral("SELECT MAX(ID) FROM Customer")).toLongLong() + 1);
    const qint64 rowid = t->scalar(QStringLiteral("SELECT rowid FROM ClsCusto WHERE ClsName = 'たなか商店'")).toLongLong();
    QCOMPARE(rowid, 3); // the first row was deleted

    QStringList rebuilt;
    MT_TRY(rebuilt = RebuildCollatedTables(t.db()));
    QCOMPARE(rebuilt, tablesWithText());
    QCOMPARE(CollatedTables(t.db()), QStringList());
    QCOMPARE(DumpDatabase(t.db()), before);
    QCOMPARE(t->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    QCOMPARE(t->scalar(QStringLiteral("SELECT rowid FROM ClsCusto WHERE ClsName = 'たなか商店'")).toLongLong(), rowid);
    // The next customer is numbered after the deleted one, as before.
    t->exec(QStringLiteral("INSERT INTO Customer (CustomerName) VALUES ('次')"));
    QCOMPARE(t->scalar(QStringLiteral("SELECT ID FROM Customer WHERE CustomerName = '次'")).toLongLong(), counter + 1);
    // Nothing is left to do the second time.
    MT_TRY(rebuilt = RebuildCollatedTables(t.db()));
    QCOMPARE(rebuilt, QStringList());
}

void tst_PlainSqlite::backupOfTheEarlierLayoutRestores()
{
    TestDatabase t(DbEngine::SQLite);
    MT_TRY(makeCollatedDatabase(t.db()));
    QTemporaryDir dir;
    const QString backup = dir.filePath(QStringLiteral("old.bkp"));
    MT_TRY(WriteBackupFile(t.db(), backup, QStringLiteral("old"), t->tableNames()));
    const QStringList before = DumpDatabase(t.db());
    MT_TRY(CreateOrUpgradeDatabase(t.db()));
    t->exec(QStringLiteral("DELETE FROM Customer"));
    MT_TRY(RestoreBackup(t.db(), backup));
    QCOMPARE(DumpDatabase(t.db()), before);
    QCOMPARE(CollatedTables(t.db()), QStringList());
}

void tst_PlainSqlite::killedRebuildLeavesTheEarlierLayout()
{
    TestDatabase t(DbEngine::SQLite);
    MT_TRY(makeCollatedDatabase(t.db()));
    const QStringList before = DumpDatabase(t.db());
    const QStringList collated = CollatedTables(t.db());

    QProcess child;
    child.start(DbChildProgram(), {QStringLiteral("plainlayout"), t.childLocation()});
    QCOMPARE(ReadChildLine(child), QByteArray("halfway"));
    child.kill();
    QVERIFY(WaitForChildEnd(child));

    t.reopen();
    QCOMPARE(CollatedTables(t.db()), collated);
    QCOMPARE(DumpDatabase(t.db()), before);
    QCOMPARE(t->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
}

// Two seats opening a file of the earlier layout at once: the second, which found the tables to
// rebuild while the first was rebuilding them, waits for the first one's lock and then has nothing
// left to do, rather than rebuilding every table again.
void tst_PlainSqlite::twoSeatsRebuildOnce()
{
    TestDatabase t(DbEngine::SQLite);
    MT_TRY(makeCollatedDatabase(t.db()));
    const QStringList before = DumpDatabase(t.db());
    const QStringList collated = CollatedTables(t.db());
    QVERIFY(collated.size() > 1);

    struct Second {
        QSemaphore opened, go, waiting;
        QStringList rebuilt{QStringLiteral("(not run)")};
        QString error;
    } second;
    std::thread seat([&t, &second] {
        try {
            std::unique_ptr<Db> db = t.connect();
            second.opened.release();
            second.go.acquire();
            // Waits for the other seat's lock as long as it takes, saying so the first time.
            sqlite3_busy_handler(
                db->sqliteHandle(),
                [](void *context, int count) {
                    if (count == 0)
                        static_cast<QSemaphore *>(context)->release();
                    ::usleep(1000);
                    return 1;
                },
                &second.waiting);
            second.rebuilt = RebuildCollatedTables(*db);
        } catch (const std::exception &e) {
            second.error = QString::fromUtf8(e.what());
            second.opened.release();
            second.waiting.release();
        }
    });
    QStringList rebuilt;
    {
        bool started = false;
        const auto join = qScopeGuard([&] {
            if (!started)
                second.go.release();
            seat.join();
        });
        second.opened.acquire();
        // After its first table the first seat lets the second one start, and goes on once the
        // second waits for its lock.
        MT_TRY(rebuilt = RebuildCollatedTables(t.db(), [&](int index, int, const QString &) {
            if (index == 1) {
                started = true;
                second.go.release();
                second.waiting.acquire();
            }
        }));
    }
    QCOMPARE(second.error, QString());
    QCOMPARE(rebuilt, collated);
    QCOMPARE(second.rebuilt, QStringList());
    QCOMPARE(CollatedTables(t.db()), QStringList());
    QCOMPARE(DumpDatabase(t.db()), before);
}

namespace {

// Runs the sqlite3 shell's command on a file and reads what it writes into a new file, as a user
// restores a dump; the shell's error text when either fails, else empty.
QString shellCopy(const QString &shell, const QString &file, const QString &command, const QString &copy)
{
    QFile::remove(copy);
    QProcess dump;
    QProcess load;
    dump.setStandardOutputProcess(&load);
    dump.start(shell, {file, command});
    load.start(shell, {copy});
    dump.waitForFinished(-1);
    load.waitForFinished(-1);
    if (dump.exitStatus() != QProcess::NormalExit || dump.exitCode() != 0)
        return command + u' ' + QString::fromLocal8Bit(dump.readAllStandardError());
    if (load.exitStatus() != QProcess::NormalExit || load.exitCode() != 0)
        return QStringLiteral("load ") + QString::fromLocal8Bit(load.readAllStandardError());
    return {};
}

} // namespace

void tst_PlainSqlite::dumpOpensAgain_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("dump") << QStringLiteral(".dump");
    QTest::newRow("recover") << QStringLiteral(".recover");
}

void tst_PlainSqlite::dumpOpensAgain()
{
    // What the stock shell makes of the file, read back by the same shell, is a database the
    // program opens with everything it held.
    QFETCH(QString, command);
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty())
        QSKIP("no sqlite3 shell on this machine");
    QTemporaryDir dir;
    {
        // Some builds of the shell cannot recover any file at all.
        const QString probe = dir.filePath(QStringLiteral("probe.db"));
        QProcess make;
        make.start(shell, {probe, QStringLiteral("CREATE TABLE t (x); INSERT INTO t VALUES (1);")});
        QVERIFY(make.waitForFinished(-1));
        const QString fault = shellCopy(shell, probe, command, dir.filePath(QStringLiteral("probe-copy.db")));
        if (!fault.isEmpty())
            QSKIP(qPrintable(QStringLiteral("this sqlite3 shell fails on any file: ") + fault));
    }
    TestDatabase t(DbEngine::SQLite, TestSchema::Current);
    MT_TRY(fillRegisters(t.db()));
    const QStringList before = DumpDatabase(t.db());
    const QString file = t->fileName();
    t.closeConnection();
    const QString copy = dir.filePath(QStringLiteral("mensalto.db"));
    const QString fault = shellCopy(shell, file, command, copy);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    std::unique_ptr<Db> db;
    MT_TRY(db = Db::openSqliteFile(copy));
    QCOMPARE(DetectDbVersion(*db), 210);
    QVERIFY(TablesAtCurrentVersion(*db));
    QCOMPARE(DumpDatabase(*db), before);
}

QTEST_GUILESS_MAIN(tst_PlainSqlite)
#include "tst_plainsqlite.moc"
