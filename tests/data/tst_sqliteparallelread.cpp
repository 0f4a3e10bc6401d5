// A SQLite read split by key ranges over several connections gives what one statement on the
// caller's connection gives: the same snapshot (a commit by another connection while the read
// begins is never half seen), the program's SQL functions and collation on every connection, a
// cancel or a failure on any connection stopping them all, and one connection where others could
// not see what the caller's connection sees.
#include "TestDatabase.h"

#include "data/DbError.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/SqliteGroupSums.h"
#include "data/SqliteParallelRead.h"

#include <sqlite3.h>

#include <atomic>

class tst_SqliteParallelRead : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { AddEngineRows(); }
    void init();
    void splitKeyRange_data();
    void splitKeyRange();
    void splitKeysByCount_data();
    void splitKeysByCount();
    void sameAsOneConnection_data();
    void sameAsOneConnection();
    void commitWhileBeginning_data();
    void commitWhileBeginning();
    void oneConnectionWhereOthersCannotSee_data();
    void oneConnectionWhereOthersCannotSee();
    void cancelStopsEveryConnection_data();
    void cancelStopsEveryConnection();
    void failureOfOneConnection();
};

namespace {

using Sums = std::map<qint64, std::vector<QVariant>>;

// A table T of `rows` rows: ID 1.., key K, amount A (integer), a date D and a name N.
void fillT(Db &db, int rows)
{
    db.exec(QStringLiteral("CREATE TABLE T (ID INTEGER PRIMARY KEY, K INTEGER, A INTEGER, D DATE, N VARCHAR(10))"));
    DbTransaction tx(db);
    DbQuery ins(db, QStringLiteral("INSERT INTO T (ID, K, A, D, N) VALUES (?, ?, ?, ?, ?)"));
    for (int i = 1; i <= rows; ++i)
        ins.bind(0, i)
            .bind(1, i * 7 % 13)
            .bind(2, qint64(i) * 1000003 - 500000000)
            .bind(3, QDate(2023 + i % 3, 1 + i % 12, 1))
            .bind(4, i % 2 ? QStringLiteral("あ%1").arg(i) : QStringLiteral("イ%1").arg(i))
            .exec();
    tx.commit();
}

// By key: the amounts, the years, a quotient and the names after "い" in the Japanese order. Uses
// a SQL function of the program's and its collation: each connection must have them.
const QString Select = QStringLiteral("SELECT K, A, year_of(D), safe_div(A, 2), CASE WHEN N COLLATE ja > 'い' THEN 1 ELSE 0 END FROM T");

Sums oneStatement(Db &db)
{
    return SqliteGroupSums(db, Select, {});
}

Sums split(SqliteParallelRead &read, qint64 low, qint64 high, int pieces)
{
    return SqliteGroupSumsInParts(read, Select + QStringLiteral(" WHERE ID BETWEEN ? AND ?"), {}, SplitKeyRange(low, high, pieces));
}

qint64 rowsOf(Db &db)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM T")).toLongLong();
}

// A progress handler that asks to stop at once.
bool stopAtOnce(void *)
{
    return true;
}

// Never ends unless interrupted.
const QString Endless = QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT MAX(x) FROM c");

// Runs `sql` to its end on the part's connection.
void runToEnd(const SqliteReadPart &part, const QString &sql)
{
    std::vector<QByteArray> held;
    const SqliteStatement st = part.prepare(sql, {}, held);
    int rc;
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        part.fail();
}

} // namespace

void tst_SqliteParallelRead::init()
{
    QFETCH_GLOBAL(DbEngine, engine);
    if (engine == DbEngine::PostgreSQL)
        QSKIP("Split reads are SQLite's: PostgreSQL splits a big read over workers of its own.");
}

void tst_SqliteParallelRead::splitKeyRange_data()
{
    QTest::addColumn<qint64>("low");
    QTest::addColumn<qint64>("high");
    QTest::addColumn<int>("parts");
    QTest::addColumn<QList<qint64>>("bounds"); // low, high of each range

    QTest::newRow("even") << qint64(1) << qint64(8) << 4 << QList<qint64>{1, 2, 3, 4, 5, 6, 7, 8};
    QTest::newRow("the first ranges take the rest") << qint64(1) << qint64(10) << 4 << QList<qint64>{1, 3, 4, 6, 7, 8, 9, 10};
    QTest::newRow("fewer keys than parts") << qint64(5) << qint64(6) << 4 << QList<qint64>{5, 5, 6, 6};
    QTest::newRow("one part") << qint64(-3) << qint64(3) << 1 << QList<qint64>{-3, 3};
    QTest::newRow("empty") << qint64(2) << qint64(1) << 4 << QList<qint64>{};
    QTest::newRow("the whole of qint64")
        << std::numeric_limits<qint64>::min() << std::numeric_limits<qint64>::max() << 2
        << QList<qint64>{std::numeric_limits<qint64>::min(), -1, 0, std::numeric_limits<qint64>::max()};
}

