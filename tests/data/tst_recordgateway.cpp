// Whole rows through the record gateway: the column rules on every write (nothing stored when a
// value is refused), the NULL rules, identities, rows changed by another seat, the in-use helper and
// plain structs mapped onto rows.
#include "TestDatabase.h"

#include "data/DbQuery.h"
#include "data/InUse.h"
#include "data/Record.h"
#include "data/RecordGateway.h"
#include "data/Schema.h"

// The tests build their own database with the current schema, so counts and identities start
// afresh and no test depends on another having run. Two-seat tests open two connections to the
// same database and keep one gateway on each.
class tst_RecordGateway : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test takes these rows as global data: it runs each test once per engine row, and again
    // for each row of the test's own _data function. QFETCH_GLOBAL picks up the engine.
    void initTestCase_data() { AddEngineRows(); }
    void columnRules_data();
    void columnRules();
    void nullRules_data();
    void nullRules();
    void insertReturnsIdentityAndDefaults();
    void insertAllWritesEveryRowOrNone();
    void bulkValuesStoreWhatRecordsStore_data();
    void bulkValuesStoreWhatRecordsStore();
    void secondSeatGetsChangedByOther();
    void deleteOfAMovedRowGetsChangedByOther();
    void stampIsAlwaysLater();
    void stampWrittenElsewhereComparesExactly();
    void tableWithoutVersionComparesEveryColumn();
    void inUseFindsEveryUse();
    void inUseFailsClosed();
    void structKeepsUnknownColumns();
};

namespace {

// Throws instead of handing back a null pointer, so a misspelt table name ends the test with a
// reason rather than a crash.
const TableDef &table(const QString &name)
{
    const TableDef *t = FindTable(name);
    if (!t)
        throw std::invalid_argument("no such table");
    return *t;
}

// A table name cannot be bound as a parameter, so it is joined into the statement; the tests pass
// fixed names.
qint64 count(Db &db, const QString &table)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toLongLong();
}

// One column of one row as the database holds it.
QVariant stored(Db &db, const QString &table, const QString &column, const QString &key, const QVariant &keyValue)
{
    DbQuery q(db, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(SqlName(column), table, key));
    // The key is bound on the underlying QSqlQuery as the variant it is, without going through
    // DbQuery::bind. A caller with a date key therefore converts it with DbValue::param first.
    q.sqlQuery().bindValue(0, keyValue);
    // A missing row gives a text that no test stores, so it cannot be mistaken for a NULL or an
    // empty value.
    if (!q.first())
        return QStringLiteral("<no row>");
    return q.value(0);
}

// Lets the engine itself decide about NULL, so the answer does not depend on how a driver or
// Record converts an empty value. A missing row answers false, the same as a value that is not
// NULL.
bool storedIsNull(Db &db, const QString &table, const QString &column, const QString &key, const QVariant &keyValue)
{
    DbQuery q(db, QStringLiteral("SELECT CASE WHEN %1 IS NULL THEN 1 ELSE 0 END FROM %2 WHERE %3 = ?")
                      .arg(SqlName(column), table, key));
    q.sqlQuery().bindValue(0, keyValue);
    return q.first() && q.integer(0) == 1;
}

// The company row's number is looked up rather than assumed. The schema must already have put that
// row there, since nullRules loads it and uses the result unchecked.
qint64 firstFoundInfo(Db &db)
{
    return db.scalar(QStringLiteral("SELECT MIN(RecordID) FROM FoundInfo")).toLongLong();
}

} // namespace

// ---- column rules -------------------------------------------------------------------------------

