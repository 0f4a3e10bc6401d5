// The forecasts and the ingredient requirement on both engines: the goods listed, cell texts,
// pasted columns, the change set saved under the lock (a second seat, a save that fails), the
// quantities sold on a day, and the requirement's figures worked by hand: portions, purchase
// units, stock and open orders, and the order quantity against the target stock.
#include "ForecastFixture.h"
#include "TestDatabase.h"

#include "analysis/ForecastStore.h"
#include "analysis/IngredientRequirement.h"
#include "common/Messages.h"
#include "data/DbQuery.h"

using namespace forecastfix;

namespace {

const QDate May1(2024, 5, 1);
const QDate May2(2024, 5, 2);

// Renders each row as "date cost/goods number", for example "2024-05-01 2/12 5", so whole tables
// compare as string lists. The ORDER BY keeps the result independent of the order in which an
// engine returns rows.
QStringList storedForecasts(Db &db)
{
    DbQuery q(db, QStringLiteral("SELECT Date, CostNo, GoodsNo, Number FROM Predicti ORDER BY Date, CostNo"));
    q.exec();
    QStringList out;
    while (q.next())
        out << QStringLiteral("%1 %2/%3 %4").arg(q.date(0).toString(Qt::ISODate)).arg(q.integer(1)).arg(q.integer(2)).arg(q.real(3));
    return out;
}

// Gives an invalid time when the lock table has no row for Predicti. Tests use it to see whether a
// save stamped that row.
QDateTime lockStamp(Db &db)
{
    DbQuery q(db, QStringLiteral("SELECT LastTime FROM Cardtbl WHERE TableName = 'Predicti'"));
    return q.first() ? q.timestamp(0) : QDateTime();
}

} // namespace

// The global rows added in initTestCase_data name the engines, so each test slot runs once per
// engine, and a slot with its own data runs every row on each engine. Slots that need a database
// build their own TestDatabase and expect to find only the rows they insert.
class tst_Forecast : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { AddEngineRows(); }
    void goodsListed();
    void cellTexts_data();
    void cellTexts();
    void pastedColumns_data();
    void pastedColumns();
    void pasteStoresAndDeletes();
    void secondSeatRefused();
    void failingSaveKeepsEveryEdit();
    void salesCountsOfADay();
    void requirementByHand();
    void journalRowsThatCount_data();
    void journalRowsThatCount();
    void portionsHalvesToEven_data();
    void portionsHalvesToEven();
    void purchaseUnitsRoundUp_data();
    void purchaseUnitsRoundUp();
    void orderQuantity_data();
    void orderQuantity();
    void zeroContentsNamedOnce();
    void noForecastsInRange();
};

// Sellable items with a goods number and a registered class, by class and goods number.
void tst_Forecast::goodsListed()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    Kitchen k{t.db()};
    k.menuClass(QStringLiteral("02"), QStringLiteral("麺"));
    k.menuClass(QStringLiteral("01"), QStringLiteral("丼"));
    // Rows go in out of order. Class sorts before number, so そば with number 5 in class 02 comes
    // after 10 and 20 in class 01.
    const int soba = k.goods(QStringLiteral("そば"), 5, QStringLiteral("02"));
    const int katsu = k.goods(QStringLiteral("カツ丼"), 20, QStringLiteral("01"));
    const int oyako = k.goods(QStringLiteral("親子丼"), 10, QStringLiteral("01"));
    // Each of these three fails one condition alone: no goods number, a class 09 that isn't
    // registered, not sellable.
    k.goods(QStringLiteral("番号なし"), 0, QStringLiteral("01"));
    k.goods(QStringLiteral("分類なし"), 7, QStringLiteral("09"));
    k.goods(QStringLiteral("非売品"), 8, QStringLiteral("01"), false);
    QList<int> listed;
    MT_TRY(for (const ForecastGoods &g : LoadForecastGoods(t.db())) listed << g.CostNo);
    QCOMPARE(listed, QList<int>({oyako, katsu, soba}));
}

void tst_Forecast::cellTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("forecast"); // 0: deleted
    QTest::newRow("whole") << "12" << 12.0;
    QTest::newRow("zero deletes") << "0" << 0.0;
    QTest::newRow("negative deletes") << "-3" << 0.0;
    QTest::newRow("empty deletes") << "" << 0.0;
    QTest::newRow("no number deletes") << "x" << 0.0;
}

