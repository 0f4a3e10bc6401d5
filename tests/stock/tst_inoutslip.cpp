// Saving, re-saving and deleting in/out slips: the header, the lines, the journal rows of kind 4,
// the checks and the refusals, on both engines.
#include "TestDatabase.h"
#include "LedgerFixture.h"

#include "common/Messages.h"
#include "data/DbQuery.h"
#include "ledger/StockJournal.h"
#include "stock/InOutSlipService.h"

using namespace ledgerfix;

namespace {

// The journal stores its kind as text; this is the kind the in/out rows are read back by in each
// test.
const QString InOut = QString::fromUtf16(StockMoveKind::InOut);
const QDate SlipDate(2024, 4, 10);

// Short ways to set up the shop's data. It keeps only a reference, so it must not outlive the
// TestDatabase it was made from.
struct Store {
    Db &db;

    // The contents are the grams in one bag, the factor between the quantity typed on a line and
    // the quantity in the journal: 1.5 bags of 1000 give 1500.
    int food(const QString &name, double contents)
    {
        return int(insertReturning(db,
                                   QStringLiteral("INSERT INTO FoodsPri (FoodsNo, FoodsName, Number, Unit, SiireUnit) "
                                                  "VALUES (?, ?, ?, 'g', '袋') RETURNING ID"),
                                   {DbValue::param(QStringLiteral("F-") + name), DbValue::param(name),
                                    DbValue::param(contents)}));
    }
    void setCompany(const QString &column, const QVariant &value)
    {
        // A column name cannot be bound as a value, so it is put into the text; callers pass fixed
        // names only. The value itself is bound.
        DbQuery q(db, QStringLiteral("UPDATE FoundInfo SET %1 = ?").arg(column));
        q.sqlQuery().bindValue(0, value);
        q.exec();
    }
    void stockKeeping(bool on) { setCompany(QStringLiteral("StockFlg"), DbValue::param(on)); }
    // Sets the last slip number given out, not the next one: after counter(4) a new slip gets 5.
    void counter(qint64 value)
    {
        DbQuery(db, QStringLiteral("UPDATE Cardtbl SET CardNo = ? WHERE TableName = 'ShipMast'")).bind(0, value).exec();
    }
    qint64 counter() { return count(db, QStringLiteral("SELECT CardNo FROM Cardtbl WHERE TableName = 'ShipMast'")); }
};

// Quantities are passed as text, as they are typed in the grid, so that blanks, empty fields and
// bad numbers reach the save unchanged.
InOutLine line(int itemNo, int foodsId, double contents, const QString &in, const QString &out,
               const QString &note = QString())
{
    InOutLine l;
    l.ItemNo = itemNo;
    l.FoodsID = foodsId;
    l.Number = contents;
    l.Arrival = in;
    l.Shipment = out;
    l.EditShip = note;
    return l;
}

// Gives an edit that passes the header checks, so a test need change only what it is about.
// SaveInOutSlip later fills in the ID and the ShipNo in the same object, which makes the next save
// of it a re-save.
InOutSlipEdit slip(const QList<InOutLine> &lines, const QDate &date = SlipDate)
{
    InOutSlipEdit e;
    e.slip.ShipDate = date;
    e.slip.EditAdju = QStringLiteral("廃棄処分");
    e.slip.Memo = QStringLiteral("月末");
    e.slip.lines = lines;
    return e;
}

// One stored line with its quantities as numbers. The defaulted comparison is exact, so a rounded
// quantity in ShipDetl would be noticed.
struct DetlRow {
    int itemNo;
    int foodsId;
    double arrival;
    double shipment;
    QString note;
    bool operator==(const DetlRow &) const = default;
};

QList<DetlRow> detlRows(Db &db, qint64 id)
{
    // Sorted by ItemNo, because the tests compare whole lists and a query without an order may
    // return its rows in a different one.
    DbQuery q(db, QStringLiteral("SELECT ItemNo, FoodsID, Arrival, Shipment, EditShip FROM ShipDetl WHERE ID = ? ORDER BY ItemNo"));
    q.bind(0, id).exec();
    QList<DetlRow> out;
    while (q.next())
        out << DetlRow{q.integer(0), q.integer(1), q.real(2), q.real(3), q.text(4)};
    return out;
}

} // namespace

class tst_InOutSlip : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Every test runs once per engine row; a test with data of its own runs for each pairing of
    // the two.
    void initTestCase_data() { AddEngineRows(); }
    void journalQuantities_data();
    void journalQuantities();
    void linesKeepTheirRows();
    void resaveWithStockKeepingOffLeavesNoRows();
    void clearedPeriodIsRefused_data();
    void clearedPeriodIsRefused();
    void clearedSlipStays_data();
    void clearedSlipStays();
    void laterStockTakeAsks_data();
    void laterStockTakeAsks();
    void keptNumberNeverLowersTheCounter();
    void copyNewSavesTheShownLinesAgain();
    void failedLineLeavesNothing();
    void badInputIsRefused_data();
    void badInputIsRefused();
    void changedByAnotherSeatIsRefused();
    void linesChangedByAnotherSeat_data();
    void linesChangedByAnotherSeat();
    void deleteRemovesEverything();
    void foodsForTheLines_data();
    void foodsForTheLines();
};

