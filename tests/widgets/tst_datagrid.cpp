// The list grid shows a query's rows as the list pages need them: money, numbers and dates in
// their pictures, the current row's fields readable by name, on both engines.
#include "TestDatabase.h"

#include "data/DbQuery.h"
#include "widgets/ui/DataGrid.h"

#include <QSqlError>
#include <ctime>
#include <QSqlQuery>
#include <QSqlRecord>

// Checks DataGrid against real tables, with the whole set repeated for each engine row that
// initTestCase_data adds. Most tests go the same way: construct a TestDatabase, fill it with
// createSlips, declare columns, open a DbQuery in the grid, then read the result back. Results are
// read on two levels: shown() gives the text a cell displays, while DataGrid::value() gives the
// field behind it. The last test makes a table of its own and uses Qt's SQL driver as the
// reference instead of written-down answers. Nothing is shared between tests but the time zone,
// which initTestCase sets before any of them runs.
class tst_DataGrid : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Rows added here are global data: Qt Test runs every test once per row, and multiplies them
    // with a test's own _data rows. Each test fetches its row with QFETCH_GLOBAL.
    void initTestCase_data() { AddEngineRows(); }
    void initTestCase();
    void showsRowsInTheirPictures();
    void locateAndRefresh();
    void calculatedColumns();
    void failingQueryRaises();
    void parametersPickTheRows_data();
    void parametersPickTheRows();
    void valuesAsTheDriverReadsThem_data();
    void valuesAsTheDriverReadsThem();
};

// The clock of the program's users: a time read as another zone's shows hours off.
void tst_DataGrid::initTestCase()
{
    qputenv("TZ", "Asia/Tokyo");
    // Changing the variable alone is not enough: tzset() makes the C library take up the new zone
    // for its later time conversions.
    tzset();
}

namespace {
// Three rows picked for their edges: id 1 is complete, id 2 has no date and zeros for money and
// quantity, id 3 has no name and negative numbers. The tests count on these ids and values, so a
// change here changes their expected texts.
void createSlips(Db &db)
{
    // Money is stored in the BIGINT as ten-thousandths: 1234567.5 is held as 12345675000, and a
    // raw 10000 reads as 1.
    db.exec(QStringLiteral("CREATE TABLE slips (id INTEGER NOT NULL PRIMARY KEY, sdate DATE, name VARCHAR(40), "
                           "total BIGINT, qty DOUBLE PRECISION, closed SMALLINT)"));
    DbQuery q(db, QStringLiteral("INSERT INTO slips (id, sdate, name, total, qty, closed) VALUES (?, ?, ?, ?, ?, ?)"));
    q.bind(0, 1).bind(1, QDate(2024, 4, 1)).bind(2, QStringLiteral("山田商店")).bind(3, *Currency::parse(u"1234567.5"))
        .bind(4, 2.5).bind(5, true).exec();
    // The zeros are stored values, not NULLs. They exercise the mask that shows nothing for zero
    // and the division by a zero quantity.
    q.bind(0, 2).bind(1, Null).bind(2, QStringLiteral("佐藤食堂")).bind(3, Currency()).bind(4, 0.0).bind(5, false).exec();
    q.bind(0, 3).bind(1, QDate(2024, 12, 31)).bind(2, Null).bind(3, *Currency::parse(u"-800")).bind(4, -1.25).bind(5, false).exec();
}

// The columns name their fields without regard to the query's order or letter case: "ID" finds the
// field selected as id. Its width of -1 makes it a hidden column that still counts as one.
std::vector<DataColumn> slipColumns()
{
    return {
        DataColumn(QStringLiteral("sdate"), QStringLiteral("日付"), 80, FieldKind::Date).centred(),
        DataColumn(QStringLiteral("name"), QStringLiteral("得意先"), 160),
        DataColumn(QStringLiteral("total"), QStringLiteral("合計"), 100, FieldKind::Money).masked(QStringLiteral("#,###")),
        DataColumn(QStringLiteral("qty"), QStringLiteral("数量"), 60, FieldKind::Real).masked(QStringLiteral("###.###")),
        DataColumn(QStringLiteral("ID"), QStringLiteral("ID"), -1, FieldKind::Integer),
    };
}

// Goes through the model's display role, so it sees formatting, masks and calculated columns, and
// gives an empty string for a cell that shows nothing.
QString shown(const DataGrid &g, int row, int col)
{
    return g.model()->index(row, col).data().toString();
}
} // namespace

