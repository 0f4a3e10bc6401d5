// Values written through the data layer read back unchanged, and the shared SQL functions and the
// Japanese collation give the same results on every engine.
#include "TestDatabase.h"

#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/KeyList.h"
#include "data/SqliteBind.h"
#include "data/SqlFunctions.h"

// Checks the data layer by writing through bound parameters and comparing what comes back, once
// for each engine row that initTestCase_data adds. Each test fetches its engine, opens its own
// TestDatabase and creates its tables there, so no rows pass from one test to another and the
// tests can run in any order. The tests of storage and collation share the wide table of
// createValues; those of SQL functions and key lists make small tables of their own. In the
// data-driven tests an invalid QVariant as the expected value stands for SQL NULL. Tests that
// concern one engine skip the other or return early.
class tst_DbValues : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { AddEngineRows(); }
    void roundTrip();
    void nullsReadAsEmpty();
    void moneySumsAreExact();
    void japaneseOrder();
    void sharedFunctions_data();
    void sharedFunctions();
    void serverFunctionsLeavePlansParallel();
    void datePartsOverTheCalendar();
    void datePartsOfStoredText_data();
    void datePartsOfStoredText();
    void keyListRowsReadAsQueries_data();
    void keyListRowsReadAsQueries();
    void storedFormsCompared_data();
    void storedFormsCompared();
};

namespace {
// One column for each kind of value. Only id is NOT NULL, so a test may insert just the columns it
// needs and leave the rest NULL.
void createValues(Db &db)
{
    // PostgreSQL's REAL has four bytes and would cut 0.1 + 0.2 to about seven digits, so it needs
    // DOUBLE PRECISION; SQLite's REAL already has eight bytes. The binary type differs only in its
    // name.
    const bool pg = db.isPostgres();
    db.exec(QStringLiteral("CREATE TABLE vals (id INTEGER NOT NULL PRIMARY KEY, t VARCHAR(40) COLLATE ja, m BIGINT, "
                           "d DATE, tm TIME, ts TIMESTAMP, b SMALLINT, r %1, i INTEGER, blobv %2)")
                .arg(pg ? QStringLiteral("DOUBLE PRECISION") : QStringLiteral("REAL"),
                     pg ? QStringLiteral("BYTEA") : QStringLiteral("BLOB")));
}
} // namespace

