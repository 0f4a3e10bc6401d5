// Verify, repair and optimise on both engines: a sound database, pages of a SQLite file overwritten
// (an index, the rows of a table, the table's root) with every row still readable kept, the repair
// as the dialog shows it, a required table dropped, another process holding the database, a user
// who may not optimise, and the dialog's panels, verdicts and reopening.
#include "BuildPaths.h"
#include "ChildProcess.h"
#include "PrivateHome.h"
#include "SessionFixture.h"
#include "TestDatabase.h"

#include "../data/BackupTestData.h"

#include "common/Messages.h"
#include "data/DataModule.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/Schema.h"
#include "maintenance/DbRepair.h"
#include "maintenance/ui/DbRepairWindow.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <sqlite3.h>

#include <algorithm>

class tst_DbRepair : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { UsePrivateTestHome(); }
    void initTestCase_data() { AddEngineRows(); }
    void init() { m_messages = std::make_unique<ScriptedMessages>(); }
    void cleanup() { m_messages.reset(); }

    void soundDatabaseThroughTheDialog();
    void damagedPages_data();
    void damagedPages();
    void damageShownInTheDialog();
    void damageOutsideTheTables_data();
    void damageOutsideTheTables();
    void droppedRequiredTable_data();
    void droppedRequiredTable();
    void otherProcessHoldsTheDatabase();
    void optimiseNeedsOwnership();
    void noBoxCheckedOnlyReopens();
    void unconnectedDatabaseIsServed();

private:
    std::unique_ptr<ScriptedMessages> m_messages;
};

namespace {

QString errorText(const std::exception_ptr &error)
{
    if (!error)
        return QString();
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
}

QStringList words(const QList<RepairRow> &rows)
{
    QStringList w;
    for (const RepairRow &r : rows)
        w << r.word;
    return w;
}

QString wordOf(const QList<RepairRow> &rows, const QString &table)
{
    for (const RepairRow &r : rows)
        if (r.table.compare(table, Qt::CaseInsensitive) == 0)
            return r.word;
    return QString();
}

// The dialog's list as text lines: caption, Table and 情報 joined by commas.
QStringList listLines(const QTreeWidget *list)
{
    QStringList lines;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = list->topLevelItem(i);
        QStringList parts;
        for (int c = 0; c < 3; ++c)
            if (!item->text(c).isEmpty())
                parts << item->text(c);
        lines << parts.join(u',');
    }
    return lines;
}

QStringList expectedLines(const QString &header, const QString &word, const QString &skip = {})
{
    QStringList lines{header};
    for (const QString &name : GetRequiredTables())
        if (name != skip)
            lines << FindTable(name)->description + u',' + name + u',' + word;
    return lines;
}

// Sales lines enough to fill many pages of SaleDetl and of its indexes.
void fillSaleLines(Db &db, int count)
{
    DbTransaction tx(db);
    DbQuery q(db, QStringLiteral("INSERT INTO SaleDetl (ID, ItemNo, GoodsNo, CostNo, Bikou) VALUES (?, ?, ?, ?, ?)"));
    for (int i = 0; i < count; ++i)
        q.bind(0, i / 10).bind(1, i % 10).bind(2, i).bind(3, i % 97).bind(4, QStringLiteral("特製定食%1").arg(i % 1000)).exec();
    tx.commit();
}

QStringList saleLines(Db &db)
{
    QStringList rows;
    DbQuery q(db, QStringLiteral("SELECT ID, ItemNo, GoodsNo, CostNo, Bikou FROM SaleDetl ORDER BY ID, ItemNo"));
    q.exec();
    while (q.next())
        rows << QStringLiteral("%1/%2/%3/%4/%5").arg(q.int64(0)).arg(q.int64(1)).arg(q.int64(2)).arg(q.int64(3)).arg(q.text(4));
    return rows;
}

