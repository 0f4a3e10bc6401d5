// Backup files: a restore gives back every row unchanged, on either engine and across engines;
// identity counters continue where they stood; bad files are refused before anything changes; a
// killed restore or a failed backup leaves everything as it was.
#include "BuildPaths.h"
#include "ChildProcess.h"
#include "CommitCutter.h"
#include "TestDatabase.h"

#include "BackupTestData.h"

#include "data/BackupFile.h"
#include "data/DbBulkInsert.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/backup/BackupReader.h"
#include "data/backup/Checksums.h"

#include <QDir>
#include <QFile>
#include <QCryptographicHash>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtEndian>
#include <QTemporaryDir>

#include <optional>

#include <csignal>
#include <sqlite3.h>
#include <sys/resource.h>

using namespace backuptest;

Q_DECLARE_METATYPE(BackupFault)

class tst_BackupFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { AddEngineRows(); }
    void roundTripGivesBackEveryRow();
    void checksumsKeepTheirFormat_data();
    void checksumsKeepTheirFormat();
    void checksumsAreTheRowsWritten();
    void backupStoppedInsideATable_data();
    void backupStoppedInsideATable();
    void restoreStoppedInsideATable();
    void backupOnAFullDisk_data();
    void backupOnAFullDisk();
    void restoresIntoTheOtherEngine();
    void serverGetsEveryValueAsTheDriverReadsIt();
    void nextIdentityFollowsTheBackup_data();
    void nextIdentityFollowsTheBackup();
    void refusesBadFiles_data();
    void refusesBadFiles();
    void killedRestoreLeavesDatabaseAsItWas();
    void failedBackupKeepsTheOldFile();
    void fileGoneWhileCheckedFails();
    void olderLayoutsComeBackAsTheyWere();
    void columnsInAnotherOrderComeBackByName();
    void nulInTextRestoresWhereItCanBeStored();
    void restoreWhoseCommitIsCut_data();
    void restoreWhoseCommitIsCut();
    void writesOfOtherSeatsStayOutOfTheBackup_data();
    void writesOfOtherSeatsStayOutOfTheBackup();
};

namespace {

const QString Description = QStringLiteral("メンサルト　mensalto210-fullbackup");

DbEngine otherEngine(DbEngine e)
{
    return e == DbEngine::SQLite ? DbEngine::PostgreSQL : DbEngine::SQLite;
}

// Compares every table of schema 2.1 and the metadata rows of two databases, naming the first table
// that differs.
// Where the (one page) index of that name lies in a SQLite file: offset and page size.
std::pair<qsizetype, qsizetype> indexPage(const QString &file, const QString &index)
{
    const QString name = QStringLiteral("index-page");
    std::pair<qsizetype, qsizetype> page{-1, 0};
    {
        QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        c.setDatabaseName(file);
        c.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        QSqlQuery q(c);
        if (c.open() && q.exec(QStringLiteral("PRAGMA page_size")) && q.next()) {
            page.second = q.value(0).toLongLong();
            q.prepare(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE type = 'index' AND name = ?"));
            q.addBindValue(index);
            if (q.exec() && q.next())
                page.first = (q.value(0).toLongLong() - 1) * page.second;
        }
    }
    QSqlDatabase::removeDatabase(name);
    return page;
}

void compareAllTables(Db &actual, Db &expected)
{
    for (const QString &name : GetRequiredTables()) {
        const TableDef &t = *FindTable(name);
        const QStringList a = renderTable(actual, t);
        const QStringList e = renderTable(expected, t);
        if (a != e) {
            for (int i = 0; i < std::max(a.size(), e.size()); ++i)
                if (a.value(i) != e.value(i))
                    QFAIL(qPrintable(QStringLiteral("%1 row %2:\n actual   %3\n expected %4").arg(name).arg(i).arg(a.value(i), e.value(i))));
        }
    }
    QCOMPARE(renderSchemaInfo(actual), renderSchemaInfo(expected));
}

QStringList filesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray readAll(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// While it lives, no file of the process grows beyond the given size (a write past it fails as on a
// full disk, instead of ending the process).
class FileSizeLimit {
public:
    explicit FileSizeLimit(qint64 bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_before);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_before;
        limit.rlim_cur = rlim_t(bytes);
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_before{};
    void (*m_handler)(int) = SIG_DFL;
};

// A table ManyRows of `rows` short rows.
void addManyRows(Db &db, int rows)
{
    db.exec(QStringLiteral("CREATE TABLE ManyRows (k INTEGER PRIMARY KEY, s VARCHAR(40))"));
    DbTransaction tx(db);
    DbQuery(db, QStringLiteral("WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < ?) "
                               "INSERT INTO ManyRows SELECT k, '行 ' || k || ' の摘要' FROM n"))
        .bind(0, rows)
        .exec();
    tx.commit();
}

} // namespace

void tst_BackupFile::roundTripGivesBackEveryRow()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    MT_TRY(fillEveryTable(t.db()));
    const QStringList before = DumpDatabase(t.db());
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("店舗/shop.bkp"));

    BackupInfo written;
    const QDateTime started = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch()); // whole seconds
    MT_TRY(written = WriteBackupFile(t.db(), file, Description, t->tableNames()));
    QStringList expectedTables = GetRequiredTables();
    QStringList tables = written.tables;
    expectedTables.sort();
    tables.sort();
    QCOMPARE(tables, expectedTables);

    // The information reads back without a restore.
    BackupInfo read;
    MT_TRY(read = ReadBackupFileInfo(file));
    QCOMPARE(read.description, Description);
    QCOMPARE(read.tables, written.tables);
    QCOMPARE(read.rowCount(QStringLiteral("SaleMast")), 3);
    QCOMPARE(read.rowCount(QStringLiteral("FoundInfo")), 4);
    QCOMPARE(read.rowCount(QStringLiteral("Cardtbl")), 50);
    QCOMPARE(read.schemaVersion, CurrentSchemaVersion);
    QCOMPARE(read.sourceEngine, engine);
    QVERIFY(started <= read.created && read.created <= QDateTime::currentDateTime());
    QCOMPARE(DumpDatabase(t.db()), before);

    // Rows changed, added and removed, and one table gone altogether.
    t->exec(QStringLiteral("DELETE FROM SaleDetl"));
    t->exec(QStringLiteral("UPDATE Customer SET CustomerName = '変更後', FirstClaim = 1"));
    insertSlip(t.db());
    t->exec(QStringLiteral("DROP TABLE CostMast"));
    QVERIFY(DumpDatabase(t.db()) != before);

    MT_TRY(RestoreBackup(t.db(), file));
    QCOMPARE(DumpDatabase(t.db()), before);
}