// Writes three rows of extreme values with one prepared INSERT, then reads them back in id order,
// so that row k of the result belongs to rows[k].
void tst_DbValues::roundTrip()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine);
    createValues(t.db());

    struct Row {
        QString text;
        Currency money;
        QDate date;
        QTime time;
        QDateTime stamp;
        bool flag;
        double real;
        int integer;
        QByteArray blob;
    };
    // Holds each byte from 0 to 255 once. A blob cut at its first zero byte would come back empty,
    // and one converted as text would change in its upper half.
    QByteArray binary;
    for (int i = 0; i < 256; ++i)
        binary.append(char(i));
    // The rows take the ends of the ranges: the largest and smallest qint64 as raw money, the
    // largest finite double, the largest int, a leap day, midnight, and times with milliseconds.
    // The second text carries quotes, a backslash and a semicolon, which come through intact only
    // if the text is bound and not pasted into the SQL.
    const std::vector<Row> rows = {
        {QStringLiteral("株式会社　山田商店 ｶﾞｯｺｳ ①"), *Currency::parse(u"-123456789012.3456"), QDate(1989, 1, 8), QTime(0, 0),
         QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59, 999)), true, 0.1 + 0.2, -2147483647, binary},
        {QStringLiteral("O'Brien \\ \"quoted\" ; DROP TABLE vals"), Currency::fromRaw(std::numeric_limits<qint64>::max()),
         QDate(1899, 12, 30), QTime(12, 34, 56, 7), QDateTime(QDate(2026, 12, 12), QTime(9, 5, 0)), false, -1e-300, 0,
         QByteArray("\0\x01\xff", 3)},
        {QString(), Currency::fromRaw(std::numeric_limits<qint64>::min()), QDate(2000, 2, 29), QTime(23, 59, 59),
         QDateTime(QDate(1970, 1, 1), QTime(0, 0)), true, 1.7976931348623157e308, 2147483647, QByteArray("")},
    };
    DbQuery ins(t.db(), QStringLiteral("INSERT INTO vals (id, t, m, d, tm, ts, b, r, i, blobv) "
                                       "VALUES (:id, :t, :m, :d, :tm, :ts, :b, :r, :i, :blobv)"));
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const Row &r = rows[k];
        // The statement is reused, so every placeholder is bound anew for each row; one left out
        // could carry the value of the row before.
        ins.bind(QStringLiteral(":id"), int(k))
            .bind(QStringLiteral(":t"), r.text)
            .bind(QStringLiteral(":m"), r.money)
            .bind(QStringLiteral(":d"), r.date)
            .bind(QStringLiteral(":tm"), r.time)
            .bind(QStringLiteral(":ts"), r.stamp)
            .bind(QStringLiteral(":b"), r.flag)
            .bind(QStringLiteral(":r"), r.real)
            .bind(QStringLiteral(":i"), r.integer)
            .bind(QStringLiteral(":blobv"), r.blob);
        MT_TRY(ins.exec());
    }
    DbQuery sel(t.db(), QStringLiteral("SELECT t, m, d, tm, ts, b, r, i, blobv FROM vals ORDER BY id"));
    sel.exec();
    for (const Row &r : rows) {
        QVERIFY(sel.next());
        // The third row's text is a null QString and is expected back as empty text, which is also
        // what text() gives for SQL NULL in nullsReadAsEmpty.
        QCOMPARE(sel.text(0), r.text.isNull() ? QStringLiteral("") : r.text);
        QCOMPARE(sel.money(1), r.money);
        QCOMPARE(sel.date(2), r.date);
        QCOMPARE(sel.time(3), r.time);
        QCOMPARE(sel.timestamp(4), r.stamp);
        QCOMPARE(sel.boolean(5), r.flag);
        QCOMPARE(sel.real(6), r.real);
        QCOMPARE(sel.integer(7), r.integer);
        QCOMPARE(sel.blob(8), r.blob);
    }
    // A fourth row would mean that an insert had run twice.
    QVERIFY(!sel.next());

    // Parameters compare as the stored values do.
    DbQuery byDate(t.db(), QStringLiteral("SELECT COUNT(*) FROM vals WHERE d < ? AND ts >= ?"));
    // Just the second row meets both conditions. The first has an early enough date, but its
    // timestamp 1999-12-31 23:59:59.999 is one millisecond short; the third fails both, with date
    // 2000-02-29 and a timestamp in 1970.
    byDate.bind(0, QDate(2000, 1, 1)).bind(1, QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
    QVERIFY(byDate.first());
    QCOMPARE(byDate.integer(0), 1);
}

// Each way of saying "no value" has to arrive as SQL NULL: the Null marker, an empty optional,
// invalid dates and times, and a null QByteArray. The typed readers then turn NULL into an empty
// or zero value and do not raise.
void tst_DbValues::nullsReadAsEmpty()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine);
    createValues(t.db());
    DbQuery ins(t.db(), QStringLiteral("INSERT INTO vals (id, t, m, d, tm, ts, b, r, i, blobv) VALUES (1, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    ins.bind(0, Null).bind(1, std::optional<Currency>()).bind(2, QDate()).bind(3, QTime()).bind(4, QDateTime());
    // A default QByteArray is null, unlike the QByteArray("") in roundTrip, which is empty but not
    // null.
    ins.bind(5, Null).bind(6, Null).bind(7, Null).bind(8, QByteArray());
    MT_TRY(ins.exec());
    DbQuery sel(t.db(), QStringLiteral("SELECT t, m, d, tm, ts, b, r, i, blobv FROM vals"));
    QVERIFY(sel.first());
    // Checked before the typed readings, since a stored 0 or empty text would pass several of
    // those as well.
    for (int c = 0; c < 9; ++c)
        QVERIFY2(sel.isNull(c), qPrintable(QString::number(c)));
    QCOMPARE(sel.text(0), QStringLiteral(""));
    // The comparison above also holds for a null QString, because QString equality takes null and
    // empty as the same; this line tells them apart.
    QVERIFY(!sel.text(0).isNull());
    QCOMPARE(sel.money(1), Currency());
    QVERIFY(!sel.date(2).isValid());
    QVERIFY(!sel.time(3).isValid());
    QVERIFY(!sel.timestamp(4).isValid());
    QCOMPARE(sel.boolean(5), false);
    QCOMPARE(sel.real(6), 0.0);
    QCOMPARE(sel.integer(7), 0);
    QVERIFY(sel.blob(8).isEmpty());
}

// Sums a thousand amounts in the database and in Currency, and expects the same raw integer from
// both.
void tst_DbValues::moneySumsAreExact()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine);
    createValues(t.db());
    DbQuery ins(t.db(), QStringLiteral("INSERT INTO vals (id, m) VALUES (?, ?)"));
    Currency expected;
    for (int k = 0; k < 1000; ++k) {
        // The raw values run -7, 999999994, 1999999995 and so on. Their sum is 499500 * 1000000001
        // - 7000 = 499500000492500, far beyond 32 bits but well inside qint64, so expected cannot
        // overflow.
        const Currency c = Currency::fromRaw(qint64(k) * 1000000001LL - 7);
        expected += c;
        ins.bind(0, k).bind(1, c).exec();
    }
    // In PostgreSQL the SUM of a BIGINT column is NUMERIC while MIN stays BIGINT, so the two
    // columns make money() read both kinds. The minimum is the row k = 0, whose raw value is -7.
    DbQuery sum(t.db(), QStringLiteral("SELECT SUM(m), MIN(m) FROM vals"));
    QVERIFY(sum.first());
    QCOMPARE(sum.money(0), expected); // PostgreSQL gives NUMERIC here
    QCOMPARE(sum.money(1), Currency::fromRaw(-7));
}