void tst_Forecast::cellTexts()
{
    QFETCH(QString, text);
    QFETCH(double, forecast);
    // value_or folds a missing forecast and a forecast of 0 into the same 0, so the table's 0
    // covers both.
    QCOMPARE(ForecastOfText(text).value_or(0.0), forecast);
}

void tst_Forecast::pastedColumns_data()
{
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QStringList>("texts");
    // Text that is no number comes back as "0", which as a cell text means deletion.
    QTest::newRow("number, no number, empty") << "3\nx\n\n" << 3 << QStringList{"3", "0", "0"};
    QTest::newRow("five lines into three rows") << "1\r\n2\r\n3\r\n4\r\n5\r\n" << 3 << QStringList{"1", "2", "3"};
    // Fewer lines than rows give a shorter list; it isn't padded to five, so a caller has to loop
    // over the texts, not the rows.
    QTest::newRow("no final break") << "7\n8" << 5 << QStringList{"7", "8"};
}

void tst_Forecast::pastedColumns()
{
    QFETCH(QString, clipboard);
    QFETCH(int, rows);
    QFETCH(QStringList, texts);
    QCOMPARE(PastedColumnTexts(clipboard, rows), texts);
}

// A pasted "3", "x", "" over three stored forecasts keeps the first (now 3) and deletes two; the
// save stamps the lock row and releases the lock.
void tst_Forecast::pasteStoresAndDeletes()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Kitchen k{t.db()};
    k.menuClass(QStringLiteral("01"), QStringLiteral("丼"));
    QList<ForecastGoods> goods;
    // Goods numbers 11 to 13 get forecasts 6, 7 and 8, so every pasted cell changes or removes an
    // existing row.
    MT_TRY({
        for (int i = 1; i <= 3; ++i)
            k.forecast(May1, k.goods(QStringLiteral("品%1").arg(i), 10 + i), 5 + i);
        goods = LoadForecastGoods(t.db());
    });
    QCOMPARE(goods.size(), 3);
    ForecastEdits edits(t.db());
    // The read is noted before locking, because lock() judges by it whether the shown data are
    // still current.
    MT_TRY(edits.noteRead());
    MT_TRY(QCOMPARE(edits.lock(), ForecastEdits::LockResult::Taken));
    const QStringList texts = PastedColumnTexts(QStringLiteral("3\nx\n\n"), int(goods.size()));
    // Text i belongs to goods i: the list comes back by goods number, so index 0 is number 11. The
    // edits are 3, none and none.
    for (int i = 0; i < texts.size(); ++i)
        edits.set({May1, goods[i].CostNo}, goods[i].GoodsNo, ForecastOfText(texts[i]));
    QVERIFY(edits.hasPending());
    MT_TRY(edits.save());
    QVERIFY(!edits.hasPending());
    QVERIFY(!edits.locked());
    // The seeded row had goods number 0; the 11 shows that the save writes the goods number passed
    // to set().
    QCOMPARE(storedForecasts(t.db()), QStringList{QStringLiteral("2024-05-01 %1/11 3").arg(goods[0].CostNo)});
    QVERIFY(lockStamp(t.db()).isValid());
    QVERIFY(messages.texts().isEmpty());
}

// While one seat edits, another is refused and changes nothing; after the first saved, the other's
// view is stale: its next lock is refused with the reload message.
void tst_Forecast::secondSeatRefused()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    // A second connection to the same database plays the other seat, since each ForecastEdits
    // works on the connection it is given.
    std::unique_ptr<Db> other = t.connect();
    ForecastEdits first(t.db());
    ForecastEdits second(*other);
    MT_TRY(first.noteRead());
    // Both seats note their read before the first save, which is what makes the second one's view
    // stale afterwards.
    MT_TRY(second.noteRead());
    MT_TRY(QCOMPARE(first.lock(), ForecastEdits::LockResult::Taken));
    first.set({May1, 1}, 11, 4.0);
    MT_TRY(QCOMPARE(second.lock(), ForecastEdits::LockResult::Busy));
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("別のユーザーがこのページを編集中です。")});
    QVERIFY(!second.locked());
    MT_TRY(first.save());
    MT_TRY(QCOMPARE(storedForecasts(*other), QStringList{"2024-05-01 1/11 4"}));
    messages.clear();
    // The lock is free again by now, yet the second seat is refused because its noted read is
    // older than the save.
    MT_TRY(QCOMPARE(second.lock(), ForecastEdits::LockResult::Changed));
    QCOMPARE(messages.texts(),
             QStringList{QStringLiteral("別のユーザーによって修正あるいは削除されました。  表示データを更新します。")});
    QVERIFY(!second.locked());
    MT_TRY(second.noteRead());
    MT_TRY(QCOMPARE(second.lock(), ForecastEdits::LockResult::Taken));
    // The first seat may not take it meanwhile.
    messages.clear();
    MT_TRY(QCOMPARE(first.lock(), ForecastEdits::LockResult::Busy));
}