void tst_SqliteParallelRead::splitKeyRange()
{
    QFETCH(qint64, low);
    QFETCH(qint64, high);
    QFETCH(int, parts);
    QFETCH(QList<qint64>, bounds);
    QList<qint64> got;
    for (const KeyRange &r : SplitKeyRange(low, high, parts))
        got << r.low << r.high;
    QCOMPARE(got, bounds);
}

void tst_SqliteParallelRead::splitKeysByCount_data()
{
    QTest::addColumn<QList<qint64>>("keys");
    QTest::addColumn<int>("parts");
    QTest::addColumn<QList<qint64>>("bounds"); // low, high of each range
    constexpr qint64 least = std::numeric_limits<qint64>::min();
    constexpr qint64 most = std::numeric_limits<qint64>::max();

    // Equal counts, not equal widths: the keys far apart share out as evenly as the close ones.
    QTest::newRow("equal counts") << QList<qint64>{1, 2, 3, 100, 200, 300} << 3 << QList<qint64>{least, 2, 3, 199, 200, most};
    QTest::newRow("the last ranges take the rest") << QList<qint64>{10, 20, 30, 40, 50} << 2 << QList<qint64>{least, 29, 30, most};
    QTest::newRow("fewer keys than parts") << QList<qint64>{7, 9} << 4 << QList<qint64>{least, 8, 9, most};
    QTest::newRow("one key") << QList<qint64>{5} << 4 << QList<qint64>{least, most};
    QTest::newRow("no keys") << QList<qint64>{} << 4 << QList<qint64>{least, most};
    QTest::newRow("the least key") << QList<qint64>{least, 0} << 2 << QList<qint64>{least, -1, 0, most};
}

void tst_SqliteParallelRead::splitKeysByCount()
{
    QFETCH(QList<qint64>, keys);
    QFETCH(int, parts);
    QFETCH(QList<qint64>, bounds);
    QList<qint64> got;
    for (const KeyRange &r : SplitKeysByCount(std::vector<qint64>(keys.begin(), keys.end()), parts))
        got << r.low << r.high;
    QCOMPARE(got, bounds);
}

void tst_SqliteParallelRead::sameAsOneConnection_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("pieces");
    QTest::addColumn<bool>("inCallersRead");

    QTest::newRow("four connections") << 3000 << 4 << 4 << false;
    QTest::newRow("more pieces than connections") << 3000 << 3 << 7 << false;
    QTest::newRow("at the start of the caller's read") << 3000 << 4 << 4 << true;
    QTest::newRow("one connection") << 3000 << 1 << 4 << false;
    QTest::newRow("no rows") << 0 << 4 << 4 << false;
}

void tst_SqliteParallelRead::sameAsOneConnection()
{
    QFETCH(int, rows);
    QFETCH(int, threads);
    QFETCH(int, pieces);
    QFETCH(bool, inCallersRead);
    TestDatabase t(DbEngine::SQLite);
    fillT(t.db(), rows);
    const Sums expected = oneStatement(t.db());

    std::optional<DbReadTransaction> callers;
    if (inCallersRead)
        callers.emplace(t.db());
    SqliteParallelRead read(t.db(), threads);
    QCOMPARE(read.connections(), threads);
    QVERIFY(t->inReadTransaction());
    QCOMPARE(split(read, 0, rows, pieces), expected);
    // Again in the same snapshot, on the connections kept.
    QCOMPARE(split(read, 0, rows, pieces), expected);
}

void tst_SqliteParallelRead::commitWhileBeginning_data()
{
    QTest::addColumn<bool>("inCallersRead");
    QTest::addColumn<bool>("everyTime");
    QTest::addColumn<int>("connections");
    QTest::addColumn<int>("commitsSeen");

    // The read begins again and reads the state after the commit, on every connection.
    QTest::newRow("once, the read's own transaction") << false << false << 4 << 1;
    QTest::newRow("once, the caller's transaction") << true << false << 4 << 1;
    // It gives up splitting and reads the caller's snapshot, taken before the last commit.
    QTest::newRow("at every start") << true << true << 1 << 2;
}

void tst_SqliteParallelRead::commitWhileBeginning()
{
    QFETCH(bool, inCallersRead);
    QFETCH(bool, everyTime);
    QFETCH(int, connections);
    QFETCH(int, commitsSeen);
    TestDatabase t(DbEngine::SQLite);
    fillT(t.db(), 2000);
    const std::unique_ptr<Db> other = t.connect();
    const qint64 before = rowsOf(t.db());

    int commits = 0;
    SqliteParallelRead::setStartHook([&] {
        if (everyTime || commits == 0) {
            ++commits;
            other->exec(QStringLiteral("INSERT INTO T (ID, K, A, D, N) VALUES (%1, 1, 1000, '2024-01-01', 'x')").arg(5000 + commits));
        }
    });
    std::optional<DbReadTransaction> callers;
    if (inCallersRead)
        callers.emplace(t.db());
    SqliteParallelRead read(t.db(), 4);
    SqliteParallelRead::setStartHook({});
    QCOMPARE(read.connections(), connections);
    QCOMPARE(rowsOf(t.db()), before + commitsSeen);
    // Every connection reads the caller's state: the pieces add up to what it reads alone.
    QCOMPARE(split(read, 0, 6000, 4), oneStatement(t.db()));
    QCOMPARE(rowsOf(*other), before + commits);
}

