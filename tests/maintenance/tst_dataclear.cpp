// The data clear on both engines: old slips fold into opening balances and carry-forward stock
// without moving one yen or one gram; the survey refuses unsettled business; a refusal, a failure
// or a cancel leaves every table as it was.
#include "BuildPaths.h"
#include "ChildProcess.h"
#include "PrivateHome.h"
#include "TestDatabase.h"

#include "data/DbQuery.h"
#include "data/DbError.h"
#include "data/DbTransaction.h"
#include "data/SlipNumbers.h"
#include "ledger/PartnerBalances.h"
#include "maintenance/DataClear.h"
#include "purchasing/SireClaimClosing.h"
#include "sales/ClaimClosing.h"
#include "stock/CostOfSales.h"
#include "stock/JournalRebuild.h"
#include "stock/StockBook.h"
#include "stock/StockTake.h"

#include <QFile>
#include <QProcess>
#include <QSqlRecord>
#include <QTest>

namespace {

// All dates are fixed, so no result depends on the clock. ClearDate is a month end, Today lies
// well after it, and Now is the time stamp the clear is expected to write into LastDate.
const QDate ClearDate(2024, 3, 31);
const QDate Today(2024, 6, 15);
const QDateTime Now(Today, QTime(10, 0));

QDate d(int m, int day) { return QDate(2024, m, day); }

// RETURNING gives the new key in the same statement on both engines. Values bind by position from
// 0 in the order of the placeholders, and the result is 0 when no row comes back.
qint64 insertId(Db &db, const QString &sql, const QVariantList &values)
{
    DbQuery q(db, sql + QStringLiteral(" RETURNING ID"));
    for (int i = 0; i < values.size(); ++i)
        q.sqlQuery().bindValue(i, values[i]);
    return q.first() ? q.int64(0) : 0;
}

// The same positional binding as insertId(), for statements whose key is not needed.
void run(Db &db, const QString &sql, const QVariantList &values = {})
{
    DbQuery q(db, sql);
    for (int i = 0; i < values.size(); ++i)
        q.sqlQuery().bindValue(i, values[i]);
    q.exec();
}

QVariant p(const auto &v) { return DbValue::param(v); }
// Money is stored in ten-thousandths of a yen, so 9,580 yen reads back as 95800000 when a column
// is fetched as raw text.
QVariant yen(qint64 y) { return DbValue::param(Currency::fromYen(y)); }

// The two sides' tables by name, so that one writer serves customers and suppliers.
struct Side {
    // Table and column names are spliced into the SQL with arg(), while values are bound. Columns
    // that have the same name on both sides, such as SimeDate or Total, are not listed here.
    QString partner, partnerColumn, slip, slipDate, pay, payDate, closing, closingDetl, flag;
};
const Side Cust{QStringLiteral("Customer"), QStringLiteral("CustomerID"), QStringLiteral("SaleMast"), QStringLiteral("SalesDate"),
                QStringLiteral("MInnMast"), QStringLiteral("MInnDate"), QStringLiteral("SaleClMat"), QStringLiteral("SaleClDel"),
                QStringLiteral("MinnFlg")};
const Side Supp{QStringLiteral("Supplier"), QStringLiteral("SupplierID"), QStringLiteral("SireMast"), QStringLiteral("SiireDate"),
                QStringLiteral("MOutMast"), QStringLiteral("MOutDate"), QStringLiteral("BuysClMat"), QStringLiteral("BuysClDel"),
                QStringLiteral("MoutFlg")};

struct Books {
    // The struct only borrows the connection, so it must not outlive the database it writes to.
    Db &db;

