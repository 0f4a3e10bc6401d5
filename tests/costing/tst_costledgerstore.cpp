// The cost-ledger update against a database on both engines: one read, changed rows written, the
// log file, a rolled-back failure, a refused line write and the lock against other writers.
#include "TestDatabase.h"

#include "common/Messages.h"
#include "costing/CostLedgerLog.h"
#include "costing/CostLedgerStore.h"
#include "data/DbQuery.h"
#include "data/DbError.h"
#include "data/DbTransaction.h"
#include "masters/Food.h"

#include "LedgerGolden.h"

#include <QTemporaryDir>

namespace {

// Runs UpdateCostLedger on a few foods and cost sheets and compares the tables, messages and log
// with worked figures. The helpers below insert the data, and fillRollUp combines them into a
// sauce (sheet 10) that a dish (sheet 20) uses. initTestCase_data supplies the engines, so the
// test functions run once per engine, on a TestDatabase of their own. The runs share the log
// folder m_logs, so comparing the whole file also shows that a run replaces the earlier log. The
// fixed kNow makes stamps and log headers comparable.
const QDateTime kNow(QDate(2024, 5, 1), QTime(9, 30, 0));

// Inserts one food. The unit and the tax class are fixed in the SQL, so the nine bind indexes skip
// them. The price texts must be ones Currency::parse accepts, because its result is dereferenced
// at once. LastDate is not set, which staleFoodRegisterCannotUndoTheUpdate relies on.
void addFood(Db &db, int id, const char *price, double number, double yield, bool taxChk, const QVariant &lastPrice,
             const char *ingr1, int supplierId = 0)
{
    DbQuery q(db, QStringLiteral("INSERT INTO FoodsPri (ID, SupplierID, FoodsName, Unit, Number, Price, TaxChk, Taxation, "
                                 "LastPrice, Yield, Ingr1) VALUES (?, ?, ?, 'g', ?, ?, ?, '課税', ?, ?, ?)"));
    // The name is built from the ID: food 1 becomes 材料1, the name that the fault texts of
    // impossibleFiguresChangeNothing_data expect.
    q.bind(0, id).bind(1, supplierId).bind(2, QStringLiteral("材料%1").arg(id)).bind(3, number);
    q.bind(4, *Currency::parse(QString::fromLatin1(price))).bind(5, taxChk);
    if (lastPrice.isNull())
        q.bind(6, Null);
    else
        q.bind(6, *Currency::parse(lastPrice.toString()));
    q.bind(7, yield).bind(8, *Currency::parse(QString::fromLatin1(ingr1))).exec();
}

// Inserts a sheet with its inputs only; totals and costs are left for the update to work out.
// lossRate and sauce are variants so that a null one is stored as SQL NULL, as for the dish, which
// has no portions.
void addSheet(Db &db, int costNo, const QString &name, const QVariant &lossRate, bool sauceCk, const QVariant &sauce,
              const QString &tani, const QString &unit)
{
    DbQuery q(db, QStringLiteral("INSERT INTO CostMast (CostNo, CostName, BunruiNo, LossRate, SauceCk, Sauce, Tani, Unit) "
                                 "VALUES (?, ?, '01', ?, ?, ?, ?, ?)"));
    q.bind(0, costNo).bind(1, name);
    if (lossRate.isNull())
        q.bind(2, Null);
    else
        q.bind(2, lossRate.toDouble());
    q.bind(3, sauceCk);
    if (sauce.isNull())
        q.bind(4, Null);
    else
        q.bind(4, sauce.toDouble());
    q.bind(5, tani).bind(6, unit).exec();
}

// foodsId is a food's ID when clsid is 1 and another sheet's CostNo when it is 2 or 3. The
// quantity stays text so that "1/2" can be stored as typed. Price and SubTotal start at 0 and Unit
// is not set, so a line the update did not write reads "null 0 0".
void addLine(Db &db, int costNo, int itemNo, int clsid, int foodsId, const QString &number)
{
    DbQuery(db, QStringLiteral("INSERT INTO CostDetl (CostNo, ItemNo, clsid, FoodsID, NumberStr, Price, SubTotal, Yield) "
                               "VALUES (?, ?, ?, ?, ?, 0, 0, 0)"))
        .bind(0, costNo)
        .bind(1, itemNo)
        .bind(2, clsid)
        .bind(3, foodsId)
        .bind(4, number)
        .exec();
}

// The roll-up fixture of LedgerGolden.h; the dish's loss rate as given.
void fillRollUp(Db &db, const QVariant &dishLoss = 20.0)
{
    // The fixture is committed as a whole, so that a second connection, as in
    // otherWriterHoldsTheTables, can see it.
    DbTransaction tx(db);
    // Food 1 costs 1000 for 1000 g, so 1 per gram. Its last price equals its price, which leaves
    // the price step nothing to change.
    addFood(db, 1, "1000", 1000, 100, false, QStringLiteral("1000"), "500");
    // Food 2 goes from 0 to its last price with 10 % tax: 999 gives 1098.9, rounded to 1099. No
    // line uses it, so this change does not reach the sheets.
    addFood(db, 2, "0", 1, 100, true, QStringLiteral("999"), "0");
    addSheet(db, 10, QStringLiteral("ソース"), 0.0, true, 4.0, QStringLiteral("人前"), QString());
    addSheet(db, 20, QStringLiteral("料理"), dishLoss, false, QVariant(), QString(), QStringLiteral("皿"));
    // 200 g at 1 per gram make the sauce cost 200, or 50 for each of its 4 portions.
    addLine(db, 10, 1, 1, 1, QStringLiteral("200"));
    // Half a portion at 50 puts 25 into the dish.
    addLine(db, 20, 1, 2, 10, QStringLiteral("1/2"));
    tx.commit();
}

// Turns on all three steps. supplierRounding sets only lastToStandard instead, as it looks at food
// prices alone.
CostLedgerOptions allSteps()
{
    CostLedgerOptions o;
    o.lastToStandard = o.foodsToLines = o.rollUp = true;
    return o;
}

// Reads the first row only and joins its columns with spaces, so one string compares several
// columns. NULL reads "null" and a missing row "(none)", which keeps both apart from an empty text
// or a zero. Money appears as stored, in ten-thousandths: 1099 reads 10990000.
QString row(Db &db, const QString &sql)
{
    DbQuery q(db, sql);
    if (!q.first())
        return QStringLiteral("(none)");
    QStringList values;
    for (int i = 0; i < q.columnCount(); ++i)
        values << (q.isNull(i) ? QStringLiteral("null") : q.text(i));
    return values.join(u' ');
}

// Splits at CRLF only. A log written with bare line feeds would stay one piece, be dropped by
// removeLast and compare as an empty list.
QStringList fileLines(const QString &folder)
{
    QStringList lines = LoadCostLedgerLog(folder).split(QStringLiteral("\r\n"));
    lines.removeLast(); // after the last line's end
    return lines;
}

} // namespace