// Sorts words by the collation declared on column t and compares the whole order, so a change in
// the rank of one word fails the test.
void tst_DbValues::japaneseOrder()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine);
    createValues(t.db());
    // Readings in hiragana, katakana and half-width katakana, kanji and Latin letters.
    const QStringList words = {QStringLiteral("さとう"), QStringLiteral("サトウ"), QStringLiteral("ｻﾄｳ"),
                               QStringLiteral("あべ"),   QStringLiteral("アベ"),   QStringLiteral("ｱﾍﾞ"),
                               QStringLiteral("かとう"), QStringLiteral("ガトウ"), QStringLiteral("佐藤"),
                               QStringLiteral("abc"),    QStringLiteral("ABC"),    QStringLiteral("１２３"),
                               QStringLiteral("123"),    QStringLiteral("ー"),     QStringLiteral("わたなべ")};
    DbQuery ins(t.db(), QStringLiteral("INSERT INTO vals (id, t) VALUES (?, ?)"));
    // The id is the word's place in the list. As the second sort key it decides between words the
    // collation holds equal, which keeps the result the same from run to run.
    for (int k = 0; k < words.size(); ++k)
        ins.bind(0, k).bind(1, words[k]).exec();
    // The expected order shows that width counts in the collation: "１２３" has id 11 and "123" has
    // id 12, yet "123" comes first, so id did not decide. The kanji 佐藤 sorts after all the kana,
    // not beside its reading さとう.
    DbQuery sel(t.db(), QStringLiteral("SELECT t FROM vals ORDER BY t, id"));
    sel.exec();
    QStringList sorted;
    while (sel.next())
        sorted << sel.text(0);
    // The order ICU's Japanese collation gives, the same on both engines.
    const QStringList expected = {QStringLiteral("ー"),   QStringLiteral("123"),  QStringLiteral("１２３"),
                                  QStringLiteral("abc"),  QStringLiteral("ABC"),  QStringLiteral("あべ"),
                                  QStringLiteral("アベ"), QStringLiteral("ｱﾍﾞ"),    QStringLiteral("かとう"),
                                  QStringLiteral("ガトウ"), QStringLiteral("さとう"), QStringLiteral("サトウ"),
                                  QStringLiteral("ｻﾄｳ"),  QStringLiteral("わたなべ"), QStringLiteral("佐藤")};
    QCOMPARE(sorted, expected);
}

