// Sums grouped by an ID in the program's own table give what SQLite's GROUP BY ... SUM gives for the
// same rows: NULLs skipped, integers exact, a real making the sum real, keys in order, rows without an
// integer key left out, and an overflow an error rather than a wrong figure.
#include "TestDatabase.h"

#include "data/DbError.h"
#include "data/DbQuery.h"
#include "data/SqliteGroupSums.h"
#include "data/SqliteParallelRead.h"

class tst_SqliteGroupSums : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sameAsGroupBy_data();
    void sameAsGroupBy();
    void overflowIsAnError();
    void boundValuesFilter();
    void joinedSameAsJoin_data();
    void joinedSameAsJoin();
    void joinedInPieces_data();
    void joinedInPieces();
    void lineReading_data();
    void lineReading();
    void textsOfKeys_data();
    void textsOfKeys();
    void integerSumAsSqlAddsIt_data();
    void integerSumAsSqlAddsIt();
    void severalReadsInPieces_data();
    void severalReadsInPieces();
};

namespace {

// Inserts `rows` into `table`, each its values separated by commas, NULL for an empty field.
void insertRows(Db &db, const QString &table, const QStringList &rows)
{
    for (const QString &row : rows) {
        const QStringList f = row.split(u',');
        QStringList values;
        for (const QString &v : f)
            values << (v.isEmpty() ? QStringLiteral("NULL") : v);
        db.exec(QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(table, values.join(u',')));
    }
}

// A table T (K, A, B) holding `rows`, each "key,a,b".
void fillT(Db &db, const QStringList &rows)
{
    db.exec(QStringLiteral("CREATE TABLE T (K, A, B)"));
    insertRows(db, QStringLiteral("T"), rows);
}

// The sums are those of the query's rows (key, then one SUM per column), key by key: NULL where it
// is, real where it is, each value the same.
void compareSums(const std::map<qint64, std::vector<QVariant>> &sums, DbQuery &q, int columns)
{
    q.exec();
    auto it = sums.begin();
    while (q.next()) {
        QVERIFY(it != sums.end());
        QCOMPARE(it->first, q.int64(0));
        QCOMPARE(it->second.size(), size_t(columns));
        for (int c = 0; c < columns; ++c) {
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
    compareSums(sums, q, 2);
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

void tst_SqliteGroupSums::joinedSameAsJoin_data()
{
    QTest::addColumn<bool>("keyOfMaster");
    QTest::addColumn<int>("reading"); // -1: as chosen
    QTest::addColumn<int>("threads"); // the connections the lines are read over
    for (const int threads : {1, 3})
        for (const bool keyOfMaster : {true, false})
            for (const auto &[name, reading] : {std::pair{"chosen", -1}, std::pair{"everything", int(LineReading::Everything)},
                                                std::pair{"ID range", int(LineReading::IdRange)},
                                                std::pair{"each master", int(LineReading::EachMaster)}})
                QTest::addRow("%s, %s, %d thread(s)", keyOfMaster ? "key of the master" : "key of the line", name, threads)
                    << keyOfMaster << reading << threads;
}

void tst_SqliteGroupSums::joinedSameAsJoin()
{
    // Masters M (ID, K, F) of which those with F = ? count; lines L (ID, K, V) of masters that count
    // (the least and the greatest among them too), of one between them that does not, of one missing
    // beyond them, lines without a master ID or key, and a line left out by its own condition.
    QFETCH(bool, keyOfMaster);
    QFETCH(int, reading);
    QFETCH(int, threads);
    TestDatabase t(DbEngine::SQLite);
    t->exec(QStringLiteral("CREATE TABLE M (ID INTEGER PRIMARY KEY, K, F)"));
    t->exec(QStringLiteral("CREATE TABLE L (ID, K, V)"));
    t->exec(QStringLiteral("CREATE INDEX L_ID ON L (ID)"));
    t->exec(QStringLiteral("INSERT INTO M VALUES (1, 7, 1), (2, 5, 1), (3, 7, 0), (4, NULL, 1), (5, 'x', 1), (6, 7, 0)"));
    t->exec(QStringLiteral("INSERT INTO L VALUES (1, 2, 10), (1, 3, 1.5), (2, 2, 100), (3, 2, 1000), (4, 3, 10000),"
                           " (5, 2, 3), (6, 2, 30), (9, 2, 100000), (NULL, 2, 7), (2, NULL, 9), (2, 'y', 11), (1, 3, NULL),"
                           " (2, 2, 500000)"));
    const QString key = keyOfMaster ? QStringLiteral("M.K") : QStringLiteral("L.K");
    const auto sums = SqliteJoinedGroupSums(
        t.db(), QStringLiteral("SELECT M.ID%1 FROM M WHERE F = ?").arg(keyOfMaster ? QStringLiteral(", M.K") : QString()),
        {DbValue::param(1)},
        {QStringLiteral("L"), QStringLiteral("D.ID%1, D.V, 1").arg(keyOfMaster ? QString() : QStringLiteral(", D.K")),
         QStringLiteral("D.V IS NOT 500000")},
        keyOfMaster, reading < 0 ? std::nullopt : std::optional(LineReading(reading)), threads);
    DbQuery q(t.db(), QStringLiteral("SELECT %1, SUM(L.V), SUM(1) FROM L JOIN M ON L.ID = M.ID WHERE M.F = 1"
                                     " AND L.V IS NOT 500000 AND typeof(%1) = 'integer' GROUP BY %1 ORDER BY %1").arg(key));
    q.exec();
    auto it = sums.begin();
    while (q.next()) {
        QVERIFY(it != sums.end());
        QCOMPARE(it->first, q.int64(0));
        QCOMPARE(it->second.size(), size_t(2));
        QCOMPARE(it->second[0].isNull(), q.isNull(1));
        QCOMPARE(it->second[0].typeId() == QMetaType::Double, q.value(1).typeId() == QMetaType::Double);
        QCOMPARE(it->second[0].toDouble(), q.real(1));
        QCOMPARE(it->second[1].toLongLong(), q.int64(2));
        ++it;
    }
    QVERIFY(it == sums.end());
}

void tst_SqliteGroupSums::joinedInPieces_data()
{
    // Masters 1 to 9, all counting, their lines "master,key,v,w" (NULL for an empty field) read over
    // three connections: by ID range the masters 1-3, 4-6 and 7-9; by each master the same runs; the
    // whole table by thirds of its rowids, in the order given.
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("reading");
    QTest::addColumn<bool>("outOfRange"); // the integers go beyond 64 bits
    const std::pair<const char *, QStringList> cases[] = {
        {"a key's lines in every piece, at the ends of the ranges",
         {"1,1,10,1", "3,1,20,2", "4,1,30,3", "6,2,1,", "7,1,40,4", "9,1,50,5", "9,2,2,", "4,2,3,"}},
        {"pieces without lines", {"1,1,5,1", "9,1,6,"}},
        {"integers beyond a double's precision stay exact",
         {"1,1,9007199254740993,1", "2,2,1,1", "5,1,2,1", "8,2,2,1", "9,1,-9007199254740000,1"}},
        {"a column NULL in every line, the other in one piece only", {"1,1,,", "5,1,,7", "9,1,,", "2,2,,", "8,2,,"}},
        {"a real in one piece makes the sum real", {"1,1,3,1", "5,1,0.5,2", "9,1,4,3", "6,2,1,"}},
    };
    for (const auto &[name, lines] : cases)
        for (const auto &[readingName, reading] : {std::pair{"everything", LineReading::Everything},
                                                   std::pair{"ID range", LineReading::IdRange},
                                                   std::pair{"each master", LineReading::EachMaster}})
            QTest::addRow("%s, %s", name, readingName) << lines << int(reading) << false;
    for (const auto &[readingName, reading] : {std::pair{"everything", LineReading::Everything},
                                               std::pair{"ID range", LineReading::IdRange},
                                               std::pair{"each master", LineReading::EachMaster}})
        QTest::addRow("integers beyond 64 bits only when the pieces are added, %s", readingName)
            << QStringList{"1,1,9223372036854775807,1", "5,1,-1,1", "9,1,2,1"} << int(reading) << true;
}

void tst_SqliteGroupSums::joinedInPieces()
{
    QFETCH(QStringList, lines);
    QFETCH(int, reading);
    QFETCH(bool, outOfRange);
    TestDatabase t(DbEngine::SQLite);
    t->exec(QStringLiteral("CREATE TABLE M (ID INTEGER PRIMARY KEY, F)"));
    t->exec(QStringLiteral("CREATE TABLE L (ID, K, V, W)"));
    t->exec(QStringLiteral("CREATE INDEX L_ID ON L (ID)"));
    t->exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 9) INSERT INTO M SELECT i, 1 FROM n"));
    insertRows(t.db(), QStringLiteral("L"), lines);
    int splitReads = 0;
    SqliteParallelRead::setStartHook([&] { ++splitReads; });
    const auto sums = [&] {
        return SqliteJoinedGroupSums(t.db(), QStringLiteral("SELECT M.ID FROM M WHERE F = ?"), {DbValue::param(1)},
                                     {QStringLiteral("L"), QStringLiteral("D.ID, D.K, D.V, D.W"), {}}, false, LineReading(reading), 3);
    };
    if (outOfRange) {
        QVERIFY_THROWS_EXCEPTION(DbError, sums());
    } else {
        const auto got = sums();
        DbQuery q(t.db(), QStringLiteral("SELECT L.K, SUM(L.V), SUM(L.W) FROM L JOIN M ON L.ID = M.ID WHERE M.F = 1 GROUP BY L.K"
                                         " ORDER BY L.K"));
        compareSums(got, q, 2);
    }
    SqliteParallelRead::setStartHook({});
    QVERIFY(splitReads > 0); // the lines were read over several connections
}

void tst_SqliteGroupSums::lineReading_data()
{
    // Slips of five lines each, IDs 1 to 400,000: ten years of a store, or one.
    QTest::addColumn<qint64>("masters");
    QTest::addColumn<qint64>("lowest");
    QTest::addColumn<qint64>("highest");
    QTest::addColumn<int>("reading");
    QTest::newRow("a month of ten years, entered day by day") << qint64(3333) << qint64(396667) << qint64(400000)
                                                               << int(LineReading::IdRange);
    QTest::newRow("a year of three years, entered day by day") << qint64(133333) << qint64(266668) << qint64(400000)
                                                                << int(LineReading::IdRange);
    QTest::newRow("a month whose slips are scattered over the years") << qint64(3333) << qint64(12) << qint64(399990)
                                                                       << int(LineReading::EachMaster);
    QTest::newRow("the whole history") << qint64(400000) << qint64(1) << qint64(400000) << int(LineReading::Everything);
    QTest::newRow("a year whose slips are scattered") << qint64(100000) << qint64(3) << qint64(399999)
                                                       << int(LineReading::Everything);
}

void tst_SqliteGroupSums::lineReading()
{
    QFETCH(qint64, masters);
    QFETCH(qint64, lowest);
    QFETCH(qint64, highest);
    QFETCH(int, reading);
    QCOMPARE(int(ChooseLineReading(masters, lowest, highest, 1, 400000)), reading);
}

void tst_SqliteGroupSums::textsOfKeys_data()
{
    // The register R (ID 1 to 200, the name "n<ID>", none for 40) and its classes: rows of class 0
    // have none and are never found.
    QTest::addColumn<QList<qint64>>("keys");
    QTest::addColumn<QStringList>("texts"); // by key, "-" for a key not found
    QTest::newRow("few keys, looked up one by one") << QList<qint64>{3, 40, 99, 150, 250} << QStringList{"n3", "", "-", "n150", "-"};
    QTest::newRow("dense keys, read as a range") << QList<qint64>{2, 3, 4, 6, 7, 9} << QStringList{"n2", "n3", "n4", "n6", "n7", "-"};
    QTest::newRow("one key") << QList<qint64>{200} << QStringList{"n200"};
    QTest::newRow("none") << QList<qint64>{} << QStringList{};
}

void tst_SqliteGroupSums::textsOfKeys()
{
    QFETCH(QList<qint64>, keys);
    QFETCH(QStringList, texts);
    TestDatabase t(DbEngine::SQLite);
    t->exec(QStringLiteral("CREATE TABLE R (ID INTEGER PRIMARY KEY, Name, C)"));
    t->exec(QStringLiteral("CREATE TABLE K (C PRIMARY KEY)"));
    t->exec(QStringLiteral("INSERT INTO K VALUES (1)"));
    t->exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)"
                           " INSERT INTO R SELECT i, CASE WHEN i = 40 THEN NULL ELSE 'n' || i END, CASE WHEN i % 9 = 0 THEN 0 ELSE 1 END"
                           " FROM n"));
    const auto found = SqliteTextsOfKeys(t.db(), QStringLiteral("SELECT R.ID, R.Name FROM R JOIN K ON K.C = R.C WHERE R.ID"),
                                         std::vector<qint64>(keys.begin(), keys.end()));
    qsizetype expected = 0;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const auto it = found.find(keys[i]);
        QCOMPARE(it == found.end() ? QStringLiteral("-") : it->second, texts[i]);
        expected += texts[i] != u"-";
    }
    QCOMPARE(qsizetype(found.size()), expected);
}