void tst_DataGrid::showsRowsInTheirPictures()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine);
    MT_TRY(createSlips(t.db()));
    DataGrid g;
    g.setColumns(slipColumns());
    DbQuery q(t.db(), QStringLiteral("SELECT id, sdate, name, total, qty FROM slips ORDER BY id"));
    MT_TRY(g.open(q));
    QCOMPARE(g.recordCount(), 3);
    // All five declared columns are counted, the hidden one too.
    QCOMPARE(g.model()->columnCount(), 5);
    QCOMPARE(g.model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("合計"));
    QCOMPARE(shown(g, 0, 0), QStringLiteral("2024/04/01"));
    QCOMPARE(shown(g, 0, 1), QStringLiteral("山田商店"));
    // The mask has no decimals, so 1234567.5 is rounded up for display; the field itself keeps its
    // half, as the check by name below shows.
    QCOMPARE(shown(g, 0, 2), QStringLiteral("1,234,568"));
    QCOMPARE(shown(g, 0, 3), QStringLiteral("2.5"));
    // Record 1 shows nothing for two different reasons: its date is NULL, while its total is a
    // real zero that "#,###" leaves blank.
    QCOMPARE(shown(g, 1, 0), QString());
    QCOMPARE(shown(g, 1, 2), QString());
    QCOMPARE(shown(g, 2, 1), QString());
    QCOMPARE(shown(g, 2, 2), QStringLiteral("-800"));
    QCOMPARE(shown(g, 2, 3), QStringLiteral("-1.25"));
    QVERIFY(g.isColumnHidden(4));
    // Opening makes the first record current without any call to locate().
    QCOMPARE(g.currentRecord(), 0);
    // Fields are read by name whatever case the engine gives them.
    QCOMPARE(DbValue::toMoney(g.currentValue(QStringLiteral("Total"))), *Currency::parse(u"1234567.5"));
    QCOMPARE(DbValue::toInt(g.value(2, QStringLiteral("ID"))), 3);
}

void tst_DataGrid::locateAndRefresh()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine);
    MT_TRY(createSlips(t.db()));
    DataGrid g;
    g.setColumns(slipColumns());
    DbQuery q(t.db(), QStringLiteral("SELECT id, sdate, name, total, qty FROM slips WHERE id >= ? ORDER BY id"));
    // With the lower bound 2 the grid holds ids 2 and 3 as records 0 and 1, so record numbers and
    // ids differ and cannot be mistaken for each other.
    q.bind(0, 2);
    MT_TRY(g.open(q));
    QCOMPARE(g.recordCount(), 2);
    QVERIFY(g.locate(QStringLiteral("id"), 3));
    QCOMPARE(g.currentRecord(), 1);
    // Id 1 is in the table but not in the query's rows. A search that fails must leave the current
    // record where it was.
    QVERIFY(!g.locate(QStringLiteral("id"), 1));
    QCOMPARE(g.currentRecord(), 1);

    // The row is added behind the grid's back, and only refresh() brings it in. The refreshed
    // query must keep its bound 2: ids 2, 3 and 4 make three records, and the current one is still
    // record 1.
    MT_TRY(t->exec(QStringLiteral("INSERT INTO slips (id, name, total) VALUES (4, 'x', 10000)")));
    MT_TRY(g.refresh());
    QCOMPARE(g.recordCount(), 3);
    QCOMPARE(g.currentRecord(), 1);
    QCOMPARE(shown(g, 2, 2), QStringLiteral("1"));
    // After close() the grid must report no records as well as not being open.
    g.close();
    QCOMPARE(g.recordCount(), 0);
    QVERIFY(!g.isOpen());
}