// The type of the expected QVariant picks the comparison in sharedFunctions: a double is compared
// as a real, another valid value as a 64-bit integer, and an invalid one means the result must be
// NULL.
void tst_DbValues::sharedFunctions_data()
{
    // Evaluated on one row: d 2024-02-29 (a Thursday), mon 2026-12-14, sun 2026-12-13,
    // tm 18:45:00, ts 2026-12-12 07:30:00.
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("year") << "year_of(d)" << QVariant(2024);
    QTest::newRow("month") << "month_of(d)" << QVariant(2);
    QTest::newRow("day") << "day_of(d)" << QVariant(29);
    QTest::newRow("thursday") << "iso_weekday(d)" << QVariant(4);
    QTest::newRow("monday") << "iso_weekday(mon)" << QVariant(1);
    QTest::newRow("sunday") << "iso_weekday(sun)" << QVariant(7);
    QTest::newRow("year of timestamp") << "year_of(ts)" << QVariant(2026);
    QTest::newRow("hour of time") << "hour_of(tm)" << QVariant(18);
    QTest::newRow("hour of timestamp") << "hour_of(ts)" << QVariant(7);
    QTest::newRow("trunc positive") << "trunc_to(2.678, 2)" << QVariant(2.67);
    // Truncation goes toward zero; rounding down would give -3.
    QTest::newRow("trunc negative") << "trunc_to(-2.678, 0)" << QVariant(-2.0);
    // In binary floating point 0.1 + 0.2 is 0.30000000000000004, and truncating to one place has
    // to leave 0.3.
    QTest::newRow("trunc of a float sum") << "trunc_to(0.1 + 0.2, 1)" << QVariant(0.3);
    QTest::newRow("trunc 0.7 x 100") << "trunc_to(0.7 * 100, 0)" << QVariant(70.0);
    // Halves move away from zero on both sides. Rounding to the even neighbour would give 2 and -2
    // for this row and the next.
    QTest::newRow("round half away") << "round_to(2.5, 0)" << QVariant(3.0);
    QTest::newRow("round negative half away") << "round_to(-2.5, 0)" << QVariant(-3.0);
    // As doubles, 1.005 and 2.675 lie just below the half, at about 1.00499999999999989 and
    // 2.67499999999999982. The expected 1.01 and 2.68 follow the decimal digits as written, not
    // the binary value.
    QTest::newRow("round 1.005") << "round_to(1.005, 2)" << QVariant(1.01);
    QTest::newRow("round 2.675") << "round_to(2.675, 2)" << QVariant(2.68);
    // A negative number of places rounds to the left of the decimal point: -2 means hundreds, so
    // 1234.5 becomes 1200.
    QTest::newRow("round tens") << "round_to(1234.5, -2)" << QVariant(1200.0);
    QTest::newRow("round small to zero") << "round_to(0.004, 2)" << QVariant(0.0);
    QTest::newRow("divide") << "safe_div(1, 4)" << QVariant(0.25);
    // PostgreSQL's own division raises an error for a zero divisor; safe_div has to give NULL on
    // both engines.
    QTest::newRow("divide by zero") << "safe_div(1, 0)" << QVariant();
    QTest::newRow("null argument") << "year_of(NULL)" << QVariant();
    QTest::newRow("position") << "str_pos('1/2', '/')" << QVariant(2);
    // Positions start at 1 and count characters. The two kana take six bytes in UTF-8, so a count
    // of bytes would give 7 here. Text that is not found gives 0.
    QTest::newRow("position after kana") << "str_pos('あい/う', '/')" << QVariant(3);
    QTest::newRow("position absent") << "str_pos('12', '/')" << QVariant(0);
}

// Runs one expression over a table of exactly one row, so scalar() has a single value to return.
void tst_DbValues::sharedFunctions()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, expression);
    QFETCH(QVariant, expected);
    TestDatabase t(engine);
    t->exec(QStringLiteral("CREATE TABLE fx (d DATE, mon DATE, sun DATE, tm TIME, ts TIMESTAMP)"));
    DbQuery ins(t.db(), QStringLiteral("INSERT INTO fx (d, mon, sun, tm, ts) VALUES (?, ?, ?, ?, ?)"));
    ins.bind(0, QDate(2024, 2, 29)).bind(1, QDate(2026, 12, 14)).bind(2, QDate(2026, 12, 13));
    ins.bind(3, QTime(18, 45)).bind(4, QDateTime(QDate(2026, 12, 12), QTime(7, 30)));
    ins.exec();
    QVariant got;
    MT_TRY(got = t->scalar(QStringLiteral("SELECT ") + expression + QStringLiteral(" FROM fx")));
    if (!expected.isValid()) {
        QVERIFY2(got.isNull(), qPrintable(got.toString()));
        return;
    }
    // QCOMPARE allows doubles a small relative difference, which takes up an error in the last
    // digits. Against an expected 0.0 that allowance vanishes, so "round small to zero" needs a
    // true zero.
    if (expected.typeId() == QMetaType::Double)
        QCOMPARE(DbValue::toReal(got), expected.toDouble());
    else
        QCOMPARE(DbValue::toInt64(got), expected.toLongLong());
}