// The row ids of the sales lines in the order of saleLines.
QList<qint64> saleRowids(Db &db)
{
    QList<qint64> ids;
    DbQuery q(db, QStringLiteral("SELECT rowid FROM SaleDetl ORDER BY ID, ItemNo"));
    q.exec();
    while (q.next())
        ids << q.int64(0);
    return ids;
}

// The sales lines of a (damaged) file that can be read one by one through their row ids, in the
// order of the ids given; read straight through SQLite, the file opened read-only.
QStringList readableSaleLines(const QString &file, const QList<qint64> &rowids)
{
    QStringList rows;
    sqlite3 *h = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(h);
        return rows;
    }
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(h, "SELECT ID, ItemNo, GoodsNo, CostNo, Bikou FROM SaleDetl WHERE rowid = ?1", -1, &st, nullptr) == SQLITE_OK) {
        for (qint64 id : rowids) {
            sqlite3_reset(st);
            sqlite3_bind_int64(st, 1, id);
            if (sqlite3_step(st) != SQLITE_ROW)
                continue;
            // As saleLines reads them: a NULL number as 0, a NULL text as "".
            const auto number = [&](int c) { return sqlite3_column_int64(st, c); };
            rows << QStringLiteral("%1/%2/%3/%4/%5")
                        .arg(number(0))
                        .arg(number(1))
                        .arg(number(2))
                        .arg(number(3))
                        .arg(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 4)), sqlite3_column_bytes(st, 4)));
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(h);
    return rows;
}

// Overwrites one page of a SQLite file.
void overwritePage(const QString &file, qint64 page, int pageSize)
{
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.seek((page - 1) * pageSize));
    QCOMPARE(f.write(QByteArray(pageSize, char(0xA5))), qint64(pageSize));
}

} // namespace

void tst_DbRepair::soundDatabaseThroughTheDialog()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    Tdm dm;
    PointSessionAt(dm, t);
    QVERIFY(dm.connectDatabase());
    TfmdbRepair d(dm);
    int reopened = 0;
    d.reopenDatabase = [&] {
        ++reopened;
        return dm.connectDatabase();
    };
    QStringList labels;
    d.show();
    QVERIFY(!d.CheckBox1->isChecked() && !d.CheckBox2->isChecked());
    QCOMPARE(d.ListView1->headerItem()->text(0), QStringLiteral("テーブル名"));
    QCOMPARE(d.ListView1->headerItem()->text(1), QStringLiteral("Table"));
    QCOMPARE(d.ListView1->headerItem()->text(2), QStringLiteral("情報"));
    d.CheckBox1->setChecked(true);
    d.CheckBox2->setChecked(true);
    d.Button1->click();

    QCOMPARE(listLines(d.ListView1), expectedLines(QStringLiteral("◆修復◆"), QStringLiteral("正常"))
                                         + expectedLines(QStringLiteral("◆最適化◆"), QStringLiteral("完了")));
    QCOMPARE(d.Chk_TableNum->text(), QStringLiteral("43"));
    QCOMPARE(d.VerifyTableNum->text(), QStringLiteral("0"));
    QCOMPARE(d.RepairTableNum->text(), QStringLiteral("0"));
    QCOMPARE(d.Panel3->text(), QStringLiteral("正常"));
    QVERIFY(d.Panel3->styleSheet().contains(QStringLiteral("blue")));
    QCOMPARE(d.Chk_OptiTableNum->text(), QStringLiteral("43"));
    QCOMPARE(d.Panel5->text(), QStringLiteral("完了"));
    QVERIFY(d.Panel5->styleSheet().contains(QStringLiteral("blue")));
    QVERIFY(!d.TableNameLabel->isVisible() && !d.Gauge1->isVisible());
    QCOMPARE(d.Label7->text(), QString());
    QCOMPARE(reopened, 1);
    QVERIFY(dm.connected());
    QVERIFY(m_messages->texts().isEmpty());

    // The progress label counts the required tables.
    QList<int> positions;
    RepairEvents events;
    events.table = [&](int position, int count, const QString &description) {
        positions << position;
        labels << RepairProgressText(description, position, count);
    };
    dm.disconnect();
    const RepairOutcome again = VerifyAndRepairTables(RepairTarget::of(t.db()), events);
    QCOMPARE(again.verdict(), QStringLiteral("正常"));
    QCOMPARE(positions.size(), 43);
    QCOMPARE(labels.first(), FindTable(GetRequiredTables().first())->description + QStringLiteral("  1/ 43"));
    QCOMPARE(labels.last(), FindTable(GetRequiredTables().last())->description + QStringLiteral("  43/ 43"));
}