void tst_InOutSlip::journalQuantities_data()
{
    // The values in each row below are streamed in the order of these columns: what is typed, then
    // the journal quantities, then the line as stored.
    QTest::addColumn<double>("contents");
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::addColumn<double>("numberL");
    QTest::addColumn<double>("numberR");
    QTest::addColumn<double>("arrival");
    QTest::addColumn<double>("shipment");
    // The journal counts in contents, 1.5 × 1000 = 1500, while the stored line keeps the 1.5 as
    // typed.
    QTest::newRow("1.5 in x 1000") << 1000.0 << "1.5" << "" << 1500.0 << 0.0 << 1.5 << 0.0;
    // Journal quantities go up at the fourth decimal: 0.33333 becomes 0.3334, where rounding to
    // nearest would give 0.3333. The line itself keeps all its digits.
    QTest::newRow("out rounded up") << 1.0 << "" << "0.33333" << 0.0 << 0.3334 << 0.0 << 0.33333;
    QTest::newRow("in rounded up") << 1.0 << "0.33331" << "" << 0.3334 << 0.0 << 0.33331 << 0.0;
    // The rounding comes after the multiplication: 0.11111 × 3 = 0.33333 goes up to 0.3334.
    // Rounding the quantity first would give 0.1112 × 3 = 0.3336.
    QTest::newRow("in rounded up, contents") << 3.0 << "0.11111" << "" << 0.3334 << 0.0 << 0.11111 << 0.0;
    // The product already ends at the fourth decimal and must stay there: a tiny excess from
    // binary arithmetic may not push 0.9999 up to 1.
    QTest::newRow("a third of 3") << 3.0 << "0.3333" << "" << 0.9999 << 0.0 << 0.3333 << 0.0;
    // Both directions may stand on one line and are kept apart, not netted to 10. The blanks
    // around the 1 are ignored.
    QTest::newRow("both directions") << 10.0 << "2" << " 1 " << 20.0 << 10.0 << 2.0 << 1.0;
    // A line with a food but no quantities is still saved and still gets its journal row, with
    // zeros on both sides.
    QTest::newRow("no quantities") << 1000.0 << "" << "" << 0.0 << 0.0 << 0.0 << 0.0;
}

void tst_InOutSlip::journalQuantities()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(double, contents);
    QFETCH(QString, in);
    QFETCH(QString, out);
    QFETCH(double, numberL);
    QFETCH(double, numberR);
    QFETCH(double, arrival);
    QFETCH(double, shipment);
    TestDatabase t(engine, TestSchema::Current);
    Store s{t.db()};
    s.stockKeeping(true);
    const int f = s.food(QStringLiteral("F"), contents);
    ScriptedMessages messages;
    // The slip is kept in a named variable because the save writes the new ID and number into it,
    // and the checks below look the rows up by that ID.
    InOutSlipEdit e = slip({line(1, f, contents, in, out)});
    QVERIFY(SaveInOutSlip(t.db(), e));
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(u'|')));
    QCOMPARE(detlRows(t.db(), e.slip.ID), (QList<DetlRow>{{1, f, arrival, shipment, QString()}}));
    const QList<StockMove> moves = ReadStockMoves(t.db(), InOut, e.slip.ID);
    QCOMPARE(moves.size(), 1);
    QCOMPARE(moves[0].NumberL, numberL);
    QCOMPARE(moves[0].NumberR, numberR);
    // Both dates of the journal row are the slip's own date, not the day of the save.
    QCOMPARE(moves[0].DueDate, SlipDate);
    QCOMPARE(moves[0].WillDate, SlipDate);
    QVERIFY(moves[0].OutInFlag);
    // The journal carries the slip number people see, not the ID of the header.
    QCOMPARE(moves[0].CardNo, e.slip.ShipNo);
    // The first slip of a new database gets number 1.
    QCOMPARE(e.slip.ShipNo, qint64(1));
}