void tst_DataGrid::calculatedColumns()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine);
    MT_TRY(createSlips(t.db()));
    DataGrid g;
    // A field the query lacks, computed from the row's fields; and a field it has, shown otherwise.
    g.setColumns({
        DataColumn(QStringLiteral("perUnit"), QStringLiteral("単価"), 80, FieldKind::Money)
            .masked(QStringLiteral("#,##0"))
            .calculated([](const DataGrid &grid, int row) -> QVariant {
                // The function reads fields by name from the query's row, so qty and total need no
                // column of their own here.
                const double qty = DbValue::toReal(grid.value(row, QStringLiteral("qty")));
                // An invalid QVariant leaves the cell empty; this is what id 2 shows, and it keeps
                // the division below from meeting a zero.
                if (qty == 0)
                    return QVariant();
                // A Money column takes the raw ten-thousandths, so the quotient stays in that
                // scale: 12345675000 / 2.5 = 4938270000, shown as 493,827. For id 3, -8000000 /
                // -1.25 = 6400000, shown as 640.
                return qlonglong(DbValue::toMoney(grid.value(row, QStringLiteral("total"))).raw() / qty);
            }),
        DataColumn(QStringLiteral("name"), QStringLiteral("得意先"), 160).calculated([](const DataGrid &grid, int row) -> QVariant {
            // The column has the same name as the field it reads. That works because value()
            // prefers the query's field; if it preferred the calculated one, this function would
            // call itself without end.
            return DbValue::toText(grid.value(row, QStringLiteral("name"))) + QStringLiteral("様");
        }),
    });
    DbQuery q(t.db(), QStringLiteral("SELECT id, name, total, qty FROM slips ORDER BY id"));
    MT_TRY(g.open(q));
    QCOMPARE(shown(g, 0, 0), QStringLiteral("493,827"));
    QCOMPARE(shown(g, 1, 0), QString());
    QCOMPARE(shown(g, 2, 0), QStringLiteral("640"));
    QCOMPARE(shown(g, 0, 1), QStringLiteral("山田商店様"));
    // value() reads the query's field where there is one, the calculated one elsewhere.
    QCOMPARE(DbValue::toText(g.value(0, QStringLiteral("name"))), QStringLiteral("山田商店"));
    QCOMPARE(DbValue::toMoney(g.value(2, QStringLiteral("perUnit"))), Currency::fromYen(640));
    // Row 5 is past the three records, and asking for it must give an invalid value even for a
    // calculated column.
    QVERIFY(!g.value(5, QStringLiteral("perUnit")).isValid());
}

void tst_DataGrid::failingQueryRaises()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine);
    DataGrid g;
    g.setColumns(slipColumns());
    // The query is built inside the lambda along with the opening, so a DbError counts whichever
    // of the two steps raises it.
    const auto run = [&] {
        DbQuery q(t.db(), QStringLiteral("SELECT id FROM no_such_table"));
        g.open(q);
    };
    QVERIFY_THROWS_EXCEPTION(DbError, run());
    // The failed opening must leave the grid empty.
    QCOMPARE(g.recordCount(), 0);
}

// Each row gives a statement, its parameters in order of their question marks, and the ids
// expected, in order, joined with commas.
void tst_DataGrid::parametersPickTheRows_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantList>("params");
    QTest::addColumn<QString>("ids");
    const QString select = QStringLiteral("SELECT id, sdate, name, total, qty FROM slips WHERE ");
    QTest::newRow("a text") << select + QStringLiteral("name = ? ORDER BY id") << QVariantList{DbValue::param(QStringLiteral("佐藤食堂"))}
                            << QStringLiteral("2");
    // Only id 1 fits: id 3 is dated in December, and the NULL date of id 2 compares as unknown, so
    // it is not picked.
    QTest::newRow("a date") << select + QStringLiteral("sdate <= ? ORDER BY id") << QVariantList{DbValue::param(QDate(2024, 6, 30))}
                            << QStringLiteral("1");
    // The total of id 2 is exactly zero and so not below zero; that row comes in through the
    // second parameter, and id 3 through its -800.
    QTest::newRow("money and a number")
        << select + QStringLiteral("total < ? OR id = ? ORDER BY id")
        << QVariantList{DbValue::param(Currency()), DbValue::param(2)} << QStringLiteral("2,3");
    // The column is a SMALLINT, so this checks that a Boolean parameter is put in a form that
    // compares with it.
    QTest::newRow("a Boolean") << QStringLiteral("SELECT id FROM slips WHERE closed = ? ORDER BY id")
                               << QVariantList{DbValue::param(true)} << QStringLiteral("1");
    // The descending order shows that the grid keeps the order of the statement.
    QTest::newRow("none") << QStringLiteral("SELECT id, name FROM slips ORDER BY id DESC") << QVariantList{} << QStringLiteral("3,2,1");
}

