// Book stock, carry-over, flows, the stock list and its valuation, read from the journal on both
// engines.
#include "TestDatabase.h"
#include "LedgerFixture.h"

#include "data/DbQuery.h"
#include "data/Schema.h"
#include "data/SqliteParallelRead.h"
#include "ledger/StockJournal.h"
#include "stock/StockBook.h"

#include <array>
#include <optional>

using namespace ledgerfix;

namespace {

const QString Purchase = QString::fromUtf16(StockMoveKind::Purchase);
const QString Sales = QString::fromUtf16(StockMoveKind::Sales);
const QString InOut = QString::fromUtf16(StockMoveKind::InOut);

StockMove row(int itemNo, int foodsId, double in, double out, const QDate &date, bool counts = true)
{
    StockMove m;
    m.ItemNo = itemNo;
    m.FoodsID = foodsId;
    m.NumberL = in;
    m.NumberR = out;
    m.OutInFlag = counts;
    m.WillDate = date;
    m.DueDate = date;
    return m;
}

int food(Db &db, const QString &name, double contents, const char *price = "0", bool taxIncluded = false,
         const QString &taxation = Standard, const char *lastPrice = "0")
{
    return int(insertReturning(db,
                               QStringLiteral("INSERT INTO FoodsPri (FoodsNo, FoodsName, Number, Unit, SiireUnit, Price, "
                                              "TaxChk, Taxation, LastPrice) VALUES (?, ?, ?, 'g', '袋', ?, ?, ?, ?) RETURNING ID"),
                               {DbValue::param(QStringLiteral("F-") + name), DbValue::param(name), DbValue::param(contents),
                                DbValue::param(yen(price)), DbValue::param(taxIncluded), DbValue::param(taxation),
                                DbValue::param(yen(lastPrice))}));
}

void setFoodColumn(Db &db, int id, const QString &column, const QVariant &value)
{
    DbQuery q(db, QStringLiteral("UPDATE FoodsPri SET %1 = ? WHERE ID = ?").arg(column));
    q.sqlQuery().bindValue(0, value);
    q.sqlQuery().bindValue(1, id);
    q.exec();
}

void setCompany(Db &db, const QString &column, const QVariant &value)
{
    DbQuery q(db, QStringLiteral("UPDATE FoundInfo SET %1 = ?").arg(column));
    q.sqlQuery().bindValue(0, value);
    q.exec();
}

// Food F, 1000 g a bag: 3 bags received on 04-01 (purchase slip 1), 450 g sold on 04-05 (sales
// slip 2), 0.5 bag out on 04-10 (in/out slip 3), and 2 bags ordered for 04-08 but not received.
struct FoodF {
    int id = 0;
    explicit FoodF(Db &db, const char *price = "1000", bool taxIncluded = true, const QString &taxation = Standard,
                   const char *lastPrice = "0")
    {
        id = food(db, QStringLiteral("F"), 1000, price, taxIncluded, taxation, lastPrice);
        AddStockMoves(db, Purchase, 1, {row(1, id, 3000, 0, QDate(2024, 4, 1))});
        AddStockMoves(db, Sales, 2, {row(1, id, 0, 450, QDate(2024, 4, 5))});
        AddStockMoves(db, InOut, 3, {row(1, id, 0, 500, QDate(2024, 4, 10))});
        AddStockMoves(db, Purchase, 4, {row(1, id, 2000, 0, QDate(2024, 4, 8), false)});
    }
};

} // namespace

class tst_StockBook : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { AddEngineRows(); }
    void bookStockAndCarryOver_data();
    void bookStockAndCarryOver();
    void flowsAndMovementsOfAPeriod();
    void sumsAreExact_data();
    void sumsAreExact();
    void positionsOverManyRows_data();
    void positionsOverManyRows();
    void stockListSplitsIntoCases();
    void foodsNotStockManagedAreNeverListed();
    void splitReadGivesOneStatementsSums_data();
    void splitReadGivesOneStatementsSums();
    void valuation_data();
    void valuation();
    void journalIndexesAreAddedToOlderDatabases();
};

void tst_StockBook::bookStockAndCarryOver_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<double>("stockAt");    // book stock at the date
    QTest::addColumn<double>("carryOver");  // stock before the date
    QTest::newRow("before anything") << QDate(2024, 3, 31) << 0.0 << 0.0;
    QTest::newRow("the day of the receipt") << QDate(2024, 4, 1) << 3000.0 << 0.0;
    QTest::newRow("after the sale; the unreceived order never counts") << QDate(2024, 4, 9) << 2550.0 << 2550.0;
    QTest::newRow("the day of the out movement") << QDate(2024, 4, 10) << 2050.0 << 2550.0;
    QTest::newRow("the day after") << QDate(2024, 4, 11) << 2050.0 << 2050.0;
}