void tst_SqliteGroupSums::integerSumAsSqlAddsIt_data()
{
    QTest::addColumn<QString>("row"); // "a,b", NULL for an empty field
    QTest::addColumn<bool>("read");
    QTest::newRow("integers") << "3,-5" << true;
    QTest::newRow("NULLs count as 0") << ",7" << true;
    QTest::newRow("all NULL") << "," << true;
    QTest::newRow("a real") << "3,0.5" << false;
    QTest::newRow("a text") << "'x',1" << false;
    QTest::newRow("beyond 64 bits") << "9223372036854775807,1" << false;
}

// The sum of integer columns read row by row is what COALESCE(A,0) + COALESCE(B,0) gives, and is
// refused where a column holds anything else (the caller then lets SQL add them).
void tst_SqliteGroupSums::integerSumAsSqlAddsIt()
{
    QFETCH(QString, row);
    QFETCH(bool, read);
    TestDatabase t(DbEngine::SQLite);
    fillT(t.db(), {QStringLiteral("1,") + row});
    SqliteRowReader rows(t.db(), QStringLiteral("SELECT A, B, COALESCE(A,0) + COALESCE(B,0) FROM T"), {});
    QVERIFY(rows.next());
    qint64 sum = -1;
    QCOMPARE(rows.integerSum(0, 2, sum), read);
    if (read) {
        QCOMPARE(rows.type(2), SqliteRowReader::Type::Integer);
        QCOMPARE(sum, rows.integer(2));
    }
    QVERIFY(!rows.next());
}

