// A read that fails after its first rows raises on either engine, rather than ending as if the rows
// were done: a value or a sum beyond range, a damaged page of a SQLite file. Sums of money come back
// exact from either engine at any size, and a sum beyond the range of money raises.
#include "DamagedFile.h"
#include "TestDatabase.h"

#include "data/DbError.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"

#include <limits>

class tst_ReadFailures : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { AddEngineRows(); }
    void failureAfterTheFirstRowsRaises_data();
    void failureAfterTheFirstRowsRaises();
    void damagedPageRaisesAndNamesTheFile();
    void moneySumsAreExactAtAnySize_data();
    void moneySumsAreExactAtAnySize();
};

namespace {

constexpr qint64 Largest = std::numeric_limits<qint64>::max();
constexpr qint64 Smallest = std::numeric_limits<qint64>::min();

const QString SumTooLarge = QStringLiteral("合計が扱える数値の範囲を超えたため、集計できませんでした。");

// Rows of (k, m) in the order given.
void fill(Db &db, const QList<std::pair<int, qint64>> &rows)
{
    db.exec(QStringLiteral("CREATE TABLE t (id INTEGER NOT NULL PRIMARY KEY, k INTEGER, m BIGINT)"));
    DbQuery ins(db, QStringLiteral("INSERT INTO t (id, k, m) VALUES (?, ?, ?)"));
    int id = 0;
    for (const auto &[k, m] : rows)
        ins.bind(0, ++id).bind(1, k).bind(2, m).exec();
}

} // namespace

void tst_ReadFailures::failureAfterTheFirstRowsRaises_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("rowsBefore");
    QTest::addColumn<QString>("text"); // what the user reads; empty: the engine's own words
    // The engine fails on the third row: SQLite's "integer overflow", PostgreSQL's "bigint out of
    // range".
    QTest::newRow("a value beyond range in the third row") << QStringLiteral("SELECT k, abs(m) FROM t WHERE k < 5") << 2
                                                           << QString();
    // SQLite's SUM fails when the fifth group ends; PostgreSQL's NUMERIC sum is too large to read.
    QTest::newRow("a sum beyond range in a later group")
        << QStringLiteral("SELECT k, SUM(m) FROM t GROUP BY k ORDER BY k") << 4 << SumTooLarge;
}

void tst_ReadFailures::failureAfterTheFirstRowsRaises()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, sql);
    QFETCH(int, rowsBefore);
    QFETCH(QString, text);
    TestDatabase t(engine);
    fill(t.db(), {{1, 5}, {2, 7}, {3, Smallest}, {4, 1}, {5, Largest}, {5, 1}});
    DbQuery q(t.db(), sql);
    int rows = 0;
    try {
        q.exec();
        while (q.next()) {
            QCOMPARE(q.integer(0), rows + 1);
            (void)q.money(1);
            ++rows;
        }
        QFAIL(qPrintable(QStringLiteral("the read ended without an error after %1 rows").arg(rows)));
    } catch (const DbError &e) {
        // SQLite steps to each row as it is asked for; the server's driver may take the result
        // whole, the failure with it, before the first row.
        if (engine == DbEngine::SQLite)
            QCOMPARE(rows, rowsBefore);
        else
            QVERIFY(rows <= rowsBefore);
        if (!text.isEmpty())
            QCOMPARE(DbErrorText(e), text);
    }
    // The connection goes on.
    QCOMPARE(t->scalar(QStringLiteral("SELECT COUNT(*) FROM t")).toInt(), 6);
}

// A page in the middle of a table overwritten: the rows before it come, then the damage is named
// with the file, as when the file cannot be opened at all.
void tst_ReadFailures::damagedPageRaisesAndNamesTheFile()
{
    QFETCH_GLOBAL(DbEngine, engine);
    if (engine != DbEngine::SQLite)
        QSKIP("pages of a file: the server keeps its own");
    TestDatabase t(engine);
    t->exec(QStringLiteral("CREATE TABLE lines (id INTEGER NOT NULL PRIMARY KEY, note VARCHAR(200))"));
    {
        DbTransaction tx(t.db());
        DbQuery ins(t.db(), QStringLiteral("INSERT INTO lines (id, note) VALUES (?, ?)"));
        for (int i = 1; i <= 3000; ++i)
            ins.bind(0, i).bind(1, QStringLiteral("特製定食の注記 %1 ").arg(i).repeated(4)).exec();
        tx.commit();
    }
    const QString file = t->fileName();
    const QString why = DamageMiddleOfTable(t, QStringLiteral("lines"));
    if (!why.isEmpty())
        QSKIP(qPrintable(why));

    DbQuery q(t.db(), QStringLiteral("SELECT id, note FROM lines"));
    q.exec();
    int rows = 0;
    try {
        while (q.next())
            ++rows;
        QFAIL(qPrintable(QStringLiteral("the read ended without an error after %1 rows").arg(rows)));
    } catch (const DbError &e) {
        QVERIFY2(rows > 100 && rows < 2900, qPrintable(QString::number(rows)));
        QCOMPARE(int(e.kind()), int(DbErrorKind::NotOurs));
        QCOMPARE(DbErrorText(e), NotOursText(file));
    }
    // The dump that tests compare databases by raises too, rather than give half the table.
    try {
        const QStringList dump = DumpDatabase(t.db());
        QFAIL(qPrintable(QStringLiteral("the dump ended without an error after %1 lines").arg(dump.size())));
    } catch (const DbError &e) {
        QCOMPARE(DbErrorText(e), NotOursText(file));
    }
}

void tst_ReadFailures::moneySumsAreExactAtAnySize_data()
{
    QTest::addColumn<QList<qint64>>("amounts"); // counts of ten-thousandths
    QTest::addColumn<QString>("sum");           // empty: too large to read
    // As a double: 20,000,000,000,000.9984.
    QTest::newRow("a slip of 20,000,000,000,001 yen") << QList<qint64>{200000000000010000} << QStringLiteral("20000000000001");
    QTest::newRow("fractions above 900 billion yen") << QList<qint64>{9000000000001234, 9000000000001235}
                                                     << QStringLiteral("1800000000000.2469");
    QTest::newRow("the largest amount") << QList<qint64>{Largest - 5, 5} << Currency::fromRaw(Largest).toString();
    QTest::newRow("the smallest amount") << QList<qint64>{Smallest + 5, -5} << Currency::fromRaw(Smallest).toString();
    QTest::newRow("beyond the largest") << QList<qint64>{Largest, 1} << QString();
    QTest::newRow("beyond the smallest") << QList<qint64>{Smallest, -1} << QString();
}

void tst_ReadFailures::moneySumsAreExactAtAnySize()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QList<qint64>, amounts);
    QFETCH(QString, sum);
    TestDatabase t(engine);
    QList<std::pair<int, qint64>> rows;
    for (qint64 a : amounts)
        rows.append({1, a});
    fill(t.db(), rows);
    DbQuery q(t.db(), QStringLiteral("SELECT SUM(m) FROM t"));
    try {
        QVERIFY(q.first());
        const Currency read = q.money(0);
        QCOMPARE(read.toString(), sum);
    } catch (const DbError &e) {
        QVERIFY2(sum.isEmpty(), e.what());
        QCOMPARE(DbErrorText(e), SumTooLarge);
    }
}

QTEST_GUILESS_MAIN(tst_ReadFailures)
#include "tst_readfailures.moc"