void tst_RecordGateway::columnRules_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("caption"); // given to the gateway when not empty
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("kind");         // -1: accepted
    QTest::addColumn<QString>("message");

    // Stands for no error in the kind column. The test compares kinds as int, so a refusal of an
    // accepted case fails against -1 instead of passing unnoticed.
    const int accepted = -1;
    const int tooLong = int(DbErrorKind::TooLong);
    const int cannot = int(DbErrorKind::CannotEncode);
    const int range = int(DbErrorKind::OutOfRange);
    // The text goes on after the NUL, so a check that stopped at the first NUL would see a valid
    // two-character name.
    const QString nul = QStringLiteral("山田") + QChar(0) + QStringLiteral("商店");

    // Lengths are counted in bytes of the code page, not in characters: 20 kanji of 2 bytes make
    // exactly 40. Counted as UTF-8 they would be 60 and wrongly refused.
    QTest::newRow("customer name at its 40 bytes")
        << u"Customer"_qs << u"CustomerName"_qs << u"得意先名"_qs << QVariant(QString(20, u'株')) << accepted << QString();
    // 20 * 2 + 1 = 41 bytes in only 21 characters, so a limit of 40 characters would let it
    // through.
    QTest::newRow("customer name one byte over")
        << u"Customer"_qs << u"CustomerName"_qs << u"得意先名"_qs << QVariant(QString(20, u'株') + u'A') << tooLong
        << u"得意先台帳(Customer)の得意先名(CustomerName)は40バイトまでです。"_qs;
    QTest::newRow("customer name of 60 bytes")
        << u"Customer"_qs << u"CustomerName"_qs << u"得意先名"_qs << QVariant(QString(30, u'株')) << tooLong
        << u"得意先台帳(Customer)の得意先名(CustomerName)は40バイトまでです。"_qs;
    // The emoji is a surrogate pair in a QString. The message has to quote both halves as one
    // character, not the first half alone.
    QTest::newRow("customer name with an emoji")
        << u"Customer"_qs << u"CustomerName"_qs << u"得意先名"_qs << QVariant(u"山田🍣商店"_qs) << cannot
        << u"得意先台帳(Customer)の得意先名(CustomerName)に使用できない文字「🍣」が含まれています。"_qs;
    QTest::newRow("customer name with a NUL")
        << u"Customer"_qs << u"CustomerName"_qs << u"得意先名"_qs << QVariant(nul) << cannot
        << u"得意先台帳(Customer)の得意先名(CustomerName)に使用できない文字（NUL）が含まれています。"_qs;
    // One above 32767, the largest SMALLINT. SQLite would store it without complaint, so the
    // refusal has to come from the column rules for both engines to agree.
    QTest::newRow("customer closing day beyond SMALLINT")
        << u"Customer"_qs << u"Fix_1"_qs << u"締め日"_qs << QVariant(32768) << range
        << u"得意先台帳(Customer)の締め日(Fix_1)は-32768から32767までの整数です。"_qs;

    // Half-width katakana take one byte each in the code page, so 40 of them fit where only 20
    // kanji do. The supplier cases give no caption, and their messages name the column alone.
    QTest::newRow("supplier name at its 40 bytes, half-width katakana")
        << u"Supplier"_qs << u"SupplierName"_qs << QString() << QVariant(QString(40, u'ｱ')) << accepted << QString();
    QTest::newRow("supplier name one byte over")
        << u"Supplier"_qs << u"SupplierName"_qs << QString() << QVariant(QString(41, u'ｱ')) << tooLong
        << u"仕入先台帳(Supplier)のSupplierNameは40バイトまでです。"_qs;
    QTest::newRow("supplier memo at its 120 bytes")
        << u"Supplier"_qs << u"Memo"_qs << QString() << QVariant(QString(120, u'x')) << accepted << QString();
    QTest::newRow("supplier memo one byte over")
        << u"Supplier"_qs << u"Memo"_qs << QString() << QVariant(QString(121, u'x')) << tooLong
        << u"仕入先台帳(Supplier)のMemoは120バイトまでです。"_qs;
    QTest::newRow("supplier name with an emoji")
        << u"Supplier"_qs << u"SupplierName"_qs << QString() << QVariant(u"🐟"_qs) << cannot
        << u"仕入先台帳(Supplier)のSupplierNameに使用できない文字「🐟」が含まれています。"_qs;
    QTest::newRow("supplier person with a NUL")
        << u"Supplier"_qs << u"Person"_qs << QString() << QVariant(QString(QChar(0))) << cannot
        << u"仕入先台帳(Supplier)のPersonに使用できない文字（NUL）が含まれています。"_qs;

    QTest::newRow("food name at its 80 bytes")
        << u"FoodsPri"_qs << u"FoodsName"_qs << u"材料名"_qs << QVariant(QString(40, u'鮭')) << accepted << QString();
    // 40 * 2 + 1 = 81 bytes against a limit of 80.
    QTest::newRow("food name one byte over")
        << u"FoodsPri"_qs << u"FoodsName"_qs << u"材料名"_qs << QVariant(QString(40, u'鮭') + u'1') << tooLong
        << u"材料台帳(FoodsPri)の材料名(FoodsName)は80バイトまでです。"_qs;
    QTest::newRow("food name with an emoji")
        << u"FoodsPri"_qs << u"FoodsName"_qs << u"材料名"_qs << QVariant(u"🧂塩"_qs) << cannot
        << u"材料台帳(FoodsPri)の材料名(FoodsName)に使用できない文字「🧂」が含まれています。"_qs;
    // A NUL at the very end must be found as well; cutting it off silently would store something
    // other than what was given.
    QTest::newRow("food unit with a NUL at its end")
        << u"FoodsPri"_qs << u"Unit"_qs << QString() << QVariant(u"kg"_qs + QChar(0)) << cannot
        << u"材料台帳(FoodsPri)のUnitに使用できない文字（NUL）が含まれています。"_qs;
    // Infinity is a valid double but no usable quantity. The range rule for real columns has to
    // name it in the message rather than leave it to the engine.
    QTest::newRow("food yield not finite")
        << u"FoodsPri"_qs << u"Yield"_qs << QString() << QVariant(std::numeric_limits<double>::infinity()) << range
        << u"材料台帳(FoodsPri)のYieldに無効な数値が入力されました。"_qs;
}

// Puts the same value through an insert and then through an update of a row that is already good.
// An accepted case must pass both; a refused one must raise the same kind and message both times.
void tst_RecordGateway::columnRules()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QString, caption);
    QFETCH(QVariant, value);
    QFETCH(int, kind);
    QFETCH(QString, message);
    TestDatabase t(engine, TestSchema::Current);
    RecordGateway gateway(t.db(), table);
    // With a caption, messages read caption(column); without one, just the column name. Both forms
    // appear in the data rows.
    if (!caption.isEmpty())
        gateway.setCaptions({{column, caption}});
    const bool isText = gateway.table().column(column)->isText();

    // Insert: refused values store nothing.
    Record fresh = gateway.newRecord();
    // Setting the value stands outside the try: a record may hold a value that breaks a rule, and
    // the refusal is expected from the gateway when it writes.
    fresh.setValue(column, value);
    try {
        gateway.insert(fresh);
        // Reached only when the insert went through, so a case that should have been refused fails
        // here with its expected kind shown.
        QCOMPARE(kind, -1);
        // insert has put the new identity into the record, which is why it can be loaded back by
        // its own ID. The record, the stored row and the value given must then agree.
        const Record back = *gateway.load(fresh.value(u"ID"_qs));
        QCOMPARE(back.value(column), fresh.value(column));
        QCOMPARE(back.value(column), value);
    } catch (const DbError &e) {
        QCOMPARE(int(e.kind()), kind);
        QCOMPARE(e.message(), message);
        QCOMPARE(DbErrorText(e), message);
        // This is the first insert into a new database, so a count of 0 shows that the refused row
        // left nothing behind.
        QCOMPARE(count(t.db(), table), 0);
        QVERIFY(!fresh.isStored());
    }

    // Update: a refused value leaves the row as it was, stamp included.
    Record row = gateway.newRecord();
    // A harmless starting value that fits the columns under test: "ok" for texts, 7 for numbers.
    // It must differ from the value under test, or an update that changed nothing could not be
    // told from a refusal.
    row.setValue(column, isText ? QVariant(u"ok"_qs) : QVariant(7));
    MT_TRY(gateway.insert(row));
    // Kept to show later that a refused update has not moved the stamp. A moved stamp would make
    // other seats believe that the row had changed.
    const QVariant stampBefore = row.value(u"LastDate"_qs);
    row.setValue(column, value);
    try {
        gateway.update(row);
        QCOMPARE(kind, -1);
    } catch (const DbError &e) {
        QCOMPARE(int(e.kind()), kind);
        QCOMPARE(e.message(), message);
        const Record back = *gateway.load(row.value(u"ID"_qs));
        // ColumnValue brings the 7 to the type the column reads back as, since a SMALLINT and a
        // floating-point column return it differently.
        QCOMPARE(back.value(column), isText ? QVariant(u"ok"_qs) : ColumnValue(*gateway.table().column(column), 7));
        QCOMPARE(back.value(u"LastDate"_qs), stampBefore);
    }
}

// ---- NULL rules ---------------------------------------------------------------------------------