// Stock at a date includes that day's movements; the carry-over into a period starting that day
// excludes them.
void tst_StockBook::bookStockAndCarryOver()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QDate, date);
    QFETCH(double, stockAt);
    QFETCH(double, carryOver);
    TestDatabase t(engine, TestSchema::Current);
    FoodF f(t.db());
    QCOMPARE(BookStockAt(t.db(), date).value(f.id), stockAt);
    QCOMPARE(BookStockOf(t.db(), f.id, date), stockAt);
    QCOMPARE(StockBefore(t.db(), date).value(f.id), carryOver);
    QCOMPARE(BookStockAt(t.db(), date).contains(f.id), date >= QDate(2024, 4, 1));
}

void tst_StockBook::flowsAndMovementsOfAPeriod()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    FoodF f(t.db());
    const int other = food(t.db(), QStringLiteral("G"), 1);
    AddStockMoves(t.db(), InOut, 5, {row(1, other, 7, 0, QDate(2024, 4, 6)), row(2, f.id, 0.25, 0.125, QDate(2024, 4, 6))});

    const QHash<int, StockFlow> flows = StockFlowBetween(t.db(), QDate(2024, 4, 5), QDate(2024, 4, 10));
    QCOMPARE(flows.value(f.id), (StockFlow{0.25, 950.125}));
    QCOMPARE(flows.value(other), (StockFlow{7, 0}));
    QCOMPARE(StockFlowBetween(t.db(), QDate(2024, 4, 1), QDate(2024, 4, 4)).value(f.id), (StockFlow{3000, 0}));

    const QList<StockMovement> moves = StockMovementsOf(t.db(), f.id, QDate(2024, 4, 2), QDate(2024, 4, 10));
    QCOMPARE(moves.size(), 3);
    QCOMPARE(moves[0].DueDate, QDate(2024, 4, 5));
    QCOMPARE(moves[0].Card, Sales);
    QCOMPARE(moves[0].NumberR, 450.0);
    QCOMPARE(moves[1].CardID, qint64(5));
    QCOMPARE(moves[1].ItemNo, 2);
    QCOMPARE(moves[2].Card, InOut);
    QCOMPARE(moves[2].DueDate, QDate(2024, 4, 10));
}

void tst_StockBook::sumsAreExact_data()
{
    QTest::addColumn<QList<double>>("ins");
    QTest::addColumn<QList<double>>("outs");
    QTest::addColumn<double>("expected");
    // As doubles 0.3334 + 0.6671 is 1.00049999..., which rounds to 1 at three decimals.
    QTest::newRow("halves up") << QList<double>{0.3334, 0.6671} << QList<double>{} << 1.001;
    QTest::newRow("other order") << QList<double>{0.6671, 0.3334} << QList<double>{} << 1.001;
    QTest::newRow("negative halves away from zero") << QList<double>{} << QList<double>{0.3334, 0.6671} << -1.001;
    QTest::newRow("below the half") << QList<double>{0.3334, 0.6670} << QList<double>{} << 1.0;
    QTest::newRow("many tenths") << QList<double>(30, 0.1) << QList<double>{2.9995} << 0.001;
}

// Every row is summed as a count of ten-thousandths: the figure is the same on both engines and in
// any order of the rows.
void tst_StockBook::sumsAreExact()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QList<double>, ins);
    QFETCH(QList<double>, outs);
    QFETCH(double, expected);
    TestDatabase t(engine, TestSchema::Current);
    const int id = food(t.db(), QStringLiteral("塩"), 1);
    QList<StockMove> moves;
    for (double q : ins)
        moves << row(int(moves.size()) + 1, id, q, 0, QDate(2024, 5, 1));
    for (double q : outs)
        moves << row(int(moves.size()) + 1, id, 0, q, QDate(2024, 5, 1));
    MT_TRY(AddStockMoves(t.db(), InOut, 1, moves));
    QCOMPARE(BookStockAt(t.db(), QDate(2024, 5, 1)).value(id), expected);
    QCOMPARE(BookStockOf(t.db(), id, QDate(2024, 5, 1)), expected);
    QCOMPARE(StockBefore(t.db(), QDate(2024, 5, 2)).value(id), expected);
    const QList<StockListLine> list = StockListAt(t.db(), QDate(2024, 5, 1), StockPriceStandard);
    QCOMPARE(list.size(), 1);
    QCOMPARE(list[0].quantity, expected);
}

