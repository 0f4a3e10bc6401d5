// Sums grouped by an ID in the program's own table give what SQLite's GROUP BY ... SUM gives for the
// same rows: NULLs skipped, integers exact, a real making the sum real, keys in order, rows without an
// integer key left out, and an overflow an error rather than a wrong figure.
#include "TestDatabase.h"

#include "data/DbError.h"
#include "data/DbQuery.h"
#include "data/SqliteGroupSums.h"

class tst_SqliteGroupSums : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sameAsGroupBy_data();
    void sameAsGroupBy();
    void overflowIsAnError();
    void boundValuesFilter();
};

namespace {

// A table T (K, A, B) holding `rows`, each "key,a,b" with NULL for an empty field.
void fillT(Db &db, const QStringList &rows)
{
    db.exec(QStringLiteral("CREATE TABLE T (K, A, B)"));
    for (const QString &row : rows) {
        const QStringList f = row.split(u',');
        QStringList values;
        for (const QString &v : f)
            values << (v.isEmpty() ? QStringLiteral("NULL") : v);
        db.exec(QStringLiteral("INSERT INTO T VALUES (%1)").arg(values.join(u',')));
    }
}

} // namespace

void tst_SqliteGroupSums::sameAsGroupBy_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("integers, keys out of order") << QStringList{"3,10,1", "1,5,2", "3,-4,3", "2,7,4", "1,1,5"};
    QTest::newRow("a real makes the sum real") << QStringList{"1,10,1.5", "1,5,2", "2,0.25,3"};
    QTest::newRow("NULLs skipped, a column all NULL") << QStringList{"1,,1", "1,4,", "2,,", "2,,7"};
    QTest::newRow("keys that are not integers") << QStringList{"1,1,1", ",2,2", "'x',3,3", "2.5,4,4", "1,5,5"};
    QTest::newRow("large integers stay exact") << QStringList{"1,9007199254740993,1", "1,2,1", "1,-9007199254740000,1"};
    QTest::newRow("no rows") << QStringList{};
}

void tst_SqliteGroupSums::sameAsGroupBy()
{
    QFETCH(QStringList, rows);
    TestDatabase t(DbEngine::SQLite);
    fillT(t.db(), rows);

    const std::map<qint64, std::vector<QVariant>> sums = SqliteGroupSums(t.db(), QStringLiteral("SELECT K, A, B FROM T"), {});
    DbQuery q(t.db(), QStringLiteral("SELECT K, SUM(A), SUM(B) FROM T WHERE typeof(K) = 'integer' GROUP BY K ORDER BY K"));
    q.exec();
    auto it = sums.begin();
    while (q.next()) {
        QVERIFY(it != sums.end());
        QCOMPARE(it->first, q.int64(0));
        QCOMPARE(it->second.size(), size_t(2));
        for (int c = 0; c < 2; ++c) {
            const QVariant expected = q.value(c + 1);
            const QVariant got = it->second[size_t(c)];
            QCOMPARE(got.isNull(), expected.isNull());
            if (expected.isNull())
                continue;
            QCOMPARE(got.typeId() == QMetaType::Double, expected.typeId() == QMetaType::Double);
            if (expected.typeId() == QMetaType::Double)
                QCOMPARE(got.toDouble(), expected.toDouble());
            else
                QCOMPARE(got.toLongLong(), expected.toLongLong());
        }
        ++it;
    }
    QVERIFY(it == sums.end());
}

void tst_SqliteGroupSums::overflowIsAnError()
{
    TestDatabase t(DbEngine::SQLite);
    fillT(t.db(), {"1,9223372036854775807,1", "1,1,1", "2,1,1"});
    QVERIFY_THROWS_EXCEPTION(DbError, SqliteGroupSums(t.db(), QStringLiteral("SELECT K, A, B FROM T"), {}));
}

void tst_SqliteGroupSums::boundValuesFilter()
{
    // Dates go in as the stored text, numbers as numbers.
    TestDatabase t(DbEngine::SQLite);
    t->exec(QStringLiteral("CREATE TABLE S (K INTEGER, D DATE, N INTEGER, V BIGINT)"));
    DbQuery ins(t.db(), QStringLiteral("INSERT INTO S VALUES (?, ?, ?, ?)"));
    ins.bind(0, 1).bind(1, QDate(2024, 4, 1)).bind(2, 1).bind(3, qint64(100)).exec();
    ins.bind(0, 1).bind(1, QDate(2024, 4, 30)).bind(2, 2).bind(3, qint64(20)).exec();
    ins.bind(0, 2).bind(1, QDate(2024, 5, 1)).bind(2, 1).bind(3, qint64(3)).exec();
    const auto sums = SqliteGroupSums(t.db(), QStringLiteral("SELECT K, V FROM S WHERE D BETWEEN ? AND ? AND N = ?"),
                                      {DbValue::param(QDate(2024, 4, 1)), DbValue::param(QDate(2024, 4, 30)), DbValue::param(1)});
    QCOMPARE(sums.size(), size_t(1));
    QCOMPARE(sums.at(1).front().toLongLong(), 100);
}

QTEST_GUILESS_MAIN(tst_SqliteGroupSums)
#include "tst_sqlitegroupsums.moc"