// The rows a statement's parameters pick, whatever their kinds, read again alike.
void tst_DataGrid::parametersPickTheRows()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, sql);
    QFETCH(QVariantList, params);
    QFETCH(QString, ids);
    TestDatabase t(engine);
    MT_TRY(createSlips(t.db()));
    DataGrid g;
    DbQuery q(t.db(), sql);
    // The values have already been through DbValue::param, so they are bound straight to the
    // underlying QSqlQuery, by position from 0.
    for (int i = 0; i < params.size(); ++i)
        q.sqlQuery().bindValue(i, params[i]);
    MT_TRY(g.open(q));
    // Joining the ids compares the number of rows, their identity and their order in one check.
    const auto read = [&g] {
        QStringList found;
        for (int r = 0; r < g.recordCount(); ++r)
            found << QString::number(DbValue::toInt(g.value(r, QStringLiteral("id"))));
        return found.join(u',');
    };
    QCOMPARE(read(), ids);
    // Without declared columns the grid shows the query's fields under their names.
    QCOMPARE(g.model()->headerData(0, Qt::Horizontal).toString().toLower(), QStringLiteral("id"));
    // Reading again must use the same bound values, or the second list would differ from the
    // first.
    MT_TRY(g.refresh());
    QCOMPARE(read(), ids);
}

void tst_DataGrid::valuesAsTheDriverReadsThem_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantList>("params");
    QTest::newRow("columns of every kind")
        << QStringLiteral("SELECT id, small, whole, big, real, name, note, day, at_time, stamp, pic FROM kinds ORDER BY id")
        << QVariantList{};
    // These columns get their types from the engine, not from the table. The two rows that share a
    // name give SUM 8995000000123, '現金' from the smallest small of 0, and '31日'; the row of NULLs
    // forms a group of its own with '' and '0日'.
    QTest::newRow("words and sums made by the engine")
        << QStringLiteral("SELECT name, COUNT(*) AS n, SUM(big) AS total, MAX(real) AS top, "
                          "CASE WHEN MIN(small) = 0 THEN '現金' WHEN MIN(small) = 1 THEN '掛' ELSE '' END AS deal, "
                          "CAST(COALESCE(MAX(whole), 0) AS VARCHAR(6)) || '日' AS closing, "
                          "CAST(NULL AS VARCHAR(10)) AS absent FROM kinds GROUP BY name ORDER BY name")
        << QVariantList{};
    // The name picks ids 1 and 3, big picks 3 again, no real is below -1, and the note picks 4. Id
    // 2, all NULLs, matches nothing.
    QTest::newRow("parameters of each kind")
        << QStringLiteral("SELECT id, name, note FROM kinds WHERE name = ? OR big = ? OR real < ? "
                          "OR COALESCE(note, ?) = 'ー' ORDER BY id")
        << QVariantList{DbValue::param(QStringLiteral("喫茶「ポプラ」")), DbValue::param(qint64(-5000000000)),
                        DbValue::param(-1.0), DbValue::param(Null)};
    // The quoted mark is text and takes no parameter. The single value belongs to id > ?, which
    // leaves ids 2 to 4.
    QTest::newRow("a question mark inside a text")
        << QStringLiteral("SELECT id, '?' AS mark, name FROM kinds WHERE id > ? ORDER BY id") << QVariantList{DbValue::param(1)};
}