void tst_StockBook::positionsOverManyRows_data()
{
    QTest::addColumn<QDate>("asOf");
    QTest::newRow("before every row") << QDate(2024, 3, 31);
    QTest::newRow("the first day's rows") << QDate(2024, 4, 1);
    QTest::newRow("halfway") << QDate(2024, 4, 10);
    QTest::newRow("the last day's rows") << QDate(2024, 4, 19);
    QTest::newRow("after every row") << QDate(2024, 5, 1);
}

// Stock and open orders over a journal of several hundred rows, the foods' rows mixed through it
// (on SQLite read in pieces of its rows, on several connections): each figure is the sum of its
// own rows up to the date, worked out here row by row, and missing where the food has none.
void tst_StockBook::positionsOverManyRows()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QDate, asOf);
    TestDatabase t(engine, TestSchema::Current);
    const QString ordered = QStringLiteral("発注"), onHold = QStringLiteral("保留");
    std::array<int, 3> foods{};
    // Per food: stock, ordered and on hold as counts of ten-thousandths, none where no row counts.
    std::array<std::array<std::optional<qint64>, 3>, 3> expected{};
    MT_TRY({
        for (int f = 0; f < 3; ++f)
            foods[size_t(f)] = food(t.db(), QStringLiteral("F%1").arg(f), 1);
        for (int slip = 0; slip < 30; ++slip) {
            QList<StockMove> moves;
            for (int line = 0; line < 10; ++line) {
                const int i = slip * 10 + line;
                // The third food has open orders only; the others every kind of row.
                const int f = i % 3;
                const int kind = f == 2 ? 2 + i % 2 : i % 5;
                StockMove m = row(line + 1, foods[size_t(f)], 0, 0, QDate(2024, 4, 1).addDays(i % 19));
                const qint64 count = 1 + i * 37 % 20000; // ten-thousandths
                m.OutInFlag = kind < 2;
                m.Pros = kind == 2 ? ordered : kind == 3 ? onHold : QStringLiteral("入荷");
                (kind == 1 ? m.NumberR : m.NumberL) = double(count) / 10000;
                moves << m;
                if (m.DueDate > asOf || kind == 4)
                    continue;
                std::optional<qint64> &figure = expected[size_t(f)][size_t(kind < 2 ? 0 : kind - 1)];
                figure = figure.value_or(0) + (kind == 1 ? -count : count);
            }
            AddStockMoves(t.db(), Purchase, slip + 1, moves);
        }
    });
    QHash<int, StockPosition> positions;
    MT_TRY(positions = StockPositionsAt(t.db(), asOf, ordered, onHold));
    const auto shown = [](const std::optional<qint64> &count) {
        return count ? std::optional<double>(StockQuantity{*count}.rounded()) : std::nullopt;
    };
    int listed = 0;
    for (int f = 0; f < 3; ++f) {
        const std::array<std::optional<qint64>, 3> &e = expected[size_t(f)];
        if (!e[0] && !e[1] && !e[2]) {
            QVERIFY2(!positions.contains(foods[size_t(f)]), qPrintable(QStringLiteral("F%1").arg(f)));
            continue;
        }
        ++listed;
        const StockPosition p = positions.value(foods[size_t(f)]);
        QCOMPARE(p.stock, shown(e[0]));
        QCOMPARE(p.ordered, shown(e[1]));
        QCOMPARE(p.onHold, shown(e[2]));
    }
    QCOMPARE(positions.size(), listed);
}

void tst_StockBook::stockListSplitsIntoCases()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    FoodF f(t.db());
    const int negative = food(t.db(), QStringLiteral("H"), 1000);
    AddStockMoves(t.db(), InOut, 9, {row(1, negative, 0, 2500, QDate(2024, 4, 2))});
    const int noContents = food(t.db(), QStringLiteral("I"), 0);
    AddStockMoves(t.db(), InOut, 10, {row(1, noContents, 4, 0, QDate(2024, 4, 2))});

    const QList<StockListLine> list = StockListAt(t.db(), QDate(2024, 4, 10), StockPriceStandard);
    QCOMPARE(list.size(), 3);
    QCOMPARE(list[0].food.ID, f.id);
    QCOMPARE(list[0].quantity, 2050.0);
    QCOMPARE(list[0].split.inCases, 2.05);
    QCOMPARE(list[0].split.cases, 2.0);
    QCOMPARE(list[0].split.loose, 50.0);
    QCOMPARE(list[1].split.inCases, -2.5);
    QCOMPARE(list[1].split.cases, -2.0);
    QCOMPARE(list[1].split.loose, -500.0);
    QCOMPARE(list[2].quantity, 4.0);
    QCOMPARE(list[2].split.inCases, 0.0);
    QCOMPARE(list[2].amount, Currency());
    // Before any movement nothing is listed.
    QVERIFY(StockListAt(t.db(), QDate(2024, 3, 31), StockPriceStandard).isEmpty());
}

