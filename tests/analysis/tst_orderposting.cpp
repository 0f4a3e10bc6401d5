// Posting order quantities as purchase slips on both engines: the slips of a posting worked by
// hand (figures, tax lines, journal rows), the state by [SiireSlip] NewOp and how the next
// requirement counts it, a supplier that fails alone and is named, the line figures of each tax
// mode, bad order quantities, suppliers not ticked, and the stock-take question asked once.
#include "ForecastFixture.h"
#include "TestDatabase.h"

#include "analysis/IngredientRequirement.h"
#include "analysis/OrderPosting.h"
#include "common/Messages.h"
#include "data/DbQuery.h"

using namespace forecastfix;
using ledgerfix::Exempt;
using ledgerfix::Reduced;
using ledgerfix::Standard;

namespace {

const QDate May1(2024, 5, 1);
const QDate May2(2024, 5, 2);

// The stored slips: "No Card supplier SumTotal SumPrice1/2/3 Tax1 Tax2 Tax Total JunTotal DNumber KNumber".
QStringList storedHeads(Db &db)
{
    DbQuery q(db, QStringLiteral("SELECT SiireNo, Card, SupplierID, SumTotal, SumPrice1, SumPrice2, SumPrice3, Tax1, Tax2, "
                                 "Tax, Total, JunTotal, DNumber, KNumber, HachuDate, SiireDate, Memo FROM SireMast "
                                 "ORDER BY SiireNo"));
    q.exec();
    QStringList out;
    while (q.next()) {
        QStringList f{QString::number(q.int64(0)), q.text(1), QString::number(q.int64(2))};
        for (int c = 3; c <= 11; ++c)
            f << q.money(c).toString();
        f << QString::number(q.real(12)) << QString::number(q.integer(13));
        if (q.date(14) != q.date(15))
            f << QStringLiteral("(arrival differs)");
        out << f.join(u' ');
    }
    return out;
}

// The lines of a slip: "ItemNo FoodsID Number Kenpin Price SubTotal JunPrice Taxation".
QStringList storedLines(Db &db, qint64 siireNo)
{
    DbQuery q(db, QStringLiteral("SELECT D.ItemNo, D.FoodsID, D.Number, D.Kenpin, D.Price, D.SubTotal, D.JunPrice, D.Taxation "
                                 "FROM SireDetl D JOIN SireMast M ON D.ID = M.ID WHERE M.SiireNo = ? ORDER BY D.ItemNo"));
    q.bind(0, siireNo).exec();
    QStringList out;
    while (q.next())
        out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
                   .arg(q.integer(0))
                   .arg(q.integer(1))
                   .arg(q.real(2))
                   .arg(q.boolean(3) ? 1 : 0)
                   .arg(q.money(4).toString(), q.money(5).toString(), q.money(6).toString(), q.text(7));
    return out;
}

// The journal: "Card FoodsID NumberL OutInFlag DueDate Pros CardNo".
QStringList journal(Db &db)
{
    DbQuery q(db, QStringLiteral("SELECT Card, FoodsID, NumberL, OutInFlag, WillDate, DueDate, Pros, CardNo FROM Stockfoods "
                                 "ORDER BY CardNo, ItemNo"));
    q.exec();
    QStringList out;
    while (q.next()) {
        const QString differs = q.date(4) == q.date(5) ? QString() : QStringLiteral(" (planned date differs)");
        out << differs + QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                   .arg(q.text(0))
                   .arg(q.integer(1))
                   .arg(q.real(2))
                   .arg(q.boolean(3) ? 1 : 0)
                   .arg(q.date(5).toString(Qt::ISODate), q.text(6))
                   .arg(q.int64(7));
    }
    return out;
}

qint64 counter(Db &db)
{
    DbQuery q(db, QStringLiteral("SELECT CardNo FROM Cardtbl WHERE TableName = 'SireMast'"));
    return q.first() ? q.int64(0) : -1;
}

} // namespace