class tst_CostLedgerStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { AddEngineRows(); }
    void rollUpInTheDatabase();
    void secondRunChangesNothing();
    void impossibleFiguresChangeNothing_data();
    void impossibleFiguresChangeNothing();
    void refusedLineIsLeftAsItWas();
    void textsAndFiguresAsGiven_data();
    void textsAndFiguresAsGiven();
    void supplierRounding();
    void foodWithoutLastPriceKeepsItsPrice();
    void otherWriterHoldsTheTables();
    void staleFoodRegisterCannotUndoTheUpdate();

private:
    QTemporaryDir m_logs;
    // Gives each run its own copy, so a test can change the clock or the lock timeout without
    // touching the others.
    CostLedgerRun runAt() const
    {
        CostLedgerRun r;
        r.now = kNow;
        r.logFolder = m_logs.path();
        return r;
    }
};

void tst_CostLedgerStore::rollUpInTheDatabase()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    fillRollUp(t.db());
    ScriptedMessages messages;
    QVERIFY(UpdateCostLedger(t.db(), allSteps(), runAt()));
    // A completed run shows no message of its own; success is told by the return value and the
    // log.
    QCOMPARE(messages.texts(), QStringList());
    QCOMPARE(fileLines(m_logs.path()), QString::fromUtf8(kFirstRun).split(u'\n'));

    QCOMPARE(row(t.db(), QStringLiteral("SELECT Price FROM FoodsPri WHERE ID = 2")), QStringLiteral("10990000"));
    // The total and the cost are 200, a portion is 200 / 4 = 50, and Ingr1 is 500 per 1000 g times
    // 200 g = 100.
    QCOMPARE(row(t.db(), QStringLiteral("SELECT SumTotal, Genka, Perfoods, FreeInt, Ingr1 FROM CostMast WHERE CostNo = 10")),
             QStringLiteral("2000000 2000000 500000 2 1000000"));
    // The dish's line takes over the sauce's portion unit and portion price: 50 times 1/2 is 25.
    QCOMPARE(row(t.db(), QStringLiteral("SELECT Unit, Price, SubTotal, clsid FROM CostDetl WHERE CostNo = 20")),
             QStringLiteral("人前 500000 250000 2"));
    // A loss rate of 20 leaves 0.8 of the material, so the cost is 25 / 0.8 = 31.25. FreeInt is
    // one above the 2 of the sauce that the dish uses.
    QCOMPARE(row(t.db(), QStringLiteral("SELECT SumTotal, Genka, FreeInt FROM CostMast WHERE CostNo = 20")),
             QStringLiteral("250000 312500 3"));
    DbQuery stamp(t.db(), QStringLiteral("SELECT LastDate FROM CostMast WHERE CostNo = 20"));
    QVERIFY(stamp.first());
    QCOMPARE(stamp.timestamp(0), kNow);
}