void tst_RecordGateway::nullRules_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("storesNull");
    QTest::addColumn<QVariant>("readBack"); // as Record::value gives it

    // Serves both as an input, the field left empty, and as the expected value read back for a
    // stored NULL.
    const QVariant nullValue;
    // Whether 0 means "none" depends on the column. Payday_H 0 becomes NULL, while Paymoon_H 0 is
    // a real answer and stays 0; treating them alike would lose one of the two.
    QTest::newRow("Payday_H 0 is no day") << u"FoundInfo"_qs << u"Payday_H"_qs << QVariant(0) << true << nullValue;
    QTest::newRow("Payday_H 25") << u"FoundInfo"_qs << u"Payday_H"_qs << QVariant(25) << false << QVariant(qlonglong(25));
    QTest::newRow("Bundleday_S 0") << u"FoundInfo"_qs << u"Bundleday_S"_qs << QVariant(0) << true << nullValue;
    QTest::newRow("Howtopay_H 0 is no method") << u"FoundInfo"_qs << u"Howtopay_H"_qs << QVariant(0) << true << nullValue;
    QTest::newRow("Paymoon_H 0 is this month")
        << u"FoundInfo"_qs << u"Paymoon_H"_qs << QVariant(0) << false << QVariant(qlonglong(0));
    QTest::newRow("company name cleared") << u"FoundInfo"_qs << u"StoreName"_qs << QVariant(u""_qs) << true << nullValue;
    QTest::newRow("customer collection method 0") << u"Customer"_qs << u"Fix_4"_qs << QVariant(0) << true << nullValue;
    QTest::newRow("customer deal kind 0 is cash")
        << u"Customer"_qs << u"Fix_0"_qs << QVariant(0) << false << QVariant(qlonglong(0));
    QTest::newRow("customer code empty") << u"Customer"_qs << u"CustomerNo"_qs << QVariant(u""_qs) << true << nullValue;
    QTest::newRow("customer opening balance empty")
        << u"Customer"_qs << u"FirstClaim"_qs << nullValue << true << nullValue;
    // The same column name follows another rule in another table: an empty FirstClaim stays NULL
    // for a customer but becomes 0 for a supplier.
    QTest::newRow("supplier opening balance empty is 0")
        << u"Supplier"_qs << u"FirstClaim"_qs << nullValue << false << QVariant::fromValue(Currency());
    QTest::newRow("supplier payment day 0") << u"Supplier"_qs << u"Fix23"_qs << QVariant(0) << true << nullValue;
    // Empty text becomes NULL in the other text cases here, but this column is the key of its
    // table and must keep "" as a value.
    QTest::newRow("class code empty stays a key")
        << u"ClsCusto"_qs << u"Code"_qs << QVariant(u""_qs) << false << QVariant(u""_qs);
}

// Writes one value, then checks it three ways: in the database by SQL, in the record just written,
// and in a record loaded afresh. A record that kept the 0 while the row held NULL would no longer
// match its own row.
void tst_RecordGateway::nullRules()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    QFETCH(bool, storesNull);
    QFETCH(QVariant, readBack);
    TestDatabase t(engine, TestSchema::Current);
    RecordGateway gateway(t.db(), table);
    const QString key = gateway.table().primaryKey.first();

    Record row = gateway.newRecord();
    // This branch updates where the others insert, so the rules are checked on both ways of
    // writing.
    if (table == u"FoundInfo") {
        // The one company row is only ever edited.
        row = *gateway.load(firstFoundInfo(t.db()));
        row.setValue(column, value);
        MT_TRY(gateway.update(row));
    } else {
        row.setValue(column, value);
        MT_TRY(gateway.insert(row));
    }
    // Read after the write, because an identity is unknown until the insert has returned it.
    const QVariant keyValue = row.value(key);
    QCOMPARE(storedIsNull(t.db(), table, column, key, keyValue), storesNull);
    // The record holds what the row holds, and so does a fresh read.
    QCOMPARE(row.value(column), readBack);
    const Record back = *gateway.load(keyValue);
    QCOMPARE(back.value(column), readBack);
    QCOMPARE(back.isNull(column), storesNull);
    // Writing another column must leave Payday_H at its default of 31. Where Payday_H itself was
    // set, integer() gives 25 for 25, and 0 for the NULL that 0 was stored as.
    if (table == u"FoundInfo")
        QCOMPARE(back.integer(u"Payday_H"_qs), column == u"Payday_H" ? value.toInt() : 31);
}

// ---- identity, defaults, stamps --------------------------------------------------------------------

void tst_RecordGateway::insertReturnsIdentityAndDefaults()
{
    // Follows a new record from its defaults through the insert to a fresh load, then looks rows
    // up by other columns, including by values that are stored as NULL.
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    RecordGateway customers(t.db(), u"Customer"_qs);

    Record a = customers.newRecord();
    // A new row holds the columns' defaults.
    QCOMPARE(a.integer(u"Fix_1"_qs), 31);
    QCOMPARE(a.integer(u"Fix23"_qs), 31);
    QCOMPARE(a.real(u"SalesRate"_qs), 100.0);
    QCOMPARE(a.value(u"Fix2Uses"_qs), QVariant(false));
    // A column without a default starts as NULL, not as 0, which for Fix_0 would mean cash.
    QVERIFY(a.isNull(u"Fix_0"_qs));
    a.setValue(u"CustomerName"_qs, u"山田商店"_qs);
    // Four decimals, all that Currency keeps, so a round trip through a less exact type would
    // show.
    a.set(u"FirstClaim"_qs, *Currency::parse(u"12345.6789"));
    // Taken before the insert to bracket the stamp. The checks below allow about a second on
    // either side, since the point is that the stamp is current, not its exact value.
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
    MT_TRY(customers.insert(a));
    Record b = customers.newRecord();
    b.setValue(u"CustomerName"_qs, u"鈴木食堂"_qs);
    MT_TRY(customers.insert(b));

    // insert writes the new identity back into the record it was given; no second read is needed.
    QVERIFY(a.int64(u"ID"_qs) > 0);
    QVERIFY(b.int64(u"ID"_qs) > a.int64(u"ID"_qs));
    QVERIFY(a.isStored());
    // Every insert stamps LastDate.
    QVERIFY(a.timestamp(u"LastDate"_qs) >= before.addSecs(-1));
    QVERIFY(a.timestamp(u"LastDate"_qs) <= QDateTime::currentDateTime().addSecs(1));

    const std::optional<Record> back = customers.load(a.value(u"ID"_qs));
    QVERIFY(back);
    // Compares by position over the whole table definition, so columns that the test never set,
    // with their defaults or NULLs, are covered too.
    for (int i = 0; i < a.table().columns.size(); ++i)
        QCOMPARE(back->value(i), a.value(i));
    QCOMPARE(back->money(u"FirstClaim"_qs), *Currency::parse(u"12345.6789"));
    QCOMPARE(customers.loadWhere(u"CustomerName"_qs, u"鈴木食堂"_qs).size(), 1);
    // Both codes were left empty: stored NULL, and found by NULL or by "".
    QCOMPARE(customers.loadWhere(u"CustomerNo"_qs, QVariant()).size(), 2);
    // The search value goes through the same rule as a stored one: "" turns into NULL and then has
    // to be looked for as NULL, because in SQL "= NULL" matches no row.
    QCOMPARE(customers.loadWhere(u"CustomerNo"_qs, u""_qs).size(), 2);
    QCOMPARE(customers.loadWhere(u"Fix_4"_qs, 0).size(), 2); // no collection method: NULL
    QCOMPARE(customers.loadWhere(u"Fix_1"_qs, 31).size(), 2);
    // Both customers hold the default 31, so a closing day of 0 finds nobody.
    QCOMPARE(customers.loadWhere(u"Fix_1"_qs, 0).size(), 0);
    // An ID with no row gives an empty optional, not an error. The places that dereference load()
    // directly rely on the row being there.
    QVERIFY(!customers.load(qint64(999999)));

    // A table keyed by record number numbers its rows too.
    RecordGateway journal(t.db(), u"Stockfoods"_qs);
    Record move = journal.newRecord();
    move.setValue(u"Card"_qs, u"売上"_qs);
    move.setValue(u"NumberL"_qs, 2.5);
    MT_TRY(journal.insert(move));
    // The number comes back in RecordID here, so the gateway must take the identity column from
    // the table definition and not assume ID.
    QVERIFY(move.int64(u"RecordID"_qs) > 0);
    QCOMPARE(journal.load(move.value(u"RecordID"_qs))->real(u"NumberL"_qs), 2.5);
}