    // firstClaim is the opening balance of the partner, the figure into which a clear folds the
    // slips it deletes.
    qint64 partner(const Side &s, qint64 firstClaim)
    {
        return insertId(db, QStringLiteral("INSERT INTO %1 (FirstClaim) VALUES (?)").arg(s.partner), {yen(firstClaim)});
    }
    // A slip: deal kind 2 credit, 0 cash; purchase slips carry their state.
    qint64 slip(const Side &s, qint64 partner, const QDate &date, qint64 total, const QDate &closing, int deal = 2,
                const QString &state = QStringLiteral("入荷"))
    {
        // The side is recognised by its address, so callers have to pass Cust or Supp themselves.
        // A copy of Supp would be taken for a customer and its slip would get a NULL Card.
        const bool purchase = &s == &Supp;
        return insertId(db,
                        QStringLiteral("INSERT INTO %1 (%2, %3, Fix_0, SimeDate, SihaDate, Total, Card) VALUES (?, ?, ?, ?, ?, ?, ?)")
                            .arg(s.slip, s.partnerColumn, s.slipDate),
                        {p(partner), p(date), p(deal), p(closing), p(closing.addMonths(1)), yen(total),
                         purchase ? p(state) : DbValue::param(Null)});
    }
    qint64 payment(const Side &s, qint64 partner, const QDate &date, qint64 money)
    {
        const qint64 id = insertId(db, QStringLiteral("INSERT INTO %1 (%2, %3, SumMoney) VALUES (?, ?, ?)").arg(s.pay, s.partnerColumn, s.payDate),
                                   {p(partner), p(date), yen(money)});
        // A payment needs its head and one detail line of the same amount. The detail table is
        // chosen by comparing the name of the head table.
        run(db, QStringLiteral("INSERT INTO %1 (ID, ItemNo, HowtoNo, Money) VALUES (?, 1, 100, ?)")
                    .arg(s.pay == Cust.pay ? QStringLiteral("MInnDetl") : QStringLiteral("MOutDetl")),
            {p(id), yen(money)});
        return id;
    }
    // An issued, settled closing holding the slips (card '1') and payments (card '3') given.
    qint64 closing(const Side &s, qint64 partner, const QDate &date, qint64 claim, QList<std::pair<qint64, QDate>> slips,
                   QList<std::pair<qint64, QDate>> payments)
    {
        const qint64 id = insertId(db,
                                   QStringLiteral("INSERT INTO %1 (%2, SimeDate, SihaDate, ConClaim, %3) VALUES (?, ?, ?, ?, 1)")
                                       .arg(s.closing, s.partnerColumn, s.flag),
                                   {p(partner), p(date), p(date.addMonths(1)), yen(claim)});
        // Item numbers run on from the slips into the payments: B's closing of 04-20 gets its slip
        // as item 1 and its receipt as item 2.
        int item = 0;
        auto line = [&](const QString &card, qint64 cardId, const QDate &on) {
            run(db, QStringLiteral("INSERT INTO %1 (ID, Date, Card, CardID, ItemNo) VALUES (?, ?, ?, ?, ?)").arg(s.closingDetl),
                {p(id), p(on), p(card), p(cardId), p(++item)});
        };
        for (const auto &[slip, on] : slips)
            line(QStringLiteral("1"), slip, on);
        for (const auto &[pay, on] : payments)
            line(QStringLiteral("3"), pay, on);
        return id;
    }
    // One purchase unit is 1000 stock units, so a purchase of 10 has to be entered in the stock
    // journal as 10000.
    qint64 food(const QString &name)
    {
        return insertId(db, QStringLiteral("INSERT INTO FoodsPri (FoodsName, Number) VALUES (?, 1000)"), {p(name)});
    }
    // Writes one journal row. Card tells where it comes from: '1' stock carried forward, '2'
    // purchase, '3' sale, '4' in/out slip, '5' stock-take. With counts false the row is stored but
    // must not enter the stock.
    void move(const QString &card, qint64 cardId, qint64 food, double in, double out, const QDate &on, bool counts = true)
    {
        run(db, QStringLiteral("INSERT INTO Stockfoods (Card, CardID, ItemNo, FoodsID, NumberL, NumberR, OutInFlag, WillDate, "
                               "DueDate) VALUES (?, ?, 1, ?, ?, ?, ?, ?, ?)"),
            {p(card), p(cardId), p(food), p(in), p(out), p(counts), p(on), p(on)});
    }
};

// The invoice B's 05-20 closing would issue now: previous balance, payments and claim.
QString invoiceOfMay20(Db &db, qint64 b)
{
    // The invoice is worked out afresh from the tables, so it shows whether the previous balance
    // still comes out right once the slips behind it are gone.
    const ClosingStatement st = ComputeClosing(db, CustomerClosingSide(), b, d(5, 20), d(6, 20));
    return QStringLiteral("previous %1 paid %2 sales %3 claim %4 lines %5")
        .arg(st.totals.ZenClaim.toString(), st.totals.paid.toString(), st.totals.ConPrice.toString(), st.totals.ConClaim.toString())
        .arg(st.lines.size());
}

struct Scenario {
    qint64 A = 0, B = 0, C = 0, S = 0, F = 0, G = 0, H = 0, bInvoice0420 = 0, aInvoice = 0;
};

// The survey's data rows change CustomerID 1 and add a slip for SupplierID 1, so A and S have to
// remain the first partners inserted on their sides.
Scenario fill(Db &db)
{
    Books b{db};
    Scenario s;
    // A closes at the month end.
    s.A = b.partner(Cust, 10000);
    const qint64 a1 = b.slip(Cust, s.A, d(3, 10), 4580, d(3, 31));
    const qint64 ar1 = b.payment(Cust, s.A, d(3, 20), 5000);
    // 10,000 opening + 4,580 sold - 5,000 received = 9,580, which is both this claim and the
    // opening balance A must have after the clear.
    s.aInvoice = b.closing(Cust, s.A, d(3, 31), 9580, {{a1, d(3, 10)}}, {{ar1, d(3, 20)}});
    // These two lie after the clearing date and have to survive it. They bring A to 9,580 + 1,100
    // - 9,580 = 1,100.
    b.slip(Cust, s.A, d(4, 5), 1100, d(4, 30));
    b.payment(Cust, s.A, d(4, 10), 9580);
    // B closes on the 20th.
    s.B = b.partner(Cust, 0);
    const qint64 b1 = b.slip(Cust, s.B, d(3, 15), 2000, d(3, 20));
    // This slip lies before the clearing date, but the invoice that holds it closes after it. On
    // 03-31 B owes 2,000 + 3,000 - 2,000 = 3,000.
    const qint64 b2 = b.slip(Cust, s.B, d(3, 25), 3000, d(4, 20));
    const qint64 br = b.payment(Cust, s.B, d(3, 28), 2000);
    b.closing(Cust, s.B, d(3, 20), 2000, {{b1, d(3, 15)}}, {});
    s.bInvoice0420 = b.closing(Cust, s.B, d(4, 20), 3000, {{b2, d(3, 25)}}, {{br, d(3, 28)}});
    // May's slip of 1,000, still to be invoiced on 05-20.
    const qint64 b3 = b.slip(Cust, s.B, d(5, 5), 1000, d(5, 20));
    run(db, QStringLiteral("UPDATE SaleMast SET TaxJob = 1 WHERE ID = ?"), {p(b3)});
    run(db, QStringLiteral("INSERT INTO SaleDetl (ID, ItemNo, CostNo, Number, Price, SubTotal) VALUES (?, 1, 1, 1, ?, ?)"),
        {p(b3), yen(1000), yen(1000)});
    // C's only slip lies on the clearing date itself, closed and collected the same day.
    s.C = b.partner(Cust, 0);
    // The clearing date is inclusive: this slip has to go and leave C with an opening balance of
    // 1,000.
    const qint64 c1 = b.slip(Cust, s.C, d(3, 31), 1000, d(3, 31));
    b.closing(Cust, s.C, d(3, 31), 1000, {{c1, d(3, 31)}}, {});
    // A supplier like B.
    s.S = b.partner(Supp, 0);
    const qint64 s1 = b.slip(Supp, s.S, d(3, 15), 2000, d(3, 20));
    const qint64 s2 = b.slip(Supp, s.S, d(3, 25), 3000, d(4, 20));
    const qint64 sp = b.payment(Supp, s.S, d(3, 28), 2000);
    b.closing(Supp, s.S, d(3, 20), 2000, {{s1, d(3, 15)}}, {});
    b.closing(Supp, s.S, d(4, 20), 3000, {{s2, d(3, 25)}}, {{sp, d(3, 28)}});
    // Dated after the clear, so it stays a slip, while the 2,000 + 3,000 - 2,000 before it become
    // an opening balance of 3,000.
    b.slip(Supp, s.S, d(5, 2), 700, d(5, 20));

    // Foods: F moves a lot, G ends at -2, H at 0.
    s.F = b.food(QStringLiteral("小麦粉"));
    s.G = b.food(QStringLiteral("卵"));
    s.H = b.food(QStringLiteral("塩"));
    // A cash purchase, deal kind 0. Its 3,000 yen must not enter S's balance, and the slip counts
    // as settled without any closing.
    const qint64 cashBuy = b.slip(Supp, s.S, d(3, 10), 3000, d(3, 10), 0);
    // The shipment of 500 and the stock-take difference of -50 are the slips behind two journal
    // rows below, which enter them as goods going out.
    const qint64 ship = insertId(db, QStringLiteral("INSERT INTO ShipMast (ShipDate) VALUES (?)"), {p(d(3, 12))});
    run(db, QStringLiteral("INSERT INTO ShipDetl (ID, ItemNo, FoodsID, Shipment) VALUES (?, 1, ?, 500)"), {p(ship), p(s.F)});
    const qint64 take = insertId(db, QStringLiteral("INSERT INTO AdjuMast (AdjuDate) VALUES (?)"), {p(d(3, 31))});
    run(db, QStringLiteral("INSERT INTO AdjuDetl (ID, ItemNo, FoodsID, Difference) VALUES (?, 1, ?, -50)"), {p(take), p(s.F)});
    // F on 03-31: 1000 + 3000 - 450 - 500 - 50 = 3000. The second 1000 of the cash purchase has
    // counts false and is left out. Then 200 go out on 04-02 and 10 come in on 05-31, which makes
    // 2810 on 06-15.
    b.move(QStringLiteral("1"), 0, s.F, 1000, 0, d(2, 29));
    // A carried-forward row dated after the clear: the clear replaces the row of 02-29 but must
    // leave this one alone.
    b.move(QStringLiteral("1"), 0, s.F, 10, 0, d(5, 31));
    b.move(QStringLiteral("2"), cashBuy, s.F, 3000, 0, d(3, 10));
    b.move(QStringLiteral("2"), cashBuy, s.F, 1000, 0, d(3, 10), false);
    b.move(QStringLiteral("3"), a1, s.F, 0, 450, d(3, 10));
    b.move(QStringLiteral("4"), ship, s.F, 0, 500, d(3, 12));
    b.move(QStringLiteral("5"), take, s.F, 0, 50, d(3, 31));
    b.move(QStringLiteral("3"), 99, s.F, 0, 200, d(4, 2));
    // G goes below zero and H comes back to exactly zero, the two cases in which a carry-forward
    // row could easily get the wrong side or be dropped.
    b.move(QStringLiteral("3"), a1, s.G, 0, 2, d(3, 10));
    b.move(QStringLiteral("2"), s1, s.H, 5, 0, d(3, 15));
    b.move(QStringLiteral("3"), b1, s.H, 0, 5, d(3, 15));

    // One row on the clearing date and one on the day after, so that an error of one day either
    // way changes the count of 1 left in each table.
    for (const QDate &on : {d(3, 31), d(4, 1)}) {
        run(db, QStringLiteral("INSERT INTO Predicti (Date, GoodsNo, CostNo, Number) VALUES (?, 1, 1, 3)"), {p(on)});
        run(db, QStringLiteral("INSERT INTO PrediDay (Date) VALUES (?)"), {p(on)});
    }
    return s;
}

// What the clear must leave as it was: balances, ledger totals and stock, as text.
QStringList figures(Db &db)
{
    QStringList out;
    // Customers and suppliers go through the same calculation, only with another side.
    for (const ClosingRunSide *side : {&CustomerClosingSide(), &SupplierClosingSide()}) {
        // The period starts the day after it ends, so nothing moves in it and its opening is the
        // balance at the close of that day. The dates start at 04-01 because the clear does not
        // keep the movements before it.
        for (const QDate &at : {d(4, 1), d(4, 30), d(5, 31)})
            for (const PartnerBalance &b : PartnerBalances(db, *side, BalancePeriod{at.addDays(1), at, false}))
                out << QStringLiteral("%1 %2 balance %3 %4").arg(side->partnerTable).arg(b.partnerId).arg(at.toString(Qt::ISODate), b.opening.toString());
        // Here the movements count as well: opening, debit and credit of April and May have to
        // match one by one, not only in their sum.
        for (int month : {4, 5})
            for (const PartnerBalance &b : PartnerBalances(db, *side, BalancePeriod{d(month, 1), ClearUpToOf(d(month, 1)), true}))
                out << QStringLiteral("%1 %2 month %3: %4 %5 %6")
                           .arg(side->partnerTable)
                           .arg(b.partnerId)
                           .arg(month)
                           .arg(b.opening.toString(), b.debit.toString(), b.credit.toString());
    }
    // 03-31 is the day the carried stock is dated, so the stock of the clearing date itself can
    // still be compared.
    for (const QDate &at : {d(3, 31), d(4, 30), d(6, 15)}) {
        const QHash<int, double> stock = BookStockAt(db, at);
        QList<int> foods = stock.keys();
        // The order of a QHash is not fixed. Without the sort two equal stocks could give
        // differently ordered lists and fail the comparison.
        std::sort(foods.begin(), foods.end());
        for (int f : foods)
            out << QStringLiteral("food %1 at %2: %3").arg(f).arg(at.toString(Qt::ISODate)).arg(stock.value(f));
    }
    return out;
}

// Returns one string for each row, with the cells as raw text and a blank between them. Callers
// that expect several rows put their own ORDER BY into the statement.
QStringList rows(Db &db, const QString &sql)
{
    QStringList out;
    DbQuery q(db, sql);
    q.exec();
    const int n = q.sqlQuery().record().count();
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < n; ++i)
            cells << q.text(i);
        out << cells.join(QLatin1Char(' '));
    }
    return out;
}