void tst_CostLedgerStore::secondRunChangesNothing()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    fillRollUp(t.db());
    ScriptedMessages messages;
    QVERIFY(UpdateCostLedger(t.db(), allSteps(), runAt()));
    const QStringList before = DumpDatabase(t.db());
    CostLedgerRun later = runAt();
    // With the clock a day on, a sheet stamped without need would differ in LastDate and show up
    // in the dump.
    later.now = kNow.addDays(1);
    QStringList log;
    QVERIFY(UpdateCostLedger(t.db(), allSteps(), later, &log));
    QCOMPARE(DumpDatabase(t.db()), before);
    // The log still counts the dish's line although its values stay the same, so this figure is no
    // count of changed rows.
    QVERIFY(log.contains(QStringLiteral("1 件上位階層明細に反映しました。")));
    QCOMPARE(fileLines(m_logs.path()), log);
}

void tst_CostLedgerStore::impossibleFiguresChangeNothing_data()
{
    QTest::addColumn<QString>("plant"); // SQL that stores the fault in the roll-up fixture
    QTest::addColumn<QString>("fault");
    // At 150 the dish's cost would be 25 / (1 - 1.5) = -50.
    QTest::newRow("loss 150") << QStringLiteral("UPDATE CostMast SET LossRate = 150 WHERE CostNo = 20")
                              << QStringLiteral("ID=20「料理」の減損率が 150 です（0 以上 100 未満が必要です）。");
    QTest::newRow("loss -10") << QStringLiteral("UPDATE CostMast SET LossRate = -10 WHERE CostNo = 20")
                              << QStringLiteral("ID=20「料理」の減損率が -10 です（0 以上 100 未満が必要です）。");
    // The upper limit itself is excluded: at 100 the divisor 1 - 100 / 100 is 0.
    QTest::newRow("loss 100") << QStringLiteral("UPDATE CostMast SET LossRate = 100 WHERE CostNo = 20")
                              << QStringLiteral("ID=20「料理」の減損率が 100 です（0 以上 100 未満が必要です）。");
    // The dish already uses the sauce, so a sauce line pointing back to sheet 20 closes a ring in
    // which neither sheet can be costed first.
    QTest::newRow("cycle") << QStringLiteral("INSERT INTO CostDetl (CostNo, ItemNo, clsid, FoodsID, NumberStr, Price, "
                                             "SubTotal, Yield) VALUES (10, 2, 3, 20, '1', 0, 0, 0)")
                           << QStringLiteral("原価台帳の構成が循環しています（ID= 10 → 20 → 10）。構成を修正してください。");
    // The portion price divides the sauce's 200 by Sauce, so 0 gives no result.
    QTest::newRow("portions 0") << QStringLiteral("UPDATE CostMast SET Sauce = 0 WHERE CostNo = 10")
                                << QStringLiteral("ID=10「ソース」は店内調理品ですが、仕上容量が 0 です（0 より大きい数値が必要です）。");
    QTest::newRow("food yield -90") << QStringLiteral("UPDATE FoodsPri SET Yield = -90 WHERE ID = 1")
                                    << QStringLiteral("材料 ID=1「材料1」（ID=10「ソース」で使用）の歩留りが -90 です。"
                                                      "材料台帳で 0 より大きい数値にしてください。");
    // The price per gram divides the food's price by Number, so 0 gives no result here either.
    QTest::newRow("food contents 0") << QStringLiteral("UPDATE FoodsPri SET Number = 0 WHERE ID = 1")
                                     << QStringLiteral("材料 ID=1「材料1」（ID=10「ソース」で使用）の内容量が 0 です。"
                                                       "材料台帳で 0 より大きい数値にしてください。");
}