// A food with NoStkFlg set has rows like any other but is in no list; one whose flag was never set
// is listed.
void tst_StockBook::foodsNotStockManagedAreNeverListed()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    FoodF f(t.db());
    const int excluded = food(t.db(), QStringLiteral("対象外"), 1);
    setFoodColumn(t.db(), excluded, QStringLiteral("NoStkFlg"), DbValue::param(true));
    AddStockMoves(t.db(), InOut, 7, {row(1, excluded, 5, 0, QDate(2024, 4, 2))});
    setFoodColumn(t.db(), f.id, QStringLiteral("NoStkFlg"), QVariant());

    const QList<StockListLine> list = StockListAt(t.db(), QDate(2024, 4, 30), StockPriceStandard);
    QCOMPARE(list.size(), 1);
    QCOMPARE(list[0].food.ID, f.id);
    const QList<StockFood> foods = StockManagedFoods(t.db());
    QCOMPARE(foods.size(), 1);
    QCOMPARE(foods[0].ID, f.id);
    QCOMPARE(foods[0].FoodsName, QStringLiteral("F"));
    // Its rows still sum when asked for.
    QCOMPARE(BookStockOf(t.db(), excluded, QDate(2024, 4, 30)), 5.0);
}

void tst_StockBook::splitReadGivesOneStatementsSums_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::newRow("before every row") << QDate(2024, 1, 1) << QDate(2024, 1, 5);
    QTest::newRow("one day") << QDate(2024, 3, 7) << QDate(2024, 3, 7);
    QTest::newRow("a month") << QDate(2024, 3, 1) << QDate(2024, 3, 31);
    QTest::newRow("after every row") << QDate(2024, 12, 1) << QDate(2024, 12, 31);
    QTest::newRow("ending before it starts") << QDate(2024, 3, 20) << QDate(2024, 3, 1);
}

// On SQLite the sums of every food are read split over several connections, food by food: the
// figures are those of one grouped statement over the journal, for foods of scattered IDs (a range
// of IDs with no food, foods deleted since), foods whose rows never count or come after the date,
// and the rows of no food.
void tst_StockBook::splitReadGivesOneStatementsSums()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    TestDatabase t(engine, TestSchema::Current);
    QList<int> ids;
    for (int i = 0; i < 60; ++i)
        ids << food(t.db(), QStringLiteral("材料%1").arg(i), i % 5 == 0 ? 12 : 1000);
    // A gap in the IDs: foods 20 to 39 deleted, the rows of some of them left in the journal.
    t->exec(QStringLiteral("DELETE FROM FoodsPri WHERE ID BETWEEN %1 AND %2").arg(ids[20]).arg(ids[39]));
    QList<StockMove> moves;
    for (int i = 0; i < 600; ++i) {
        const int f = ids[(i * 7) % 60];
        if (f >= ids[10] && f < ids[30] && f % 3 == 0)
            continue; // foods with no rows at all
        const QDate date = QDate(2024, 2, 1).addDays(i % 120);
        const bool in = i % 3 != 0;
        moves << row(int(moves.size()) + 1, f, in ? 0.0125 * (i % 40) : 0.0, in ? 0.0 : 1.3333 * (i % 7), date,
                     f != ids[45] && i % 11 != 0);
    }
    MT_TRY(AddStockMoves(t.db(), InOut, 1, moves));
    // A food whose every row comes after all the periods, and rows of no food.
    AddStockMoves(t.db(), InOut, 2, {row(1, ids[50], 4, 0, QDate(2025, 1, 1))});
    t->exec(QStringLiteral("INSERT INTO Stockfoods (Card, CardID, ItemNo, FoodsID, NumberL, NumberR, OutInFlag, DueDate) "
                           "VALUES ('4', 3, 1, NULL, 2.5, 0, 1, '2024-03-07')"));

    int splits = 0;
    SqliteParallelRead::setStartHook([&] { ++splits; });
    const QHash<int, double> stock = BookStockAt(t.db(), to);
    const QHash<int, StockQuantity> carried = StockCountBefore(t.db(), from);
    const QHash<int, StockFlowCount> flows = StockFlowCountBetween(t.db(), from, to);
    const QList<StockListLine> list = StockListAt(t.db(), to, StockPriceStandard);
    const StockPeriodCounts period = StockCountsOfPeriod(t.db(), from, to);
    SqliteParallelRead::setStartHook({});
    if (engine == DbEngine::SQLite && SqliteReadThreads() > 1)
        QCOMPARE(splits, 5);

    // One statement each: a read on one connection.
    SqliteParallelRead one(t.db(), 1);
    QCOMPARE(stock, BookStockAt(t.db(), to, &one));
    QCOMPARE(carried, StockCountBefore(t.db(), from, &one));
    QCOMPARE(period.carried, carried);
    const QHash<int, StockFlowCount> oneFlows = StockFlowCountBetween(t.db(), from, to, &one);
    for (const QHash<int, StockFlowCount> &split : {flows, period.flows}) {
        QCOMPARE(split.size(), oneFlows.size());
        for (auto it = oneFlows.cbegin(); it != oneFlows.cend(); ++it) {
            QVERIFY2(split.contains(it.key()), qPrintable(QString::number(it.key())));
            QCOMPARE(split.value(it.key()).in, it->in);
            QCOMPARE(split.value(it.key()).out, it->out);
        }
    }
    // The list: the stock-managed foods that exist, with their stock.
    QList<int> listed;
    for (const StockListLine &l : list) {
        listed << l.food.ID;
        QCOMPARE(l.quantity, stock.value(l.food.ID));
    }
    QList<int> expected;
    for (const StockFood &f : StockManagedFoods(t.db()))
        if (stock.contains(f.ID))
            expected << f.ID;
    QCOMPARE(listed, expected);
}