// Rows without a food are not saved; the others keep their grid row as ItemNo, in ShipDetl and in
// the journal; loading gives them back.
void tst_InOutSlip::linesKeepTheirRows()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    Store s{t.db()};
    s.stockKeeping(true);
    const int f = s.food(QStringLiteral("F"), 1000);
    const int g = s.food(QStringLiteral("G"), 1);
    ScriptedMessages messages;
    // The gaps in 1, 4 and 7 stand for rows left empty in the grid.
    InOutSlipEdit e = slip({line(1, f, 1000, "1", "", QStringLiteral("不良品")), line(4, g, 1, "", "2"),
                            line(7, f, 1000, "", "0.5")});
    QVERIFY(SaveInOutSlip(t.db(), e));
    QCOMPARE(detlRows(t.db(), e.slip.ID), (QList<DetlRow>{{1, f, 1, 0, QStringLiteral("不良品")}, {4, g, 0, 2, QString()},
                                                           {7, f, 0, 0.5, QString()}}));
    QList<int> items;
    for (const StockMove &m : ReadStockMoves(t.db(), InOut, e.slip.ID))
        items << m.ItemNo;
    QCOMPARE(items, (QList<int>{1, 4, 7}));

    const std::optional<InOutSlipEdit> loaded = LoadInOutSlip(t.db(), e.slip.ID);
    QVERIFY(loaded);
    QCOMPARE(loaded->slip.EditAdju, QStringLiteral("廃棄処分"));
    QCOMPARE(loaded->slip.ShipDate, SlipDate);
    QCOMPARE(loaded->slip.lines.size(), 3);
    // The loaded list is packed while the numbers keep their gaps: index 1 holds row 4, so a grid
    // must place lines by ItemNo and not by index.
    QCOMPARE(loaded->slip.lines[1].ItemNo, 4);
    QCOMPARE(loaded->slip.lines[1].FoodsName, QStringLiteral("G"));
    // Quantities come back as text without needless decimals, 2 and not 2.0, ready to be edited
    // again.
    QCOMPARE(loaded->slip.lines[1].Shipment, QStringLiteral("2"));
    QCOMPARE(loaded->slip.lines[2].Shipment, QStringLiteral("0.5"));
    QCOMPARE(loaded->slip.lines[0].SiireUnit, QStringLiteral("袋"));
}

// The journal rows of an in/out slip go with a re-save while stock keeping is off; its lines stay.
void tst_InOutSlip::resaveWithStockKeepingOffLeavesNoRows()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    Store s{t.db()};
    s.stockKeeping(true);
    const int f = s.food(QStringLiteral("F"), 1000);
    ScriptedMessages messages;
    InOutSlipEdit e = slip({line(1, f, 1000, "1", "")});
    QVERIFY(SaveInOutSlip(t.db(), e));
    QCOMPARE(ReadStockMoves(t.db(), InOut, e.slip.ID).size(), 1);
    // Switched off between the two saves, so the second one finds a journal row that was written
    // while it was on.
    s.stockKeeping(false);
    e.slip.lines << line(2, f, 1000, "", "3");
    // The edit has its ID from the first save, so this updates the stored slip; the count of one
    // header below confirms it.
    QVERIFY(SaveInOutSlip(t.db(), e));
    QVERIFY(ReadStockMoves(t.db(), InOut, e.slip.ID).isEmpty());
    QCOMPARE(detlRows(t.db(), e.slip.ID).size(), 2);
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM ShipMast")), 1);
}

void tst_InOutSlip::clearedPeriodIsRefused_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<bool>("saved");
    // The cleared-up-to date itself belongs to the cleared period; the first day that can be saved
    // is the one after it.
    QTest::newRow("on the cleared-up-to date") << QDate(2024, 3, 31) << false;
    QTest::newRow("before it") << QDate(2023, 12, 1) << false;
    QTest::newRow("the day after") << QDate(2024, 4, 1) << true;
}

void tst_InOutSlip::clearedPeriodIsRefused()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QDate, date);
    QFETCH(bool, saved);
    TestDatabase t(engine, TestSchema::Current);
    Store s{t.db()};
    s.stockKeeping(true);
    s.setCompany(QStringLiteral("DelDate"), DbValue::param(QDate(2024, 3, 31)));
    const int f = s.food(QStringLiteral("F"), 1);
    ScriptedMessages messages;
    InOutSlipEdit e = slip({line(1, f, 1, "1", "")}, date);
    QCOMPARE(SaveInOutSlip(t.db(), e), saved);
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM ShipMast")), saved ? 1 : 0);
    // Header and journal are counted separately, so that a refusal cannot leave journal rows
    // behind without their slip.
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM Stockfoods")), saved ? 1 : 0);
    if (saved) {
        QVERIFY(messages.texts().isEmpty());
    } else {
        QCOMPARE(messages.texts(), QStringList{QStringLiteral("\"2024/03/31\"までの伝票は削除済みです。\n"
                                                              "\"2024/04/01\"以降の伝票入力のみ有効です。")});
        // A refused new slip stays without an ID, so saving it again after correcting the date
        // still counts as a first save.
        QCOMPARE(e.slip.ID, qint64(0));
    }
}

void tst_InOutSlip::clearedSlipStays_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QDate>("delDate");
    QTest::addColumn<bool>("done");
    // The slip's date stays fixed in these rows and the cleared date moves around it: the same day
    // is refused, one day earlier is allowed.
    QTest::newRow("deleted, dated on the cleared date") << "delete" << SlipDate << false;
    QTest::newRow("deleted, dated before it") << "delete" << QDate(2024, 4, 30) << false;
    QTest::newRow("a line changed") << "line" << QDate(2024, 4, 30) << false;
    QTest::newRow("moved after the cleared date") << "move" << QDate(2024, 4, 30) << false;
    QTest::newRow("deleted, dated the day after") << "delete" << SlipDate.addDays(-1) << true;
    QTest::newRow("moved, dated the day after") << "move" << SlipDate.addDays(-1) << true;
}