// A save that fails stores nothing, stamps nothing, and keeps every pending edit and the lock; the
// next save stores them all.
void tst_Forecast::failingSaveKeepsEveryEdit()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Kitchen k{t.db()};
    MT_TRY(k.forecast(May1, 1, 2));
    ForecastEdits edits(t.db());
    MT_TRY(edits.noteRead());
    MT_TRY(QCOMPARE(edits.lock(), ForecastEdits::LockResult::Taken));
    // One deletion of the stored row and two additions, so a partly applied save would show in the
    // table.
    edits.set({May1, 1}, 11, std::nullopt);
    edits.set({May1, 2}, 12, 5.0);
    edits.set({May2, 2}, 12, 6.0);
    // Taken after the lock, so the later comparison covers the save alone.
    const QDateTime stamp = lockStamp(t.db());
    // With the table renamed, the save's statements on Predicti fail while the lock table stays
    // reachable.
    MT_TRY(t->exec(QStringLiteral("ALTER TABLE Predicti RENAME TO PredictiAway")));
    bool failed = false;
    try {
        edits.save();
    } catch (const std::exception &) {
        failed = true;
    }
    QVERIFY(failed);
    QCOMPARE(edits.pendingCount(), 3);
    QVERIFY(edits.locked());
    QCOMPARE(lockStamp(t.db()), stamp);
    MT_TRY(t->exec(QStringLiteral("ALTER TABLE PredictiAway RENAME TO Predicti")));
    // Still the seeded row, with goods number 0 and 2 portions: the deletion didn't stick.
    MT_TRY(QCOMPARE(storedForecasts(t.db()), QStringList{"2024-05-01 1/0 2"}));
    MT_TRY(edits.save());
    QCOMPARE(storedForecasts(t.db()), QStringList({"2024-05-01 2/12 5", "2024-05-02 2/12 6"}));
    QVERIFY(!edits.locked());
}

// The goods lines of the day's slips, summed per item; tax lines and other days left out.
void tst_Forecast::salesCountsOfADay()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    auto slip = [&](const QDate &date, QList<std::pair<int, double>> lines) {
        const qint64 id = insertReturning(t.db(), QStringLiteral("INSERT INTO SaleMast (SalesDate) VALUES (?) RETURNING ID"),
                                          {DbValue::param(date)});
        int itemNo = 0;
        for (const auto &[costNo, n] : lines)
            DbQuery(t.db(), QStringLiteral("INSERT INTO SaleDetl (ID, ItemNo, CostNo, Number) VALUES (?, ?, ?, ?)"))
                .bind(0, id)
                .bind(1, ++itemNo)
                .bind(2, costNo)
                .bind(3, n)
                .exec();
        // Item number 9111 carries a Number of 1 but no CostNo, so a count that took it in would
        // not match the expected hash.
        DbQuery(t.db(), QStringLiteral("INSERT INTO SaleDetl (ID, ItemNo, Number, SubTotal) VALUES (?, 9111, 1, ?)"))
            .bind(0, id)
            .bind(1, yen("80"))
            .exec();
    };
    QHash<int, double> sold;
    MT_TRY({
        slip(May1, {{1, 2}, {2, 1}});
        slip(May1, {{1, 3}});
        slip(May2, {{2, 9}});
        sold = SalesCountsOn(t.db(), May1);
    });
    // Item 1 sums 2 and 3 over two slips; item 2 keeps 1, because the 9 belongs to May 2.
    QCOMPARE(sold, (QHash<int, double>{{1, 5.0}, {2, 1.0}}));
}