class tst_OrderPosting : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { AddEngineRows(); }
    void postingByHand();
    void stateByNewOp_data();
    void stateByNewOp();
    void lineFigures_data();
    void lineFigures();
    void badOrdersPostNothing_data();
    void badOrdersPostNothing();
    void onlyTickedSuppliersWithOrders();
    void stockTakeAskedOnce_data();
    void stockTakeAskedOnce();
    void clearedOrderDateFailsEachNamed();
};

// Supplier B (tax per slip) gets F1 "課税" 1000 x 1 and F2 "軽８％" 500 x 1 with its tax lines;
// supplier X without a tax mode is refused alone, named, its number left unused; supplier C
// (tax included) gets its slip without tax lines; two slips counted.
void tst_OrderPosting::postingByHand()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Kitchen k{t.db()};
    qint64 b = 0, c = 0, x = 0;
    int f1 = 0, f2 = 0, f3 = 0, f4 = 0;
    MT_TRY({
        k.stockKeeping(true);
        b = k.supplier(QStringLiteral("B商店"), 1);
        x = k.supplier(QStringLiteral("X商店"), std::nullopt);
        c = k.supplier(QStringLiteral("C商店"), 0);
        f1 = k.food(QStringLiteral("F1"), 2, b, "1000", Standard);
        f2 = k.food(QStringLiteral("F2"), 0.5, b, "500", Reduced);
        f3 = k.food(QStringLiteral("F3"), 1, c, "1100", Standard, true);
        f4 = k.food(QStringLiteral("F4"), 1, x, "300", Standard);
    });
    OrderPostingRun run;
    run.orderDate = May1;
    run.from = May1;
    run.to = May2;
    run.newOp = 2;
    run.orders = {{f1, 1}, {f2, 1}, {f3, 2}, {f4, 1}};
    run.suppliers = {b, x, c};
    OrderPostingResult result;
    MT_TRY(result = PostOrderSlips(t.db(), run));
    QCOMPARE(result.posted, 2);
    QCOMPARE(result.failed, QStringList{QStringLiteral("X商店")});
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("仕入先「X商店」：消費税の区分を選択して下さい。")});
    const QString bs = QString::number(b), cs = QString::number(c);
    MT_TRY(QCOMPARE(storedHeads(t.db()),
                    QStringList({QStringLiteral("1 入荷 ") + bs + QStringLiteral(" 1500 1000 500 0 100 40 140 1640 1500 2 2"),
                                 QStringLiteral("2 入荷 ") + cs + QStringLiteral(" 2200 2200 0 0 200 0 200 2200 2000 2 1")})));
    MT_TRY(QCOMPARE(storedLines(t.db(), 1),
                    QStringList({QStringLiteral("1 %1 1 1 1000 1000 1000 課税").arg(f1),
                                 QStringLiteral("2 %1 1 1 500 500 500 軽８％").arg(f2), QStringLiteral("9111 0 0 0 1500 140 0 "),
                                 QStringLiteral("9112 0 0 0 1000 100 0 "), QStringLiteral("9113 0 0 0 500 40 0 ")})));
    MT_TRY(QCOMPARE(storedLines(t.db(), 2), QStringList{QStringLiteral("1 %1 2 1 1100 2200 1000 課税").arg(f3)}));
    MT_TRY(QCOMPARE(journal(t.db()), QStringList({QStringLiteral("2 %1 2 1 2024-05-01 入荷 1").arg(f1),
                                                  QStringLiteral("2 %1 0.5 1 2024-05-01 入荷 1").arg(f2),
                                                  QStringLiteral("2 %1 2 1 2024-05-01 入荷 2").arg(f3)})));
    MT_TRY(QCOMPARE(counter(t.db()), 2));
    DbQuery memo(t.db(), QStringLiteral("SELECT Memo FROM SireMast WHERE SiireNo = 1"));
    QVERIFY(memo.first());
    QCOMPARE(memo.text(0), QStringLiteral("2024/05/01～2024/05/02までの販売予測数から算出"));
}