// Figures stored by another program that give no cost: the update refuses before it writes, names
// the sheet or the food, leaves every table as it was and never says it is done.
void tst_CostLedgerStore::impossibleFiguresChangeNothing()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, plant);
    QFETCH(QString, fault);
    TestDatabase t(engine, TestSchema::Current);
    fillRollUp(t.db());
    t->exec(plant);
    // Taken after the fault is planted, so the faulty value itself must also survive the refused
    // run.
    const QStringList before = DumpDatabase(t.db());
    ScriptedMessages messages;
    QStringList log;
    QVERIFY(!UpdateCostLedger(t.db(), allSteps(), runAt(), &log));
    const QString heading = QString::fromUtf16(CostLedgerStopHeading);
    // The user gets heading and fault in a single message, while the log below holds them as two
    // entries.
    QCOMPARE(messages.texts(), QStringList{heading + u'\n' + fault});
    QCOMPARE(messages.messages().front().kind, MsgKind::Error);
    QCOMPARE(DumpDatabase(t.db()), before);
    QCOMPARE(log, CostLedgerLogHeader(kNow) + (QStringList{heading, fault}));
    QCOMPARE(fileLines(m_logs.path()), log);
}

// A trigger refuses the update of the sauce's line: only that line stays as it was, the run goes
// on and commits.
void tst_CostLedgerStore::refusedLineIsLeftAsItWas()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    fillRollUp(t.db());
    // A second line on the same sheet shows that the lines after the refused one are still
    // written.
    addLine(t.db(), 10, 2, 1, 1, QStringLiteral("100"));
    if (t->isSqlite()) {
        // In SQLite, ABORT undoes the failing statement only and leaves the transaction open.
        t->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON CostDetl "
                               "WHEN OLD.CostNo = 10 AND OLD.ItemNo = 1 BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    } else {
        // In PostgreSQL an exception makes the whole transaction unusable until a rollback, at
        // least to a savepoint, so the run can commit only if the refused write is kept apart from
        // the others. RETURN NEW lets the other lines pass; a BEFORE row trigger returning null
        // would silently skip them.
        t->exec(QStringLiteral("CREATE FUNCTION refuse() RETURNS trigger AS $$ BEGIN "
                               "IF OLD.CostNo = 10 AND OLD.ItemNo = 1 THEN RAISE EXCEPTION 'refused'; END IF; "
                               "RETURN NEW; END $$ LANGUAGE plpgsql"));
        t->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON CostDetl FOR EACH ROW EXECUTE FUNCTION refuse()"));
    }
    ScriptedMessages messages;
    QStringList log;
    QVERIFY(UpdateCostLedger(t.db(), allSteps(), runAt(), &log));
    QVERIFY(log.contains(QStringLiteral("ID=10 , Row=1 , 失敗")));
    QVERIFY(log.contains(QStringLiteral("2 レコード中 2 件の処理をしました。")));
    QCOMPARE(row(t.db(), QStringLiteral("SELECT Unit, Price, SubTotal FROM CostDetl WHERE CostNo = 10 AND ItemNo = 1")),
             QStringLiteral("null 0 0"));
    QCOMPARE(row(t.db(), QStringLiteral("SELECT Unit, Price, SubTotal FROM CostDetl WHERE CostNo = 10 AND ItemNo = 2")),
             QStringLiteral("g 10000 1000000"));
    // The refused line counts with its stored 0, so the total is 0 + 100 and not 300.
    QCOMPARE(row(t.db(), QStringLiteral("SELECT SumTotal FROM CostMast WHERE CostNo = 10")), QStringLiteral("1000000"));
}

void tst_CostLedgerStore::textsAndFiguresAsGiven_data()
{
    QTest::addColumn<QString>("unit");   // the food's unit and the sauce's portion unit
    QTest::addColumn<double>("yield");   // the food's yield
    // Quotes, backslashes, braces, commas, outer spaces and the bare word NULL have a meaning in
    // PostgreSQL's array syntax. These rows show that they arrive as plain text.
    QTest::newRow("quote and backslash") << QStringLiteral("a\"b\\c") << 0.1;
    QTest::newRow("braces and comma") << QStringLiteral("{x,y}") << 1.0 / 3;
    QTest::newRow("the word NULL") << QStringLiteral("NULL") << 99.99999999999999;
    QTest::newRow("spaces") << QStringLiteral(" a ") << 1e-7;
    QTest::newRow("kanji") << QStringLiteral("人前") << 2.0 / 3;
}