QString refusal(const std::function<void()> &work)
{
    // Only a refusal is caught. A DbError or any other exception passes through and fails the
    // test, so a broken clear cannot be mistaken for a refused one.
    try {
        work();
    } catch (const DataClearRefused &e) {
        return e.message();
    }
    return QStringLiteral("(not refused)");
}

} // namespace

class tst_DataClear : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { UsePrivateTestHome(); }
    // These rows are global: every test, and every row of a test's own _data, runs once per
    // engine.
    void initTestCase_data() { AddEngineRows(); }
    void clearsWithoutMovingAYenOrAGram();
    void theMonthAfterKeepsItsOpeningStock();
    void aLaterTotalAverageStaysAsItWas_data();
    void aLaterTotalAverageStaysAsItWas();
    void clearsCarryEveryTenThousandth();
    void totalAverageIsExactBeforeAndAfter_data();
    void totalAverageIsExactBeforeAndAfter();
    void surveyFindsUnsettledBusiness_data();
    void surveyFindsUnsettledBusiness();
    void anEmptyDatabaseSettles();
    void refusesAndChangesNothing_data();
    void refusesAndChangesNothing();
    void aKilledClearChangesNothing_data();
    void aKilledClearChangesNothing();
    void aSaveUnderWayHoldsTheClearOff_data();
    void aSaveUnderWayHoldsTheClearOff();
    void monthLabel_data();
    void monthLabel();
};

// Takes the figures, the May invoice and the survey before the clear, runs it, and asks for the
// same figures again. After that it looks at what was written in place of the deleted slips and at
// what has to be gone.
void tst_DataClear::clearsWithoutMovingAYenOrAGram()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    Db &db = t.db();
    const Scenario s = fill(db);
    const QStringList before = figures(db);
    // The two sums of fill() are checked first, so that equal figures later on cannot just mean
    // two equally empty lists.
    QVERIFY(before.contains(QStringLiteral("food %1 at 2024-03-31: 3000").arg(s.F)));
    QVERIFY(before.contains(QStringLiteral("food %1 at 2024-06-15: 2810").arg(s.F)));
    QVERIFY(SurveyDataClear(db, ClearDate).settled());
    const QString mayInvoice = invoiceOfMay20(db, s.B);
    QCOMPARE(mayInvoice, QStringLiteral("previous 3000 paid 0 sales 1000 claim 4000 lines 2"));

    QString backup;
    QStringList steps;
    // The callback gets the step number, counted from 1, and its label. Returning true would
    // cancel the clear, as the test of refusals does at step 4.
    MT_TRY(RunDataClear(db, ClearDate, Today, backup, [&](int n, const QString &text) {
        steps << QStringLiteral("%1/14 %2").arg(n).arg(text);
        return false;
    }, Now));
    QCOMPARE(steps.size(), 14);
    QCOMPARE(steps.first(), QStringLiteral("1/14 得意先掛残高"));
    QCOMPARE(steps.last(), QStringLiteral("14/14 削除指定日の記録"));
    // RunDataClear fills in the path of the safety copy it wrote.
    QVERIFY(QFile::exists(backup));

    QCOMPARE(figures(db), before);
    QCOMPARE(invoiceOfMay20(db, s.B), mayInvoice);
    // In ten-thousandths of a yen: A 9,580, B 3,000 and C 1,000, the balances at the close of
    // 03-31.
    QCOMPARE(rows(db, QStringLiteral("SELECT ID, FirstClaim FROM Customer ORDER BY ID")),
             (QStringList{QStringLiteral("%1 95800000").arg(s.A), QStringLiteral("%1 30000000").arg(s.B),
                          QStringLiteral("%1 10000000").arg(s.C)}));
    QCOMPARE(rows(db, QStringLiteral("SELECT ID, FirstClaim FROM Supplier ORDER BY ID")), QStringList{QStringLiteral("%1 30000000").arg(s.S)});
    for (const QString &table : {QStringLiteral("Customer"), QStringLiteral("Supplier")}) {
        // Each partner gets the time stamp handed to the clear.
        DbQuery q(db, QStringLiteral("SELECT LastDate FROM %1").arg(table));
        q.exec();
        while (q.next())
            QCOMPARE(q.timestamp(0), Now);
    }
    // The carried rows are numbered through within their date, one for each food. G's -2 stands as
    // 2 on the outgoing side, not as a negative receipt, and H keeps a row of 0. The row of 02-29
    // is gone, absorbed by the new one, and that of 05-31 is untouched.
    QCOMPARE(rows(db, QStringLiteral("SELECT ItemNo, FoodsID, NumberL, NumberR, OutInFlag, DueDate, CardID FROM Stockfoods "
                                     "WHERE Card = '1' ORDER BY DueDate, ItemNo")),
             (QStringList{QStringLiteral("1 %1 3000 0 1 2024-03-31 0").arg(s.F), QStringLiteral("2 %1 0 2 1 2024-03-31 0").arg(s.G),
                          QStringLiteral("3 %1 0 0 1 2024-03-31 0").arg(s.H), QStringLiteral("1 %1 10 0 1 2024-05-31 0").arg(s.F)}));

    // Nothing else dated up to the date is left.
    const DataClearSurveyResult after = SurveyDataClear(db, ClearDate);
    for (const DataClearRange &r : after.rows)
        QVERIFY2(r.count == 0, qPrintable(r.label));
    for (const QString &table : {QStringLiteral("Predicti"), QStringLiteral("PrediDay")}) {
        DbQuery q(db, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE Date <= ?").arg(table));
        // The survey does not show these two tables by name, so they are counted here: none up to
        // the date, and the row of 04-01 still there.
        q.bind(0, ClearDate);
        QVERIFY(q.first());
        QCOMPARE(q.int64(0), 0);
        QCOMPARE(rows(db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)), QStringList{QStringLiteral("1")});
    }
    // Deleting a closing must take its lines along, or they would point to a head that no longer
    // exists.
    QCOMPARE(rows(db, QStringLiteral("SELECT COUNT(*) FROM SaleClDel WHERE ID NOT IN (SELECT ID FROM SaleClMat)")),
             QStringList{QStringLiteral("0")});
    // Its closing date of 04-20 decides, not the slip of 03-25 it holds: the invoice stays
    // although that slip was cleared.
    QCOMPARE(rows(db, QStringLiteral("SELECT COUNT(*) FROM SaleClMat WHERE ID = %1").arg(s.bInvoice0420)), QStringList{QStringLiteral("1")});
    QCOMPARE(rows(db, QStringLiteral("SELECT DelDate FROM FoundInfo")), QStringList{QStringLiteral("2024-03-31")});

    // The same date a second time is refused, and comparing the whole dump shows that the refusal
    // wrote nothing.
    const QStringList cleared = DumpDatabase(db);
    QString second;
    QCOMPARE(refusal([&] { RunDataClear(db, ClearDate, Today, second, {}, Now); }),
             QStringLiteral("指定日までのデータは既に整理(削除)済みです。"));
    QCOMPARE(DumpDatabase(db), cleared);
}