void tst_OrderPosting::stateByNewOp_data()
{
    QTest::addColumn<int>("newOp");
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("column"); // where the next requirement counts the order
    QTest::newRow("0 on hold") << 0 << "保留" << "onHold";
    QTest::newRow("1 ordered") << 1 << "発注" << "ordered";
    QTest::newRow("2 received") << 2 << "入荷" << "stock";
}

// The slip's state, its lines' checks and journal flags follow NewOp; the next requirement counts
// the posted quantity under that state.
void tst_OrderPosting::stateByNewOp()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(int, newOp);
    QFETCH(QString, card);
    QFETCH(QString, column);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Kitchen k{t.db()};
    qint64 s = 0;
    int f = 0;
    MT_TRY({
        k.stockKeeping(true);
        s = k.supplier(QStringLiteral("B商店"), 1);
        f = k.food(QStringLiteral("F1"), 2, s, "100", Standard);
        const int d = k.goods(QStringLiteral("D"), 1);
        k.recipe(d, 1, f, QStringLiteral("1"));
        k.forecast(May1, d, 10);
    });
    OrderPostingRun run;
    run.orderDate = May1;
    run.from = run.to = May1;
    run.newOp = newOp;
    run.orders = {{f, 3}};
    run.suppliers = {s};
    OrderPostingResult result;
    MT_TRY(result = PostOrderSlips(t.db(), run));
    QCOMPARE(result.posted, 1);
    const int received = newOp == 2 ? 1 : 0;
    MT_TRY(QCOMPARE(storedLines(t.db(), 1).value(0), QStringLiteral("1 %1 3 %2 100 300 100 課税").arg(f).arg(received)));
    MT_TRY(QCOMPARE(journal(t.db()), QStringList{QStringLiteral("2 %1 6 %2 2024-05-01 %3 1").arg(f).arg(received).arg(card)}));
    std::optional<Requirement> r;
    MT_TRY(r = CalcRequirement(t.db(), May1, May1));
    QVERIFY(r && r->lines.size() == 1);
    const std::optional<double> three(3.0);
    QCOMPARE(r->lines[0].stock, column == u"stock" ? three : std::nullopt);
    QCOMPARE(r->lines[0].ordered, column == u"ordered" ? three : std::nullopt);
    QCOMPARE(r->lines[0].onHold, column == u"onHold" ? three : std::nullopt);
    QCOMPARE(r->lines[0].order, 2);
}

void tst_OrderPosting::lineFigures_data()
{
    QTest::addColumn<int>("taxMode");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("taxation");
    QTest::addColumn<QString>("price");
    QTest::addColumn<bool>("gross"); // the register price includes tax
    QTest::addColumn<double>("quantity");
    // Price SubTotal JunPrice | SumPrice1 SumPrice2 SumPrice3 Tax Total
    QTest::addColumn<QString>("figures");
    QTest::newRow("1.5 x 333 keeps its half yen") << 1 << May1 << Standard << "333" << false << 1.5
                                                 << "333 499.5 333 | 499.5 0 0 50 549.5";
    QTest::newRow("tax included takes the gross price") << 0 << May1 << Standard << "1000" << false << 2.0
                                                        << "1100 2200 1000 | 2200 0 0 200 2200";
    QTest::newRow("tax per slip takes the net price") << 1 << May1 << Reduced << "1080" << true << 1.0
                                                      << "1000 1000 1000 | 0 1000 0 80 1080";
    QTest::newRow("tax on the statement") << 2 << May1 << Standard << "1000" << false << 3.0
                                          << "1000 3000 1000 | 3000 0 0 0 3000";
    QTest::newRow("untaxed keeps the register price") << 1 << May1 << Exempt << "250" << true << 2.0
                                                      << "250 500 250 | 0 0 500 0 500";
    QTest::newRow("reduced before the tax date is standard") << 1 << QDate(2019, 9, 30) << Reduced << "1000" << false
                                                             << 1.0 << "1000 1000 1000 | 1000 0 0 80 1080";
    QTest::newRow("untaxed before the tax date") << 1 << QDate(2019, 9, 30) << Exempt << "1000" << false << 1.0
                                                 << "1000 1000 1000 | 0 0 1000 0 1000";
    QTest::newRow("no tax mode: no price, no amount") << -1 << May1 << Standard << "1000" << false << 1.0
                                                      << "0 0 1000 | 0 0 0 0 0";
}