void tst_DbValues::serverFunctionsLeavePlansParallel()
{
    QFETCH_GLOBAL(DbEngine, engine);
    if (engine != DbEngine::PostgreSQL)
        QSKIP("SQLite reads on one thread whatever its functions are");
    TestDatabase t(engine);
    // A function the server may not run in a parallel worker keeps every statement that calls it on
    // one process, however large the table it scans.
    const QString notParallel = QStringLiteral(
        "SELECT COUNT(*) FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace WHERE n.nspname = current_schema() "
        "AND p.proparallel <> 's' AND p.proname IN ('year_of','month_of','day_of','iso_weekday','hour_of','trunc_to',"
        "'round_to','safe_div','str_pos')");
    // pg_proc has one row for each signature, so every overload of a listed name is counted, and
    // one of them not marked 's' is enough to fail.
    QCOMPARE(t->scalar(notParallel).toLongLong(), 0);
    // A database whose functions were made before they were marked gets them marked when it is opened.
    t->exec(QStringLiteral("ALTER FUNCTION year_of(timestamp) PARALLEL UNSAFE"));
    t->exec(QStringLiteral("ALTER FUNCTION hour_of(time) PARALLEL RESTRICTED"));
    // Shows that both ALTER statements took effect, one unsafe and one restricted. Without this
    // the 0 after reopening would prove nothing.
    QCOMPARE(t->scalar(notParallel).toLongLong(), 2);
    t.reopen();
    QCOMPARE(t->scalar(notParallel).toLongLong(), 0);
    // The functions must still be callable and give the right year after reopening has changed
    // their marking.
    QCOMPARE(DbValue::toInt64(t->scalar(QStringLiteral("SELECT year_of(CAST('2024-02-29' AS DATE))"))), 2024);
}

void tst_DbValues::datePartsOverTheCalendar()
{
    // Every 13th day of four centuries and the days around each new year and leap day: year,
    // month, day and weekday of each agree with the calendar.
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine);
    t->exec(QStringLiteral("CREATE TABLE fx (d DATE, ts TIMESTAMP)"));
    // A step of 13 days shares no factor with 7, so the weekdays are all visited in turn. The
    // 146097 days of four centuries give 11239 dates.
    QList<QDate> dates;
    for (QDate d(1800, 1, 1); d < QDate(2200, 1, 1); d = d.addDays(13))
        dates << d;
    // 1900 and 2100 divide by 4 but are not leap years, while 2000 is, so the century rule is
    // covered. The new year dates are added again for each day of the inner loop; the table has no
    // key, so the repeats are allowed and are counted in dates as well.
    for (int y : {1900, 1999, 2000, 2023, 2024, 2100})
        for (QDate d = QDate(y, 2, 26); d <= QDate(y, 3, 2); d = d.addDays(1))
            dates << d << QDate(y, 12, 31) << QDate(y + 1, 1, 1);
    {
        // One transaction spares a commit for each of more than eleven thousand inserts. The block
        // ends the transaction and the statement before the rows are read.
        DbTransaction tx(t.db());
        DbQuery ins(t.db(), QStringLiteral("INSERT INTO fx (d, ts) VALUES (?, ?)"));
        // The last second of the day is the most telling time: rounding up or a shift to a later
        // time zone would move the timestamp into the next day.
        for (const QDate &d : std::as_const(dates))
            ins.bind(0, d).bind(1, QDateTime(d, QTime(23, 59, 59))).exec();
        tx.commit();
    }
    // Needs no ORDER BY, as each row carries the date its own parts are checked against.
    DbQuery q(t.db(), QStringLiteral("SELECT d, year_of(d), month_of(d), day_of(d), iso_weekday(d), year_of(ts), month_of(ts),"
                                     " day_of(ts), iso_weekday(ts), hour_of(ts) FROM fx"));
    q.exec();
    int rows = 0;
    while (q.next()) {
        const QDate d = q.date(0);
        const QList<int> expected = {d.year(), d.month(), d.day(), d.dayOfWeek(), d.year(), d.month(), d.day(), d.dayOfWeek(), 23};
        QList<int> got;
        for (int c = 1; c <= 9; ++c)
            got << q.integer(c);
        QCOMPARE(got, expected);
        ++rows;
    }
    // An empty or shortened result would pass the loop without a failure, so the number of rows is
    // checked too.
    QCOMPARE(rows, dates.size());
}

