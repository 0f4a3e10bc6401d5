// The bulk change of taxation classes on both engines: every goods row and the foods of the chosen
// suppliers take the class in one transaction, stamped so that an open register cannot write the
// old class back, and slip lines keep theirs.
#include "TaxFixture.h"
#include "TestDatabase.h"

#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "maintenance/TaxClassChange.h"
#include "masters/Food.h"

#include <QTest>

using namespace taxfixture;

namespace {

const QDateTime Now(QDate(2024, 9, 30), QTime(17, 45, 12, 250));

qint64 count(Db &db, const QString &sql)
{
    return db.scalar(sql).toLongLong();
}

// The rows of a table as "key class stamp", in key order.
QStringList classes(Db &db, const QString &table, const QString &key)
{
    QStringList rows;
    DbQuery q(db, QStringLiteral("SELECT %1, Taxation, LastDate FROM %2 ORDER BY %1").arg(key, table));
    q.exec();
    while (q.next())
        rows << QStringLiteral("%1 %2 %3").arg(q.text(0), q.text(1), q.timestamp(2).toString(Qt::ISODateWithMs));
    return rows;
}

QStringList slipLines(Db &db)
{
    QStringList rows;
    DbQuery q(db, QStringLiteral("SELECT 'S', ItemNo, Taxation FROM SaleDetl UNION ALL SELECT 'P', ItemNo, Taxation FROM SireDetl "
                                 "ORDER BY 1, 2"));
    q.exec();
    while (q.next())
        rows << q.text(0) + q.text(1) + q.text(2);
    return rows;
}

} // namespace

class tst_TaxClassChange : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { AddEngineRows(); }
    void setsTheClass_data();
    void setsTheClass();
    void anOpenRegisterCannotWriteTheOldClassBack();
    void aFailingStatementChangesNothing();
};

void tst_TaxClassChange::setsTheClass_data()
{
    QTest::addColumn<bool>("goods");
    QTest::addColumn<QList<qint64>>("suppliers");
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("foodsSet"); // foods of the suppliers, ID 1.. in supplier order
    QTest::newRow("goods and X, Y") << true << QList<qint64>{1, 2} << 57 << 17;
    QTest::newRow("only suppliers") << false << QList<qint64>{1, 2} << 17 << 17;
    QTest::newRow("only goods") << true << QList<qint64>{} << 40 << 0;
    QTest::newRow("a supplier without foods") << false << QList<qint64>{4} << 0 << 0;
    QTest::newRow("X and Z") << false << QList<qint64>{1, 3} << 20 << -1;
}

void tst_TaxClassChange::setsTheClass()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(bool, goods);
    QFETCH(QList<qint64>, suppliers);
    QFETCH(int, expected);
    QFETCH(int, foodsSet);
    TestDatabase t(engine, TestSchema::Current);
    FillTaxData(t.db());
    const QStringList lines = slipLines(t.db());
    const QStringList foodsBefore = classes(t.db(), QStringLiteral("FoodsPri"), QStringLiteral("ID"));
    const QStringList sheetsBefore = classes(t.db(), QStringLiteral("CostMast"), QStringLiteral("CostNo"));

    TaxClassChange change;
    change.goods = goods;
    change.goodsClass = Reduced;
    change.suppliers = suppliers;
    change.foodsClass = Reduced;
    // Run twice: the count is the rows set, whether or not their class was already the chosen one.
    for (int run = 0; run < 2; ++run) {
        int n = -1;
        MT_TRY(n = ApplyTaxClass(t.db(), change, Now));
        QCOMPARE(n, expected);
    }

    const QString stamped = Now.toString(Qt::ISODateWithMs);
    const QStringList sheets = classes(t.db(), QStringLiteral("CostMast"), QStringLiteral("CostNo"));
    if (goods) {
        QCOMPARE(sheets.size(), 40);
        for (const QString &row : sheets)
            QVERIFY2(row.endsWith(Reduced + u' ' + stamped), qPrintable(row));
    } else {
        QCOMPARE(sheets, sheetsBefore);
    }
    const QStringList foods = classes(t.db(), QStringLiteral("FoodsPri"), QStringLiteral("ID"));
    for (int i = 0; i < foods.size(); ++i) {
        const qint64 supplier = i < 12 ? 1 : i < 17 ? 2 : 3;
        if (suppliers.contains(supplier))
            QVERIFY2(foods[i].endsWith(Reduced + u' ' + stamped), qPrintable(foods[i]));
        else
            QCOMPARE(foods[i], foodsBefore[i]);
    }
    if (foodsSet >= 0)
        QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM FoodsPri WHERE Taxation <> '課税'")), qint64(foodsSet));
    QCOMPARE(slipLines(t.db()), lines);
}

// A food read by a register before the change and saved after it is refused as changed by another
// user: the old class does not come back.
void tst_TaxClassChange::anOpenRegisterCannotWriteTheOldClassBack()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    FillTaxData(t.db());
    std::optional<FoodRow> open = LoadFood(t.db(), 3);
    QVERIFY(open);
    QCOMPARE(open->Taxation, Standard);

    TaxClassChange change;
    change.suppliers = {1};
    change.foodsClass = Reduced;
    MT_TRY(QCOMPARE(ApplyTaxClass(t.db(), change), 12));

    open->FoodsName = QStringLiteral("名前だけ直した");
    try {
        SaveFood(t.db(), *open);
        QFAIL("the register wrote the old class back");
    } catch (const DbError &e) {
        QCOMPARE(e.kind(), DbErrorKind::ChangedByOther);
    }
    QCOMPARE(LoadFood(t.db(), 3)->Taxation, Reduced);
}

// The second statement fails (on PostgreSQL a food held by another connection, on SQLite a refusing
// trigger): the goods already set are rolled back with it.
void tst_TaxClassChange::aFailingStatementChangesNothing()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    FillTaxData(t.db());
    const QStringList sheets = classes(t.db(), QStringLiteral("CostMast"), QStringLiteral("CostNo"));
    const QStringList foods = classes(t.db(), QStringLiteral("FoodsPri"), QStringLiteral("ID"));

    std::unique_ptr<Db> other;
    std::unique_ptr<DbTransaction> holding;
    if (engine == DbEngine::PostgreSQL) {
        other = t.connect();
        holding = std::make_unique<DbTransaction>(*other);
        other->exec(QStringLiteral("SELECT ID FROM FoodsPri WHERE ID = 14 FOR UPDATE"));
        // Waiting ends at once; the other connection holds the row until the test ends.
        t->exec(QStringLiteral("SET lock_timeout TO 50"));
    } else {
        t->exec(QStringLiteral("CREATE TRIGGER held BEFORE UPDATE ON FoodsPri WHEN OLD.ID = 14 "
                               "BEGIN SELECT RAISE(ABORT, 'row held'); END"));
    }

    TaxClassChange change;
    change.goods = true;
    change.goodsClass = Reduced;
    change.suppliers = {1, 2};
    change.foodsClass = Reduced;
    bool failed = false;
    try {
        ApplyTaxClass(t.db(), change, Now);
    } catch (const DbError &) {
        failed = true;
    }
    QVERIFY(failed);
    holding.reset();
    QCOMPARE(classes(t.db(), QStringLiteral("CostMast"), QStringLiteral("CostNo")), sheets);
    QCOMPARE(classes(t.db(), QStringLiteral("FoodsPri"), QStringLiteral("ID")), foods);
}

QTEST_GUILESS_MAIN(tst_TaxClassChange)
#include "tst_taxclasschange.moc"