// Goods D with 5 and 3 portions, 0.25 of F1 per portion (yield 100), F1 2 contents per unit,
// target 10; 1.0 in stock on 04-30, 0.2 ordered: needed 1.000, stock 0.500, ordered 0.100, order 9.
void tst_Forecast::requirementByHand()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    Kitchen k{t.db()};
    std::optional<Requirement> r;
    int f1 = 0;
    MT_TRY({
        const qint64 s = k.supplier(QStringLiteral("八百屋"), 1);
        f1 = k.food(QStringLiteral("F1"), 2, s, "100", ledgerfix::Standard, false, 10);
        const int d = k.goods(QStringLiteral("D"), 1);
        k.recipe(d, 1, f1, QStringLiteral("0.25"));
        k.forecast(May1, d, 5);
        k.forecast(May2, d, 3);
        k.forecast(QDate(2024, 5, 3), d, 40); // after the range
        k.journal(f1, 1.0, true, QStringLiteral("入荷"), QDate(2024, 4, 30));
        k.journal(f1, 0.2, false, QStringLiteral("発注"), QDate(2024, 4, 30));
        r = CalcRequirement(t.db(), May1, May2);
    });
    QVERIFY(r);
    QVERIFY(!r->noForecasts);
    QCOMPARE(r->lines.size(), 1);
    const RequirementLine &l = r->lines[0];
    QCOMPARE(l.FoodsID, f1);
    QCOMPARE(l.FoodsName, QStringLiteral("F1"));
    // 5 + 3 portions at 0.25 need 2 contents, which is 1.0 unit of 2; the 40 portions of May 3
    // stay out.
    QCOMPARE(l.required, 1.0);
    // Journal rows are in contents, so 1.0 and 0.2 become 0.5 and 0.1 units.
    QCOMPARE(l.stock, std::optional<double>(0.5));
    QCOMPARE(l.ordered, std::optional<double>(0.1));
    QVERIFY(!l.onHold);
    QCOMPARE(l.target, 10.0);
    // Stock and open orders leave 0.4 short. With a target of 10 the expected order is 9, not the
    // 1 that the bare shortfall would round up to.
    QCOMPARE(l.order, 9);
}

void tst_Forecast::journalRowsThatCount_data()
{
    QTest::addColumn<bool>("counting"); // OutInFlag
    QTest::addColumn<QString>("pros");
    QTest::addColumn<QDate>("due");
    QTest::addColumn<QString>("column"); // where the figure shows: stock, ordered, onHold, none
    QTest::addColumn<double>("in");      // NumberL, NumberR of the row
    QTest::addColumn<double>("out");
    QTest::addColumn<double>("shown");   // the figure, in purchase units
    // The food holds 4 contents per unit, so a quantity of 4 shows as 1.0. In the "none" rows no
    // column shows a figure, and the 1.0 goes unused.
    QTest::newRow("received the day before") << true << "入荷" << QDate(2024, 4, 30) << "stock" << 4.0 << 0.0 << 1.0;
    QTest::newRow("received on the first day") << true << "入荷" << May1 << "stock" << 4.0 << 0.0 << 1.0;
    // May 2 lies inside the requested range but after its first day, and so doesn't count.
    QTest::newRow("received after the first day") << true << "入荷" << May2 << "none" << 4.0 << 0.0 << 1.0;
    QTest::newRow("ordered, not received") << false << "発注" << May1 << "ordered" << 4.0 << 0.0 << 1.0;
    QTest::newRow("ordered after the first day") << false << "発注" << May2 << "none" << 4.0 << 0.0 << 1.0;
    QTest::newRow("on hold") << false << "保留" << QDate(2024, 4, 1) << "onHold" << 4.0 << 0.0 << 1.0;
    // The flag decides before the state: once it is set, a row in state 発注 is stock and no longer
    // an open order.
    QTest::newRow("ordered and received is stock") << true << "発注" << May1 << "stock" << 4.0 << 0.0 << 1.0;
    QTest::newRow("another state, not received") << false << "入荷" << May1 << "none" << 4.0 << 0.0 << 1.0;
    // Rows that sum to nothing still give a figure: 0, not a missing one.
    QTest::newRow("received and shipped to nothing") << true << "入荷" << May1 << "stock" << 4.0 << 4.0 << 0.0;
    QTest::newRow("ordered nothing") << false << "発注" << May1 << "ordered" << 0.0 << 0.0 << 0.0;
}