void tst_BackupFile::checksumsKeepTheirFormat_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<QList<QVariantList>>("rows");
    QTest::addColumn<QString>("index"); // an index whose order is not the rows' order, or none
    const QVariant null;
    QTest::newRow("every storage class")
        << 5
        << QList<QVariantList>{{qlonglong(1), 0.5, QStringLiteral("日本語の摘要"), QByteArray("\x00\xff\x7f", 3), null},
                               {qlonglong(std::numeric_limits<qint64>::min()), -1e-300, QString(""), QByteArray("", 0), qlonglong(-7)}}
        << QString();
    QList<QVariantList> wide(2);
    for (int c = 0; c < 130; ++c) {
        wide[0] << qlonglong(c);
        wide[1] << (c % 2 ? QVariant(QStringLiteral("列%1").arg(c)) : null);
    }
    QTest::newRow("more columns than a function takes") << 130 << wide << QString();
    QTest::newRow("rows stored out of key order, with an index")
        << 2
        << QList<QVariantList>{{qlonglong(30), QStringLiteral("a")}, {qlonglong(10), QStringLiteral("c")}, {qlonglong(20), QStringLiteral("b")}}
        << QStringLiteral("c1");
    // Rowids far apart, at both ends of their range: the pieces a table is read in cover them all.
    QList<QVariantList> spread;
    for (const qlonglong key : {std::numeric_limits<qint64>::min(), qlonglong(-5), qlonglong(0), qlonglong(1), qlonglong(2), qlonglong(3),
                                qlonglong(1000), std::numeric_limits<qint64>::max()})
        spread << QVariantList{key, key % 2 ? QVariant(QByteArray("\x00", 1)) : QVariant(QStringLiteral("行%1").arg(key))};
    QTest::newRow("rowids with gaps, at both ends") << 2 << spread << QStringLiteral("c1");
    QTest::newRow("one row") << 1 << QList<QVariantList>{{null}} << QString();
    QTest::newRow("no rows") << 3 << QList<QVariantList>{} << QString();
}

// The digest of a table stored in backups pins how rows are framed: files written earlier are
// checked against it.
void tst_BackupFile::checksumsKeepTheirFormat()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(int, columns);
    QFETCH(QList<QVariantList>, rows);
    QFETCH(QString, index);
    if (engine != DbEngine::SQLite)
        QSKIP("a checksum reads a backup file, which is SQLite's whatever the engine");
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("sums.db"));
    QStringList names, marks;
    for (int c = 0; c < columns; ++c) {
        names << QStringLiteral("c%1").arg(c);
        marks << QStringLiteral("?");
    }
    {
        auto db = Db::openSqliteFile(file, SqliteOptions{true});
        // No declared types: every value keeps the storage class it was bound with. The first
        // column is the rowid when an index is asked for, so that the rows stand in its order.
        db->exec(QStringLiteral("CREATE TABLE t (%1%2)").arg(index.isEmpty() ? QString() : QStringLiteral("k INTEGER PRIMARY KEY, "),
                                                              (index.isEmpty() ? names : names.mid(1)).join(u',')));
        if (!index.isEmpty())
            db->exec(QStringLiteral("CREATE INDEX t_c ON t (%1)").arg(index));
        // Bound as they are (a text as text, bytes as a blob, an empty QVariant as NULL).
        QSqlQuery insert(db->connection());
        QVERIFY(insert.prepare(QStringLiteral("INSERT INTO t VALUES (%1)").arg(marks.join(u','))));
        for (const QVariantList &row : rows) {
            for (int c = 0; c < columns; ++c)
                insert.bindValue(c, row[c]);
            QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
        }
    }
    QList<QVariantList> inKeyOrder = rows;
    if (!index.isEmpty())
        std::sort(inKeyOrder.begin(), inKeyOrder.end(),
                  [](const QVariantList &a, const QVariantList &b) { return a[0].toLongLong() < b[0].toLongLong(); });
    QByteArray framed;
    auto append = [&](const auto &value) { framed.append(reinterpret_cast<const char *>(&value), sizeof value); };
    for (const QVariantList &row : inKeyOrder) {
        for (const QVariant &v : row) {
            if (v.isNull()) {
                framed += 'N';
            } else if (v.typeId() == QMetaType::LongLong) {
                framed += 'I';
                append(qToLittleEndian(v.toLongLong()));
            } else if (v.typeId() == QMetaType::Double) {
                framed += 'F';
                append(v.toDouble());
            } else {
                const QByteArray bytes = v.typeId() == QMetaType::QString ? v.toString().toUtf8() : v.toByteArray();
                framed += v.typeId() == QMetaType::QString ? 'T' : 'B';
                append(qToLittleEndian(quint32(bytes.size())));
                framed += bytes;
            }
        }
        framed += '\n';
    }
    const QString expected = QString::fromLatin1(QCryptographicHash::hash(framed, QCryptographicHash::Sha256).toHex());

    sqlite3 *h = nullptr;
    QCOMPARE(sqlite3_open_v2(QFile::encodeName(file).constData(), &h, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    QString one;
    MT_TRY(one = TableChecksum(h, QStringLiteral("t")));
    sqlite3_close_v2(h);
    QCOMPARE(one, expected);
    QStringList several;
    MT_TRY(several = TableChecksums(file, {QStringLiteral("t"), QStringLiteral("t")}));
    QCOMPARE(several, (QStringList{expected, expected}));
    // Read in pieces of a few rowids on several connections at once, rows on either side of each
    // edge, the digest is the same.
    for (const quint64 perPiece : {1, 2, 3, 1000}) {
        MT_TRY(several = TableChecksums(file, {QStringLiteral("t"), QStringLiteral("t")}, perPiece));
        QCOMPARE(several, (QStringList{expected, expected}));
    }
}

// Tables outside the schema holding values of every kind, some that need escaping on their way
// from a server: the checksum stored with each table is that of its rows as the file holds them,
// for rows that come in key order and for rows that do not.
void tst_BackupFile::checksumsAreTheRowsWritten()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    const QStringList tables{QStringLiteral("EdgeInOrder"), QStringLiteral("EdgeZero"), QStringLiteral("EdgeMoved")};
    const QVariant null;
    const QList<QVariantList> rows{
        {qlonglong(1), QStringLiteral("0012"), QStringLiteral("1e5"), QStringLiteral("0.5"), 2.5, std::numeric_limits<qint64>::min(), 1,
         QDate(2025, 1, 31), QTime(12, 34, 56), QDateTime(QDate(2025, 3, 9), QTime(2, 30)), QByteArray("\x00\xff\\\t", 4)},
        {qlonglong(2), QStringLiteral("tab\there\\ and\nline"), QStringLiteral(" 12 "), QStringLiteral("3"), 0.1, std::numeric_limits<qint64>::max(), 0,
         QDate(1, 1, 1), QTime(23, 59, 59, 789), QDateTime(QDate(2024, 2, 29), QTime(0, 0, 0, 5)), QByteArray("", 0)},
        {qlonglong(3), QStringLiteral("日本語の摘要"), QString(), QStringLiteral("1e300"), -7.0, qlonglong(0), -1, null, null, null, null},
    };
    for (const QString &table : tables) {
        t->exec(QStringLiteral("CREATE TABLE %1 (k INTEGER PRIMARY KEY, txt VARCHAR(40), memo TEXT, num DOUBLE PRECISION, dec NUMERIC(12,4), "
                               "big BIGINT, small SMALLINT, d DATE, tm TIME, ts TIMESTAMP, bytes %2)")
                    .arg(table, engine == DbEngine::PostgreSQL ? QStringLiteral("BYTEA") : QStringLiteral("BLOB")));
        for (const QVariantList &row : rows) {
            // The real numbers as texts, a negative zero among them.
            DbQuery insert(t.db(),
                           QStringLiteral("INSERT INTO %1 VALUES (?, ?, ?, CAST(? AS DOUBLE PRECISION), ?, ?, ?, ?, ?, ?, ?)").arg(table));
            for (int c = 0; c < row.size(); ++c) {
                // A negative zero in one table.
                const QVariant &v = table == u"EdgeZero" && c == 3 && row[0] == 1 ? QVariant(QStringLiteral("-0")) : row[c];
                switch (v.typeId()) {
                case QMetaType::QDate: insert.bind(c, v.toDate()); break;
                case QMetaType::QTime: insert.bind(c, v.toTime()); break;
                case QMetaType::QDateTime: insert.bind(c, v.toDateTime()); break;
                case QMetaType::QByteArray: insert.bind(c, v.toByteArray()); break;
                case QMetaType::QString: insert.bind(c, v.toString()); break;
                case QMetaType::Double: insert.bind(c, v.toDouble()); break;
                default: v.isNull() ? insert.bind(c, Null) : insert.bind(c, qint64(v.toLongLong()));
                }
            }
            insert.exec();
        }
    }
    // The first row changed: a server now gives it last.
    t->exec(QStringLiteral("UPDATE EdgeMoved SET txt = 'moved' WHERE k = 1"));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("edge.bkp"));
    BackupInfo info;
    MT_TRY(info = WriteBackupFile(t.db(), file, Description, tables));
    QStringList stored, read;
    for (const QString &table : info.tables)
        stored << info.checksums.value(table.toLower());
    MT_TRY(read = TableChecksums(file, info.tables));
    QCOMPARE(read, stored);
    MT_TRY(CheckBackupFile(file));
}