// Date parts and hour stand apart: a plain date has a year but no hour, a plain time an hour but
// no year. Text that is no valid date or time must give NULL for all three and raise no error.
void tst_DbValues::datePartsOfStoredText_data()
{
    // What SQLite may hold in a date or time column besides the program's own ISO texts.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QVariant>("year");
    QTest::addColumn<QVariant>("weekday");
    QTest::addColumn<QVariant>("hour");
    QTest::newRow("date") << "2024-02-29" << QVariant(2024) << QVariant(4) << QVariant();
    QTest::newRow("timestamp") << "2026-12-13 07:30:00" << QVariant(2026) << QVariant(7) << QVariant(7);
    QTest::newRow("time") << "18:45:00" << QVariant() << QVariant() << QVariant(18);
    QTest::newRow("time with milliseconds") << "09:05:00.250" << QVariant() << QVariant() << QVariant(9);
    // The form is right but 2023 has no February 29. NULL is expected, not a date carried over to
    // March 1.
    QTest::newRow("no such day") << "2023-02-29" << QVariant() << QVariant() << QVariant();
    QTest::newRow("month 13") << "2024-13-01" << QVariant() << QVariant() << QVariant();
    QTest::newRow("year 0") << "0000-01-01" << QVariant() << QVariant() << QVariant();
    QTest::newRow("slashes") << "2024/02/29" << QVariant() << QVariant() << QVariant();
    QTest::newRow("short") << "2024-2-9" << QVariant() << QVariant() << QVariant();
    QTest::newRow("empty") << "" << QVariant() << QVariant() << QVariant();
    // Fifteen characters and 45 bytes in UTF-8, longer than a date by either count, so length
    // alone must not let a text through.
    QTest::newRow("text") << "あいうえおかきくけこさしすせそ" << QVariant() << QVariant() << QVariant();
}

void tst_DbValues::datePartsOfStoredText()
{
    QFETCH_GLOBAL(DbEngine, engine);
    if (engine != DbEngine::SQLite)
        QSKIP("PostgreSQL holds only valid dates and times in such columns");
    QFETCH(QString, stored);
    QFETCH(QVariant, year);
    QFETCH(QVariant, weekday);
    QFETCH(QVariant, hour);
    TestDatabase t(engine);
    // TEXT affinity makes SQLite keep the string just as it was bound.
    t->exec(QStringLiteral("CREATE TABLE fx (v TEXT)"));
    DbQuery ins(t.db(), QStringLiteral("INSERT INTO fx (v) VALUES (?)"));
    ins.bind(0, stored).exec();
    DbQuery q(t.db(), QStringLiteral("SELECT year_of(v), iso_weekday(v), hour_of(v) FROM fx"));
    q.exec();
    QVERIFY(q.next());
    const QList<QVariant> expected = {year, weekday, hour};
    for (int c = 0; c < 3; ++c) {
        if (!expected[c].isValid())
            QVERIFY2(q.isNull(c), qPrintable(QStringLiteral("column %1: %2").arg(c).arg(q.value(c).toString())));
        else
            QCOMPARE(q.integer(c), expected[c].toInt());
    }
}