// The cost of sales, the total-average price and the stock of the months after the cleared date,
// as text; the cleared months themselves are gone.
QStringList laterFigures(Db &db, qint64 food)
{
    QStringList out;
    // March is asked for on purpose: before the clear it gives the first line, afterwards none, so
    // the caller can compare the lists by dropping that line.
    for (const CostOfSalesMonth &m : CostOfSalesMonths(db, DateRange{d(3, 1), d(5, 31)}))
        out << QStringLiteral("%1-%2 sale %3 opening %4 bought %5 closing %6 used %7")
                   .arg(m.YearNo)
                   .arg(m.MonthNo)
                   .arg(m.Sale.toString(), m.ZenTana.toString(), m.Sire.toString(), m.Tana.toString(), m.Siyou().toString());
    out << QStringLiteral("average %1").arg(TotalAveragePrices(db, d(4, 30)).value(int(food)).toString());
    out << QStringLiteral("stock %1").arg(BookStockOf(db, int(food), d(5, 31)));
    return out;
}

// Cleared up to 03-31, the stock-take of that day stays (lines and all, its journal row carried):
// April's cost of sales opens with its value, the total-average price of a later count starts from
// its count, and a journal rebuild afterwards posts it no second time. The earlier ones of March and
// February go, as do March's purchases.
void tst_DataClear::theMonthAfterKeepsItsOpeningStock()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    Db &db = t.db();
    Books b{db};
    run(db, QStringLiteral("UPDATE FoundInfo SET StockFlg = 1"));
    const qint64 f = b.food(QStringLiteral("キャベツ"));
    const qint64 s = b.partner(Supp, 0);
    // Counted stock, price and difference are in purchase units, while the journal row is in stock
    // units: a difference of 0.25 goes out as 250. The value is given separately and is not count
    // x price, so it can be recognised when it turns up as an opening.
    auto take = [&](const QDate &on, qint64 value, double counted, qint64 price, double difference) {
        const qint64 id = insertId(db, QStringLiteral("INSERT INTO AdjuMast (AdjuDate, SumPrice) VALUES (?, ?)"), {p(on), yen(value)});
        run(db, QStringLiteral("INSERT INTO AdjuDetl (ID, ItemNo, FoodsID, Zaiko, CostPrice, Difference, Number) "
                               "VALUES (?, 1, ?, ?, ?, ?, 1000)"),
            {p(id), p(f), p(counted), yen(price), p(difference)});
        b.move(QStringLiteral("5"), id, f, 0, difference * 1000, on);
        return id;
    };
    // A cash slip that closes on its own date, so it never holds up the clear. JunTotal is
    // quantity x price, for example 5 x 120 = 600, the amount bought in April.
    auto buy = [&](const QDate &on, double quantity, qint64 price) {
        const qint64 id = b.slip(Supp, s, on, 0, on, 0);
        run(db, QStringLiteral("UPDATE SireMast SET JunTotal = ? WHERE ID = ?"), {yen(qint64(quantity * double(price))), p(id)});
        run(db, QStringLiteral("INSERT INTO SireDetl (ID, ItemNo, FoodsID, Number, JunPrice, Kenpin) VALUES (?, 1, ?, ?, ?, ?)"),
            {p(id), p(f), p(quantity), yen(price), p(true)});
        b.move(QStringLiteral("2"), id, f, quantity * 1000, 0, on);
    };
    buy(d(2, 10), 30, 90);
    take(d(2, 29), 5000, 20, 90, 1);
    buy(d(3, 5), 10, 100);
    take(d(3, 15), 10000, 25, 95, 0.5);
    // The only stock-take on the clearing date. Its id is kept because its head and its line are
    // the ones that must survive.
    const qint64 kept = take(d(3, 31), 18885, 18, 100, 0.25);
    buy(d(4, 12), 5, 120);
    run(db, QStringLiteral("INSERT INTO SaleMast (SalesDate, JunTotal, Genka) VALUES (?, ?, ?)"), {p(d(4, 10)), yen(3000), yen(1000)});
    take(d(4, 30), 17000, 20, 110, 0.5);
    const QStringList before = laterFigures(db, f);
    // Used is opening + bought - closing: 18,885 + 600 - 17,000 = 2,485.
    QVERIFY2(before.contains(QStringLiteral("2024-4 sale 3000 opening 18885 bought 600 closing 17000 used 2485")),
             qPrintable(before.join(u'|')));
    // The price starts from the count of 03-31: (18 x 100 + 5 x 120) / (18 + 5) = 2,400 / 23 =
    // 104.3478.
    QVERIFY2(before.contains(QStringLiteral("average 104.3478")), qPrintable(before.join(u'|')));

    QString backup;
    MT_TRY(RunDataClear(db, ClearDate, Today, backup, {}, Now));
    // March, cleared, is no month of its own any more; everything after it is as it was.
    QVERIFY2(before.first().startsWith(QStringLiteral("2024-3 ")), qPrintable(before.first()));
    const QStringList after = laterFigures(db, f);
    // Dropping the line of March is the one difference allowed. April still opens with 18,885
    // although March's purchases are deleted.
    QCOMPARE(after, before.mid(1));
    QCOMPARE(rows(db, QStringLiteral("SELECT ID FROM AdjuMast WHERE AdjuDate <= '2024-03-31'")), QStringList{QString::number(kept)});
    QCOMPARE(rows(db, QStringLiteral("SELECT COUNT(*) FROM AdjuDetl WHERE ID = %1").arg(kept)), QStringList{QStringLiteral("1")});
    // The kept stock-take has no journal row of its own any more, as its 250 are already part of
    // the carried stock.
    QCOMPARE(rows(db, QStringLiteral("SELECT COUNT(*) FROM Stockfoods WHERE Card = '5' AND DueDate <= '2024-03-31'")),
             QStringList{QStringLiteral("0")});
    // What the survey lists for the cleared period is what a clear deletes: nothing is left.
    for (const DataClearRange &r : SurveyDataClear(db, ClearDate).rows)
        QVERIFY2(r.count == 0, qPrintable(r.label));

    // A rebuild posts the journal again from the slips. Posting the kept stock-take as well would
    // take its 250 off a second time.
    RebuildStockJournal(db, Today);
    QCOMPARE(rows(db, QStringLiteral("SELECT COUNT(*) FROM Stockfoods WHERE Card = '5' AND DueDate <= '2024-03-31'")),
             QStringList{QStringLiteral("0")});
    QCOMPARE(laterFigures(db, f), after);
}