void tst_DbRepair::damagedPages_data()
{
    QTest::addColumn<QString>("victim");
    QTest::addColumn<bool>("rowsLost");
    QTest::newRow("index page") << "index" << false;
    QTest::newRow("table data page") << "data" << true;
    // The page every search of the table starts from: no row of the table can be read any more.
    QTest::newRow("table root page") << "root" << true;
}

void tst_DbRepair::damagedPages()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, victim);
    QFETCH(bool, rowsLost);
    if (engine != DbEngine::SQLite)
        QSKIP("pages of a file: the server keeps its own");
    TestDatabase t(engine, TestSchema::Current);
    fillSaleLines(t.db(), 6000);
    const QString identity = t->identity();
    MT_TRY(backuptest::fillEveryTable(t.db()));
    const QStringList before = saleLines(t.db());
    const QList<qint64> rowids = saleRowids(t.db());
    QStringList others;
    for (const QString &name : GetRequiredTables())
        if (name != u"SaleDetl")
            others << backuptest::renderTable(t.db(), *FindTable(name));
    const QString file = t->fileName();
    const int pageSize = t->scalar(QStringLiteral("PRAGMA page_size")).toInt();
    qint64 page = 0;
    {
        DbQuery q(t.db(), victim == u"index"
                              ? QStringLiteral("SELECT pageno FROM dbstat WHERE name = 'SaleDetl_Cost_IDX' AND pagetype = 'leaf' ORDER BY pageno LIMIT 1 OFFSET 2")
                          : victim == u"data"
                              ? QStringLiteral("SELECT pageno FROM dbstat WHERE name = 'SaleDetl' AND pagetype = 'leaf' ORDER BY pageno LIMIT 1 OFFSET 5")
                              : QStringLiteral("SELECT rootpage FROM sqlite_master WHERE type = 'table' AND name = 'SaleDetl'"));
        try {
            QVERIFY(q.first());
        } catch (const DbError &) {
            QSKIP("this SQLite has no dbstat table");
        }
        page = q.int64(0);
    }
    t.closeConnection(); // the journal goes into the file
    QVERIFY(!QFileInfo::exists(file + QStringLiteral("-wal")) || QFileInfo(file + QStringLiteral("-wal")).size() == 0);
    overwritePage(file, page, pageSize);
    const QByteArray damagedBytes = [&] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // The lines that can still be read from the damaged file, each looked up on its own by its row
    // id: what the repair must keep, all of it.
    const QStringList readable = readableSaleLines(file, rowids);
    QVERIFY(rowsLost ? readable.size() < before.size() : readable == before);

    RepairTarget target;
    target.file = file;
    const RepairOutcome out = VerifyAndRepairTables(target);
    QVERIFY2(!out.error, qPrintable(errorText(out.error) + u'\n' + words(out.rows).join(u' ') + u'\n' + out.savedCopy + u' ' + out.damagedFile));
    QCOMPARE(wordOf(out.rows, QStringLiteral("SaleDetl")), QStringLiteral("修復"));
    QCOMPARE(words(out.rows).count(QStringLiteral("正常")), 42);
    QCOMPARE(out.checked, 43);
    QCOMPARE(out.damaged, 1);
    QCOMPARE(out.repaired, 1);
    QCOMPARE(out.verdict(), QStringLiteral("正常"));

    // The file as it was is kept beside the repaired one, twice: before the repair and as the
    // damaged original, both named to the user.
    QVERIFY(QFileInfo(out.savedCopy).isFile());
    QCOMPARE(QFileInfo(out.savedCopy).absolutePath(), QFileInfo(file).absolutePath());
    QVERIFY(QFileInfo(out.damagedFile).isFile());
    {
        QFile kept(out.damagedFile);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), damagedBytes);
    }

    // The repaired database is sound, keeps its identity and opens without notices.
    std::unique_ptr<Db> db;
    MT_TRY(db = Db::openSqliteFile(file));
    QCOMPARE(db->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    QCOMPARE(db->identity(), identity);
    QVERIFY(db->openNotices().isEmpty());
    QStringList othersAfter;
    for (const QString &name : GetRequiredTables())
        if (name != u"SaleDetl")
            othersAfter << backuptest::renderTable(*db, *FindTable(name));
    QCOMPARE(othersAfter, others);

    // Every row that could be read is there unchanged, and nothing else; the lost ones are counted
    // and named.
    const QStringList after = saleLines(*db);
    for (const QString &row : after)
        QVERIFY2(before.contains(row), qPrintable(row));
    QCOMPARE(after, readable);
    if (!rowsLost) {
        QCOMPARE(after, before);
        QCOMPARE(out.lostRows, QStringList());
        return;
    }
    const qsizetype lost = before.size() - after.size();
    QVERIFY(lost > 0);
    QCOMPARE(out.lostRows.size(), 1);
    const QString note = out.lostRows.first();
    QVERIFY2(note.contains(QStringLiteral("売上明細（SaleDetl）: %1 行を読み取れず、失いました。").arg(lost)), qPrintable(note));
    // The first lost line is named by its key.
    QString firstLost;
    for (const QString &row : before)
        if (!after.contains(row)) {
            firstLost = row;
            break;
        }
    const QStringList key = firstLost.split(u'/');
    QVERIFY2(note.contains(QStringLiteral("ID=%1, ItemNo=%2").arg(key[0], key[1])), qPrintable(note + u'\n' + firstLost));
}