// Every value the grid reads (NULLs, Japanese texts, numbers of each size, dates and times, what
// the engine computes) is the value the Qt driver gives for the same statement: the windows read
// the same whether the grid reads the rows itself or through the driver.
void tst_DataGrid::valuesAsTheDriverReadsThem()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, sql);
    QFETCH(QVariantList, params);
    TestDatabase t(engine);
    // The type for bytes is the one part of the table that differs by engine.
    MT_TRY(t->exec(QStringLiteral("CREATE TABLE kinds (id INTEGER NOT NULL PRIMARY KEY, small SMALLINT, whole INTEGER, "
                                  "big BIGINT, real DOUBLE PRECISION, name VARCHAR(40), note VARCHAR(200), day DATE, "
                                  "at_time TIME, stamp TIMESTAMP, pic %1)")
                       .arg(t->isPostgres() ? QStringLiteral("BYTEA") : QStringLiteral("BLOB"))));
    DbQuery insert(t.db(), QStringLiteral("INSERT INTO kinds (id, small, whole, big, real, name, note, day, at_time, stamp, pic) "
                                          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // The bytes hold a zero, 0xFF, a backslash and a quote, which careless escaping would spoil.
    // The length 5 is given because the zero would otherwise end the array at once.
    MT_TRY(insert.bind(0, 1).bind(1, 0).bind(2, 31).bind(3, qint64(9000000000123)).bind(4, 2.5)
               .bind(5, QStringLiteral("喫茶「ポプラ」")).bind(6, QStringLiteral("月末締め、翌月払い"))
               .bind(7, QDate(2024, 2, 29)).bind(8, QTime(23, 59, 58, 250)).bind(9, QDateTime(QDate(2024, 3, 31), QTime(8, 5, 1)))
               .bind(10, QByteArray("\x00\xff\\x'", 5)).exec());
    // A NULL in every column but the key, so that each type is read as NULL once.
    MT_TRY(insert.bind(0, 2).bind(1, Null).bind(2, Null).bind(3, Null).bind(4, Null).bind(5, Null).bind(6, Null)
               .bind(7, Null).bind(8, Null).bind(9, Null).bind(10, Null).exec());
    // Empty text and empty bytes stand here against the NULLs of id 2. The times add midnight and
    // a fraction of 5 milliseconds.
    MT_TRY(insert.bind(0, 3).bind(1, 1).bind(2, -20).bind(3, qint64(-5000000000)).bind(4, -0.125)
               .bind(5, QStringLiteral("喫茶「ポプラ」")).bind(6, QStringLiteral(""))
               .bind(7, QDate(1999, 12, 31)).bind(8, QTime(0, 0)).bind(9, QDateTime(QDate(2000, 1, 1), QTime(0, 0, 0, 5)))
               .bind(10, QByteArray("")).exec());
    // Half-width kana, a double close to zero, and six bytes that are the UTF-8 of two characters
    // but must come back as plain bytes.
    MT_TRY(insert.bind(0, 4).bind(1, 2).bind(2, 0).bind(3, qint64(0)).bind(4, 1e-300).bind(5, QStringLiteral("ｶﾌｪ ﾙﾎﾟ"))
               .bind(6, QStringLiteral("ー")).bind(7, Null).bind(8, Null).bind(9, Null).bind(10, QByteArray("写真", 6)).exec());

    // The reference reads the same statement over the same connection, so both sides see the same
    // data.
    QSqlQuery driver(t->connection());
    QVERIFY2(driver.prepare(sql), qPrintable(driver.lastError().text()));
    for (int i = 0; i < params.size(); ++i)
        driver.bindValue(i, params[i]);
    QVERIFY2(driver.exec(), qPrintable(driver.lastError().text()));

    DataGrid g;
    DbQuery q(t.db(), sql, false);
    for (int i = 0; i < params.size(); ++i)
        q.sqlQuery().bindValue(i, params[i]);
    MT_TRY(g.open(q));
    // The first pass checks the rows as opened, the second the rows after the refresh() that ends
    // the first.
    for (int pass = 0; pass < 2; ++pass) {
        // The first pass leaves the driver's query past its last row, so it is wound back before
        // each comparison.
        driver.seek(QSql::BeforeFirstRow);
        int row = 0;
        const QSqlRecord record = driver.record();
        while (driver.next()) {
            for (int c = 0; c < record.count(); ++c) {
                const QVariant expected = driver.value(c);
                // Fields are matched by name, so each statement in the data needs distinct column
                // names.
                const QVariant got = g.value(row, record.fieldName(c));
                const QString where = QStringLiteral("row %1 %2: %3 (%4) / %5 (%6)")
                                          .arg(row)
                                          .arg(record.fieldName(c), got.toString(), QString::fromLatin1(got.metaType().name()),
                                               expected.toString(), QString::fromLatin1(expected.metaType().name()));
                // The type is compared first because QVariant's equality converts between number
                // types: an int 1 equals a 64-bit 1.
                QVERIFY2(got.metaType() == expected.metaType(), qPrintable(where));
                // Checked apart from the value, so that a NULL text cannot pass for an empty one.
                QVERIFY2(got.isNull() == expected.isNull(), qPrintable(where));
                QVERIFY2(got == expected, qPrintable(where));
            }
            ++row;
        }
        // The loop walks only the driver's rows; this catches any extra ones in the grid.
        QCOMPARE(g.recordCount(), row);
        // With no rows at all the comparisons above would pass without having checked anything.
        QVERIFY(row > 0);
        // Read again, the rows are the same.
        MT_TRY(g.refresh());
    }
}

// Supplies main() with a QApplication, which the grid needs as a widget.
QTEST_MAIN(tst_DataGrid)
#include "tst_datagrid.moc"