// A stored slip dated on or before the cleared-up-to date is neither deleted nor changed, even when
// moved to a later date, with the save's own warning: nothing is written.
void tst_InOutSlip::clearedSlipStays()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, action);
    QFETCH(QDate, delDate);
    QFETCH(bool, done);
    TestDatabase t(engine, TestSchema::Current);
    Store s{t.db()};
    s.stockKeeping(true);
    const int f = s.food(QStringLiteral("F"), 1);
    ScriptedMessages messages;
    // Saved before the cleared date is set, since the save itself would otherwise be refused and
    // there would be no stored slip to test.
    InOutSlipEdit e = slip({line(1, f, 1, "5", "")});
    QVERIFY(SaveInOutSlip(t.db(), e));
    s.setCompany(QStringLiteral("DelDate"), DbValue::param(delDate));
    const QStringList before = DumpDatabase(t.db());
    messages.clear();
    // A Yes is ready for the question a delete asks. In the refused cases the warning is the only
    // text, so the refusal comes before that question.
    messages.answer(MsgAnswer::Yes);
    bool result = false;
    if (action == u"delete") {
        result = DeleteInOutSlip(t.db(), e);
    } else {
        if (action == u"line")
            e.slip.lines[0].Arrival = QStringLiteral("3");
        else
            e.slip.ShipDate = QDate(2024, 5, 10);
        result = SaveInOutSlip(t.db(), e);
    }
    QCOMPARE(result, done);
    // The allowed cases end here, as the warning and the unchanged database belong to the
    // refusals.
    if (done)
        return;
    // The second date is the day after the first: cleared up to 2024/04/30, slips count from
    // 2024/05/01.
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("\"%1\"までの伝票は削除済みです。\n\"%2\"以降の伝票入力のみ有効です。")
                                               .arg(delDate.toString(u"yyyy/MM/dd"), delDate.addDays(1).toString(u"yyyy/MM/dd"))});
    QCOMPARE(DumpDatabase(t.db()), before);
}

void tst_InOutSlip::laterStockTakeAsks_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<bool>("asks");
    // A slip on the day of the stock-take raises no question; only an earlier one does, as the
    // count was made after it.
    QTest::newRow("the day before the stock-take") << QDate(2024, 4, 29) << true;
    QTest::newRow("the day of the stock-take") << QDate(2024, 4, 30) << false;
}

void tst_InOutSlip::laterStockTakeAsks()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QDate, date);
    QFETCH(bool, asks);
    TestDatabase t(engine, TestSchema::Current);
    Store s{t.db()};
    DbQuery(t.db(), QStringLiteral("INSERT INTO AdjuMast (AdjuDate) VALUES (?)")).bind(0, QDate(2024, 4, 30)).exec();
    const int f = s.food(QStringLiteral("F"), 1);
    const QString question = QStringLiteral("2024/04/30 に棚卸しが行われています。よろしいですか？");
    {
        // No ends the save.
        ScriptedMessages messages;
        messages.answer(MsgAnswer::No);
        InOutSlipEdit e = slip({line(1, f, 1, "1", "")}, date);
        // Where no question is asked the scripted No is never used, so the save must go through.
        QCOMPARE(SaveInOutSlip(t.db(), e), !asks);
        QCOMPARE(messages.texts(), asks ? QStringList{question} : QStringList{});
    }
    // The same slip once more with a Yes: the question does not forbid the save, it only asks for
    // consent.
    if (asks) {
        ScriptedMessages messages;
        messages.answer(MsgAnswer::Yes);
        InOutSlipEdit e = slip({line(1, f, 1, "1", "")}, date);
        QVERIFY(SaveInOutSlip(t.db(), e));
        QCOMPARE(messages.texts(), QStringList{question});
    }
    // One slip in either case: with a question the No stored nothing and the Yes one slip, without
    // a question the first save stored it.
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM ShipMast")), 1);
}

void tst_InOutSlip::keptNumberNeverLowersTheCounter()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    Store s{t.db()};
    const int f = s.food(QStringLiteral("F"), 1);
    ScriptedMessages messages;
    s.counter(4);
    InOutSlipEdit e = slip({line(1, f, 1, "1", "")});
    QVERIFY(SaveInOutSlip(t.db(), e));
    QCOMPARE(e.slip.ShipNo, qint64(5));
    // Puts the counter far ahead, as if many slips had been saved since this one.
    s.counter(120);
    e.slip.Memo = QStringLiteral("訂正");
    QVERIFY(SaveInOutSlip(t.db(), e));
    // A re-save keeps the slip's number, and must not write that 5 back over the 120, or later
    // slips would get numbers already used.
    QCOMPARE(e.slip.ShipNo, qint64(5));
    QCOMPARE(s.counter(), qint64(120));
    QCOMPARE(count(t.db(), QStringLiteral("SELECT ShipNo FROM ShipMast")), 5);
    InOutSlipEdit next = slip({line(1, f, 1, "", "1")});
    QVERIFY(SaveInOutSlip(t.db(), next));
    // The next new slip goes on from the counter, 120 + 1, and not from the slip saved last.
    QCOMPARE(next.slip.ShipNo, qint64(121));
}