// The dialog on a file with a damaged page of the sales lines: the table is listed as mended, the
// counts say one damaged and one repaired, and the user is told which rows of which table were lost
// and where the damaged file was kept. The database opens again afterwards.
void tst_DbRepair::damageShownInTheDialog()
{
    QFETCH_GLOBAL(DbEngine, engine);
    if (engine != DbEngine::SQLite)
        QSKIP("pages of a file: the server keeps its own");
    TestDatabase t(engine, TestSchema::Current);
    fillSaleLines(t.db(), 6000);
    const int pageSize = t->scalar(QStringLiteral("PRAGMA page_size")).toInt();
    qint64 page = 0;
    try {
        DbQuery q(t.db(), QStringLiteral("SELECT pageno FROM dbstat WHERE name = 'SaleDetl' AND pagetype = 'leaf' ORDER BY pageno LIMIT 1 OFFSET 5"));
        QVERIFY(q.first());
        page = q.int64(0);
    } catch (const DbError &) {
        QSKIP("this SQLite has no dbstat table");
    }
    const QString file = t->fileName();
    t.closeConnection();
    overwritePage(file, page, pageSize);

    Tdm dm;
    PointSessionAt(dm, t);
    TfmdbRepair d(dm);
    d.reopenDatabase = [&] { return dm.connectDatabase(); };
    d.show();
    d.CheckBox1->setChecked(true);
    d.Button1->click();
    QStringList expected = expectedLines(QStringLiteral("◆修復◆"), QStringLiteral("正常"));
    expected.replace(expected.indexOf(FindTable(QStringLiteral("SaleDetl"))->description + QStringLiteral(",SaleDetl,正常")),
                     FindTable(QStringLiteral("SaleDetl"))->description + QStringLiteral(",SaleDetl,修復"));
    QCOMPARE(listLines(d.ListView1), expected);
    QCOMPARE(d.VerifyTableNum->text(), QStringLiteral("1"));
    QCOMPARE(d.RepairTableNum->text(), QStringLiteral("1"));
    QCOMPARE(m_messages->texts().size(), 1);
    const QString note = m_messages->last();
    QVERIFY2(note.contains(QStringLiteral("売上明細（SaleDetl）: ")) && note.contains(QStringLiteral("行を読み取れず、失いました。")), qPrintable(note));
    QVERIFY2(note.contains(QStringLiteral("破損したデータベースは次の名前で残しています。")), qPrintable(note));
    QVERIFY(dm.connected());
    QCOMPARE(dm.db()->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    dm.disconnect();
}

void tst_DbRepair::damageOutsideTheTables_data()
{
    QTest::addColumn<QString>("victim");
    QTest::addColumn<QString>("table"); // the table the report lists the damage under, "" for none
    // Pages freed by deleted rows, kept in a list of their own: in no table.
    QTest::newRow("list of free pages") << "freelist" << "";
    // The identity counters: a table beside the required ones.
    QTest::newRow("identity counters") << "sqlite_sequence" << "sqlite_sequence";
}

// Damage that no required table's own check sees still makes the file unsound: it is found, listed
// and mended by the rebuild, and every row of every table is kept.
void tst_DbRepair::damageOutsideTheTables()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, victim);
    QFETCH(QString, table);
    if (engine != DbEngine::SQLite)
        QSKIP("pages of a file: the server keeps its own");
    TestDatabase t(engine, TestSchema::Current);
    fillSaleLines(t.db(), 6000);
    MT_TRY(backuptest::fillEveryTable(t.db()));
    t->exec(QStringLiteral("DELETE FROM SaleDetl WHERE ID >= 100")); // pages go to the free list
    QVERIFY(t->scalar(QStringLiteral("PRAGMA freelist_count")).toInt() > 0);
    const QString identity = t->identity();
    QStringList before;
    for (const QString &name : GetRequiredTables())
        before << backuptest::renderTable(t.db(), *FindTable(name));
    const QString file = t->fileName();
    const int pageSize = t->scalar(QStringLiteral("PRAGMA page_size")).toInt();
    qint64 page = t->scalar(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'sqlite_sequence'")).toLongLong();
    t.closeConnection();
    if (victim == u"freelist") {
        // The file's header names the first page of the free list (bytes 32 to 35, big-endian).
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray header = f.read(100);
        page = (quint32(quint8(header[32])) << 24) | (quint32(quint8(header[33])) << 16) | (quint32(quint8(header[34])) << 8)
            | quint32(quint8(header[35]));
    }
    QVERIFY(page > 1);
    overwritePage(file, page, pageSize);

    RepairTarget target;
    target.file = file;
    const RepairOutcome out = VerifyAndRepairTables(target);
    QVERIFY2(!out.error, qPrintable(errorText(out.error)));
    QCOMPARE(out.rows.size(), qsizetype(GetRequiredTables().size() + 1));
    QCOMPARE(words(out.rows).count(QStringLiteral("正常")), qsizetype(GetRequiredTables().size()));
    QCOMPARE(out.rows.last().table, table);
    QCOMPARE(out.rows.last().word, QStringLiteral("修復"));
    QCOMPARE(out.damaged, 1);
    QCOMPARE(out.repaired, 1);
    QCOMPARE(out.verdict(), QStringLiteral("正常"));
    QVERIFY(QFileInfo(out.damagedFile).isFile());
    QCOMPARE(out.lostRows, QStringList());

    std::unique_ptr<Db> db;
    MT_TRY(db = Db::openSqliteFile(file));
    QCOMPARE(db->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    QCOMPARE(db->identity(), identity);
    QStringList after;
    for (const QString &name : GetRequiredTables())
        after << backuptest::renderTable(*db, *FindTable(name));
    QCOMPARE(after, before);
}

void tst_DbRepair::droppedRequiredTable_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("repairVerdict");
    QTest::addColumn<QString>("optimiseWord"); // the dropped table's row; none when empty
    QTest::newRow("a table of the first layout") << "Customer" << "エラー" << "エラー";
    // A sound database of the previous version: a table added since is not there yet, no error.
    QTest::newRow("a table added since") << "AdjuKuri" << "正常" << "";
}