// Stock counts received rows up to the first day; open orders the rows not received in state
// "発注" or "保留" up to the first day.
void tst_Forecast::journalRowsThatCount()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(bool, counting);
    QFETCH(QString, pros);
    QFETCH(QDate, due);
    QFETCH(QString, column);
    QFETCH(double, in);
    QFETCH(double, out);
    QFETCH(double, shown);
    TestDatabase t(engine, TestSchema::Current);
    Kitchen k{t.db()};
    std::optional<Requirement> r;
    MT_TRY({
        const int f = k.food(QStringLiteral("F"), 4);
        const int d = k.goods(QStringLiteral("D"), 1);
        k.recipe(d, 1, f, QStringLiteral("1"));
        k.forecast(May1, d, 8);
        k.journal(f, in, counting, pros, due, out);
        r = CalcRequirement(t.db(), May1, May2);
    });
    QVERIFY(r && r->lines.size() == 1);
    const RequirementLine &l = r->lines[0];
    QCOMPARE(l.required, 2.0);
    const std::optional<double> figure(shown);
    // A column that isn't named must be missing, not 0; a named one whose rows cancel out must be
    // 0, not missing.
    QCOMPARE(l.stock, column == u"stock" ? figure : std::nullopt);
    QCOMPARE(l.ordered, column == u"ordered" ? figure : std::nullopt);
    QCOMPARE(l.onHold, column == u"onHold" ? figure : std::nullopt);
    // The food has no target, so the order is what's left of the 2 units: 1 with a figure of 1.0
    // in any of the three columns, 2 otherwise.
    QCOMPARE(l.order, column == u"none" ? 2 : 2 - int(shown));
}

void tst_Forecast::portionsHalvesToEven_data()
{
    QTest::addColumn<double>("first");
    QTest::addColumn<double>("second");
    QTest::addColumn<double>("required");
    // 2.5 and 3.5 are needed together: rounding halves up would give 3 and 4, rounding them down 2
    // and 3. Both sums are exact in binary.
    QTest::newRow("2.5 gives 2") << 1.25 << 1.25 << 2.0;
    QTest::newRow("3.5 gives 4") << 2.0 << 1.5 << 4.0;
    QTest::newRow("2.6 gives 3") << 2.6 << 0.0 << 3.0;
}

// The total of the range is taken as whole portions, halves to even, before the unfolding.
void tst_Forecast::portionsHalvesToEven()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(double, first);
    QFETCH(double, second);
    QFETCH(double, required);
    TestDatabase t(engine, TestSchema::Current);
    Kitchen k{t.db()};
    std::optional<Requirement> r;
    // Contents of 1 and a recipe quantity of 1 make the required figure equal to the rounded
    // portions.
    MT_TRY({
        const int f = k.food(QStringLiteral("F"), 1);
        const int d = k.goods(QStringLiteral("D"), 1);
        k.recipe(d, 1, f, QStringLiteral("1"));
        k.forecast(May1, d, first);
        if (second > 0)
            k.forecast(May2, d, second);
        r = CalcRequirement(t.db(), May1, May2);
    });
    QVERIFY(r && r->lines.size() == 1);
    QCOMPARE(r->lines[0].required, required);
}

void tst_Forecast::purchaseUnitsRoundUp_data()
{
    QTest::addColumn<QString>("perPortion"); // recipe quantity of the one portion forecast
    QTest::addColumn<double>("contents");
    QTest::addColumn<double>("required");
    QTest::newRow("1.0001 gives 1.001") << "1.0001" << 1.0 << 1.001;
    // In floating point 1.1 / 10 * 1000 may land a hair above 110, and a plain ceiling would then
    // give 0.111.
    QTest::newRow("1.1 at 10 a unit gives 0.110") << "1.1" << 10.0 << 0.11;
    QTest::newRow("exact") << "2" << 4.0 << 0.5;
}

