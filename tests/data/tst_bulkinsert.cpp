// Many rows at once: every value arrives as a row-by-row insert would store it, and a refused row
// leaves nothing behind.
#include "TestDatabase.h"

#include "data/DbBulkInsert.h"
#include "data/DbTransaction.h"

#include <optional>

Q_DECLARE_METATYPE(BulkSending)

class tst_BulkInsert : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { AddEngineRows(); }
    void valuesArriveUnchanged();
    void everyRowArrivesInOrder_data();
    void everyRowArrivesInOrder();
    void refusedRowLeavesNothing_data();
    void refusedRowLeavesNothing();
    void insertsSideBySide();
};

namespace {
void createTable(Db &db)
{
    db.exec(QStringLiteral("CREATE TABLE rows (id INTEGER NOT NULL PRIMARY KEY, t VARCHAR(60) COLLATE ja, m BIGINT, d DATE, "
                           "ts TIMESTAMP, b SMALLINT, r %1, blobv %2)")
                .arg(db.isPostgres() ? QStringLiteral("DOUBLE PRECISION") : QStringLiteral("REAL"),
                     db.isPostgres() ? QStringLiteral("BYTEA") : QStringLiteral("BLOB")));
}
const QStringList kColumns = {"id", "t", "m", "d", "ts", "b", "r", "blobv"};
} // namespace

void tst_BulkInsert::valuesArriveUnchanged()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine);
    createTable(t.db());
    const QString awkward = QStringLiteral("tab\there\nnew line \\ back\\slash \\N 'quote' ｶﾅ 漢字");
    QByteArray binary;
    for (int i = 0; i < 256; ++i)
        binary.append(char(i));
    const int rows = 3000;
    {
        DbTransaction tx(t.db());
        DbBulkInsert bulk(t.db(), QStringLiteral("rows"), kColumns);
        for (int i = 0; i < rows; ++i) {
            if (i == 1)
                bulk.addRow(i, Null, Null, QDate(), QDateTime(), Null, Null, QByteArray());
            else
                bulk.addRow(i, awkward, Currency::fromRaw(-9223372036854775807LL + i), QDate(1899, 12, 30).addDays(i),
                            QDateTime(QDate(2026, 12, 12), QTime(23, 59, 59, 123)), i % 2 == 0, 0.1 * i, binary);
        }
        MT_TRY(bulk.finish());
        QCOMPARE(bulk.rowCount(), qint64(rows));
        tx.commit();
    }
    QCOMPARE(t->scalar(QStringLiteral("SELECT COUNT(*) FROM rows")).toLongLong(), qint64(rows));
    DbQuery q(t.db(), QStringLiteral("SELECT t, m, d, ts, b, r, blobv FROM rows WHERE id = ?"));
    q.bind(0, 7);
    QVERIFY(q.first());
    QCOMPARE(q.text(0), awkward);
    QCOMPARE(q.money(1), Currency::fromRaw(-9223372036854775807LL + 7));
    QCOMPARE(q.date(2), QDate(1899, 12, 30).addDays(7));
    QCOMPARE(q.timestamp(3), QDateTime(QDate(2026, 12, 12), QTime(23, 59, 59, 123)));
    QCOMPARE(q.boolean(4), false);
    QCOMPARE(q.real(5), 0.1 * 7);
    QCOMPARE(q.blob(6), binary);
    q.bind(0, 1);
    QVERIFY(q.first());
    for (int c = 0; c < 7; ++c)
        QVERIFY(q.isNull(c));
}

void tst_BulkInsert::everyRowArrivesInOrder_data()
{
    QTest::addColumn<int>("rows");
    // Rows are sent in groups: none, fewer than a group, a group, one past it, several and a rest.
    for (int rows : {0, 1, 63, 64, 65, 200})
        QTest::addRow("%d rows", rows) << rows;
}

// Each row's values, in the order added (a slip's journal rows are read back in the order they
// were written): texts that repeat for a few rows, change, are empty or NULL in between, and bytes
// that differ from row to row.
void tst_BulkInsert::everyRowArrivesInOrder()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(int, rows);
    TestDatabase t(engine);
    t->exec(QStringLiteral("CREATE TABLE seq (id %1 PRIMARY KEY, n INTEGER, t VARCHAR(20), blobv %2)")
                .arg(engine == DbEngine::PostgreSQL ? QStringLiteral("SERIAL") : QStringLiteral("INTEGER"),
                     engine == DbEngine::PostgreSQL ? QStringLiteral("BYTEA") : QStringLiteral("BLOB")));
    auto text = [](int i) {
        if (i % 10 == 4)
            return QVariant(QMetaType::fromType<QString>());
        return QVariant(i % 10 == 7 ? QString() : QStringLiteral("品%1").arg(i / 3));
    };
    QStringList expected;
    {
        DbTransaction tx(t.db());
        DbBulkInsert bulk(t.db(), QStringLiteral("seq"), {QStringLiteral("n"), QStringLiteral("t"), QStringLiteral("blobv")});
        for (int i = 0; i < rows; ++i) {
            const QVariant v = text(i);
            bulk.add({QVariant(-i), v.isNull() ? v : DbValue::param(v.toString()), QVariant(QByteArray::number(i * 7))});
            expected << QStringLiteral("%1 %2 %3").arg(-i).arg(v.isNull() ? QStringLiteral("NULL") : v.toString()).arg(i * 7);
        }
        MT_TRY(bulk.finish());
        QVERIFY_THROWS_EXCEPTION(std::logic_error, bulk.addRow(1, QStringLiteral("x"), QByteArray()));
        tx.commit();
    }
    DbQuery q(t.db(), QStringLiteral("SELECT n, t, blobv FROM seq ORDER BY id"));
    q.exec();
    QStringList stored;
    while (q.next())
        stored << QStringLiteral("%1 %2 %3")
                      .arg(q.int64(0))
                      .arg(q.isNull(1) ? QStringLiteral("NULL") : q.text(1), QString::fromLatin1(q.blob(2)));
    QCOMPARE(stored, expected);
}