void tst_BackupFile::backupStoppedInsideATable_data()
{
    QTest::addColumn<bool>("tableAfter");
    QTest::newRow("the last table") << false;
    QTest::newRow("a table after it") << true;
}

// A backup of a server that fails in the middle of a large table (the disk fills up, say) leaves
// no file, and the connection goes on working: the next backup is whole. A table after it is not
// begun.
void tst_BackupFile::backupStoppedInsideATable()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(bool, tableAfter);
    if (engine != DbEngine::PostgreSQL)
        QSKIP("a SQLite database is copied by pages, not by rows");
    TestDatabase t(engine, TestSchema::Current);
    t->exec(QStringLiteral("CREATE TABLE ManyRows (k INTEGER PRIMARY KEY, f DOUBLE PRECISION, s VARCHAR(20))"));
    {
        DbTransaction tx(t.db());
        DbQuery insert(t.db(), QStringLiteral("INSERT INTO ManyRows VALUES (?, ?, ?)"));
        for (int k = 1; k <= 8000; ++k)
            insert.bind(0, k).bind(1, k / 4.0).bind(2, QStringLiteral("行 %1").arg(k)).exec();
        tx.commit();
    }
    t->exec(QStringLiteral("CREATE TABLE MoreRows (k INTEGER PRIMARY KEY, s VARCHAR(20))"));
    t->exec(QStringLiteral("INSERT INTO MoreRows SELECT k, 'row ' || k FROM generate_series(1, 100000) AS k"));
    t->exec(QStringLiteral("ANALYZE ManyRows"));
    t->exec(QStringLiteral("ANALYZE MoreRows"));
    QStringList tables{QStringLiteral("ManyRows")};
    if (tableAfter)
        tables << QStringLiteral("MoreRows");
    const qint64 backend = t->scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
    const std::unique_ptr<Db> watcher = t.connect();
    const auto readingMoreRows = [&] {
        DbQuery q(*watcher, QStringLiteral("SELECT query FROM pg_stat_activity WHERE pid = ?"));
        q.bind(0, backend);
        return q.first() && q.text(0).contains(QStringLiteral("morerows"), Qt::CaseInsensitive);
    };
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("many.bkp"));
    int stoppedAt = -1;
    try {
        WriteBackupFile(t.db(), file, Description, tables, [&](int percent) {
            if (percent > 0 && percent < 70) {
                stoppedAt = percent;
                QVERIFY(!readingMoreRows());
                throw DbError(DbErrorKind::IoError, QStringLiteral("disk full"), QString(), 28);
            }
        });
        QFAIL("the failure was not reported");
    } catch (const DbError &e) {
        QCOMPARE(e.kind(), DbErrorKind::IoError);
    }
    QVERIFY(stoppedAt > 0);
    QVERIFY(!readingMoreRows());
    QCOMPARE(filesIn(dir.path()), QStringList());
    BackupInfo info;
    MT_TRY(info = WriteBackupFile(t.db(), file, Description, tables));
    QCOMPARE(info.totalRows(), tableAfter ? 108000 : 8000);
    MT_TRY(CheckBackupFile(file));
}