// Each row names a column of createValues and two parameter values, and tells whether storing the
// second would leave the same thing in the column as the first did.
void tst_DbValues::storedFormsCompared_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("stored"); // written to the column, as DbValue::param gives it
    QTest::addColumn<QVariant>("param");  // compared with the value read back
    QTest::addColumn<bool>("same");
    const QVariant null = DbValue::param(Null);
    const auto p = [](const auto &v) { return DbValue::param(v); };
    QTest::newRow("text") << "t" << p(u"棚の奥"_qs) << p(u"棚の奥"_qs) << true;
    QTest::newRow("text with a space more") << "t" << p(u"ab"_qs) << p(u"ab "_qs) << false;
    // NULL and empty text count as different in both directions, and a NULL matches another NULL,
    // unlike SQL's own equality.
    QTest::newRow("empty text is no NULL") << "t" << p(u""_qs) << null << false;
    QTest::newRow("NULL is no empty text") << "t" << null << p(u""_qs) << false;
    QTest::newRow("NULL") << "t" << null << null << true;
    QTest::newRow("money") << "m" << p(Currency::fromYen(100)) << p(Currency::fromYen(100)) << true;
    QTest::newRow("money below zero") << "m" << p(Currency::fromYen(-5)) << p(Currency::fromYen(-5)) << true;
    QTest::newRow("money of the other sign") << "m" << p(Currency::fromYen(5)) << p(Currency::fromYen(-5)) << false;
    QTest::newRow("money 0 is no NULL") << "m" << p(Currency()) << null << false;
    QTest::newRow("money beyond 32 bits") << "m" << p(qint64(1) << 40) << p((qint64(1) << 40) + 1) << false;
    QTest::newRow("date") << "d" << p(QDate(2024, 4, 10)) << p(QDate(2024, 4, 10)) << true;
    QTest::newRow("date a day on") << "d" << p(QDate(2024, 4, 10)) << p(QDate(2024, 4, 11)) << false;
    QTest::newRow("flag") << "b" << p(true) << p(true) << true;
    QTest::newRow("flag off") << "b" << p(true) << p(false) << false;
    QTest::newRow("real") << "r" << p(2.05) << p(2.05) << true;
    // No tolerance here: 0.30000000000000004 and 0.3 are different stored values.
    QTest::newRow("real a bit off") << "r" << p(0.1 + 0.2) << p(0.3) << false;
    // The two zeros are equal as numbers but differ in their sign bit, so they do not count as the
    // same stored form.
    QTest::newRow("zero and minus zero") << "r" << p(0.0) << p(-0.0) << false;
    // The kind counts as well as the number: a real 12.0 does not match an integer 12. The width
    // of an integer does not matter, as the next row shows with int and qint64.
    QTest::newRow("real given as an integer") << "r" << p(12.0) << p(12) << false;
    QTest::newRow("integer") << "i" << p(7) << p(qint64(7)) << true;
    QTest::newRow("integer one more") << "i" << p(7) << p(8) << false;
}

// Whether a value read back from its column is what writing a parameter stores: the same on
// both engines, whatever kind the driver reads each column as.
void tst_DbValues::storedFormsCompared()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, column);
    QFETCH(QVariant, stored);
    QFETCH(QVariant, param);
    QFETCH(bool, same);
    TestDatabase t(engine);
    createValues(t.db());
    // A column name cannot be a bound parameter, so it is put into the text; the names come from
    // the data rows above.
    DbQuery insert(t.db(), QStringLiteral("INSERT INTO vals (id, %1) VALUES (1, ?)").arg(column));
    // Binds on the underlying query because stored has already been through DbValue::param.
    insert.sqlQuery().bindValue(0, stored);
    insert.exec();
    DbQuery read(t.db(), QStringLiteral("SELECT %1 FROM vals").arg(column));
    QVERIFY(read.first());
    QCOMPARE(DbValue::isStoredAs(read.value(0), param), same);
    if (engine != DbEngine::SQLite)
        return;
    // The same comparison made on the engine's own statement, without a QVariant of the column.
    sqlite3_stmt *st = nullptr;
    QCOMPARE(sqlite3_prepare_v2(t.db().sqliteHandle(), qPrintable(QStringLiteral("SELECT %1 FROM vals").arg(column)), -1, &st, nullptr),
             SQLITE_OK);
    QCOMPARE(sqlite3_step(st), SQLITE_ROW);
    // The result is kept and the statement finalized before the comparison, since a failing
    // QCOMPARE returns at once and would leave the statement open on the connection.
    const bool raw = SqliteColumnIsStoredAs(st, 0, param);
    sqlite3_finalize(st);
    QCOMPARE(raw, same);
}

