// Reading the company row: the row with the lowest record number, typed, NULLs as the defaults.
#include "TestDatabase.h"

#include "data/DbQuery.h"
#include "data/FoundInfo.h"
#include "data/Schema.h"

// Checks ReadFoundInfo on every engine that AddEngineRows supplies: which row it picks, what a
// NULL column turns into, how values come back typed and what an emptied table yields. Each test
// builds its own TestDatabase with the current schema, changes FoundInfo by plain SQL and compares
// the returned struct. The tests count on the schema bringing one FoundInfo row, since most of
// them change it with an UPDATE and insert nothing first.
class tst_FoundInfo : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QtTest finds this slot by its name and repeats each test function for each global row, which
    // QFETCH_GLOBAL then reads.
    void initTestCase_data() { AddEngineRows(); }
    void readsTheFirstRow();
    void nullsReadAsDefaults_data();
    void nullsReadAsDefaults();
    void valuesReadBackTyped();
    void noRowGivesDefaults();
};

namespace {
// Visits the pointer to member stored for the column, so the QVariant carries the field's own C++
// type. An unknown column gives an invalid QVariant, which equals none of the expected values and
// so fails the comparison.
QVariant member(const FoundInfoRow &row, const QString &column)
{
    for (const FoundInfoMember &m : FoundInfoMembers())
        if (column == QLatin1String(m.column))
            return std::visit([&](auto p) { return QVariant::fromValue(row.*p); }, m.field);
    return QVariant();
}
} // namespace

void tst_FoundInfo::readsTheFirstRow()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    t->exec(QStringLiteral("UPDATE FoundInfo SET StoreName = '本店'"));
    t->exec(QStringLiteral("INSERT INTO FoundInfo (StoreName) VALUES ('二号店')"));
    FoundInfoRow row = ReadFoundInfo(t.db());
    QCOMPARE(row.StoreName, u"本店"_qs);
    QCOMPARE(row.DbName, u"mensalto210"_qs);
    QCOMPARE(row.RecordID, 1);
    // The number 0 is given by hand and lies below the 1 of the existing row. The row inserted
    // last must now be the one read, which tells order by RecordID from order of insertion.
    t->exec(QStringLiteral("INSERT INTO FoundInfo (RecordID, StoreName) VALUES (0, '旧店')"));
    row = ReadFoundInfo(t.db());
    QCOMPARE(row.StoreName, u"旧店"_qs);
    QCOMPARE(row.RecordID, 0);
}

// Each row pairs a column with the value expected after a NULL. Defaults belong to the column, not
// the type: among the integers StartMonth gives 1, FreeInta 100 and Howtopay_S 0.
void tst_FoundInfo::nullsReadAsDefaults_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("StartMonth") << u"StartMonth"_qs << QVariant(1);
    QTest::newRow("Bundleday_S") << u"Bundleday_S"_qs << QVariant(31);
    QTest::newRow("Paymoon_H") << u"Paymoon_H"_qs << QVariant(1);
    QTest::newRow("Payday_H") << u"Payday_H"_qs << QVariant(31);
    QTest::newRow("Howtopay_S") << u"Howtopay_S"_qs << QVariant(0);
    QTest::newRow("FreeInt") << u"FreeInt"_qs << QVariant(3);
    QTest::newRow("FreeInta") << u"FreeInta"_qs << QVariant(100);
    QTest::newRow("FreeFlt") << u"FreeFlt"_qs << QVariant(0.0);
    QTest::newRow("StockFlg") << u"StockFlg"_qs << QVariant(false);
    QTest::newRow("A4") << u"A4"_qs << QVariant(u"炭水化物"_qs);
    QTest::newRow("B1") << u"B1"_qs << QVariant(u"kcal"_qs);
    QTest::newRow("B7") << u"B7"_qs << QVariant(QString());
    QTest::newRow("StoreName") << u"StoreName"_qs << QVariant(QString());
    QTest::newRow("TaxDate") << u"TaxDate"_qs << QVariant(QDate(2019, 10, 1));
    // An invalid QDate stands for no date, unlike TaxDate, which falls back to a real day.
    QTest::newRow("InstDate") << u"InstDate"_qs << QVariant(QDate());
    QTest::newRow("DelDate") << u"DelDate"_qs << QVariant(QDate());
}

void tst_FoundInfo::nullsReadAsDefaults()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    TestDatabase t(engine, TestSchema::Current);
    QStringList sets;
    for (const QString &c : FindTable(u"FoundInfo"_qs)->copiedColumnNames())
        sets << SqlName(c) + QStringLiteral(" = NULL");
    // All copied columns go to NULL in one statement, so each data row checks its column while the
    // others are NULL too.
    t->exec(QStringLiteral("UPDATE FoundInfo SET ") + sets.join(u','));
    const FoundInfoRow row = ReadFoundInfo(t.db());
    QCOMPARE(member(row, column), value);
}

void tst_FoundInfo::valuesReadBackTyped()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    DbQuery q(t.db(), QStringLiteral("UPDATE FoundInfo SET StoreName = ?, StartMonth = ?, StockFlg = ?, DelDate = ?, "
                                     "FreeFlt = ?, TaxDate = ?, \"UpDate\" = ?, Bundleday_S = ?, A7 = ?, InstDate = ?"));
    // Indexes count from zero in the order of the question marks, so 6 is UpDate and 9 is
    // InstDate. A column added in the middle shifts every index after it.
    q.bind(0, u"メンサルト食堂"_qs).bind(1, 4).bind(2, true).bind(3, QDate(2023, 3, 31)).bind(4, 2.5);
    q.bind(5, QDate(2019, 10, 1)).bind(6, QDate(2024, 1, 15)).bind(7, 20).bind(8, u"ビタミンC"_qs).bind(9, QDate(2022, 6, 1)).exec();
    const FoundInfoRow row = ReadFoundInfo(t.db());
    QCOMPARE(row.StoreName, u"メンサルト食堂"_qs);
    QCOMPARE(row.StartMonth, 4);
    QCOMPARE(row.StockFlg, true);
    QCOMPARE(row.DelDate, QDate(2023, 3, 31));
    QCOMPARE(row.FreeFlt, 2.5);
    QCOMPARE(row.UpDate, QDate(2024, 1, 15));
    QCOMPARE(row.Bundleday_S, 20);
    QCOMPARE(row.A7, u"ビタミンC"_qs);
    QCOMPARE(row.InstDate, QDate(2022, 6, 1));
}

void tst_FoundInfo::noRowGivesDefaults()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    t->exec(QStringLiteral("DELETE FROM FoundInfo"));
    const FoundInfoRow row = ReadFoundInfo(t.db());
    // Number 0 alone does not prove that no row was read: readsTheFirstRow reads a real row
    // numbered 0.
    QCOMPARE(row.RecordID, 0);
    QCOMPARE(row.Payday_S, 31);
    QCOMPARE(row.TaxDate, QDate(2019, 10, 1));
    QVERIFY(row.DbName.isEmpty());
}

QTEST_GUILESS_MAIN(tst_FoundInfo)
#include "tst_foundinfo.moc"