// The changed lines and sheets keep every character of a text and every digit of a figure, many
// rows being written at once on a server.
void tst_CostLedgerStore::textsAndFiguresAsGiven()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, unit);
    QFETCH(double, yield);
    TestDatabase t(engine, TestSchema::Current);
    fillRollUp(t.db());
    DbQuery(t.db(), QStringLiteral("UPDATE FoodsPri SET Unit = ?, Yield = ? WHERE ID = 1")).bind(0, unit).bind(1, yield).exec();
    DbQuery(t.db(), QStringLiteral("UPDATE CostMast SET Tani = ? WHERE CostNo = 10")).bind(0, unit).exec();
    ScriptedMessages messages;
    QVERIFY(UpdateCostLedger(t.db(), allSteps(), runAt()));
    // The sauce's line comes first and takes the food's unit and yield. The dish's line follows
    // and takes its unit from the sauce's Tani.
    DbQuery q(t.db(), QStringLiteral("SELECT Unit, Yield FROM CostDetl ORDER BY CostNo, ItemNo"));
    q.exec();
    QVERIFY(q.next());
    QCOMPARE(q.text(0), unit);
    // 17 significant digits tell any two doubles apart, so this comparison is exact, whereas
    // QCOMPARE on doubles allows a small difference.
    QCOMPARE(QString::number(q.real(1), 'g', 17), QString::number(yield, 'g', 17));
    QVERIFY(q.next());
    QCOMPARE(q.text(0), unit);
    DbQuery stamps(t.db(), QStringLiteral("SELECT LastDate FROM CostMast ORDER BY CostNo"));
    stamps.exec();
    while (stamps.next())
        QCOMPARE(stamps.timestamp(0), kNow);
}

// A food never bought (no last price) keeps its standard price: NULL is read as no price, not 0.
void tst_CostLedgerStore::foodWithoutLastPriceKeepsItsPrice()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    fillRollUp(t.db());
    // The price of 350 is what must remain; a NULL taken for 0 would turn it into 0.
    DbQuery(t.db(), QStringLiteral("UPDATE FoodsPri SET Price = ?, LastPrice = NULL WHERE ID = 2"))
        .bind(0, *Currency::parse(QStringLiteral("350")))
        .exec();
    ScriptedMessages messages;
    QVERIFY(UpdateCostLedger(t.db(), allSteps(), runAt()));
    QCOMPARE(row(t.db(), QStringLiteral("SELECT Price, LastPrice FROM FoodsPri WHERE ID = 2")), QStringLiteral("3500000 null"));
}

void tst_CostLedgerStore::supplierRounding()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    {
        // The block ends this transaction object before the update works on the same connection.
        DbTransaction tx(t.db());
        for (int mode : {0, 1, 2})
            DbQuery(t.db(), QStringLiteral("INSERT INTO Supplier (ID, TaxFrac) VALUES (?, ?)")).bind(0, 50 + mode).bind(1, mode).exec();
        for (int mode : {0, 1, 2}) {
            // Two last prices tell the modes apart. 999 with tax is 1098.9, which only mode 1
            // brings down to 1098; 1001 with tax is 1101.1, which only mode 2 lifts to 1102. Mode
            // 0 rounds to the nearest: 1099 and 1101.
            addFood(t.db(), 1 + mode, "0", 1, 100, true, QStringLiteral("999"), "0", 50 + mode);
            addFood(t.db(), 11 + mode, "0", 1, 100, true, QStringLiteral("1001"), "0", 50 + mode);
        }
        addFood(t.db(), 21, "0", 1, 100, true, QStringLiteral("1001"), "0", 99); // supplier gone: mode 0
        tx.commit();
    }
    CostLedgerOptions o;
    o.lastToStandard = true;
    ScriptedMessages messages;
    QVERIFY(UpdateCostLedger(t.db(), o, runAt()));
    QStringList prices;
    DbQuery q(t.db(), QStringLiteral("SELECT Price FROM FoodsPri ORDER BY ID"));
    q.exec();
    while (q.next())
        prices << q.money(0).toString();
    QCOMPARE(prices, (QStringList{"1099", "1098", "1099", "1101", "1101", "1102", "1101"}));
}