// The texts that look like numbers or dates matter most, for there the readers must agree on what
// converts, what gives an empty value and what raises. The last row has ten characters, as an ISO
// date has, but digits in place of the dashes.
void tst_DbValues::keyListRowsReadAsQueries_data()
{
    // What a column may hold (SQLite keeps any kind of value in a column without a type), bound
    // as it is.
    QTest::addColumn<QVariant>("value");
    QTest::newRow("integer") << QVariant(qlonglong(-1234567));
    QTest::newRow("integer beyond int") << QVariant(qlonglong(5000000000));
    QTest::newRow("real") << QVariant(2.75);
    QTest::newRow("NULL") << QVariant();
    QTest::newRow("text") << QVariant(u"鶏ガラ スープ"_qs);
    QTest::newRow("empty text") << QVariant(u""_qs);
    QTest::newRow("text of a number") << QVariant(u"42"_qs);
    QTest::newRow("text of a decimal") << QVariant(u"-3.5"_qs);
    QTest::newRow("date") << QVariant(u"2024-10-31"_qs);
    QTest::newRow("timestamp") << QVariant(u"2024-02-29 12:30:00"_qs);
    QTest::newRow("no such day") << QVariant(u"2023-02-29"_qs);
    QTest::newRow("short date") << QVariant(u"2024-2-9"_qs);
    QTest::newRow("slashes") << QVariant(u"2024/10/31"_qs);
    QTest::newRow("digits where the dashes go") << QVariant(u"2024010310"_qs);
}

// Reads the same rows through RunForKeyList and ReadForKeyList and expects equal results from each
// typed reader. It compares the two paths with each other and does not say what the right reading
// is.
void tst_DbValues::keyListRowsReadAsQueries()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QVariant, value);
    TestDatabase t(engine);
    // Without a declared type SQLite keeps the integer, real or text as bound. PostgreSQL needs a
    // type, so there the column is TEXT and the value is bound as its text, with NULL left as
    // NULL.
    t->exec(engine == DbEngine::SQLite ? u"CREATE TABLE kl (k INTEGER, v)"_qs : u"CREATE TABLE kl (k BIGINT, v TEXT)"_qs);
    // The value, another text, the value again, the same text twice: rows repeat texts.
    DbQuery ins(t.db(), u"INSERT INTO kl (k, v) VALUES (?, ?)"_qs);
    const QVariant bound = engine == DbEngine::SQLite || value.isNull() ? value : QVariant(value.toString());
    // The order covers a text that changes, one that returns after another, and one that repeats
    // in the next row. A reader that reuses the previous row's text wrongly would differ in one of
    // these.
    const QList<QVariant> column{bound, QVariant(u"別"_qs), bound, QVariant(u"別"_qs), QVariant(u"別"_qs)};
    for (qsizetype k = 0; k < column.size(); ++k) {
        ins.sqlQuery().bindValue(0, int(k));
        ins.sqlQuery().bindValue(1, column[k]);
        ins.exec();
    }
    // Each reading as text, or what it raises.
    const auto read = [](auto &&f) {
        // An exception becomes a plain word, so a reading that fails in one path must fail in the
        // other too. The kind of exception and its message are not compared.
        try {
            return f();
        } catch (const std::exception &) {
            return u"raises"_qs;
        }
    };
    // Takes either row type, as DbQuery and KeyListRow offer the same reader names. Seventeen
    // significant digits are enough to tell any two different doubles apart.
    const auto readings = [&](const auto &row) {
        return QStringList{read([&] { return row.text(1); }),
                           read([&] { return QString::number(row.int64(1)); }),
                           read([&] { return QString::number(row.integer(1)); }),
                           read([&] { return QString::number(row.real(1), 'g', 17); }),
                           read([&] { return QString::number(row.money(1).raw()); }),
                           read([&] { return row.date(1).toString(Qt::ISODate); })};
    };
    QStringList byQuery, byReader;
    // ORDER BY k puts the rows of both paths in the same order, which the comparison of the lists
    // relies on.
    const QString sql = u"SELECT k, v FROM kl WHERE k IN (%1) ORDER BY k"_qs;
    const QList<qint64> keys{0, 1, 2, 3, 4};
    RunForKeyList(t.db(), sql, keys, [&](DbQuery &q) { byQuery += readings(q); });
    ReadForKeyList(t.db(), sql, keys, [&](const KeyListRow &row) { byReader += readings(row); });
    // Five rows with six readings each make 30. Without this check two empty lists would compare
    // as equal.
    QCOMPARE(byQuery.size(), 5 * 6);
    QCOMPARE(byReader, byQuery);
}

QTEST_GUILESS_MAIN(tst_DbValues)
#include "tst_dbvalues.moc"