// A restore stopped in the middle of a large table (by whatever its progress reports to) leaves
// the database as it was, and the connection goes on working: the next restore is whole.
void tst_BackupFile::restoreStoppedInsideATable()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    t->exec(QStringLiteral("CREATE TABLE ManyRows (k INTEGER PRIMARY KEY, f DOUBLE PRECISION, s VARCHAR(20))"));
    auto fill = [&](int rows, const QString &text) {
        DbTransaction tx(t.db());
        t->exec(QStringLiteral("DELETE FROM ManyRows"));
        DbQuery insert(t.db(), QStringLiteral("INSERT INTO ManyRows VALUES (?, ?, ?)"));
        for (int k = 1; k <= rows; ++k)
            insert.bind(0, k).bind(1, k / 4.0).bind(2, text.arg(k)).exec();
        tx.commit();
    };
    fill(30000, QStringLiteral("行 %1"));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("many.bkp"));
    MT_TRY(WriteBackupFile(t.db(), file, Description, {QStringLiteral("ManyRows")}));
    fill(10, QStringLiteral("別の行 %1"));
    const QStringList before = DumpDatabase(t.db());
    auto many = [&] { return t->scalar(QStringLiteral("SELECT COUNT(*) || ' ' || MAX(s) FROM ManyRows")).toString(); };
    const QString tenRows = many();

    int stoppedAt = -1;
    try {
        RestoreBackup(t.db(), file, {}, [&](int percent) {
            if (percent > 5 && percent < 100) {
                stoppedAt = percent;
                throw DbError(DbErrorKind::Other, QStringLiteral("stopped"));
            }
        });
        QFAIL("the restore went on");
    } catch (const DbError &e) {
        QCOMPARE(e.message(), QStringLiteral("stopped"));
    }
    QVERIFY(stoppedAt > 0);
    QCOMPARE(many(), tenRows);
    QCOMPARE(DumpDatabase(t.db()), before);
    MT_TRY(RestoreBackup(t.db(), file));
    QCOMPARE(many(), QStringLiteral("30000 行 9999"));
}

void tst_BackupFile::backupOnAFullDisk_data()
{
    QTest::addColumn<int>("share"); // the part of the file that fits: 1/share, or all but its last page when 0
    QTest::addColumn<int>("manyRows");
    QTest::newRow("half of the file fits") << 2 << 0;
    QTest::newRow("all but its last page fits") << 0 << 0;
    QTest::newRow("half fits, a table of 100,000 rows") << 2 << 100000;
    // A server's backup caches up to 64 MB of the file it writes: of these 72 MB, the first pages
    // go to the file while rows are still added.
    QTest::newRow("a sixteenth fits, the rows larger than the backup's page cache") << 16 << 2400000;
}

// A backup whose file cannot be written whole (the disk is full, or the file may not grow that
// large) fails as a failed write, whether the write refused is among the first pages or the last
// one, or comes while rows are still added (more of them than the page cache holds), and leaves no
// file.
void tst_BackupFile::backupOnAFullDisk()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(int, share);
    QFETCH(int, manyRows);
    TestDatabase t(engine, TestSchema::Current);
    MT_TRY(fillEveryTable(t.db()));
    if (manyRows > 0)
        addManyRows(t.db(), manyRows);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("shop.bkp"));
    MT_TRY(WriteBackupFile(t.db(), file, Description, t->tableNames()));
    const qint64 size = QFileInfo(file).size();
    const QByteArray header = readAll(file).left(100);
    const qint64 page = qFromBigEndian<quint16>(header.constData() + 16);
    QVERIFY(QFile::remove(file));
    QVERIFY(page >= 512 && size > 4 * page);
    std::optional<DbErrorKind> kind;
    {
        FileSizeLimit limit(share == 0 ? size - page : size / share / page * page);
        try {
            WriteBackupFile(t.db(), file, Description, t->tableNames());
        } catch (const DbError &e) {
            kind = e.kind();
        }
    }
    QVERIFY2(kind, "the failure was not reported");
    QCOMPARE(*kind, DbErrorKind::IoError);
    QCOMPARE(filesIn(dir.path()), QStringList());
}

void tst_BackupFile::restoresIntoTheOtherEngine()
{
    QFETCH_GLOBAL(DbEngine, engine);
    if (!PostgresAvailable())
        QSKIP("needs PostgreSQL (MENSALTO_TEST_PG)");
    TestDatabase source(engine, TestSchema::Current);
    MT_TRY(fillEveryTable(source.db()));
    TestDatabase target(otherEngine(engine), TestSchema::Current);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("shop.bkp"));
    MT_TRY(WriteBackupFile(source.db(), file, Description, source->tableNames()));
    MT_TRY(RestoreBackup(target.db(), file));
    compareAllTables(target.db(), source.db());
    // Both hand out the same next number.
    QCOMPARE(insertSlip(target.db()), insertSlip(source.db()));
}