void tst_DataClear::aLaterTotalAverageStaysAsItWas_data()
{
    QTest::addColumn<bool>("earlierCount");  // 45.5 kg counted at 3000 on 02-29
    QTest::addColumn<QList<QDate>>("clears");
    QTest::addColumn<bool>("keptFigures");   // false: as a clear of an earlier version left the file
    QTest::addColumn<QString>("priceAfter");
    QTest::addColumn<QString>("valueAfter");
    // (45.5 x 3000 + 45 x 3200) / 90.5 = 3099.45 a kg; 80.123 kg are worth 248,301.
    QTest::newRow("a clear between two stock-takes") << true << QList<QDate>{d(3, 31)} << true << "3099" << "248301";
    // The second clear also deletes the purchase of 04-10, so the kept figures have to grow from
    // 10 kg to all 45 kg bought since the count, instead of being replaced by those of April
    // alone.
    QTest::newRow("two clears after the same stock-take") << true << QList<QDate>{d(3, 31), d(4, 30)} << true << "3099" << "248301";
    // (10 x 3000 + 35 x 3200) / 45 = 3155.56, with no count to start from.
    QTest::newRow("no stock-take up to the clear") << false << QList<QDate>{d(3, 31)} << true << "3156" << "252868";
    // Without the kept figures only the purchases left count: (45.5 x 3000 + 35 x 3200) / 80.5.
    QTest::newRow("cleared by an earlier version") << true << QList<QDate>{d(3, 31)} << false << "3087" << "247340";
}

// A clear keeps the stock-take up to its date but deletes the purchases after it; a later
// stock-take valued by total average still counts them through the figures the clear kept, so
// its value and the cost of sales of every month after the clear come out as before. The purchase
// slips themselves are gone.
void tst_DataClear::aLaterTotalAverageStaysAsItWas()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(bool, earlierCount);
    QFETCH(QList<QDate>, clears);
    QFETCH(bool, keptFigures);
    QFETCH(QString, priceAfter);
    QFETCH(QString, valueAfter);
    TestDatabase t(engine, TestSchema::Current);
    Db &db = t.db();
    Books b{db};
    run(db, QStringLiteral("UPDATE FoundInfo SET StockFlg = 1"));
    // One purchase unit is one stock unit here, both kg, so quantities go into the journal without
    // a factor.
    const qint64 f = insertId(db, QStringLiteral("INSERT INTO FoodsPri (FoodsName, Number, Unit, SiireUnit) VALUES (?, 1, 'kg', 'kg')"),
                              {p(QStringLiteral("牛肉"))});
    const qint64 s = b.partner(Supp, 0);
    // This stock comes in by an in/out slip and not by a purchase, so it gives the book a quantity
    // without adding a price to the average.
    b.move(QStringLiteral("4"), 1, f, 45.5, 0, d(2, 1));
    if (earlierCount) {
        // The earlier count is worth 45.5 x 3,000 = 136,500.
        const qint64 id = insertId(db, QStringLiteral("INSERT INTO AdjuMast (AdjuDate, SumPrice, PriceType) VALUES (?, ?, 2)"),
                                   {p(d(2, 29)), yen(136500)});
        run(db, QStringLiteral("INSERT INTO AdjuDetl (ID, ItemNo, FoodsID, Stock, Zaiko, Difference, CostPrice, Number) "
                               "VALUES (?, 1, ?, 45.5, 45.5, 0, ?, 1)"),
            {p(id), p(f), yen(3000)});
    }
    auto buy = [&](const QDate &on, double quantity, qint64 price) {
        const qint64 id = b.slip(Supp, s, on, 0, on, 0);
        run(db, QStringLiteral("UPDATE SireMast SET JunTotal = ? WHERE ID = ?"), {yen(qint64(quantity * double(price))), p(id)});
        run(db, QStringLiteral("INSERT INTO SireDetl (ID, ItemNo, FoodsID, Number, JunPrice, Kenpin) VALUES (?, 1, ?, ?, ?, ?)"),
            {p(id), p(f), p(quantity), yen(price), p(true)});
        b.move(QStringLiteral("2"), id, f, quantity, 0, on);
    };
    // Without the earlier count this purchase costs 3,000, so that the average still mixes two
    // prices: 142,000 / 45.
    buy(d(3, 10), 10, earlierCount ? 3200 : 3000);
    buy(d(4, 10), 35, 3200);
    // Leaves 45.5 + 10 + 35 - 10.377 = 80.123 kg on 05-31.
    b.move(QStringLiteral("4"), 2, f, 0, 10.377, d(5, 20));
    run(db, QStringLiteral("INSERT INTO SaleMast (SalesDate, JunTotal, Genka) VALUES (?, ?, ?)"), {p(d(5, 12)), yen(90000), yen(40000)});

    // The stock-take of 05-31 valued by total average, stored; its price and value, and the cost of
    // sales of the months from `from` on, as text. The stock-take is taken away again.
    auto later = [&](const QDate &from) {
        // Builds the stock-take as the program does, stores it so that the cost of sales can see
        // it, and deletes it at the end. If it stayed, the second call would find a count already
        // there on 05-31.
        const QList<TanaLine> lines = BuildStockTakeLines(db, d(5, 31), StockTakeBasis::Average, 100, 0, 0, 0);
        // Points into lines, which lives to the end of the lambda. It stays null when the
        // stock-take has no line for the food, and the text "no line" then fails the comparison
        // instead of a null access.
        const TanaLine *l = nullptr;
        for (const TanaLine &line : lines)
            if (line.FoodsID == int(f))
                l = &line;
        if (!l)
            return QStringList{QStringLiteral("no line")};
        // The id is not part of the text, since the two calls may get different ones.
        const qint64 id = insertId(db, QStringLiteral("INSERT INTO AdjuMast (AdjuDate, SumPrice, PriceType) VALUES (?, ?, 2)"),
                                   {p(d(5, 31)), p(StockTakeTotal(lines))});
        run(db, QStringLiteral("INSERT INTO AdjuDetl (ID, ItemNo, FoodsID, Stock, Zaiko, Difference, CostPrice, Number) "
                               "VALUES (?, 1, ?, ?, ?, 0, ?, 1)"),
            {p(id), p(f), p(l->book), p(l->counted), p(l->price)});
        QStringList out{QStringLiteral("average %1 price %2 value %3 counted %4")
                            .arg(TotalAveragePrices(db, d(5, 31)).value(int(f)).toString(), l->price.toString(),
                                 l->value.toString())
                            .arg(l->counted)};
        for (const CostOfSalesMonth &m : CostOfSalesMonths(db, DateRange{from, d(6, 30)}))
            out << QStringLiteral("%1-%2 sale %3 opening %4 bought %5 closing %6 used %7")
                       .arg(m.YearNo)
                       .arg(m.MonthNo)
                       .arg(m.Sale.toString(), m.ZenTana.toString(), m.Sire.toString(), m.Tana.toString(), m.Siyou().toString());
        run(db, QStringLiteral("DELETE FROM AdjuDetl WHERE ID = ?"), {p(id)});
        run(db, QStringLiteral("DELETE FROM AdjuMast WHERE ID = ?"), {p(id)});
        return out;
    };
    // Months up to the last clear have no figures afterwards, so both calls begin on the day after
    // it.
    const QDate from = clears.last().addDays(1);
    const QStringList before = later(from);
    // The average keeps four decimals, but the line is priced in whole yen: 80.123 x 3,099 =
    // 248,301.177, stored as 248,301.
    if (earlierCount)
        QVERIFY2(before.first().startsWith(QStringLiteral("average 3099.4475 price 3099 value 248301 counted 80.123")),
                 qPrintable(before.join(u'|')));
    QVERIFY2(before.filter(QStringLiteral("2024-5 sale 90000 ")).join(u'|').contains(
                 QStringLiteral(" closing %1 ").arg(earlierCount ? QStringLiteral("248301") : QStringLiteral("252868"))),
             qPrintable(before.join(u'|')));

    for (const QDate &clear : clears) {
        QString backup;
        MT_TRY(RunDataClear(db, clear, Today, backup, {}, Now));
    }
    // AdjuKuri holds what a clear keeps of the purchases it deletes. Emptying it gives the state
    // in which only the remaining purchases can be counted.
    if (!keptFigures)
        run(db, QStringLiteral("DELETE FROM AdjuKuri"));
    QCOMPARE(rows(db, QStringLiteral("SELECT COUNT(*) FROM SireMast WHERE SiireDate <= '%1'").arg(clears.last().toString(Qt::ISODate))),
             QStringList{QStringLiteral("0")});
    const QStringList after = later(from);
    // The price is checked for each row, but the full comparison holds only with the kept figures:
    // without them the result is bound to differ from the one before the clear.
    QVERIFY2(after.first().contains(QStringLiteral(" price %1 value %2 ").arg(priceAfter, valueAfter)), qPrintable(after.join(u'|')));
    if (keptFigures)
        QCOMPARE(after, before);
}