// "コピー新規" stores the lines the slip page shows under a new header, numbered anew and dated as
// picked (today by default); the slip copied stays as it was.
void tst_InOutSlip::copyNewSavesTheShownLinesAgain()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    Store s{t.db()};
    s.stockKeeping(true);
    const int f = s.food(QStringLiteral("F"), 1000);
    ScriptedMessages messages;
    // The lines sit in rows 2 and 5, so the comparison of the lines further down also shows that a
    // copy keeps the gaps.
    InOutSlipEdit first = slip({line(2, f, 1000, "1", "", QStringLiteral("店舗移動")), line(5, f, 1000, "", "0.25")});
    QVERIFY(SaveInOutSlip(t.db(), first));
    // Copied from what was loaded and not from the typed edit, because the page shows the stored
    // slip with the food's details filled in.
    const InOutSlip shown = LoadInOutSlip(t.db(), first.slip.ID)->slip;

    // Read once and used for the copy and the checks alike, so that a run over midnight still
    // compares the same day.
    const QDate today = QDate::currentDate();
    InOutSlipEdit copy = CopyInOutSlip(shown, today);
    // The copy has no stored state behind it to be compared with, which lets the save treat it as
    // a new slip.
    QVERIFY(!copy.asRead);
    QVERIFY(SaveInOutSlip(t.db(), copy));
    QVERIFY(copy.slip.ID != first.slip.ID);
    QCOMPARE(copy.slip.ShipNo, first.slip.ShipNo + 1);
    const InOutSlip again = LoadInOutSlip(t.db(), copy.slip.ID)->slip;
    QCOMPARE(again.ShipDate, today);
    QCOMPARE(again.EditAdju, shown.EditAdju);
    QCOMPARE(again.Memo, shown.Memo);
    QCOMPARE(again.lines, shown.lines);
    QCOMPARE(detlRows(t.db(), first.slip.ID).size(), 2);
    const QList<StockMove> moves = ReadStockMoves(t.db(), InOut, copy.slip.ID);
    QCOMPARE(moves.size(), 2);
    // 0.25 of 1000 going out is 250, under the copy's own ID, date and number: the journal rows
    // are made anew for it.
    QCOMPARE(moves[1].NumberR, 250.0);
    QCOMPARE(moves[1].DueDate, today);
    QCOMPARE(moves[1].CardNo, copy.slip.ShipNo);
}

// The engine refuses line 3 after the header and two lines were written: nothing stays, the
// failure is reported and the slip keeps its typed lines.
void tst_InOutSlip::failedLineLeavesNothing()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    Store s{t.db()};
    s.stockKeeping(true);
    const int f = s.food(QStringLiteral("F"), 1000);
    ScriptedMessages messages;
    // A slip stored before the trigger exists, so that the failure can be tried on a re-save as
    // well as on a first save.
    InOutSlipEdit stored = slip({line(1, f, 1000, "1", "")});
    QVERIFY(SaveInOutSlip(t.db(), stored));
    if (t->isSqlite()) {
        t->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON ShipDetl WHEN NEW.ItemNo = 3 "
                               "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    } else {
        // PostgreSQL needs a function for its trigger. RETURN NEW lets the other lines in; a
        // BEFORE trigger that returned null would silently skip them.
        t->exec(QStringLiteral("CREATE FUNCTION refuse() RETURNS trigger AS $$ BEGIN "
                               "IF NEW.ItemNo = 3 THEN RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql"));
        t->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON ShipDetl FOR EACH ROW EXECUTE FUNCTION refuse()"));
    }
    const QStringList before = DumpDatabase(t.db());
    const QList<InOutLine> lines{line(1, f, 1000, "1", ""), line(2, f, 1000, "2", ""), line(3, f, 1000, "3", "")};

    InOutSlipEdit fresh = slip(lines);
    QVERIFY(!SaveInOutSlip(t.db(), fresh));
    QCOMPARE(fresh.slip.ID, qint64(0));
    QCOMPARE(fresh.slip.lines, lines);
    QCOMPARE(messages.messages().size(), size_t(1));
    QVERIFY2(messages.last().contains(QStringLiteral("refused")), qPrintable(messages.last()));

    // A re-save also has old lines and journal rows to lose, so the unchanged dump below shows
    // that they come back with the rollback.
    InOutSlipEdit changed = stored;
    changed.slip.lines = lines;
    QVERIFY(!SaveInOutSlip(t.db(), changed));
    QCOMPARE(messages.messages().size(), size_t(2));
    QCOMPARE(DumpDatabase(t.db()), before);
    // A transaction left open would take the next save on this connection into it, so the failure
    // must end it.
    QVERIFY(!t->inTransaction());
}