// The stamp is how a seat notices another's change, so two saves must never share one. The clock
// alone cannot promise that, as it may stand still between quick saves or run behind another
// seat's.
void tst_RecordGateway::stampIsAlwaysLater()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    RecordGateway customers(t.db(), u"Customer"_qs);
    Record r = customers.newRecord();
    r.setValue(u"CustomerName"_qs, u"山田商店"_qs);
    MT_TRY(customers.insert(r));
    // Many saves within the same millisecond still move the stamp on each time.
    QDateTime last = r.timestamp(u"LastDate"_qs);
    for (int i = 0; i < 20; ++i) {
        // The memo changes on each round, so every update has something to write.
        r.setValue(u"Memo"_qs, QString::number(i));
        MT_TRY(customers.update(r));
        const QDateTime now = r.timestamp(u"LastDate"_qs);
        // Strictly later: an equal stamp would let a seat that loaded the row before this save
        // overwrite it without notice.
        QVERIFY2(now > last, qPrintable(now.toString(Qt::ISODateWithMs) + u" after "_qs + last.toString(Qt::ISODateWithMs)));
        last = now;
    }
    // The stamp in the record must equal the stored one, or the next update from this same record
    // would be refused.
    QCOMPARE(customers.load(r.value(u"ID"_qs))->timestamp(u"LastDate"_qs), last);

    // A seat whose clock runs ahead stamped the row; the next save still stamps later.
    const QDateTime ahead = QDateTime(QDate::currentDate().addDays(1), QTime(12, 0, 0, 500));
    DbQuery q(t.db(), QStringLiteral("UPDATE Customer SET LastDate = ? WHERE ID = ?"));
    // Written by plain SQL, because the gateway would put its own stamp in place of this one.
    q.bind(0, ahead).bind(1, r.int64(u"ID"_qs)).exec();
    // Loaded again to pick up the new stamp; r still carries the old one, and its update would be
    // refused as changed by another.
    Record again = *customers.load(r.value(u"ID"_qs));
    QCOMPARE(again.timestamp(u"LastDate"_qs), ahead);
    MT_TRY(customers.update(again));
    // Now is still before the stored stamp, so the new one is the old plus one millisecond:
    // 12:00:00.500 becomes 12:00:00.501.
    QCOMPARE(again.timestamp(u"LastDate"_qs), ahead.addMSecs(1));
}

// A QDateTime holds milliseconds, while a stored stamp can be finer. The test shows that the
// comparison uses the stamp as stored, not as the record shows it.
void tst_RecordGateway::stampWrittenElsewhereComparesExactly()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    RecordGateway customers(t.db(), u"Customer"_qs);
    Record created = customers.newRecord();
    created.setValue(u"CustomerName"_qs, u"山田商店"_qs);
    MT_TRY(customers.insert(created));
    const QVariant id = created.value(u"ID"_qs);

    // A stamp finer than milliseconds, as SQL of another program would write it.
    const auto setStamp = [&](const QString &text) {
        DbQuery q(t.db(), QStringLiteral("UPDATE Customer SET LastDate = ? WHERE ID = ?"));
        q.bind(0, text).bind(1, id.toLongLong()).exec();
    };
    setStamp(u"2026-04-01 09:30:00.123456"_qs);
    Record mine = *customers.load(id);
    // The record shows .123 for the stored .123456. Comparing the row with .123 would find no
    // match, and the update below would be refused although nobody had changed the row.
    QCOMPARE(mine.timestamp(u"LastDate"_qs), QDateTime(QDate(2026, 4, 1), QTime(9, 30, 0, 123)));
    mine.setValue(u"Memo"_qs, u"一"_qs);
    MT_TRY(customers.update(mine));
    // 09:30:00.124 is the old stamp rounded up to whole milliseconds, so the new stamp is later
    // than the old one whichever way its fraction was cut.
    QVERIFY(mine.timestamp(u"LastDate"_qs) > QDateTime(QDate(2026, 4, 1), QTime(9, 30, 0, 124)));

    // A change by a microsecond is still a change.
    setStamp(u"2026-04-01 09:30:00.123456"_qs);
    // This record is loaded with .123456 before the row moves to .123457. Both show as .123, so a
    // comparison in milliseconds would let the update through.
    Record again = *customers.load(id);
    setStamp(u"2026-04-01 09:30:00.123457"_qs);
    again.setValue(u"Memo"_qs, u"二"_qs);
    QVERIFY_THROWS_EXCEPTION(DbError, customers.update(again));
    // The memo still holds the first, accepted save; the refused one has left no trace.
    QCOMPARE(stored(t.db(), u"Customer"_qs, u"Memo"_qs, u"ID"_qs, id).toString(), u"一"_qs);
}

// ---- changed by another seat -----------------------------------------------------------------------