// A server is sent the file's rows read straight from the file: every value arrives as the Qt
// driver reads it from the file and the bulk insert sends it (escapes, bytes that are not UTF-8,
// empty and binary blobs, the ends of the number ranges, a negative zero, NULLs).
void tst_BackupFile::serverGetsEveryValueAsTheDriverReadsIt()
{
    QFETCH_GLOBAL(DbEngine, engine);
    if (engine != DbEngine::PostgreSQL)
        QSKIP("a SQLite target moves the file's records as they are");
    TestDatabase source(DbEngine::SQLite, TestSchema::Current);
    source->exec(QStringLiteral("CREATE TABLE OddValues (k INTEGER PRIMARY KEY, txt VARCHAR(40), memo TEXT, num DOUBLE PRECISION, "
                                "big BIGINT, bytes BLOB)"));
    source->exec(QStringLiteral(
        "INSERT INTO OddValues VALUES "
        "(1, 'tab' || char(9) || 'back\\slash' || char(10) || 'line' || char(13) || 'end', '日本語の摘要', -0.0, "
        " -9223372036854775808, x'00ff5c09'), "
        "(2, CAST(x'41ff42c3' AS TEXT), CAST(x'e381' AS TEXT), 0.1, 9223372036854775807, x''), "
        "(3, '\\N', '', 1e300, 0, NULL), "
        "(4, NULL, NULL, NULL, NULL, x'5c4e'), "
        "(5, ' 12 ', 'x' || char(92), 2.5e-300, -1, x'0a0d')"));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("odd.bkp"));
    MT_TRY(WriteBackupFile(source.db(), file, Description, {QStringLiteral("OddValues")}));

    TestDatabase t(engine, TestSchema::Current);
    MT_TRY(RestoreBackup(t.db(), file));
    // The same rows the way the Qt driver reads them, sent by the bulk insert.
    t->exec(QStringLiteral("CREATE TABLE OddByDriver (LIKE OddValues)"));
    const QStringList columns{QStringLiteral("k"), QStringLiteral("txt"), QStringLiteral("memo"), QStringLiteral("num"),
                              QStringLiteral("big"), QStringLiteral("bytes")};
    {
        const QString name = QStringLiteral("odd-by-driver");
        {
            QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            c.setDatabaseName(file);
            c.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            QVERIFY(c.open());
            QSqlQuery q(c);
            QVERIFY(q.exec(QStringLiteral("SELECT k, txt, memo, num, big, bytes FROM OddValues")));
            DbTransaction tx(t.db());
            DbBulkInsert insert(t.db(), QStringLiteral("OddByDriver"), columns);
            while (q.next()) {
                QVariantList row;
                for (int i = 0; i < columns.size(); ++i) {
                    QVariant v = q.value(i);
                    if (v.typeId() == QMetaType::QByteArray && v.toByteArray().isNull() && !q.isNull(i))
                        v = QVariant(QByteArray("", 0));
                    row << v;
                }
                insert.add(row);
            }
            MT_TRY(insert.finish());
            tx.commit();
        }
        QSqlDatabase::removeDatabase(name);
    }
    auto rows = [&](const QString &table) {
        QStringList out;
        QSqlQuery q(t->connection());
        q.exec(QStringLiteral("SELECT k, txt, memo, CAST(num AS TEXT), big, encode(bytes, 'hex'), bytes IS NULL FROM %1 ORDER BY k")
                   .arg(table));
        while (q.next()) {
            QStringList values;
            for (int i = 0; i < 7; ++i)
                values << (q.isNull(i) ? QStringLiteral("NULL") : q.value(i).toString());
            out << values.join(u'|');
        }
        return out;
    };
    const QStringList restored = rows(QStringLiteral("OddValues"));
    QCOMPARE(restored.size(), 5);
    QCOMPARE(restored, rows(QStringLiteral("OddByDriver")));
    QCOMPARE(restored.first(),
             QStringLiteral("1|tab\tback\\slash\nline\rend|日本語の摘要|0|-9223372036854775808|00ff5c09|false"));
    QVERIFY2(restored[2].startsWith(QStringLiteral("3|\\N||1e+300|0|NULL|true")), qPrintable(restored[2]));
    QVERIFY2(restored[3].startsWith(QStringLiteral("4|NULL|NULL|NULL|NULL|5c4e|false")), qPrintable(restored[3]));
}

void tst_BackupFile::nextIdentityFollowsTheBackup_data()
{
    QTest::addColumn<bool>("dropTable");
    QTest::newRow("table emptied and refilled") << false;
    QTest::newRow("table created again") << true;
}

void tst_BackupFile::nextIdentityFollowsTheBackup()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(bool, dropTable);
    TestDatabase t(engine, TestSchema::Current);
    MT_TRY(fillEveryTable(t.db()));
    // A slip made and deleted before the backup: its number stays used.
    const qint64 gone = insertSlip(t.db());
    QCOMPARE(gone, 1015);
    t->exec(QStringLiteral("DELETE FROM SaleMast WHERE ID = 1015"));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("shop.bkp"));
    MT_TRY(WriteBackupFile(t.db(), file, Description, t->tableNames()));
    for (int i = 0; i < 5; ++i)
        insertSlip(t.db());
    if (dropTable)
        t->exec(QStringLiteral("DROP TABLE SaleMast"));
    MT_TRY(RestoreBackup(t.db(), file));
    QCOMPARE(insertSlip(t.db()), gone + 1);
    // The counter of a table whose rows were all numbered by the engine starts where it stood too.
    DbQuery q(t.db(), QStringLiteral("INSERT INTO Customer (CustomerNo) VALUES (?) RETURNING ID"));
    q.bind(0, QStringLiteral("C-NEW"));
    QVERIFY(q.first());
    QCOMPARE(q.int64(0), 1015);
}

void tst_BackupFile::refusesBadFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<BackupFault>("fault");
    QTest::newRow("missing") << "missing" << BackupFault::NotFound;
    QTest::newRow("text file") << "text" << BackupFault::NotABackup;
    QTest::newRow("database file") << "database" << BackupFault::NotABackup;
    QTest::newRow("truncated") << "truncated" << BackupFault::Damaged;
    QTest::newRow("damaged") << "damaged" << BackupFault::Damaged;
    // One flipped bit inside a text: the file is still a sound database, only its checksum tells.
    QTest::newRow("bit flipped in a text") << "bitflip" << BackupFault::Damaged;
    // The same inside an index only: the rows and their checksums are intact, but the index no
    // longer matches its table (a restore that took the file's index entries would keep it so).
    QTest::newRow("bit flipped in an index") << "indexflip" << BackupFault::Damaged;
    QTest::newRow("schema 2.0") << "schema20" << BackupFault::OtherVersion;
    QTest::newRow("other description") << "description" << BackupFault::WrongDescription;
}