// Two clears carry pepper's stock as the journal sums it, 2.7502 kg and then 2.5004 kg (never
// rounded to 2.75 and 2.5), so that the stock of 04-30 reads 2.2508 kg (2.251 kg, 3.001 cans) and
// its value after the clears as before them, and a journal rebuild keeps it.
void tst_DataClear::clearsCarryEveryTenThousandth()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    Db &db = t.db();
    Books b{db};
    run(db, QStringLiteral("UPDATE FoundInfo SET StockFlg = 1"));
    // A can holds 0.75 kg, so stock in kg and stock in cans are rounded separately and a small
    // loss in the carried figure can show up in either.
    const qint64 f = insertId(db, QStringLiteral("INSERT INTO FoodsPri (FoodsName, Number, Unit, SiireUnit, Price, TaxChk, Taxation) "
                                                 "VALUES (?, 0.75, 'kg', '缶', ?, 0, '非課税')"),
                              {p(QStringLiteral("胡椒")), yen(1200)});
    // 2.7502 - 0.2498 = 2.5004 kg on 03-31, and the first clear falls between these two rows.
    b.move(QStringLiteral("4"), 1, f, 2.7502, 0, d(2, 10));
    b.move(QStringLiteral("4"), 2, f, 0, 0.2498, d(3, 10));
    // 0.3328 cans out on 04-10, by an in/out slip that the rebuild posts again.
    const qint64 ship = insertId(db, QStringLiteral("INSERT INTO ShipMast (ShipNo, ShipDate) VALUES (1, ?)"), {p(d(4, 10))});
    // The slip is in cans and its journal row in kg: 0.3328 x 0.75 = 0.2496. The two have to
    // agree, or the rebuild at the end would change the stock.
    run(db, QStringLiteral("INSERT INTO ShipDetl (ID, ItemNo, FoodsID, Arrival, Shipment) VALUES (?, 1, ?, 0, 0.3328)"), {p(ship), p(f)});
    b.move(QStringLiteral("4"), ship, f, 0, 0.2496, d(4, 10));
    const auto stockFigures = [&] {
        QStringList out;
        for (const QDate &at : {d(4, 30), d(5, 31)}) {
            // This count is the stock in ten-thousandths as a whole number, so it shows a loss
            // that the three decimals of the list would hide.
            out << QStringLiteral("%1 count %2").arg(at.toString(Qt::ISODate)).arg(BookStockCountOf(db, int(f), at).count);
            for (const StockListLine &l : StockListAt(db, at, StockPriceStandard))
                out << QStringLiteral("%1 list %2 kg %3 cans %4 yen").arg(at.toString(Qt::ISODate)).arg(l.quantity).arg(l.split.inCases).arg(l.amount.toString());
        }
        return out;
    };
    // Incoming less outgoing of each carried row. Expecting a list of exactly one value also shows
    // that a second clear replaces the first one's row rather than adding to it.
    const auto carried = [&] {
        DbQuery q(db, QStringLiteral("SELECT NumberL, NumberR FROM Stockfoods WHERE Card = '1' AND FoodsID = ?"));
        q.bind(0, f).exec();
        QList<double> out;
        while (q.next())
            out << q.real(0) - q.real(1);
        return out;
    };
    const QStringList before = stockFigures();
    // 2.5004 - 0.2496 = 2.2508 kg. Had 2.5 been carried, this would read 22504.
    QCOMPARE(before.first(), QStringLiteral("2024-04-30 count 22508"));
    // 2.2508 / 0.75 = 3.00107 cans; at 1,200 yen that is 3,601.28, listed as 3,602.
    QCOMPARE(before[1], QStringLiteral("2024-04-30 list 2.251 kg 3.001 cans 3602 yen"));
    QString backup;
    MT_TRY(RunDataClear(db, d(2, 29), Today, backup, {}, Now));
    QCOMPARE(carried(), QList<double>{2.7502});
    QCOMPARE(stockFigures(), before);
    // This clear starts from the row the first one carried, so any rounding would add up here.
    MT_TRY(RunDataClear(db, d(3, 31), Today, backup, {}, Now));
    QCOMPARE(carried(), QList<double>{2.5004});
    QCOMPARE(stockFigures(), before);
    RebuildStockJournal(db, Today);
    QCOMPARE(stockFigures(), before);
}

void tst_DataClear::totalAverageIsExactBeforeAndAfter_data()
{
    QTest::addColumn<double>("counted");    // the stock-take of 02-29, in purchase units
    QTest::addColumn<QString>("countPrice");
    QTest::addColumn<QString>("receipts");  // "quantity price month-day", ";" between them
    QTest::addColumn<QString>("average");   // at 04-30, before the clear of 03-31 and after it
    // 85.101 g of a 1000 g bag at 1980 are worth 168.49998 yen: over 0.085101 bags, 1980.
    QTest::newRow("85.101 g at 1980") << 0.085101 << "1980" << "" << "1980";
    // 602.9997 / 6 = 100.49995: 100.5 to the ten-thousandth, however the quantities are grouped.
    QTest::newRow("1.0 at 102.9997, then 0.9, 3.2, 0.9 at 100") << 1.0 << "102.9997" << "0.9 100 3-10;3.2 100 3-20;0.9 100 4-10"
                                                                << "100.5";
    // 94 pieces at 12 a case, then 2.5 cases at 1250 and one at 1180.
    QTest::newRow("a count in pieces") << 94.0 / 12 << "1200" << "2.5 1250 3-5;1 1180 4-2" << "1209.2647";
    // (2 x 100 + 10 x 100 - 58 + 58) / (2 + 10): a discount and a discount taken back move no
    // quantity.
    QTest::newRow("a discount taken back") << 2.0 << "100" << "10 100 3-10;1 -58 3-15;-1 -58 4-5" << "100";
    // (2 x 100 + 10 x 100 - 2 x 100) / (2 + 10 - 2): a return takes its quantity.
    QTest::newRow("a return") << 2.0 << "100" << "10 100 3-10;-2 100 4-5" << "100";
    // (0.3 x 333.3333 + 5 x 10) / 0.8 = 187.4999875.
    QTest::newRow("a sum of 0.1s") << 0.3 << "333.3333" << "0.1 100 3-1;0.1 100 3-2;0.1 100 3-3;0.1 100 4-1;0.1 100 4-2"
                                   << "187.5";
}