// Unit price, amount and totals of an order slip by tax mode, class and date.
void tst_OrderPosting::lineFigures()
{
    QFETCH(int, taxMode);
    QFETCH(QDate, date);
    QFETCH(QString, taxation);
    QFETCH(QString, price);
    QFETCH(bool, gross);
    QFETCH(double, quantity);
    QFETCH(QString, figures);
    OrderSupplier supplier;
    supplier.ID = 1;
    supplier.Fix_0 = 2;
    supplier.Taxjob = taxMode;
    supplier.TaxFrac = 0;
    OrderPostingRun run;
    run.orderDate = date;
    run.from = run.to = date;
    const PurchaseSlipEdit edit =
        BuildOrderSlip(TaxCalendar(), supplier, {OrderFood{7, quantity, *Currency::parse(price), gross, taxation}}, run);
    QCOMPARE(edit.slip.lines.size(), 1);
    const SireDetlRow &l = edit.slip.lines[0];
    const SireMastRow &h = edit.slip.head;
    const QString got = QStringList{l.Price.toString(), l.SubTotal.toString(), l.JunPrice.toString(), QStringLiteral("|"),
                                    h.SumPrice1.toString(), h.SumPrice2.toString(), h.SumPrice3.toString(),
                                    h.Tax.toString(), h.Total.toString()}
                            .join(u' ');
    QCOMPARE(got, figures);
    QCOMPARE(h.SumTotal, l.SubTotal);
    QCOMPARE(h.Tax, h.Tax1 + h.Tax2);
    QCOMPARE(h.SimeDate, QDate(date.year(), date.month(), date.daysInMonth()));
}

void tst_OrderPosting::badOrdersPostNothing_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("no number") << "x";
    QTest::newRow("zero") << "0";
    QTest::newRow("negative") << "-2";
    QTest::newRow("empty") << "";
}

// An order cell that is no number, 0 or negative orders nothing; the other food is posted alone.
void tst_OrderPosting::badOrdersPostNothing()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, text);
    QVERIFY(!OrderOfText(text));
    QCOMPARE(OrderOfText(QStringLiteral("1,200")), std::optional<double>(1200));
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Kitchen k{t.db()};
    qint64 s = 0;
    int bad = 0, good = 0;
    MT_TRY({
        s = k.supplier(QStringLiteral("B商店"), 1);
        bad = k.food(QStringLiteral("悪"), 1, s, "100");
        good = k.food(QStringLiteral("良"), 1, s, "100");
    });
    OrderPostingRun run;
    run.orderDate = run.from = run.to = May1;
    run.suppliers = {s};
    run.orders = {{bad, OrderOfText(text).value_or(-1)}, {good, 2}};
    OrderPostingResult result;
    MT_TRY(result = PostOrderSlips(t.db(), run));
    QCOMPARE(result.posted, 1);
    MT_TRY(QCOMPARE(storedLines(t.db(), 1),
                    QStringList({QStringLiteral("1 %1 2 1 100 200 100 課税").arg(good), QStringLiteral("9111 0 0 0 200 20 0 "),
                                 QStringLiteral("9112 0 0 0 200 20 0 "), QStringLiteral("9113 0 0 0 0 0 0 ")})));
}