void tst_BackupFile::refusesBadFiles()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, kind);
    QFETCH(BackupFault, fault);
    TestDatabase t(engine, TestSchema::Current);
    MT_TRY(fillEveryTable(t.db()));
    if (kind == u"schema20") {
        DbTransaction tx(t.db());
        WriteTableVersion(t.db(), QStringLiteral("FoundInfo"), QStringLiteral("基本情報"), TableVersion{2, 0});
        tx.commit();
    }
    const QByteArray marked = QStringLiteral("差替わり定食").toUtf8();
    if (kind == u"bitflip")
        DbQuery(t.db(), QStringLiteral("UPDATE FoundInfo SET StoreName = ?")).bind(0, QString::fromUtf8(marked)).exec();
    if (kind == u"indexflip")
        t->exec(QStringLiteral("UPDATE Customer SET CustomerNo = 'IDX-' || CAST(ID AS VARCHAR(10))"));
    QTemporaryDir dir;
    QString file = dir.filePath(QStringLiteral("shop.bkp"));
    MT_TRY(WriteBackupFile(t.db(), file, Description, t->tableNames()));
    const QByteArray good = readAll(file);
    auto overwrite = [&](const QByteArray &bytes) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    BackupExpectation expect;
    if (kind == u"missing") {
        file = dir.filePath(QStringLiteral("none.bkp"));
    } else if (kind == u"text") {
        overwrite(QStringLiteral("これはバックアップではありません。\n").toUtf8().repeated(100));
    } else if (kind == u"database") {
        TestDatabase other(DbEngine::SQLite, TestSchema::Current);
        other->exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        overwrite(readAll(Db::databaseFileIn(other.folder())));
    } else if (kind == u"truncated") {
        overwrite(good.left(good.size() / 2));
    } else if (kind == u"damaged") {
        QByteArray bytes = good;
        const qsizetype page = 4096;
        const qsizetype at = (bytes.size() / page / 2) * page;
        for (qsizetype i = at; i < at + page && i < bytes.size(); ++i)
            bytes[i] = char(0xA5);
        overwrite(bytes);
    } else if (kind == u"bitflip") {
        QByteArray bytes = good;
        qsizetype found = 0;
        for (qsizetype at = bytes.indexOf(marked); at >= 0; at = bytes.indexOf(marked, at + 1), ++found)
            bytes[at + 2] = char(bytes[at + 2] ^ 0x01); // 差 becomes another character
        QVERIFY(found > 0);
        overwrite(bytes);
    } else if (kind == u"indexflip") {
        // Every key of the index on CustomerNo alike, so that the keys stay in order.
        const auto [at, size] = indexPage(file, QStringLiteral("Customer_CustNo"));
        QVERIFY(at > 0);
        QByteArray bytes = good;
        qsizetype found = 0;
        for (qsizetype i = bytes.indexOf("IDX-", at); i >= 0 && i < at + size; i = bytes.indexOf("IDX-", i + 1), ++found)
            bytes[i + 2] = 'Y';
        QVERIFY(found > 0);
        overwrite(bytes);
    } else if (kind == u"description") {
        expect.description = QStringLiteral("メンサルト　mensalto210-fullBackup　復元用");
    }

    // The database then holds something else, which a restore would replace.
    t->exec(QStringLiteral("DELETE FROM SaleDetl"));
    t->exec(QStringLiteral("UPDATE Customer SET CustomerName = '変更後'"));
    const QStringList before = DumpDatabase(t.db());
    try {
        RestoreBackup(t.db(), file, expect);
        QFAIL("the file was accepted");
    } catch (const BackupRefused &e) {
        QCOMPARE(e.fault(), fault);
        // The user reads why, and which file.
        QCOMPARE(DbErrorText(e), e.message());
        QVERIFY2(e.message().contains(QDir::toNativeSeparators(file)), qPrintable(e.message()));
        if (kind == u"bitflip")
            QVERIFY2(e.message().contains(QStringLiteral("FoundInfo")), qPrintable(e.message()));
    } catch (const std::exception &e) {
        QFAIL(qPrintable(QStringLiteral("wrong exception: ") + QString::fromUtf8(e.what())));
    }
    QCOMPARE(DumpDatabase(t.db()), before);
}

void tst_BackupFile::killedRestoreLeavesDatabaseAsItWas()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    MT_TRY(fillEveryTable(t.db()));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("shop.bkp"));
    MT_TRY(WriteBackupFile(t.db(), file, Description, t->tableNames()));
    t->exec(QStringLiteral("DELETE FROM SaleDetl"));
    t->exec(QStringLiteral("UPDATE Customer SET CustomerName = '変更後'"));
    insertSlip(t.db());
    const QStringList before = DumpDatabase(t.db());

    QProcess child;
    child.start(DbChildProgram(), {QStringLiteral("restore"), t.childLocation(), file});
    QCOMPARE(ReadChildLine(child), QByteArray("halfway"));
    child.kill();
    QVERIFY(WaitForChildEnd(child));
    t.endOtherSessions(); // and its server process, with the locks it held

    t.reopen();
    QCOMPARE(DumpDatabase(t.db()), before);
    if (engine == DbEngine::SQLite)
        QCOMPARE(t->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    // The counter was not moved either: the next slip follows the one made after the backup.
    QCOMPARE(insertSlip(t.db()), 1016);
}

void tst_BackupFile::failedBackupKeepsTheOldFile()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    MT_TRY(fillEveryTable(t.db()));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("shop.bkp"));
    MT_TRY(WriteBackupFile(t.db(), file, Description, t->tableNames()));
    const QByteArray good = readAll(file);
    t->exec(QStringLiteral("DELETE FROM SaleDetl"));

    // The disk fills up half way through the new backup of the same name.
    try {
        WriteBackupFile(t.db(), file, Description, t->tableNames(), [](int percent) {
            if (percent >= 30)
                throw DbError(DbErrorKind::IoError, QStringLiteral("disk full"), QString(), 28);
        });
        QFAIL("the failure was not reported");
    } catch (const DbError &e) {
        QCOMPARE(e.kind(), DbErrorKind::IoError);
    }
    QCOMPARE(readAll(file), good);
    QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("shop.bkp")});
    MT_TRY(CheckBackupFile(file));
}