void tst_InOutSlip::badInputIsRefused_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");
    // A single blank counts as no counterpart, just like an empty field.
    QTest::newRow("no counterpart") << "EditAdju" << " " << "入出庫先の入力が必要です。";
    QTest::newRow("quantity in that is no number") << "Arrival" << "1,5" << "2行目の入庫「1,5」は数値ではありません。";
    QTest::newRow("quantity out that is no number") << "Shipment" << "abc" << "2行目の出庫「abc」は数値ではありません。";
    // 1e300 can be read as a number, so it passes the number check and needs a limit of its own.
    QTest::newRow("quantity too large") << "Shipment" << "1e300" << "2行目の出庫「1e300」は大きすぎます。";
    // Twenty-one characters but over 40 bytes, as each takes more than one byte: a limit counted
    // in characters would let this pass. The counterpart of 17 characters works in the same way.
    QTest::newRow("note over 40 bytes") << "EditShip" << QString(21, u'あ') << "2行目の摘要";
    QTest::newRow("counterpart over 32 bytes") << "EditAdju" << QString(17, u'あ') << "入出庫先";
    // Here each character is one byte, so 121 is just one over the limit.
    QTest::newRow("memo over 120 bytes") << "Memo" << QString(121, u'a') << "備考";
}

// A refused input shows one message naming the row and the field, and writes nothing.
void tst_InOutSlip::badInputIsRefused()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, message);
    TestDatabase t(engine, TestSchema::Current);
    Store s{t.db()};
    s.stockKeeping(true);
    const int f = s.food(QStringLiteral("F"), 1000);
    // The first line is kept good, so the message has to name row 2 and cannot simply point at the
    // start of the list.
    InOutSlipEdit e = slip({line(1, f, 1000, "1", ""), line(2, f, 1000, "2", "")});
    InOutLine &second = e.slip.lines[1];
    if (field == u"EditAdju")
        e.slip.EditAdju = value;
    else if (field == u"Memo")
        e.slip.Memo = value;
    else if (field == u"Arrival")
        second.Arrival = value;
    else if (field == u"Shipment")
        second.Shipment = value;
    else
        second.EditShip = value;
    const QStringList before = DumpDatabase(t.db());
    ScriptedMessages messages;
    QVERIFY(!SaveInOutSlip(t.db(), e));
    QCOMPARE(messages.messages().size(), size_t(1));
    QVERIFY2(messages.last().contains(message), qPrintable(messages.last()));
    // A text that is too long must have the limit in bytes named in its message. The blank
    // counterpart shares its field with such a case and is let off by the trimmed test.
    if (field == u"EditShip" || field == u"EditAdju" || field == u"Memo")
        QVERIFY2(messages.last().contains(QStringLiteral("バイトまで")) || value.trimmed().isEmpty(), qPrintable(messages.last()));
    QCOMPARE(DumpDatabase(t.db()), before);
}

void tst_InOutSlip::changedByAnotherSeatIsRefused()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    Store s{t.db()};
    s.stockKeeping(true);
    const int f = s.food(QStringLiteral("F"), 1);
    ScriptedMessages messages;
    InOutSlipEdit e = slip({line(1, f, 1, "1", "")});
    QVERIFY(SaveInOutSlip(t.db(), e));
    // A second connection to the same database plays the other seat, so its change is committed
    // apart from this one.
    std::unique_ptr<Db> other = t.connect();
    DbQuery(*other, QStringLiteral("UPDATE ShipMast SET Memo = ? WHERE ID = ?")).bind(0, QStringLiteral("他の席")).bind(1, e.slip.ID).exec();
    const QStringList before = DumpDatabase(t.db());

    // Both edits still hold the header as it was at the first save; the other seat's memo makes
    // the save and the delete out of date.
    InOutSlipEdit mine = e;
    mine.slip.lines = {line(1, f, 1, "9", "")};
    QVERIFY(!SaveInOutSlip(t.db(), mine));
    QVERIFY2(messages.last().contains(QStringLiteral("別のユーザー")), qPrintable(messages.last()));
    QVERIFY(!DeleteInOutSlip(t.db(), e));
    QVERIFY2(messages.last().contains(QStringLiteral("別のユーザー")), qPrintable(messages.last()));
    QCOMPARE(DumpDatabase(t.db()), before);

    // Lines saved by another seat under an unchanged header refuse the save too.
    InOutSlipEdit fresh = *LoadInOutSlip(t.db(), e.slip.ID);
    // The header is left alone here, so comparing headers would find nothing: the lines have to be
    // compared too.
    DbQuery(*other, QStringLiteral("UPDATE ShipDetl SET Shipment = 5 WHERE ID = ?")).bind(0, e.slip.ID).exec();
    const QStringList linesChanged = DumpDatabase(t.db());
    messages.clear();
    // Only the memo is changed on this side, yet the save is refused, because it would also write
    // back the old lines over the new quantity.
    fresh.slip.Memo = QStringLiteral("こちら");
    QVERIFY(!SaveInOutSlip(t.db(), fresh));
    QVERIFY2(messages.last().contains(QStringLiteral("別のユーザー")), qPrintable(messages.last()));
    QCOMPARE(DumpDatabase(t.db()), linesChanged);
    // Read again, it saves.
    fresh = *LoadInOutSlip(t.db(), e.slip.ID);
    QCOMPARE(fresh.slip.lines[0].Shipment, QStringLiteral("5"));
    QVERIFY(SaveInOutSlip(t.db(), fresh));
}