void tst_RecordGateway::secondSeatGetsChangedByOther()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    // Two connections to one database stand for two users, each with its own gateway and its own
    // copy of the row.
    auto seat1 = t.connect();
    auto seat2 = t.connect();
    RecordGateway g1(*seat1, u"Customer"_qs);
    RecordGateway g2(*seat2, u"Customer"_qs);

    Record created = g1.newRecord();
    created.setValue(u"CustomerName"_qs, u"山田商店"_qs);
    created.setValue(u"Tel"_qs, u"03-1111-2222"_qs);
    MT_TRY(g1.insert(created));
    const QVariant id = created.value(u"ID"_qs);

    Record mine = *g1.load(id);
    // Both copies are loaded before either is saved, so they carry the same stamp. Loading theirs
    // after the first update would hide the conflict.
    Record theirs = *g2.load(id);
    mine.setValue(u"CustomerName"_qs, u"山田商店本店"_qs);
    MT_TRY(g1.update(mine));

    theirs.setValue(u"CustomerName"_qs, u"山田商事"_qs);
    theirs.setValue(u"Tel"_qs, u"06-9999-0000"_qs);
    try {
        g2.update(theirs);
        QFAIL("the second seat overwrote the first one's save");
    } catch (const DbError &e) {
        QCOMPARE(e.kind(), DbErrorKind::ChangedByOther);
        // Only the opening sentence is compared; the rest of the text is left open.
        QVERIFY(DbErrorText(e).startsWith(u"別のユーザーによって修正あるいは削除されました。"_qs));
    }
    // The first seat's values stay; the second seat keeps its input.
    for (Db *db : {seat1.get(), seat2.get()}) {
        // Checked through both connections. The Tel matters as much as the name: only the second
        // seat changed it, and a merge of the two saves would show there.
        QCOMPARE(stored(*db, u"Customer"_qs, u"CustomerName"_qs, u"ID"_qs, id).toString(), u"山田商店本店"_qs);
        QCOMPARE(stored(*db, u"Customer"_qs, u"Tel"_qs, u"ID"_qs, id).toString(), u"03-1111-2222"_qs);
    }
    // The refusal must not reset the record, or the user would have to type everything again.
    QCOMPARE(theirs.text(u"CustomerName"_qs), u"山田商事"_qs);

    // Read again, the second seat's save goes through.
    Record fresh = *g2.load(id);
    // The new copy carries the first seat's stamp and name. Only the Tel is changed on it, so the
    // name saved by the first seat survives this update.
    fresh.setValue(u"Tel"_qs, u"06-9999-0000"_qs);
    MT_TRY(g2.update(fresh));
    QCOMPARE(stored(*seat1, u"Customer"_qs, u"Tel"_qs, u"ID"_qs, id).toString(), u"06-9999-0000"_qs);
    QCOMPARE(stored(*seat1, u"Customer"_qs, u"CustomerName"_qs, u"ID"_qs, id).toString(), u"山田商店本店"_qs);
}

void tst_RecordGateway::deleteOfAMovedRowGetsChangedByOther()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    auto seat1 = t.connect();
    auto seat2 = t.connect();
    RecordGateway g1(*seat1, u"Supplier"_qs);
    RecordGateway g2(*seat2, u"Supplier"_qs);
    Record created = g1.newRecord();
    created.setValue(u"SupplierName"_qs, u"丸魚水産"_qs);
    MT_TRY(g1.insert(created));
    const QVariant id = created.value(u"ID"_qs);

    // Changed meanwhile: the delete is refused and the row keeps the change.
    Record mine = *g1.load(id);
    // Loaded before the first seat's save, so this copy's stamp is out of date by the time it is
    // used for the delete.
    Record theirs = *g2.load(id);
    mine.setValue(u"Memo"_qs, u"月末締め"_qs);
    MT_TRY(g1.update(mine));
    try {
        g2.remove(theirs);
        QFAIL("a row changed meanwhile was deleted");
    } catch (const DbError &e) {
        QCOMPARE(e.kind(), DbErrorKind::ChangedByOther);
    }
    QCOMPARE(count(*seat1, u"Supplier"_qs), 1);
    QCOMPARE(stored(*seat1, u"Supplier"_qs, u"Memo"_qs, u"ID"_qs, id).toString(), u"月末締め"_qs);

    // Deleted meanwhile: an update and a second delete are refused, and nothing comes back.
    Record again = *g2.load(id);
    // mine can be deleted without loading it again, because its update has put the new stamp into
    // the record.
    MT_TRY(g1.remove(mine));
    // A removed record no longer counts as stored, although its values are still in memory.
    QVERIFY(!mine.isStored());
    again.setValue(u"Memo"_qs, u"復活"_qs);
    // The update finds no row to match. It must raise, and must not turn into an insert that
    // brings the supplier back.
    QVERIFY_THROWS_EXCEPTION(DbError, g2.update(again));
    QVERIFY_THROWS_EXCEPTION(DbError, g2.remove(again));
    QCOMPARE(count(*seat1, u"Supplier"_qs), 0);
}

// A slip's lines go in together (on PostgreSQL in statements of up to 100 rows): every row as a single
// insert would store it, and a row that breaks a column rule stops them all before anything is sent.
void tst_RecordGateway::insertAllWritesEveryRowOrNone()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    RecordGateway lines(t.db(), u"SireDetl"_qs);
    // The lines get their ID from the caller, as it is the number of the slip they belong to. The
    // other values are computed from itemNo, so a value that landed in the wrong row or column
    // shows.
    const auto lineOf = [&lines](qint64 id, int itemNo, const QString &remark) {
        Record r = lines.newRecord();
        r.setValue(u"ID"_qs, id);
        r.setValue(u"ItemNo"_qs, itemNo);
        // A quarter is exact in binary, so the stored number can be compared without tolerance.
        // Item 33, for example, has number 33.25 and a price of 330 yen.
        r.setValue(u"Number"_qs, itemNo + 0.25);
        r.set(u"Price"_qs, Currency::fromYen(itemNo * 10));
        r.setValue(u"Taxation"_qs, u"課税"_qs);
        r.setValue(u"Bikou"_qs, remark);
        return r;
    };
    QList<Record> records;
    for (int i = 1; i <= 40; ++i)
        records << lineOf(7, i, QStringLiteral("行%1").arg(i));
    MT_TRY(lines.insertAll(records));
    QCOMPARE(count(t.db(), u"SireDetl"_qs), qint64(40));
    // insertAll works on the caller's records and marks them as stored, as a single insert does.
    QVERIFY(records.last().isStored());
    // The first and last rows and two neighbours in between, so a slip of one position within a
    // statement would show.
    for (int itemNo : {1, 32, 33, 40}) {
        DbQuery q(t.db(), u"SELECT Number, Price, Bikou, Taxation FROM SireDetl WHERE ID = 7 AND ItemNo = ?"_qs);
        q.bind(0, itemNo);
        QVERIFY(q.first());
        QCOMPARE(q.real(0), itemNo + 0.25);
        QCOMPARE(q.money(1), Currency::fromYen(itemNo * 10));
        QCOMPARE(q.text(2), QStringLiteral("行%1").arg(itemNo));
        QCOMPARE(q.text(3), u"課税"_qs);
    }

    // The last row's remark is beyond its 20 bytes: no row of the list is stored.
    QList<Record> refused{lineOf(8, 1, u"一"_qs), lineOf(8, 2, u"二"_qs), lineOf(8, 3, QString(11, u'長'))};
    QVERIFY_THROWS_EXCEPTION(DbError, lines.insertAll(refused));
    // The two good rows come before the refused one of 11 * 2 = 22 bytes. A gateway that checked
    // and sent row by row would leave 42 rows here.
    QCOMPARE(count(t.db(), u"SireDetl"_qs), qint64(40));
}