void tst_SqliteGroupSums::severalReadsInPieces_data()
{
    // Two tables read in one go over three connections, each by `pieces` ranges of its rowids 1 to
    // 9: T's rows "id,key,a,b", U's "id,key,v" (NULL for an empty field).
    QTest::addColumn<QStringList>("tRows");
    QTest::addColumn<QStringList>("uRows");
    QTest::addColumn<int>("pieces");
    QTest::addColumn<bool>("outOfRange"); // U's integers go beyond 64 bits

    const QStringList t{"1,3,10,1", "2,1,5,", "3,3,-4,3", "4,2,7,4", "5,1,1,5", "6,4,2,", "7,3,1,1", "8,1,,", "9,2,6,6"};
    const QStringList u{"1,2,100", "3,5,7", "5,2,-1", "7,1,30", "9,5,2"};
    QTest::newRow("keys in several pieces, tables sharing keys") << t << u << 3 << false;
    QTest::newRow("more pieces than connections") << t << u << 7 << false;
    QTest::newRow("a real in one piece makes the sum real") << t << QStringList{"1,1,3", "5,1,0.5", "9,1,4", "4,2,1"} << 3 << false;
    QTest::newRow("a column NULL in every row of a key") << QStringList{"1,1,,", "5,1,,7", "9,1,,"} << u << 3 << false;
    QTest::newRow("keys that are not integers left out") << QStringList{"1,'x',1,1", "4,,2,2", "6,2.5,3,3", "8,1,4,4"} << u << 3 << false;
    QTest::newRow("a table without rows") << t << QStringList{} << 3 << false;
    QTest::newRow("integers beyond 64 bits only when the pieces are added")
        << t << QStringList{"1,1,9223372036854775807", "5,1,-1", "9,1,2"} << 3 << true;
}