void tst_DbRepair::droppedRequiredTable()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, table);
    QFETCH(QString, repairVerdict);
    QFETCH(QString, optimiseWord);
    TestDatabase t(engine, TestSchema::Current);
    t->exec(QStringLiteral("DROP TABLE ") + table);
    t->exec(QStringLiteral("DELETE FROM SchemaInfo WHERE TableName = '%1'").arg(table));
    const RepairTarget target = RepairTarget::of(t.db());
    const RepairOutcome repair = VerifyAndRepairTables(target);
    QCOMPARE(repair.rows.size(), 42);
    QCOMPARE(wordOf(repair.rows, table), QString());
    QCOMPARE(words(repair.rows).count(QStringLiteral("正常")), 42);
    QCOMPARE(repair.checked, 42);
    QCOMPARE(repair.verdict(), repairVerdict);

    const OptimizeOutcome optimise = OptimizeTables(target);
    const int rows = optimiseWord.isEmpty() ? 42 : 43;
    QCOMPARE(optimise.rows.size(), rows);
    QCOMPARE(wordOf(optimise.rows, table), optimiseWord);
    QCOMPARE(words(optimise.rows).count(QStringLiteral("完了")), 42);
    QCOMPARE(optimise.done, rows);
    QCOMPARE(optimise.failed, 0);
    QCOMPARE(optimise.verdict(), QStringLiteral("完了"));
    QVERIFY2(!repair.error, qPrintable(errorText(repair.error)));
    QVERIFY2(!optimise.error, qPrintable(errorText(optimise.error)));
}