void tst_RecordGateway::bulkValuesStoreWhatRecordsStore_data()
{
    // Rows of invoice lines; the last row takes the name, unit and goods code given.
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QVariant>("code");
    QTest::addColumn<bool>("refused");
    QTest::newRow("one row") << 1 << u"ラーメン (※)"_qs << u"杯"_qs << QVariant(qlonglong(12)) << false;
    // Code 0 is given as an int where the other cases use qlonglong. The bulk path has to apply
    // the same conversions and NULL rules to loose values as a record does.
    QTest::newRow("empty texts, code 0, a code as int") << 3 << u""_qs << u""_qs << QVariant(0) << false;
    // 150 rows need more than one statement at 100 rows each, so the shorter last statement is
    // tried as well.
    QTest::newRow("more rows than a statement takes") << 150 << u"最後"_qs << u"kg"_qs << QVariant(qlonglong(9)) << false;
    // The bad name, 26 * 2 = 52 bytes, stands in the last of 70 rows, with 69 good ones before it
    // that must not be stored.
    QTest::newRow("name beyond its bytes") << 70 << QString(26, u'長') << u"個"_qs << QVariant(qlonglong(1)) << true;
    QTest::newRow("unit outside the code page") << 2 << u"麺"_qs << u"\U0001F35C"_qs << QVariant(qlonglong(1)) << true;
}

// Writes the same lines through insertAll and insertBulk and compares what the database holds.
// insertAll is the measure: insertBulk must store the same values and refuse with the same kind of
// error.
void tst_RecordGateway::bulkValuesStoreWhatRecordsStore()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(int, rows);
    QFETCH(QString, name);
    QFETCH(QString, unit);
    QFETCH(QVariant, code);
    QFETCH(bool, refused);
    TestDatabase t(engine, TestSchema::Current);
    RecordGateway lines(t.db(), u"SaleClDel"_qs);
    // The order here is the order of the values in each row below; the two lists must be changed
    // together.
    const QStringList columns{u"ID"_qs,     u"Date"_qs,   u"Card"_qs,     u"CardID"_qs, u"ItemNo"_qs, u"CardNo"_qs,
                              u"GoodsNo"_qs, u"CostName"_qs, u"Number"_qs, u"Unit"_qs,   u"Price"_qs,  u"SubTotal"_qs};
    // The same lines under head 1 as values, under head 2 as records.
    QList<QVariantList> values;
    QList<Record> records;
    for (int i = 1; i <= rows; ++i) {
        const bool last = i == rows;
        const QVariantList v{qlonglong(1), QDate(2024, 10, 1 + i % 28), u"1"_qs, qlonglong(100 + i), qlonglong(i),
                             qlonglong(i * 2), last ? code : QVariant(qlonglong(i)), last ? name : QStringLiteral("品%1").arg(i),
                             i + 0.5, last ? unit : u"個"_qs, QVariant::fromValue(Currency::fromRaw(i * 10 * 10000 + 1234)),
                             QVariant::fromValue(Currency::fromYen(i * 20))};
        values << v;
        Record r(lines.table());
        // Column 0 is the ID: the records go under head 2 and the values under head 1, and the
        // rest is taken over unchanged.
        for (qsizetype c = 0; c < columns.size(); ++c)
            r.setValue(columns[c], c == 0 ? QVariant(qlonglong(2)) : v[c]);
        records << r;
    }
    if (refused) {
        // -1 means that insertAll raised nothing, as in columnRules. It then does not match the
        // kind of the bulk refusal, and the case fails.
        int recordKind = -1;
        try {
            lines.insertAll(records);
        } catch (const DbError &e) {
            recordKind = int(e.kind());
        }
        try {
            lines.insertBulk(columns, values);
            QFAIL("the refused value was written");
        } catch (const DbError &e) {
            QCOMPARE(int(e.kind()), recordKind);
        }
        // Neither way of writing may leave some of its good rows behind.
        QCOMPARE(count(t.db(), u"SaleClDel"_qs), qint64(0));
        return;
    }
    MT_TRY(lines.insertAll(records));
    MT_TRY(lines.insertBulk(columns, values));
    QCOMPARE(count(t.db(), u"SaleClDel"_qs), qint64(2 * rows));
    // Every column of each pair of rows as the engine holds it, NULLs included.
    QStringList names;
    // The ID is left out because it is the one column meant to differ, 1 against 2. Columns that
    // neither way was given are compared too.
    for (const ColumnDef &c : lines.table().columns)
        if (c.name != u"ID")
            names << SqlName(c.name);
    // Ordering by ItemNo pairs the rows of the two heads; without it the engine could return them
    // in any order.
    const auto rowsOf = [&](int head) {
        DbQuery q(t.db(), QStringLiteral("SELECT %1 FROM SaleClDel WHERE ID = ? ORDER BY ItemNo").arg(names.join(u", "_qs)));
        q.bind(0, head).exec();
        QList<QVariantList> out;
        while (q.next()) {
            QVariantList row;
            for (qsizetype c = 0; c < names.size(); ++c)
                row << (q.isNull(int(c)) ? QVariant(u"NULL"_qs) : q.value(int(c)));
            out << row;
        }
        return out;
    };
    const QList<QVariantList> bulk = rowsOf(1);
    // Checked first, so that two empty results cannot pass as equal.
    QCOMPARE(bulk.size(), rows);
    QCOMPARE(bulk, rowsOf(2));
}