void tst_StockBook::valuation_data()
{
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("taxation");
    QTest::addColumn<QString>("lastPrice");
    QTest::addColumn<int>("base");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("amount");
    // 2.05 bags in stock, prices including tax, after the tax-change date.
    QTest::newRow("standard 10%, half away") << "1000" << Standard << "0" << StockPriceStandard << 0 << "909" << "1863";
    QTest::newRow("standard 10%, down") << "1000" << Standard << "0" << StockPriceStandard << 1 << "909" << "1863";
    QTest::newRow("standard 10%, up") << "1000" << Standard << "0" << StockPriceStandard << 2 << "910" << "1866";
    QTest::newRow("reduced 8%") << "1080" << Reduced << "0" << StockPriceStandard << 0 << "1000" << "2050";
    QTest::newRow("last price 0 takes the standard value") << "1000" << Standard << "0" << StockPriceLast << 0 << "909"
                                                           << "1863";
    QTest::newRow("last price") << "1000" << Standard << "950" << StockPriceLast << 0 << "950" << "1948";
    QTest::newRow("last price, up") << "1000" << Standard << "333.3" << StockPriceLast << 2 << "333.3" << "684";
}

void tst_StockBook::valuation()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, price);
    QFETCH(QString, taxation);
    QFETCH(QString, lastPrice);
    QFETCH(int, base);
    QFETCH(int, mode);
    QFETCH(QString, unit);
    QFETCH(QString, amount);
    TestDatabase t(engine, TestSchema::Current);
    setCompany(t.db(), QStringLiteral("TaxFrac_S"), DbValue::param(mode));
    FoodF f(t.db(), qPrintable(price), true, taxation, qPrintable(lastPrice));
    const QList<StockListLine> list = StockListAt(t.db(), QDate(2024, 4, 10), base);
    QCOMPARE(list.size(), 1);
    QCOMPARE(list[0].unitPrice.toString(), unit);
    QCOMPARE(list[0].amount.toString(), amount);
}

// Databases made before the journal had its lookup indexes get them at the next open.
void tst_StockBook::journalIndexesAreAddedToOlderDatabases()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    t->exec(QStringLiteral("DROP INDEX Stockfoods_CardID"));
    t->exec(QStringLiteral("DROP INDEX Stockfoods_FoodsDate"));
    QStringList added;
    MT_TRY(added = AddMissingIndexes(t.db()));
    QCOMPARE(added, (QStringList{QStringLiteral("Stockfoods_CardID"), QStringLiteral("Stockfoods_FoodsDate")}));
}

QTEST_GUILESS_MAIN(tst_StockBook)
#include "tst_stockbook.moc"