void tst_CostLedgerStore::otherWriterHoldsTheTables()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    fillRollUp(t.db());
    const QStringList before = DumpDatabase(t.db());
    std::unique_ptr<Db> other = t.connect();
    // In SQLite, BEGIN IMMEDIATE takes the write lock at once. In PostgreSQL, BEGIN locks no
    // table; the UPDATE that follows does.
    other->exec(t->isSqlite() ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
    // Setting the name to itself takes the locks but changes no value, so the dump can still be
    // compared.
    other->exec(QStringLiteral("UPDATE CostMast SET CostName = CostName WHERE CostNo = 10"));

    ScriptedMessages messages;
    CostLedgerRun r = runAt();
    // A short wait, so that the refusal comes quickly.
    r.lockTimeoutMs = 100;
    QStringList log;
    QVERIFY(!UpdateCostLedger(t.db(), allSteps(), r, &log));
    QCOMPARE(messages.texts(), QStringList{"他のユーザーが編集中で更新できませんでした。"});
    QCOMPARE(messages.messages().front().kind, MsgKind::Warning);
    // The first two entries are the log's header; the refusal must be all that follows.
    QCOMPARE(log.mid(2), QStringList{"他のユーザーが編集中で更新できませんでした。"});
    QCOMPARE(fileLines(m_logs.path()), log);
    other->exec(QStringLiteral("ROLLBACK"));
    QCOMPARE(DumpDatabase(t.db()), before);
    // The refused run must have ended its own transaction, or the next run on this connection
    // could not start cleanly.
    QVERIFY(!t->inTransaction());

    // Once the other seat is done, the run goes through.
    QVERIFY(UpdateCostLedger(t.db(), allSteps(), runAt()));
}

// A food register opened before the update (its stamp the run's own clock) can no longer write the
// old price back; read again, it keeps the new one.
void tst_CostLedgerStore::staleFoodRegisterCannotUndoTheUpdate()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    fillRollUp(t.db());
    ScriptedMessages messages;
    std::optional<FoodRow> mine = LoadFood(t.db(), 2);
    QVERIFY(mine);
    mine->Memo = QStringLiteral("今朝");
    MT_TRY(SaveFood(t.db(), *mine));
    // Saved in the very millisecond the run starts: the run's stamp must still differ.
    DbQuery(t.db(), QStringLiteral("UPDATE FoodsPri SET LastDate = ? WHERE ID = 2")).bind(0, kNow).exec();
    // The second connection plays another seat. It loads the food after the stamp was set to kNow,
    // so stale carries that stamp together with the old price 0.
    auto seat = t.connect();
    std::optional<FoodRow> stale = LoadFood(*seat, 2);
    QVERIFY(stale);
    QCOMPARE(stale->Price, Currency());

    QVERIFY(UpdateCostLedger(t.db(), allSteps(), runAt()));
    const QString updated = QStringLiteral("10990000");
    QCOMPARE(row(t.db(), QStringLiteral("SELECT Price FROM FoodsPri WHERE ID = 2")), updated);
    // Foods the update left alone keep their stamp.
    DbQuery untouched(t.db(), QStringLiteral("SELECT LastDate FROM FoodsPri WHERE ID = 1"));
    // Food 1 had equal last and standard prices, so it was not written and its LastDate is still
    // NULL.
    QVERIFY(untouched.first() && untouched.isNull(0));

    stale->Memo = QStringLiteral("古い画面");
    try {
        SaveFood(*seat, *stale);
        QFAIL("the stale register wrote the old price back");
    } catch (const DbError &e) {
        QCOMPARE(e.kind(), DbErrorKind::ChangedByOther);
    }
    // The memo is still the one saved first, so the refused save changed no part of the row.
    QCOMPARE(row(t.db(), QStringLiteral("SELECT Price, Memo FROM FoodsPri WHERE ID = 2")), updated + QStringLiteral(" 今朝"));

    // Loading again brings the new stamp and price, so this save is accepted and writes 1099 back
    // unchanged.
    std::optional<FoodRow> fresh = LoadFood(*seat, 2);
    fresh->Memo = QStringLiteral("新しい画面");
    MT_TRY(SaveFood(*seat, *fresh));
    QCOMPARE(row(t.db(), QStringLiteral("SELECT Price FROM FoodsPri WHERE ID = 2")), updated);
}

QTEST_GUILESS_MAIN(tst_CostLedgerStore)
#include "tst_costledgerstore.moc"