void tst_BulkInsert::refusedRowLeavesNothing_data()
{
    // Rows of about 2 KB each, so that the rows fill several chunks on a server. A row the server
    // refused is reported before the transaction can commit, however its chunk was sent, and an
    // insert dropped unfinished leaves the connection ready for the rollback and the next statement.
    QTest::addColumn<BulkSending>("sending");
    QTest::addColumn<int>("duplicateAt"); // the row that repeats an earlier key; -1: none
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("finished");
    QTest::newRow("waited, in the first chunk") << BulkSending::Waited << 5 << 1000 << true;
    QTest::newRow("waited, in the last row") << BulkSending::Waited << 999 << 1000 << true;
    QTest::newRow("overlapped, none") << BulkSending::Overlapped << -1 << 1000 << true;
    QTest::newRow("overlapped, in the first chunk") << BulkSending::Overlapped << 5 << 1000 << true;
    QTest::newRow("overlapped, in the last row") << BulkSending::Overlapped << 999 << 1000 << true;
    QTest::newRow("overlapped, dropped unfinished") << BulkSending::Overlapped << -1 << 300 << false;
}

void tst_BulkInsert::refusedRowLeavesNothing()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(BulkSending, sending);
    QFETCH(int, duplicateAt);
    QFETCH(int, rows);
    QFETCH(bool, finished);
    TestDatabase t(engine);
    createTable(t.db());
    const QByteArray blob(1000, 'b');
    std::optional<DbErrorKind> refused;
    try {
        DbTransaction tx(t.db());
        DbBulkInsert bulk(t.db(), QStringLiteral("rows"), kColumns, sending);
        for (int i = 0; i < rows; ++i)
            bulk.addRow(i == duplicateAt ? 0 : i, QStringLiteral("x"), Currency(), QDate(), QDateTime(), false, 0.0, blob);
        if (finished) {
            bulk.finish();
            tx.commit();
        }
    } catch (const DbError &e) {
        refused = e.kind();
    }
    if (duplicateAt >= 0) {
        QVERIFY2(refused, "a duplicate key was accepted");
        QCOMPARE(*refused, DbErrorKind::Duplicate);
    } else {
        QVERIFY(!refused);
    }
    const qint64 kept = duplicateAt < 0 && finished ? rows : 0;
    QCOMPARE(t->scalar(QStringLiteral("SELECT COUNT(*) FROM rows")).toLongLong(), kept);
    MT_TRY(t->exec(QStringLiteral("INSERT INTO rows (id) VALUES (-1)")));
}

// Two tables filled row by row in turn on one connection, with other statements between the rows:
// heads and lines of slips are written this way.
void tst_BulkInsert::insertsSideBySide()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine);
    createTable(t.db());
    t->exec(QStringLiteral("CREATE TABLE lines (id INTEGER NOT NULL, n INTEGER NOT NULL, blobv %1, PRIMARY KEY (id, n))")
                .arg(engine == DbEngine::PostgreSQL ? QStringLiteral("BYTEA") : QStringLiteral("BLOB")));
    const QByteArray binary(700, 'x'); // enough rows of it fill several chunks
    {
        DbTransaction tx(t.db());
        DbBulkInsert heads(t.db(), QStringLiteral("rows"), {QStringLiteral("id"), QStringLiteral("t")});
        DbBulkInsert lines(t.db(), QStringLiteral("lines"), {QStringLiteral("id"), QStringLiteral("n"), QStringLiteral("blobv")});
        DbQuery probe(t.db(), QStringLiteral("SELECT COUNT(*) FROM rows"));
        for (int i = 0; i < 1500; ++i) {
            heads.addRow(i, QStringLiteral("伝票 %1").arg(i));
            for (int n = 1; n <= 3; ++n)
                lines.addRow(i, n, binary);
            if (i % 500 == 0)
                QVERIFY(probe.first());
        }
        MT_TRY(heads.finish());
        MT_TRY(lines.finish());
        tx.commit();
    }
    QCOMPARE(t->scalar(QStringLiteral("SELECT COUNT(*) FROM rows")).toLongLong(), qint64(1500));
    QCOMPARE(t->scalar(QStringLiteral("SELECT COUNT(*) FROM lines")).toLongLong(), qint64(4500));
    QCOMPARE(t->scalar(QStringLiteral("SELECT t FROM rows WHERE id = 1499")).toString(), QStringLiteral("伝票 1499"));
}

QTEST_GUILESS_MAIN(tst_BulkInsert)
#include "tst_bulkinsert.moc"