// The total-average price is the exact amount over the exact quantity: the count's value is never
// rounded before the division, and the quantities are summed as the decimals they are, so that the
// figures a clear keeps of the purchases it deletes give the same price as the purchases did.
void tst_DataClear::totalAverageIsExactBeforeAndAfter()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(double, counted);
    QFETCH(QString, countPrice);
    QFETCH(QString, receipts);
    QFETCH(QString, average);
    TestDatabase t(engine, TestSchema::Current);
    Db &db = t.db();
    Books b{db};
    const qint64 f = insertId(db, QStringLiteral("INSERT INTO FoodsPri (FoodsName, Number, Unit, SiireUnit) VALUES (?, 1000, 'g', '袋')"),
                              {p(QStringLiteral("鶏肉"))});
    const qint64 s = b.partner(Supp, 0);
    // SumPrice is left at 0: the average has to come from the counted quantity and the price of
    // the line.
    const qint64 take = insertId(db, QStringLiteral("INSERT INTO AdjuMast (AdjuDate, SumPrice, PriceType) VALUES (?, 0, 2)"), {p(d(2, 29))});
    run(db, QStringLiteral("INSERT INTO AdjuDetl (ID, ItemNo, FoodsID, Stock, Zaiko, Difference, CostPrice, Number) "
                           "VALUES (?, 1, ?, ?, ?, 0, ?, 1000)"),
        {p(take), p(f), p(counted), p(counted), p(*Currency::parse(countPrice))});
    // "2.5 1250 3-5" is 2.5 units at 1,250 on 03-05. An empty text gives no receipts at all. Each
    // price has to be a valid number, because the parsed value is used without a check.
    for (const QString &receipt : receipts.split(u';', Qt::SkipEmptyParts)) {
        const QStringList parts = receipt.split(u' ');
        const QStringList md = parts[2].split(u'-');
        const QDate on = d(md[0].toInt(), md[1].toInt());
        const qint64 id = b.slip(Supp, s, on, 0, on, 0);
        const Currency price = *Currency::parse(parts[1]);
        run(db, QStringLiteral("INSERT INTO SireDetl (ID, ItemNo, FoodsID, Number, Price, JunPrice, Kenpin) VALUES (?, 1, ?, ?, ?, ?, ?)"),
            {p(id), p(f), p(parts[0].toDouble()), p(price), p(price), p(true)});
    }
    // Gives the average with its decimals and the price a stock-take would offer, or "none" if it
    // has no line for the food.
    const auto figures = [&] {
        QString line = QStringLiteral("none");
        for (const TanaLine &l : BuildStockTakeLines(db, d(4, 30), StockTakeBasis::Average, 100, 0, 0, 0))
            if (l.FoodsID == int(f))
                line = l.price.toString();
        return QStringLiteral("average %1 price %2").arg(TotalAveragePrices(db, d(4, 30)).value(int(f)).toString(), line);
    };
    const QString before = figures();
    // Only the average is checked against the expected number. The price of the line is compared
    // with itself before and after the clear.
    QVERIFY2(before.startsWith(QStringLiteral("average %1 ").arg(average)), qPrintable(before));
    QString backup;
    MT_TRY(RunDataClear(db, d(3, 31), Today, backup, {}, Now));
    QCOMPARE(rows(db, QStringLiteral("SELECT COUNT(*) FROM SireMast WHERE SiireDate <= '2024-03-31'")), QStringList{QStringLiteral("0")});
    QCOMPARE(figures(), before);
}

void tst_DataClear::surveyFindsUnsettledBusiness_data()
{
    QTest::addColumn<QString>("change");
    // The index of the survey's row, as the cases use it: 0 sales slips, 1 receipts, 2 invoices, 3
    // purchase slips, 4 payments, 5 payment statements.
    QTest::addColumn<int>("row");
    QTest::addColumn<qint64>("unsettled");
    // B's 03-25 slip before its 04-20 invoice was issued (the invoice also carried the 03-28 receipt).
    QTest::newRow("slip not yet invoiced") << QStringLiteral("DELETE FROM SaleClMat WHERE SimeDate = '2024-04-20'") << 0 << qint64(1);
    // A missing flag has to count as unpaid. The condition on the customer picks A's invoice and
    // leaves C's, which closes on the same day.
    QTest::newRow("invoice with a NULL flag") << QStringLiteral("UPDATE SaleClMat SET MinnFlg = NULL WHERE SimeDate = '2024-03-31' AND CustomerID = 1") << 2
                                              << qint64(1);
    // Two receipts lose their invoice, A's of 03-20 and B's of 03-28. A's of 04-10 is on none
    // either, but it lies after the date and is not counted.
    QTest::newRow("receipt on no invoice") << QStringLiteral("DELETE FROM SaleClDel WHERE Card = '3'") << 1 << qint64(2);
    QTest::newRow("payment statement not paid") << QStringLiteral("UPDATE BuysClMat SET MoutFlg = 0 WHERE SimeDate = '2024-03-20'") << 5
                                                << qint64(1);
    QTest::newRow("payment on no statement") << QStringLiteral("DELETE FROM BuysClDel WHERE Card = '3'") << 4 << qint64(1);
    // Cash needs no closing, yet an order that has not arrived is still open business. The cash
    // purchase of fill() has arrived and does not count.
    QTest::newRow("cash order of 03-15")
        << QStringLiteral("INSERT INTO SireMast (SupplierID, SiireDate, Fix_0, Card, Total) VALUES (1, '2024-03-15', 0, '発注', 0)") << 3
        << qint64(1);
    // The slip is on a paid statement already, so its state alone makes it unsettled.
    QTest::newRow("credit purchase on hold") << QStringLiteral("UPDATE SireMast SET Card = '保留' WHERE SiireDate = '2024-03-15'") << 3
                                             << qint64(1);
}

void tst_DataClear::surveyFindsUnsettledBusiness()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, change);
    QFETCH(int, row);
    QFETCH(qint64, unsettled);
    TestDatabase t(engine, TestSchema::Current);
    Db &db = t.db();
    fill(db);
    db.exec(change);
    const DataClearSurveyResult r = SurveyDataClear(db, ClearDate);
    QVERIFY(!r.settled());
    // A row that keeps no unsettled figure gives -1 here, which matches none of the expected
    // counts.
    QCOMPARE(r.rows[row].unsettled.value_or(-1), unsettled);
    QCOMPARE(r.rows[row].unsettledText(), QString::number(unsettled));
    // Row 6 has no notion of unsettled business and shows dashes instead of a 0.
    QCOMPARE(r.rows[6].unsettledText(), QStringLiteral("---"));

    const QStringList before = DumpDatabase(db);
    QString backup;
    QCOMPARE(refusal([&] { RunDataClear(db, ClearDate, Today, backup, {}, Now); }),
             QStringLiteral("削除指定日までの取引を完了する必要があります。\n未完了伝票が含まれる場合は削除できません。"));
    // ClearSlipsUpTo is called on its own as well, since the check must hold for a caller that
    // does not come through RunDataClear.
    QCOMPARE(refusal([&] { ClearSlipsUpTo(db, ClearDate, Today, {}, Now); }),
             QStringLiteral("削除指定日までの取引を完了する必要があります。\n未完了伝票が含まれる場合は削除できません。"));
    QCOMPARE(DumpDatabase(db), before);
}