// A ticked supplier without orders gets no slip; an unticked one with orders none either.
void tst_OrderPosting::onlyTickedSuppliersWithOrders()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Kitchen k{t.db()};
    qint64 idle = 0, unticked = 0;
    int f = 0;
    MT_TRY({
        idle = k.supplier(QStringLiteral("注文なし"), 1);
        unticked = k.supplier(QStringLiteral("対象外"), 1);
        f = k.food(QStringLiteral("F"), 1, unticked, "100");
    });
    OrderPostingRun run;
    run.orderDate = run.from = run.to = May1;
    run.orders = {{f, 1}};
    run.suppliers = {idle};
    OrderPostingResult result;
    MT_TRY(result = PostOrderSlips(t.db(), run));
    QCOMPARE(result.posted, 0);
    QVERIFY(result.failed.isEmpty());
    QVERIFY(messages.texts().isEmpty());
    MT_TRY(QCOMPARE(storedHeads(t.db()), QStringList()));
}

void tst_OrderPosting::stockTakeAskedOnce_data()
{
    QTest::addColumn<bool>("goOn");
    QTest::addColumn<int>("posted");
    QTest::newRow("yes posts both") << true << 2;
    QTest::newRow("no posts none") << false << 0;
}

// A stock-take after the order date is asked about once for the whole posting.
void tst_OrderPosting::stockTakeAskedOnce()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(bool, goOn);
    QFETCH(int, posted);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Kitchen k{t.db()};
    qint64 a = 0, b = 0;
    int fa = 0, fb = 0;
    MT_TRY({
        a = k.supplier(QStringLiteral("A商店"), 1);
        b = k.supplier(QStringLiteral("B商店"), 1);
        fa = k.food(QStringLiteral("FA"), 1, a, "100");
        fb = k.food(QStringLiteral("FB"), 1, b, "100");
        DbQuery(t.db(), QStringLiteral("INSERT INTO AdjuMast (AdjuDate) VALUES (?)")).bind(0, May2).exec();
    });
    messages.answer(goOn ? MsgAnswer::Yes : MsgAnswer::No);
    OrderPostingRun run;
    run.orderDate = run.from = run.to = May1;
    run.orders = {{fa, 1}, {fb, 1}};
    run.suppliers = {a, b};
    OrderPostingResult result;
    MT_TRY(result = PostOrderSlips(t.db(), run));
    QCOMPARE(result.posted, posted);
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("2024/05/02 に棚卸しが行われています。よろしいですか？")});
    QVERIFY(result.failed.isEmpty());
}

// An order date within the cleared period refuses every supplier's slip, each named.
void tst_OrderPosting::clearedOrderDateFailsEachNamed()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Kitchen k{t.db()};
    qint64 a = 0, b = 0;
    int fa = 0, fb = 0;
    MT_TRY({
        a = k.supplier(QStringLiteral("A商店"), 1);
        b = k.supplier(QStringLiteral("B商店"), 1);
        fa = k.food(QStringLiteral("FA"), 1, a, "100");
        fb = k.food(QStringLiteral("FB"), 1, b, "100");
        DbQuery(t.db(), QStringLiteral("UPDATE FoundInfo SET DelDate = ?")).bind(0, May1).exec();
    });
    OrderPostingRun run;
    run.orderDate = run.from = run.to = May1;
    run.orders = {{fa, 1}, {fb, 1}};
    run.suppliers = {a, b};
    OrderPostingResult result;
    MT_TRY(result = PostOrderSlips(t.db(), run));
    QCOMPARE(result.posted, 0);
    QCOMPARE(result.failed, QStringList({QStringLiteral("A商店"), QStringLiteral("B商店")}));
    const QStringList texts = messages.texts();
    QCOMPARE(texts.size(), 2);
    QVERIFY2(texts[0].startsWith(QStringLiteral("仕入先「A商店」：\"2024/05/01\"まで")), qPrintable(texts[0]));
    QVERIFY2(texts[1].startsWith(QStringLiteral("仕入先「B商店」：")), qPrintable(texts[1]));
    MT_TRY(QCOMPARE(counter(t.db()), 0));
}

QTEST_GUILESS_MAIN(tst_OrderPosting)
#include "tst_orderposting.moc"