// A backup file cut short while it is read, as when the medium it is written on goes away during
// the check that follows the writing (a USB stick pulled): the check's reads fail, and that is said.
// Read through a mapping, the first page past the file's new end would end the program (SIGBUS).
void tst_BackupFile::fileGoneWhileCheckedFails()
{
    QFETCH_GLOBAL(DbEngine, engine);
    if (engine != DbEngine::SQLite)
        QSKIP("a backup file is SQLite's whatever the engine");
    TestDatabase t(engine, TestSchema::Current);
    MT_TRY(fillEveryTable(t.db()));
    addManyRows(t.db(), 20000);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("shop.bkp"));
    MT_TRY(WriteBackupFile(t.db(), file, Description, t->tableNames()));

    // The check's own connection has begun to read the file when the file is cut short.
    sqlite3 *checker = nullptr;
    MT_TRY(checker = backup::openReader(file, false));
    const auto closeChecker = qScopeGuard([checker] { sqlite3_close_v2(checker); });
    sqlite3_stmt *rows = nullptr;
    QCOMPARE(sqlite3_prepare_v2(checker, "SELECT k, s FROM ManyRows", -1, &rows, nullptr), SQLITE_OK);
    for (int i = 0; i < 10; ++i)
        QCOMPARE(sqlite3_step(rows), SQLITE_ROW);
    QFile cut(file);
    QVERIFY(cut.open(QIODevice::ReadWrite));
    QVERIFY(cut.resize(cut.size() / 4));
    cut.close();
    int rc;
    while ((rc = sqlite3_step(rows)) == SQLITE_ROW) {
    }
    sqlite3_finalize(rows);
    QVERIFY2(rc != SQLITE_DONE, "a file cut short was read to its end");
    // The checksums the check compares raise, and the check of the whole file refuses it.
    QVERIFY_THROWS_EXCEPTION(DbError, backup::tableChecksums(checker, {QStringLiteral("ManyRows")}, nullptr));
    QVERIFY_THROWS_EXCEPTION(BackupRefused, CheckBackupFile(file));
}

void tst_BackupFile::olderLayoutsComeBackAsTheyWere()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    MT_TRY(fillEveryTable(t.db()));
    // A database of version 2.0 with an old table and a column that an upgrade kept.
    {
        DbTransaction tx(t.db());
        for (const QString &name : GetRequiredTables())
            WriteTableVersion(t.db(), name, FindTable(name)->tableDescription, TableVersion{2, 0});
        t->exec(QStringLiteral("UPDATE FoundInfo SET DbName = 'mensalto200'"));
        t->exec(QStringLiteral("CREATE TABLE CardID (StoreNo VARCHAR(10) NOT NULL, SalesID INTEGER, Memo TEXT, PRIMARY KEY (StoreNo))"));
        t->exec(QStringLiteral("INSERT INTO CardID (StoreNo, SalesID, Memo) VALUES ('ID', 120, '旧番号'), ('NO', NULL, NULL)"));
        t->exec(QStringLiteral("ALTER TABLE Customer ADD COLUMN OldCode VARCHAR(6)"));
        t->exec(QStringLiteral("UPDATE Customer SET OldCode = '旧A'"));
        tx.commit();
    }
    const QStringList before = DumpDatabase(t.db());
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("safety.bkp"));
    BackupInfo info;
    MT_TRY(info = WriteBackupFile(t.db(), file, Description, t->tableNames()));
    QCOMPARE(info.schemaVersion, (TableVersion{2, 0}));
    QVERIFY(info.tables.contains(QStringLiteral("CardID")));

    // The restore dialog takes only schema 2.1.
    try {
        RestoreBackup(t.db(), file);
        QFAIL("a backup of version 2.0 was restored as 2.1");
    } catch (const BackupRefused &e) {
        QCOMPARE(e.fault(), BackupFault::OtherVersion);
    }
    QCOMPARE(DumpDatabase(t.db()), before);

    // Taken as it is, it comes back as it was, also over tables that are gone or laid out anew.
    t->exec(QStringLiteral("DROP TABLE CardID"));
    t->exec(QStringLiteral("DROP TABLE Customer"));
    for (const QString &sql : GetCreateTableSql(engine, *FindTable(QStringLiteral("Customer"))))
        t->exec(sql);
    t->exec(QStringLiteral("DELETE FROM SaleMast"));
    const BackupExpectation asItIs{BackupAccept::AnyLayout, Description};
    MT_TRY(RestoreBackup(t.db(), file, asItIs));
    QCOMPARE(DumpDatabase(t.db()), before);
    QCOMPARE(DetectDbVersion(t.db()), 200);

    if (!PostgresAvailable())
        return;
    // And into an empty database of the other engine.
    TestDatabase other(otherEngine(engine), TestSchema::Empty);
    MT_TRY(RestoreBackup(other.db(), file, asItIs));
    QCOMPARE(DetectDbVersion(other.db()), 200);
    compareAllTables(other.db(), t.db());
    auto rows = [](Db &db, const QString &sql) {
        DbQuery q(db, sql);
        q.exec();
        QStringList r;
        while (q.next())
            r << q.text(0) + u'|' + (q.isNull(1) ? QStringLiteral("NULL") : q.text(1)) + u'|' + q.text(2);
        return r;
    };
    const QString cardId = QStringLiteral("SELECT StoreNo, SalesID, Memo FROM CardID ORDER BY StoreNo");
    QCOMPARE(rows(other.db(), cardId), rows(t.db(), cardId));
    const QString oldCode = QStringLiteral("SELECT CustomerNo, ID, OldCode FROM Customer ORDER BY ID");
    QCOMPARE(rows(other.db(), oldCode), rows(t.db(), oldCode));
}

void tst_BackupFile::columnsInAnotherOrderComeBackByName()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    MT_TRY(fillEveryTable(t.db()));
    // One table laid out with its columns the other way round; the backup keeps that order.
    {
        DbTransaction tx(t.db());
        TableDef reversed = *FindTable(QStringLiteral("Storage"));
        std::reverse(reversed.columns.begin(), reversed.columns.end());
        QStringList names;
        for (const ColumnDef &c : reversed.columns)
            names << SqlName(c.name);
        t->exec(QStringLiteral("CREATE TABLE StorageOld AS SELECT * FROM Storage"));
        t->exec(QStringLiteral("DROP TABLE Storage"));
        for (const QString &sql : GetCreateTableSql(engine, reversed))
            t->exec(sql);
        t->exec(QStringLiteral("INSERT INTO Storage (%1) SELECT %1 FROM StorageOld").arg(names.join(u',')));
        t->exec(QStringLiteral("DROP TABLE StorageOld"));
        tx.commit();
    }
    QVERIFY(t->scalar(QStringLiteral("SELECT COUNT(*) FROM Storage")).toInt() > 0);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("shop.bkp"));
    MT_TRY(WriteBackupFile(t.db(), file, Description, t->tableNames()));

    // Into a database of the schema's own order: every value lands in its own column.
    TestDatabase fresh(engine, TestSchema::Current);
    MT_TRY(RestoreBackup(fresh.db(), file));
    compareAllTables(fresh.db(), t.db());
}