void tst_DbRepair::otherProcessHoldsTheDatabase()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    RepairTarget target = RepairTarget::of(t.db());
    target.waitMs = 100; // the hold lasts until the child is ended, however long the wait
    t.closeConnection();
    QProcess child;
    child.start(DbChildProgram(), {QStringLiteral("hold"), t.childLocation(), QStringLiteral("SaleMast")});
    QCOMPARE(ReadChildLine(child), QByteArray("held"));

    const RepairOutcome repair = VerifyAndRepairTables(target);
    const OptimizeOutcome optimise = OptimizeTables(target);
    child.kill();
    QVERIFY(WaitForChildEnd(child));

    QVERIFY2(!repair.error, qPrintable(errorText(repair.error)));
    QVERIFY2(!optimise.error, qPrintable(errorText(optimise.error)));
    // The tasks go on past a table in use, to the last one.
    QCOMPARE(repair.rows.size(), 43);
    QCOMPARE(optimise.rows.size(), 43);
    QCOMPARE(optimise.rows.last().table, GetRequiredTables().last());
    if (engine == DbEngine::SQLite) {
        // Readers go on beside a writer; compacting the file waits for it.
        QCOMPARE(words(repair.rows).count(QStringLiteral("正常")), 43);
        QCOMPARE(words(optimise.rows).count(QStringLiteral("使用中")), 43);
        QCOMPARE(optimise.failed, 43);
        QCOMPARE(optimise.verdict(), QStringLiteral("--"));
    } else {
        QCOMPARE(wordOf(repair.rows, QStringLiteral("SaleMast")), QStringLiteral("使用中"));
        QCOMPARE(words(repair.rows).count(QStringLiteral("正常")), 42);
        QCOMPARE(repair.inUse, 1);
        QCOMPARE(repair.verdict(), QStringLiteral("エラー"));
        QCOMPARE(wordOf(optimise.rows, QStringLiteral("SaleMast")), QStringLiteral("使用中"));
        QCOMPARE(words(optimise.rows).count(QStringLiteral("完了")), 42);
        QCOMPARE(optimise.failed, 1);
        QCOMPARE(optimise.verdict(), QStringLiteral("未完了"));
    }
}