// Without a stamp, the gateway can notice a change only by comparing the columns as loaded with
// the row as it is now. That needs doubles to compare bit for bit and NULLs to count as equal.
void tst_RecordGateway::tableWithoutVersionComparesEveryColumn()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    auto seat1 = t.connect();
    auto seat2 = t.connect();

    // The weather log: no LastDate, a date key, floats and NULLs.
    RecordGateway w1(*seat1, u"tenki"_qs);
    RecordGateway w2(*seat2, u"tenki"_qs);
    // A negative index says that the table has no version column.
    QVERIFY(w1.versionColumn() < 0);
    const QDate day(2026, 4, 1);
    Record created = w1.newRecord();
    created.setValue(u"Adate"_qs, day);
    created.setValue(u"tenki"_qs, 3);
    // 0.1 + 0.2 is not the same double as 0.3, and 1.0 / 3.0 has no short decimal form. If either
    // lost a digit on the way to the database or back, the next update would look like a conflict.
    created.setValue(u"kionH"_qs, 0.1 + 0.2);
    created.setValue(u"kionL"_qs, 1.0 / 3.0);
    MT_TRY(w1.insert(created));

    // Values read back compare equal, NULLs included: an unchanged row saves.
    Record mine = *w1.load(day);
    // This column was never set. A plain "=" is not true for NULL, so the comparison must treat
    // NULL specially, or an untouched row could not be saved.
    QVERIFY(mine.isNull(u"kousui"_qs));
    QCOMPARE(mine.real(u"kionH"_qs), 0.1 + 0.2);
    Record theirs = *w2.load(day);
    mine.setValue(u"kousui"_qs, 12);
    MT_TRY(w1.update(mine));
    // Any column changed meanwhile is noticed, even one the second seat did not touch.
    theirs.setValue(u"kionH"_qs, 25.5);
    QVERIFY_THROWS_EXCEPTION(DbError, w2.update(theirs));
    // The date key goes through DbValue::param, since stored() binds its key as given.
    QCOMPARE(stored(*seat1, u"tenki"_qs, u"kionH"_qs, u"Adate"_qs, DbValue::param(day)).toDouble(), 0.1 + 0.2);
    QCOMPARE(stored(*seat1, u"tenki"_qs, u"kousui"_qs, u"Adate"_qs, DbValue::param(day)).toInt(), 12);

    // A code list: a changed name is noticed; the code itself may change when nothing moved.
    RecordGateway c1(*seat1, u"ClsCusto"_qs);
    RecordGateway c2(*seat2, u"ClsCusto"_qs);
    Record cls = c1.newRecord();
    cls.setValue(u"Code"_qs, u"A1"_qs);
    cls.setValue(u"ClsName"_qs, u"飲食店"_qs);
    MT_TRY(c1.insert(cls));
    Record other = *c2.load(u"A1"_qs);
    cls.setValue(u"ClsName"_qs, u"飲食店・喫茶"_qs);
    MT_TRY(c1.update(cls));
    // The second seat changes the key itself. The row must be found by the code as loaded, A1, and
    // not by the new one.
    other.setValue(u"Code"_qs, u"B1"_qs);
    try {
        c2.update(other);
        QFAIL("a changed class was overwritten");
    } catch (const DbError &e) {
        QCOMPARE(e.kind(), DbErrorKind::ChangedByOther);
    }
    Record fresh = *c2.load(u"A1"_qs);
    fresh.setValue(u"Code"_qs, u"B1"_qs);
    // Now the loaded values match the row, so the code may change. The row moves from A1 to B1 and
    // keeps the first seat's name.
    MT_TRY(c2.update(fresh));
    QVERIFY(!c1.load(u"A1"_qs));
    QCOMPARE(c1.load(u"B1"_qs)->text(u"ClsName"_qs), u"飲食店・喫茶"_qs);
}

// ---- in use ---------------------------------------------------------------------------------------

void tst_RecordGateway::inUseFindsEveryUse()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    // Each reference is a table and a column that may hold the customer's ID. A table may refer to
    // itself, as Customer does through ClaimCustID.
    const QList<Reference> customerUses = {{u"SaleMast"_qs, u"CustomerID"_qs},
                                           {u"MInnMast"_qs, u"CustomerID"_qs},
                                           {u"Customer"_qs, u"ClaimCustID"_qs}};
    t->exec(QStringLiteral("INSERT INTO SaleMast (SalesNo, CustomerID) VALUES (1, 7)"));
    t->exec(QStringLiteral("INSERT INTO SaleMast (SalesNo, CustomerID) VALUES (2, 7)"));
    t->exec(QStringLiteral("INSERT INTO SaleMast (SalesNo, CustomerID) VALUES (3, 8)"));
    t->exec(QStringLiteral("INSERT INTO Customer (CustomerName, ClaimCustID) VALUES ('支店', 8)"));

    QList<Use> uses = FindUses(t.db(), customerUses, 7);
    // Tables without a match are left out, so an empty list means "not in use". The count gives
    // rows: customer 7 stands on two slips.
    QCOMPARE(uses.size(), 1);
    QCOMPARE(uses[0].table, u"SaleMast"_qs);
    QCOMPARE(uses[0].column, u"CustomerID"_qs);
    QCOMPARE(uses[0].count, 2);

    t->exec(QStringLiteral("INSERT INTO MInnMast (CardNo, CustomerID) VALUES (1, 8)"));
    // Customer 8 is now used in all three places, and the uses come in the order of the
    // references. The ID is accepted as qint64 as well as int.
    uses = FindUses(t.db(), customerUses, qint64(8));
    QCOMPARE(uses.size(), 3);
    QCOMPARE(uses[1].table, u"MInnMast"_qs);
    QCOMPARE(uses[2].table, u"Customer"_qs);
    QCOMPARE(uses[2].count, 1);

    QVERIFY(FindUses(t.db(), customerUses, 9).isEmpty());
    // A null ID gives no uses and no error.
    QVERIFY(FindUses(t.db(), customerUses, QVariant()).isEmpty());

    // A code, bound as text.
    t->exec(QStringLiteral("INSERT INTO Customer (CustomerName, ClsCode) VALUES ('喫茶', 'A1')"));
    const QList<Reference> classUses = {{u"Customer"_qs, u"ClsCode"_qs}};
    QCOMPARE(FindUses(t.db(), classUses, u"A1"_qs).size(), 1);
    // The quotes are part of the code looked for. Joined into the statement instead of bound, this
    // text would make the condition true for each customer.
    QVERIFY(FindUses(t.db(), classUses, u"A1' OR 'x' = 'x"_qs).isEmpty());
}