void tst_BackupFile::nulInTextRestoresWhereItCanBeStored()
{
    QFETCH_GLOBAL(DbEngine, engine);
    // A backup of a SQLite database that holds a NUL inside a text (written before texts were
    // checked for it).
    TestDatabase source(DbEngine::SQLite, TestSchema::Current);
    MT_TRY(fillEveryTable(source.db()));
    source->exec(QStringLiteral("UPDATE Customer SET CustomerName = 'A' || char(0) || 'B'"));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("shop.bkp"));
    MT_TRY(WriteBackupFile(source.db(), file, Description, source->tableNames()));

    TestDatabase t(engine, TestSchema::Current);
    const QStringList before = DumpDatabase(t.db());
    if (engine == DbEngine::SQLite) {
        MT_TRY(RestoreBackup(t.db(), file));
        QCOMPARE(t->scalar(QStringLiteral("SELECT COUNT(*) FROM Customer WHERE instr(CustomerName, char(0)) > 0")).toLongLong(),
                 source->scalar(QStringLiteral("SELECT COUNT(*) FROM Customer")).toLongLong());
        return;
    }
    try {
        RestoreBackup(t.db(), file);
        QFAIL("a text with a NUL was sent to the server");
    } catch (const BackupRefused &e) {
        QCOMPARE(e.fault(), BackupFault::CannotStore);
        QVERIFY2(e.message().contains(QStringLiteral("Customer")) && e.message().contains(QStringLiteral("CustomerName")),
                 qPrintable(e.message()));
    }
    QCOMPARE(DumpDatabase(t.db()), before);
}

void tst_BackupFile::restoreWhoseCommitIsCut_data()
{
    QTest::addColumn<bool>("afterServer");
    QTest::newRow("cut after the server committed") << true;
    QTest::newRow("cut before the server got the commit") << false;
}

void tst_BackupFile::restoreWhoseCommitIsCut()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(bool, afterServer);
    if (engine != DbEngine::PostgreSQL)
        QSKIP("what is cut is the connection to the server");
    TestDatabase t(engine, TestSchema::Current);
    MT_TRY(fillEveryTable(t.db()));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("shop.bkp"));
    MT_TRY(WriteBackupFile(t.db(), file, Description, t->tableNames()));
    const QStringList backedUp = DumpDatabase(t.db());
    t->exec(QStringLiteral("DELETE FROM SaleDetl"));
    t->exec(QStringLiteral("UPDATE Customer SET CustomerName = '変更後'"));
    const QStringList changed = DumpDatabase(t.db());

    CommitCutter cutter(quint16(t.pgParams().port), afterServer ? CommitCutter::When::AfterServer : CommitCutter::When::BeforeServer);
    PgConnectParams through = t.pgParams();
    through.host = QStringLiteral("127.0.0.1");
    through.address.clear();
    through.port = cutter.port();
    std::unique_ptr<Db> db;
    MT_TRY(db = Db::openPostgres(through));
    cutter.arm();
    if (afterServer) {
        // Committed: reported as done, not as a lost server.
        MT_TRY(RestoreBackup(*db, file));
    } else {
        try {
            RestoreBackup(*db, file);
            QFAIL("a restore that was not committed was reported as done");
        } catch (const DbError &e) {
            QVERIFY2(DbErrorText(e).contains(QStringLiteral("反映されていません")), qPrintable(DbErrorText(e)));
        }
    }
    QVERIFY(cutter.cut());
    db.reset();
    t.reopen();
    QCOMPARE(DumpDatabase(t.db()), afterServer ? backedUp : changed);
}

QTEST_GUILESS_MAIN(tst_BackupFile)
#include "tst_backupfile.moc"

void tst_BackupFile::writesOfOtherSeatsStayOutOfTheBackup_data()
{
    QTest::addColumn<bool>("holdLock");
    // A slip saved by another seat while the pages are copied: the checksums, computed beside the
    // copy, must be of the same rows as the copy.
    QTest::newRow("saved during the copy") << false;
    // Another seat in the middle of a save for the whole backup: the backup waits a moment for the
    // write lock, then does without it.
    QTest::newRow("save in progress") << true;
}

void tst_BackupFile::writesOfOtherSeatsStayOutOfTheBackup()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(bool, holdLock);
    if (engine != DbEngine::SQLite)
        QSKIP("the server keeps each snapshot itself");
    TestDatabase t(engine, TestSchema::Current);
    MT_TRY(fillEveryTable(t.db()));
    const QStringList before = DumpDatabase(t.db());
    const qint64 slips = t->scalar(QStringLiteral("SELECT COUNT(*) FROM SaleMast")).toLongLong();
    std::unique_ptr<Db> other;
    MT_TRY(other = t->openAnother());
    std::optional<DbTransaction> held;
    if (holdLock) {
        held.emplace(*other);
        MT_TRY(insertSlip(*other));
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("shop.bkp"));
    bool savedDuring = false;
    const BackupProgress progress = [&](int percent) {
        if (holdLock || savedDuring || percent <= 0 || percent >= 85)
            return;
        DbTransaction tx(*other);
        insertSlip(*other);
        tx.commit();
        savedDuring = true;
    };
    BackupInfo info;
    MT_TRY(info = WriteBackupFile(t.db(), file, Description, t->tableNames(), progress));
    QVERIFY(holdLock || savedDuring);
    held.reset(); // rolled back
    QCOMPARE(info.rowCount(QStringLiteral("SaleMast")), slips);
    MT_TRY(CheckBackupFile(file));
    if (savedDuring)
        QCOMPARE(t->scalar(QStringLiteral("SELECT COUNT(*) FROM SaleMast")).toLongLong(), slips + 1);
    MT_TRY(RestoreBackup(t.db(), file));
    QCOMPARE(DumpDatabase(t.db()), before);
}