void tst_DataClear::anEmptyDatabaseSettles()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    const DataClearSurveyResult r = SurveyDataClear(t.db(), ClearDate);
    // The survey lists its nine rows even when there is nothing to show, each with a count of 0
    // and an empty period, and nothing at all counts as settled.
    QCOMPARE(r.rows.size(), 9);
    QVERIFY(r.settled());
    for (const DataClearRange &row : r.rows) {
        QCOMPARE(row.count, 0);
        QCOMPARE(row.periodText(), QString());
    }
}

void tst_DataClear::refusesAndChangesNothing_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<int>("failAt");   // 0: none
    QTest::addColumn<int>("cancelAt"); // 0: none
    QTest::addColumn<QString>("message");
    QTest::newRow("month not ended") << d(3, 20) << 0 << 0 << QString::fromUtf16(DataClearText::MonthNotEnded);
    // The edge of the rule: on 03-31 itself March has not ended, so the clear is still refused.
    QTest::newRow("last day of the month") << d(3, 31) << 0 << 0 << QString::fromUtf16(DataClearText::MonthNotEnded);
    QTest::newRow("failure at 9/14") << Today << 9 << 0 << QString();
    // The last step fails with all the work already done, so everything before it has to be rolled
    // back.
    QTest::newRow("failure at 14/14") << Today << 14 << 0 << QString();
    QTest::newRow("cancel at 4/14") << Today << 0 << 4 << QString::fromUtf16(DataClearText::Cancelled);
}

void tst_DataClear::refusesAndChangesNothing()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QDate, today);
    QFETCH(int, failAt);
    QFETCH(int, cancelAt);
    QFETCH(QString, message);
    TestDatabase t(engine, TestSchema::Current);
    Db &db = t.db();
    fill(db);
    const QStringList before = DumpDatabase(db);
    QString backup;
    // Steps count from 1, so a 0 in failAt or cancelAt matches none of them. A throw stands for a
    // database failure, and a return of true for the user's cancel.
    auto hook = [&](int n, const QString &) {
        if (n == failAt)
            throw DbError(DbErrorKind::Other, QStringLiteral("injected"));
        return n == cancelAt;
    };
    if (failAt) {
        QVERIFY_THROWS_EXCEPTION(DbError, RunDataClear(db, ClearDate, today, backup, hook, Now));
        // The path is handed out through the reference before the work begins, so it is there even
        // though the call ended in an exception.
        QVERIFY(QFile::exists(backup)); // the safety backup is kept
    } else {
        QCOMPARE(refusal([&] { RunDataClear(db, ClearDate, today, backup, hook, Now); }), message);
    }
    QCOMPARE(DumpDatabase(db), before);
}

void tst_DataClear::aKilledClearChangesNothing_data()
{
    QTest::addColumn<int>("step");
    QTest::newRow("after the balances") << 3;
    QTest::newRow("halfway through the deletes") << 9;
    QTest::newRow("before the commit") << 14;
}

// The process is killed inside the clear's transaction: every table is as it was, and the safety
// backup taken before the clear is kept.
void tst_DataClear::aKilledClearChangesNothing()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(int, step);
    TestDatabase t(engine, TestSchema::Current);
    fill(t.db());
    const QStringList before = DumpDatabase(t.db());
    // The dump is taken first, then this process lets go of the database so that only the child
    // has it open.
    t.closeConnection();

    QProcess child;
    // The child runs the same clear up to the given step and reports it in one line, "step 9 "
    // followed by the path of the backup.
    child.start(ClearChildProgram(), {t.childLocation(), ClearDate.toString(Qt::ISODate), Today.toString(Qt::ISODate),
                                                QString::number(step)});
    const QByteArray said = ReadChildLine(child);
    QVERIFY2(said.startsWith("step " + QByteArray::number(step) + ' '), said.constData());
    // Killing the process leaves it no chance to roll back by itself, so the database has to drop
    // the unfinished transaction.
    child.kill();
    QVERIFY(WaitForChildEnd(child));
    t.endOtherSessions(); // and its server process, with the locks it held

    t.reopen();
    QCOMPARE(DumpDatabase(t.db()), before);
    // The search starts at 5, past "step ", and finds the blank after the number. For "step 14 x"
    // that is position 7, and the path starts at 8.
    QVERIFY(QFile::exists(QString::fromUtf8(said.mid(said.indexOf(' ', 5) + 1))));
}

void tst_DataClear::aSaveUnderWayHoldsTheClearOff_data()
{
    QTest::addColumn<QString>("save"); // what the other seat's open save has done so far
    // No slip has the ID -1, so no row changes, but the statement still takes the lock of a writer
    // until its transaction ends.
    QTest::newRow("writing a slip") << QStringLiteral("UPDATE SaleMast SET SalesNo = SalesNo WHERE ID = -1");
    // Reading is enough to hold the clear off: the other seat goes on relying on the date it has
    // read, and a clear going through now would move that date.
    QTest::newRow("having read the cleared date") << QStringLiteral("SELECT DelDate FROM FoundInfo");
}

// Another seat's save is under way and stays open: the clear waits the time it is given, then is
// refused with the message of busy data and changes nothing; once the save is over it goes through.
void tst_DataClear::aSaveUnderWayHoldsTheClearOff()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, save);
    TestDatabase t(engine, TestSchema::Current);
    Db &db = t.db();
    fill(db);
    const QStringList before = DumpDatabase(db);

    // A second connection is needed because a transaction belongs to its connection; on db itself
    // the save would not be in the way.
    std::unique_ptr<Db> other = t.connect();
    // Kept in an optional so that reset() can end the transaction in the middle of the test.
    std::optional<DbTransaction> otherSave;
    otherSave.emplace(*other);
    // The query object is gone after this statement, but what it locked stays held by the open
    // transaction.
    DbQuery(*other, save).exec();

    std::optional<DbErrorKind> failed;
    QString text;
    try {
        // The last argument is how long to wait for the other seat. A small value is enough, as
        // the save is not going to end during this call.
        ClearSlipsUpTo(db, ClearDate, Today, {}, Now, 50);
    } catch (const DbError &e) {
        failed = e.kind();
        text = DbErrorText(e);
    }
    QCOMPARE(failed, std::optional<DbErrorKind>(DbErrorKind::RelatedBusy));
    QCOMPARE(text, QStringLiteral("別のユーザーが関連データを編集中で実行できませんでした。処理を中止します。"));
    // The refused clear must not leave its own transaction open, or the dump and the second
    // attempt would run inside it.
    QVERIFY(!db.inTransaction());
    otherSave.reset();
    QCOMPARE(DumpDatabase(db), before);

    // The same call with the same short wait now succeeds, so it was the open save and nothing
    // else that stopped it.
    ClearSlipsUpTo(db, ClearDate, Today, {}, Now, 50);
    QCOMPARE(LoadDelDate(db), ClearDate);
}

void tst_DataClear::monthLabel_data()
{
    QTest::addColumn<QDate>("picked");
    QTest::addColumn<QString>("label");
    // Any day stands for its whole month: 02-03 becomes 02-29. The next row picks a day that is
    // the month end already, and December must not run over into the next year.
    QTest::newRow("leap February") << QDate(2024, 2, 3) << QStringLiteral("2024年2月29日までの伝票を削除します。");
    QTest::newRow("plain February") << QDate(2023, 2, 28) << QStringLiteral("2023年2月28日までの伝票を削除します。");
    QTest::newRow("December") << QDate(2024, 12, 1) << QStringLiteral("2024年12月31日までの伝票を削除します。");
}

void tst_DataClear::monthLabel()
{
    QFETCH(QDate, picked);
    QFETCH(QString, label);
    QCOMPARE(ClearUpToLabel(ClearUpToOf(picked)), label);
}

// No windows are used here, so the test runs on a plain QCoreApplication and needs no display.
QTEST_GUILESS_MAIN(tst_DataClear)
#include "tst_dataclear.moc"