// Purchase units are rounded up at the third decimal, a hair of floating-point noise ignored.
void tst_Forecast::purchaseUnitsRoundUp()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, perPortion);
    QFETCH(double, contents);
    QFETCH(double, required);
    TestDatabase t(engine, TestSchema::Current);
    Kitchen k{t.db()};
    std::optional<Requirement> r;
    MT_TRY({
        const int f = k.food(QStringLiteral("F"), contents);
        const int d = k.goods(QStringLiteral("D"), 1);
        k.recipe(d, 1, f, perPortion);
        k.forecast(May1, d, 1);
        r = CalcRequirement(t.db(), May1, May1);
    });
    QVERIFY(r && r->lines.size() == 1);
    QCOMPARE(r->lines[0].required, required);
}

void tst_Forecast::orderQuantity_data()
{
    QTest::addColumn<double>("required");
    QTest::addColumn<double>("available");
    QTest::addColumn<double>("target");
    QTest::addColumn<int>("order");
    // The shortfall is required less available. A small one under the target orders more than
    // itself, 9 for 0.5, while 6 short orders just 6.
    QTest::newRow("shortfall 0.5 under 10") << 1.0 << 0.5 << 10.0 << 9;
    QTest::newRow("shortfall 6 under 10") << 6.0 << 0.0 << 10.0 << 6;
    QTest::newRow("shortfall 9.5 under 10") << 10.0 << 0.5 << 10.0 << 10;
    QTest::newRow("shortfall 10 at 10") << 10.0 << 0.0 << 10.0 << 10;
    // Above the target, the shortfall itself is rounded up to whole units, 12.2 to 13.
    QTest::newRow("shortfall 12.2 over 10") << 12.7 << 0.5 << 10.0 << 13;
    QTest::newRow("shortfall 0.2 without target") << 0.7 << 0.5 << 0.0 << 1;
    // Without a shortfall the target alone orders nothing.
    QTest::newRow("no shortfall") << 1.0 << 1.0 << 10.0 << 0;
    QTest::newRow("more than needed") << 1.0 << 3.0 << 0.0 << 0;
    // The available sum is just under 1, leaving a shortfall slightly above 1; a plain ceiling
    // would order 2.
    QTest::newRow("shortfall 1 with noise") << 2.0 << 0.9 + 0.1 - 1e-12 << 0.0 << 1;
}

void tst_Forecast::orderQuantity()
{
    QFETCH(double, required);
    QFETCH(double, available);
    QFETCH(double, target);
    QFETCH(int, order);
    QCOMPARE(OrderQuantity(required, available, target), order);
}

// A food with no contents per unit gets no line and is named in one warning list; nothing divides
// by zero.
void tst_Forecast::zeroContentsNamedOnce()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    Kitchen k{t.db()};
    std::optional<Requirement> r;
    int good = 0;
    // The foods without contents stand before and after 米 in the recipe, so its line shows that
    // skipping one food doesn't stop the rest. The journal row adds stock of a food whose units
    // can't be worked out.
    MT_TRY({
        const int zero1 = k.food(QStringLiteral("塩"), 0);
        const int zero2 = k.food(QStringLiteral("胡椒"), 0);
        good = k.food(QStringLiteral("米"), 1);
        const int d = k.goods(QStringLiteral("D"), 1);
        k.recipe(d, 1, zero1, QStringLiteral("1"));
        k.recipe(d, 2, good, QStringLiteral("1"));
        k.recipe(d, 3, zero2, QStringLiteral("1"));
        k.forecast(May1, d, 2);
        k.journal(zero1, 5, true, QStringLiteral("入荷"), May1);
        r = CalcRequirement(t.db(), May1, May1);
    });
    QVERIFY(r);
    QCOMPARE(r->lines.size(), 1);
    QCOMPARE(r->lines[0].FoodsID, good);
    // 塩 appears in the recipe and the journal but is named once.
    QCOMPARE(r->zeroContentFoods, QStringList({QStringLiteral("塩"), QStringLiteral("胡椒")}));
}

// The only forecast is a day after the range, so the result is present but flagged, with an empty
// line list.
void tst_Forecast::noForecastsInRange()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    Kitchen k{t.db()};
    std::optional<Requirement> r;
    MT_TRY({
        k.forecast(May2, 1, 3);
        r = CalcRequirement(t.db(), May1, May1);
    });
    QVERIFY(r && r->noForecasts && r->lines.isEmpty());
}

// Runs on a QCoreApplication, so the tests need no display. The moc include below is needed
// because the Q_OBJECT class is declared in a source file, not a header.
QTEST_GUILESS_MAIN(tst_Forecast)
#include "tst_forecast.moc"