void tst_InOutSlip::linesChangedByAnotherSeat_data()
{
    // Each kind of change needs its own row: a check on the number of lines would miss the first
    // two, and one on quantities would miss the note.
    QTest::addColumn<int>("what"); // what the other seat changes in the lines
    QTest::newRow("a line's note") << 0;
    QTest::newRow("a quantity") << 1;
    QTest::newRow("a line added") << 2;
    QTest::newRow("a line taken out") << 3;
}

// Another seat saves the same slip with other lines and the header as it was: this seat's delete
// and save, of the slip as read before, are refused, and the other seat's lines stay.
void tst_InOutSlip::linesChangedByAnotherSeat()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(int, what);
    TestDatabase t(engine, TestSchema::Current);
    Store s{t.db()};
    s.stockKeeping(true);
    const int f = s.food(QStringLiteral("F"), 1);
    ScriptedMessages messages;
    InOutSlipEdit e = slip({line(1, f, 1, "1", ""), line(2, f, 1, "", "2")});
    QVERIFY(SaveInOutSlip(t.db(), e));
    // Read before the other seat saves, so this edit remembers the lines that are about to be
    // replaced.
    InOutSlipEdit mine = *LoadInOutSlip(t.db(), e.slip.ID);

    std::unique_ptr<Db> other = t.connect();
    // Loaded and saved through the other connection, with the real save, so the header is written
    // again with the same contents.
    InOutSlipEdit theirs = *LoadInOutSlip(*other, e.slip.ID);
    switch (what) {
    case 0:
        theirs.slip.lines[0].EditShip = QStringLiteral("他の席");
        break;
    case 1:
        theirs.slip.lines[1].Shipment = QStringLiteral("3");
        break;
    case 2:
        theirs.slip.lines << line(3, f, 1, "5", "");
        break;
    default:
        theirs.slip.lines.removeLast();
        break;
    }
    QVERIFY(SaveInOutSlip(*other, theirs));
    const QStringList saved = DumpDatabase(t.db());

    messages.clear();
    QVERIFY(!DeleteInOutSlip(t.db(), mine));
    // The user is told to give up the edit: what is on the screen no longer matches the stored
    // slip, so no retry can succeed without reading it again.
    QCOMPARE(messages.last(), QStringLiteral("別のユーザーによって修正あるいは削除されました。\r\n編集中のデータをキャンセルする必要があります。"));
    QCOMPARE(DumpDatabase(t.db()), saved);
    messages.clear();
    mine.slip.Memo = QStringLiteral("こちら");
    // The refused delete leaves the edit as it was, so the save after it meets the same conflict
    // and reports it once.
    QVERIFY(!SaveInOutSlip(t.db(), mine));
    QCOMPARE(messages.messages().size(), size_t(1));
    QCOMPARE(DumpDatabase(t.db()), saved);
}

// Deleting takes the header, the lines and the journal rows, also while stock keeping is off;
// without a stored slip it only warns.
void tst_InOutSlip::deleteRemovesEverything()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    Store s{t.db()};
    s.stockKeeping(true);
    const int f = s.food(QStringLiteral("F"), 1);
    ScriptedMessages messages;
    // A second slip that must survive, which shows that the delete goes by the slip's ID in the
    // header and in the journal.
    InOutSlipEdit keep = slip({line(1, f, 1, "4", "")});
    QVERIFY(SaveInOutSlip(t.db(), keep));
    InOutSlipEdit e = slip({line(1, f, 1, "1", ""), line(2, f, 1, "", "1")});
    QVERIFY(SaveInOutSlip(t.db(), e));
    // Switched off after saving: the journal rows already written must still go with the slip.
    s.stockKeeping(false);
    messages.clear();

    // The scripted No serves the first question only; the second delete, with no answer scripted,
    // goes through.
    messages.answer(MsgAnswer::No);
    QVERIFY(!DeleteInOutSlip(t.db(), e));
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM ShipMast")), 2);
    QVERIFY(DeleteInOutSlip(t.db(), e));
    QCOMPARE(messages.texts(), (QStringList{QStringLiteral("伝票を削除します。よろしいですか？"),
                                            QStringLiteral("伝票を削除します。よろしいですか？")}));
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM ShipMast")), 1);
    QVERIFY(detlRows(t.db(), e.slip.ID).isEmpty());
    QVERIFY(ReadStockMoves(t.db(), InOut, e.slip.ID).isEmpty());
    QCOMPARE(ReadStockMoves(t.db(), InOut, keep.slip.ID).size(), 1);

    messages.clear();
    // An edit that was never saved gets the warning without the question, as there is nothing to
    // confirm.
    QVERIFY(!DeleteInOutSlip(t.db(), InOutSlipEdit{}));
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("削除するレコードがありません。")});
}