void tst_SqliteParallelRead::oneConnectionWhereOthersCannotSee_data()
{
    QTest::addColumn<QString>("situation");
    QTest::newRow("inside a save, its rows not yet committed") << "save";
    QTest::newRow("the caller's snapshot already taken") << "read";
    QTest::newRow("temporary tables") << "temp";
}

void tst_SqliteParallelRead::oneConnectionWhereOthersCannotSee()
{
    QFETCH(QString, situation);
    TestDatabase t(DbEngine::SQLite);
    fillT(t.db(), 1000);
    const std::unique_ptr<Db> other = t.connect();
    std::optional<DbTransaction> save;
    std::optional<DbReadTransaction> read;
    if (situation == u"save") {
        save.emplace(t.db());
        t->exec(QStringLiteral("INSERT INTO T (ID, K, A, D, N) VALUES (1001, 100, 5, '2024-01-01', 'x')"));
    } else if (situation == u"read") {
        read.emplace(t.db());
        QCOMPARE(rowsOf(t.db()), qint64(1000));
        other->exec(QStringLiteral("INSERT INTO T (ID, K, A, D, N) VALUES (1001, 100, 5, '2024-01-01', 'x')"));
    } else {
        t->exec(QStringLiteral("CREATE TEMP TABLE Scratch (X INTEGER)"));
    }
    const Sums expected = oneStatement(t.db());
    SqliteParallelRead split4(t.db(), 4);
    QCOMPARE(split4.connections(), 1);
    const Sums got = split(split4, 0, 2000, 4);
    QCOMPARE(got, expected);
    QCOMPARE(got.count(100), size_t(situation == u"save" ? 1 : 0));
}

void tst_SqliteParallelRead::cancelStopsEveryConnection_data()
{
    QTest::addColumn<bool>("callerReading");
    // The caller's own statement is stopped by its progress handler; the others with it.
    QTest::newRow("while the caller's piece is read") << true;
    // The caller waits for the others and asks its progress handler meanwhile.
    QTest::newRow("while the caller waits") << false;
}

void tst_SqliteParallelRead::cancelStopsEveryConnection()
{
    QFETCH(bool, callerReading);
    TestDatabase t(DbEngine::SQLite);
    fillT(t.db(), 10);
    // What a cancelled statement raises on the caller's connection alone.
    t->setProgressHandler(stopAtOnce, nullptr);
    QString expected;
    try {
        DbQuery(t.db(), Endless).exec();
        QFAIL("the statement was not stopped");
    } catch (const DbError &e) {
        expected = e.message();
    }

    std::atomic<int> started{0};
    SqliteParallelRead read(t.db(), 4);
    QCOMPARE(read.connections(), 4);
    bool raised = false;
    try {
        read.run(4, [&](const SqliteReadPart &part) {
            ++started;
            // Without the cancel reaching it, a connection reading without end keeps the test from ending.
            runToEnd(part, part.connection == 0 && !callerReading ? QStringLiteral("SELECT 1") : Endless);
        });
    } catch (const DbError &e) {
        raised = true;
        QCOMPARE(e.message(), expected);
    }
    t->setProgressHandler(nullptr, nullptr);
    QVERIFY(raised);
    QVERIFY(started.load() >= 1);
}

void tst_SqliteParallelRead::failureOfOneConnection()
{
    TestDatabase t(DbEngine::SQLite);
    fillT(t.db(), 10);
    const QString missing = QStringLiteral("SELECT * FROM NoSuchTable");
    DbError expected(DbErrorKind::Other, QString());
    try {
        DbQuery(t.db(), missing).exec();
        QFAIL("a missing table was read");
    } catch (const DbError &e) {
        expected = e;
    }

    SqliteParallelRead read(t.db(), 4);
    QCOMPARE(read.connections(), 4);
    try {
        read.run(4, [&](const SqliteReadPart &part) {
            // The other connections read on until the failure stops them.
            runToEnd(part, part.piece == 2 ? missing : part.connection == 0 ? QStringLiteral("SELECT 1") : Endless);
        });
        QFAIL("the failure was not raised");
    } catch (const DbError &e) {
        QCOMPARE(e.kind(), expected.kind());
        QCOMPARE(e.message(), expected.message());
        QCOMPARE(e.nativeCode(), expected.nativeCode());
    }
    // The read goes on in the same snapshot on its connections.
    QCOMPARE(split(read, 0, 10, 4), oneStatement(t.db()));
}

QTEST_GUILESS_MAIN(tst_SqliteParallelRead)
#include "tst_sqliteparallelread.moc"