void tst_DbRepair::optimiseNeedsOwnership()
{
    QFETCH_GLOBAL(DbEngine, engine);
    if (engine != DbEngine::PostgreSQL)
        QSKIP("a local file belongs to whoever may write it");
    TestDatabase t(engine, TestSchema::Current);
    const TestRole reader(QStringLiteral("pw"));
    t->exec(QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA public TO %1").arg(reader.name()));
    RepairTarget target = RepairTarget::of(t.db());
    target.pg.user = reader.name();
    target.pg.password = QStringLiteral("pw");
    // Reading is allowed: the verification runs.
    const RepairOutcome repair = VerifyAndRepairTables(target);
    QCOMPARE(repair.verdict(), QStringLiteral("正常"));
    // VACUUM would only warn and skip the tables: the task stops as refused instead.
    const OptimizeOutcome optimise = OptimizeTables(target);
    QVERIFY(optimise.noRights);
    QCOMPARE(optimise.rows.size(), 0);
    QCOMPARE(optimise.done, 0);
    QCOMPARE(optimise.verdict(), QStringLiteral("--"));
    t->exec(QStringLiteral("REVOKE SELECT ON ALL TABLES IN SCHEMA public FROM %1").arg(reader.name()));
}

void tst_DbRepair::noBoxCheckedOnlyReopens()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    Tdm dm;
    PointSessionAt(dm, t);
    QVERIFY(dm.connectDatabase());
    TfmdbRepair d(dm);
    bool disconnectedMeanwhile = false;
    d.reopenDatabase = [&] {
        disconnectedMeanwhile = !dm.connected();
        return dm.connectDatabase();
    };
    d.show();
    d.Panel3->setText(QStringLiteral("前回"));
    d.Button1->click();
    QVERIFY(disconnectedMeanwhile);
    QVERIFY(dm.connected());
    QCOMPARE(d.ListView1->topLevelItemCount(), 0);
    for (const QLabel *panel : {d.Chk_TableNum, d.VerifyTableNum, d.RepairTableNum, d.Chk_OptiTableNum})
        QCOMPARE(panel->text(), QString());
    QCOMPARE(d.Panel3->text(), QStringLiteral("前回"));
    QVERIFY(m_messages->texts().isEmpty());
}

void tst_DbRepair::unconnectedDatabaseIsServed()
{
    QFETCH_GLOBAL(DbEngine, engine);
    if (engine != DbEngine::SQLite)
        QSKIP("a server database that does not connect cannot be reached either");
    TestDatabase t(engine, TestSchema::Current);
    t.closeConnection();
    Tdm dm; // never connected: the open sequence refused the database
    PointSessionAt(dm, t);
    QVERIFY(!dm.connected());
    TfmdbRepair d(dm);
    d.reopenDatabase = [&] { return dm.connectDatabase(); };
    d.show();
    d.CheckBox1->setChecked(true);
    d.Button1->click();
    QCOMPARE(listLines(d.ListView1), expectedLines(QStringLiteral("◆修復◆"), QStringLiteral("正常")));
    QCOMPARE(d.Panel3->text(), QStringLiteral("正常"));
    QVERIFY(dm.connected());

    // A folder without a database file has nothing to repair: it is named, and nothing runs.
    QTemporaryDir empty;
    dm.disconnect();
    dm.sessionSettings.LocalDatabase = empty.path();
    d.Button1->click();
    QCOMPARE(m_messages->texts().size(), 1);
    QVERIFY2(m_messages->last().contains(QDir::toNativeSeparators(empty.path())), qPrintable(m_messages->last()));
    QCOMPARE(d.ListView1->topLevelItemCount(), 44);
}

QTEST_MAIN(tst_DbRepair)
#include "tst_dbrepair.moc"