void tst_InOutSlip::foodsForTheLines_data()
{
    // The number chooses how the typed text is read: 0 takes it as an ID, 1 and 2 take it as a
    // code.
    QTest::addColumn<int>("codeno");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("found"); // the food's name, empty for none
    QTest::newRow("ID") << 0 << "1" << "牛肉";
    QTest::newRow("ID with blanks") << 0 << " 2 " << "玉ねぎ";
    QTest::newRow("ID of no food") << 0 << "3" << "";
    // Letters where an ID is expected simply find no food; they must not become an error from the
    // database.
    QTest::newRow("ID that is no number") << 0 << "A01" << "";
    QTest::newRow("code") << 1 << "A01" << "牛肉";
    // The apostrophe in the code would break a statement that had the typed text pasted into it.
    QTest::newRow("code, other setting") << 2 << "B'2" << "玉ねぎ";
    // Food 1 exists, but in this setting the text is a code, so there must be no falling back to
    // the ID.
    QTest::newRow("code of no food") << 1 << "1" << "";
    QTest::newRow("nothing typed") << 1 << " " << "";
}

// A typed code finds its food by ID or by code as [Whole] codeno says; the bulk fill lists the
// marked foods by code.
void tst_InOutSlip::foodsForTheLines()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(int, codeno);
    QFETCH(QString, typed);
    QFETCH(QString, found);
    TestDatabase t(engine, TestSchema::Current);
    auto add = [&](const QString &no, const QString &name, double contents, bool marked) {
        return insertReturning(t.db(),
                               QStringLiteral("INSERT INTO FoodsPri (FoodsNo, FoodsName, Number, Unit, SiireUnit, MarkFlg0) "
                                              "VALUES (?, ?, ?, 'kg', 'ケース', ?) RETURNING ID"),
                               {DbValue::param(no), DbValue::param(name), DbValue::param(contents), DbValue::param(marked)});
    };
    // The IDs are checked because the data rows type them in: 1 is the beef, 2 the onion and 3 the
    // food deleted below.
    QCOMPARE(add(QStringLiteral("A01"), QStringLiteral("牛肉"), 12.5, true), qint64(1));
    QCOMPARE(add(QStringLiteral("B'2"), QStringLiteral("玉ねぎ"), 20, false), qint64(2));
    // Inserted only to be deleted, so that ID 3 has existed but belongs to no food. The next food
    // getting 4 shows that a freed ID is not given out again.
    QCOMPARE(add(QStringLiteral("0"), QStringLiteral("塩"), 1, true), qint64(3));
    DbQuery(t.db(), QStringLiteral("DELETE FROM FoodsPri WHERE ID = 3")).exec();
    QCOMPARE(add(QStringLiteral("A00"), QStringLiteral("豚肉"), 1, true), qint64(4));

    std::optional<InOutLine> food;
    MT_TRY(food = FoodForCode(t.db(), typed, codeno));
    // An empty name stands for no food, so the rows that find nothing go through the same check.
    QCOMPARE(food ? food->FoodsName : QString(), found);
    // The full set of fields is checked on the beef alone; for the other foods the name is enough
    // to tell them apart.
    if (found == u"牛肉") {
        QCOMPARE(food->FoodsID, 1);
        QCOMPARE(food->FoodsNo, QStringLiteral("A01"));
        QCOMPARE(food->Number, 12.5);
        QCOMPARE(food->Unit, QStringLiteral("kg"));
        QCOMPARE(food->SiireUnit, QStringLiteral("ケース"));
        QCOMPARE(ContentsText(food->Number, food->Unit), QStringLiteral("  12.5 kg  "));
    }
    QList<InOutLine> marked;
    MT_TRY(marked = MarkedFoods(t.db()));
    // The onion is not marked and the salt is gone, which leaves two of the four foods.
    QCOMPARE(marked.size(), 2);
    // The pork was added last, with ID 4, but its code A00 comes before A01: the order is by code
    // and not by ID.
    QCOMPARE(marked[0].FoodsName, QStringLiteral("豚肉"));
    QCOMPARE(marked[1].FoodsName, QStringLiteral("牛肉"));
}

// No windows are used in these tests, so the plain application without a GUI is enough.
QTEST_GUILESS_MAIN(tst_InOutSlip)
#include "tst_inoutslip.moc"