// Each statement's sums are those of its own GROUP BY, whatever else is read beside it, the keys in
// the order the pieces meet them; the work given to go alongside runs once.
void tst_SqliteGroupSums::severalReadsInPieces()
{
    QFETCH(QStringList, tRows);
    QFETCH(QStringList, uRows);
    QFETCH(int, pieces);
    QFETCH(bool, outOfRange);
    TestDatabase t(DbEngine::SQLite);
    t->exec(QStringLiteral("CREATE TABLE T (ID INTEGER PRIMARY KEY, K, A, B)"));
    t->exec(QStringLiteral("CREATE TABLE U (ID INTEGER PRIMARY KEY, K, V)"));
    insertRows(t.db(), QStringLiteral("T"), tRows);
    insertRows(t.db(), QStringLiteral("U"), uRows);
    const QStringList tables{QStringLiteral("T"), QStringLiteral("U")};
    const QStringList columns{QStringLiteral("K, A, B"), QStringLiteral("K, V")};

    int splitReads = 0;
    SqliteParallelRead::setStartHook([&] { ++splitReads; });
    int alongside = 0;
    std::vector<SqliteKeyedSums> sums;
    const auto read = [&] {
        SqliteParallelRead split(t.db(), 3);
        std::vector<SqlitePiecedRead> reads;
        for (int r = 0; r < 2; ++r) {
            const qint64 high = t->scalar(QStringLiteral("SELECT MAX(rowid) FROM %1").arg(tables[r])).toLongLong();
            reads.push_back({QStringLiteral("SELECT %1 FROM %2 WHERE rowid BETWEEN ? AND ?").arg(columns[r], tables[r]), {},
                             SplitKeyRange(1, high, pieces)});
        }
        sums = SqliteGroupSumsInParts(split, reads, [&] { ++alongside; });
    };
    if (outOfRange) {
        QVERIFY_THROWS_EXCEPTION(DbError, read());
    } else {
        read();
        QCOMPARE(sums.size(), size_t(2));
        for (int r = 0; r < 2; ++r) {
            const SqliteKeyedSums &got = sums[size_t(r)];
            const int sumColumns = int(columns[r].count(u',')); // the columns after the key
            // The keys in the order the rows are stored in.
            DbQuery order(t.db(), QStringLiteral("SELECT K FROM %1 WHERE typeof(K) = 'integer' GROUP BY K ORDER BY MIN(rowid)").arg(tables[r]));
            order.exec();
            std::vector<qint64> keys;
            while (order.next())
                keys.push_back(order.int64(0));
            QCOMPARE(got.keys, keys);
            if (keys.empty())
                continue;
            QCOMPARE(got.columns, sumColumns);
            std::map<qint64, std::vector<QVariant>> byKey;
            for (size_t e = 0; e < got.keys.size(); ++e)
                for (int c = 0; c < got.columns; ++c)
                    byKey[got.keys[e]].push_back(got.value(e, c));
            QString sql = QStringLiteral("SELECT K");
            for (int c = 1; c <= sumColumns; ++c)
                sql += QStringLiteral(", SUM(%1)").arg(columns[r].split(QStringLiteral(", "))[c]);
            DbQuery q(t.db(), sql + QStringLiteral(" FROM %1 WHERE typeof(K) = 'integer' GROUP BY K ORDER BY K").arg(tables[r]));
            compareSums(byKey, q, sumColumns);
        }
    }
    SqliteParallelRead::setStartHook({});
    QVERIFY(splitReads > 0); // read over several connections
    QCOMPARE(alongside, 1);
}

QTEST_GUILESS_MAIN(tst_SqliteGroupSums)
#include "tst_sqlitegroupsums.moc"