// An empty list lets the caller delete, so a failed query must never look like one.
void tst_RecordGateway::inUseFailsClosed()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    const QList<Reference> uses = {{u"SaleMast"_qs, u"CustomerID"_qs}, {u"MInnMast"_qs, u"CustomerID"_qs}};
    // A table the query cannot read: the helper raises instead of answering "not in use".
    t->exec(QStringLiteral("DROP TABLE MInnMast"));
    try {
        // SaleMast can still be read and has no rows for 7. If the failure on MInnMast were
        // swallowed, the answer would be an empty list.
        const QList<Use> found = FindUses(t.db(), uses, 7);
        QFAIL(qPrintable(u"answered with %1 uses"_qs.arg(found.size())));
    } catch (const DbError &e) {
        QCOMPARE(e.kind(), DbErrorKind::NoData);
    }
    // A reference that the schema does not describe is a programming error, not "unused".
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, FindUses(t.db(), {{u"SaleMast"_qs, u"NoSuchColumn"_qs}}, 7));
    // A text given for a numeric column is refused too, rather than compared and found nowhere.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, FindUses(t.db(), {{u"SaleMast"_qs, u"CustomerID"_qs}}, u"7"_qs));
}

// ---- plain structs -------------------------------------------------------------------------------

namespace {
// Holds some of the columns of Customer, as a window would. The columns it lacks have to survive a
// save, which is what the mapping and the record together must ensure.
struct CustomerRow {
    qint64 ID = 0;
    QString CustomerNo;
    QString CustomerName;
    int Fix_1 = 0;
    int Fix_4 = 0;
    Currency FirstClaim;
    bool Fix2Uses = false;
    QDateTime LastDate;
};

// The mapping is made at the first call and then shared. A wrong column or type would therefore
// raise inside the test that uses it, not before main.
const RecordMapping<CustomerRow> &customerMapping()
{
    static const RecordMapping<CustomerRow> mapping(
        table(u"Customer"_qs),
        {{"ID", &CustomerRow::ID}, {"CustomerNo", &CustomerRow::CustomerNo}, {"CustomerName", &CustomerRow::CustomerName},
         {"Fix_1", &CustomerRow::Fix_1}, {"Fix_4", &CustomerRow::Fix_4}, {"FirstClaim", &CustomerRow::FirstClaim},
         {"Fix2Uses", &CustomerRow::Fix2Uses}, {"LastDate", &CustomerRow::LastDate}});
    return mapping;
}
} // namespace

void tst_RecordGateway::structKeepsUnknownColumns()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    // A row written by other code: columns the window's struct does not know, spare ones included.
    t->exec(QStringLiteral("INSERT INTO Customer (CustomerNo, CustomerName, Memo, Portable, SalesRate, EmpCode, Fix_4) "
                           "VALUES ('C001', '山田商店', '配達は午前', '090-0000-1111', 95.5, 'E1', 101)"));
    const qint64 id = t->scalar(QStringLiteral("SELECT MAX(ID) FROM Customer")).toLongLong();

    RecordGateway gateway(t.db(), u"Customer"_qs);
    const RecordMapping<CustomerRow> &mapping = customerMapping();
    Record record = *gateway.load(id);
    // The struct is only a view of the record. The record must be kept as well, because it holds
    // the columns the struct lacks and the stamp to compare by.
    CustomerRow row = mapping.read(record);
    QCOMPARE(row.ID, id);
    QCOMPARE(row.CustomerName, u"山田商店"_qs);
    QCOMPARE(row.Fix_4, 101);
    QCOMPARE(row.Fix_1, 31); // the column's default, as the insert left it
    QCOMPARE(row.FirstClaim, Currency()); // NULL reads as 0
    // The plain INSERT gave no LastDate, so it is NULL and reads as an invalid QDateTime. The
    // update below must still match this row.
    QVERIFY(!row.LastDate.isValid());

    row.CustomerName = u"山田商店本店"_qs;
    row.FirstClaim = Currency::fromYen(5000);
    row.Fix_4 = 0;
    // Copies the eight mapped members into the loaded record and leaves its other columns as they
    // were read. Writing into a new record instead would lose the memo and the phone number.
    mapping.write(row, record);
    MT_TRY(gateway.update(record));

    const auto text = [&](const QString &column) { return stored(t.db(), u"Customer"_qs, column, u"ID"_qs, id).toString(); };
    QCOMPARE(text(u"CustomerName"_qs), u"山田商店本店"_qs);
    QCOMPARE(text(u"Memo"_qs), u"配達は午前"_qs);
    QCOMPARE(text(u"Portable"_qs), u"090-0000-1111"_qs);
    QCOMPARE(text(u"EmpCode"_qs), u"E1"_qs);
    QCOMPARE(stored(t.db(), u"Customer"_qs, u"SalesRate"_qs, u"ID"_qs, id).toDouble(), 95.5);
    // The struct's int cannot express NULL. Its 0 becomes NULL again through the column's own
    // rule.
    QVERIFY(storedIsNull(t.db(), u"Customer"_qs, u"Fix_4"_qs, u"ID"_qs, id));

    // Read back into the struct: the stamp and the money come along.
    const CustomerRow back = mapping.read(*gateway.load(id));
    QCOMPARE(back.FirstClaim, Currency::fromYen(5000));
    QVERIFY(back.LastDate.isValid());
    // update has set the new stamp in record, not in row. A struct kept after a save has to be
    // read again to have it.
    QCOMPARE(back.LastDate, record.timestamp(u"LastDate"_qs));

    // A new row from a struct.
    CustomerRow added;
    added.CustomerNo = u"C002"_qs;
    added.CustomerName = u"鈴木食堂"_qs;
    added.Fix_1 = 20;
    Record fresh = gateway.newRecord();
    // ID is still 0 and LastDate invalid when written here; the insert supplies both, and reading
    // the record back into the same struct picks them up.
    mapping.write(added, fresh);
    MT_TRY(gateway.insert(fresh));
    mapping.read(fresh, added);
    QVERIFY(added.ID > id);
    QCOMPARE(gateway.load(added.ID)->real(u"SalesRate"_qs), 100.0); // the default of a column the struct lacks

    // A member that cannot hold its column is refused when the mapping is made.
    struct Wrong {
        int CustomerName = 0;
    };
    // An int member cannot hold a text column, and a column that the table lacks cannot be mapped.
    // Both raise while the mapping is being built, before a row is read or written.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                             RecordMapping<Wrong>(table(u"Customer"_qs), {{"CustomerName", &Wrong::CustomerName}}));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, RecordMapping<Wrong>(table(u"Customer"_qs), {{"NoSuch", &Wrong::CustomerName}}));
}

QTEST_GUILESS_MAIN(tst_RecordGateway)
#include "tst_recordgateway.moc"
