// Supplier payment slips and the payment closing run on both engines, with worked numbers: the
// sums by method class, the checks, slips a statement holds, the statement of a month and the next,
// taxes rounded by the supplier's rule, received slips only, the order of lines and statements, two
// seats, a failed store, the list report, and the two windows offscreen.
#include "LedgerFixture.h"
#include "PrivateHome.h"
#include "SessionFixture.h"
#include "KeepPicture.h"
#include "PaymentSlipChecks.h"
#include "TestDatabase.h"
#include "WindowFit.h"

#include "../print/PageItems.h"

#include "common/Conversions.h"
#include "common/Messages.h"
#include "common/TextFormat.h"
#include "data/DataModule.h"
#include "data/DbError.h"
#include "data/DbQuery.h"
#include "data/FoundInfo.h"
#include "print/PrintSettings.h"
#include "purchasing/SireClaimClosing.h"
#include "purchasing/SireDbitSlip.h"
#include "purchasing/ui/Registrations.h"
#include "purchasing/ui/SireClaimIssWindow.h"
#include "purchasing/ui/SireDbitSlipWindow.h"
#include "purchasing/ui/SireClaimWriWindow.h"
#include "purchasing/ui/SiireSlipWindow.h"
#include "widgets/ui/DataGrid.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/StringGrid.h"
#include "widgets/ui/WindowRegistry.h"

#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace ledgerfix;

namespace {

// One line of a purchase slip, filled by position in the tests, so the order of the members
// matters. Goods lines have an itemNo below 9000. Lines from 9000 up are tax lines and reuse the
// fields: price holds the taxed base and number holds the tax in yen.
struct Line {
    int itemNo;
    int foodId;
    // Turned into a whole number wherever a sum is made, so a fraction would be cut off there
    // while the Number column still stores it. The tests use whole quantities.
    double number;
    const char *price;
    QString taxation;
};

// Suppliers, foods and purchase slips written straight into their tables.
struct Purchases {
    // Borrowed, so the database object has to outlive this helper.
    Db &db;

    // Adds a supplier and returns its ID, or 0 when no row comes back. firstClaim is the balance
    // the first statement starts from, and taxFrac is the rounding rule that statementTaxRounding
    // varies. The payment terms are fixed in the SQL; the windows show them as 掛（締め支払）, 20日締 and
    // 翌月 10日.
    qint64 supplier(const char *firstClaim = "0", int taxFrac = 0, const QString &name = {})
    {
        // Counts on through the whole run and does not restart with a new database, so the numbers
        // in S1, S2 and so on depend on which tests ran before. Tests should use the returned ID
        // and not a fixed number.
        static int no = 0;
        const int n = ++no;
        DbQuery q(db, QStringLiteral("INSERT INTO Supplier (SupplierNo, SupplierName, Fix_0, Fix_1, Fix_2, Fix_3, Taxjob, "
                                     "TaxFrac, FirstClaim) VALUES (?, ?, 2, 20, 1, 10, 1, ?, ?) RETURNING ID"));
        q.bind(0, QStringLiteral("S%1").arg(n)).bind(1, name.isEmpty() ? QStringLiteral("仕入先%1").arg(n) : name);
        q.bind(2, taxFrac).bind(3, yen(firstClaim));
        return q.first() ? q.int64(0) : 0;
    }
    int food(const QString &name, const QString &taxation)
    {
        // The unit is the same kg for all foods made here; workedStatements looks for it on the
        // statement's line.
        DbQuery q(db, QStringLiteral("INSERT INTO FoodsPri (FoodsName, SiireUnit, Taxation) VALUES (?, 'kg', ?) RETURNING ID"));
        q.bind(0, name).bind(1, taxation);
        return q.first() ? q.integer(0) : 0;
    }
    // A credit slip; tax lines (9111 and by rate) are given as lines with the base as price.
    qint64 slip(qint64 supplierId, qint64 id, qint64 no, const QDate &arrival, const QDate &closing, int taxMode,
                const QList<Line> &lines, const QString &card = QStringLiteral("入荷"))
    {
        // The slip's total covers goods only, because lines from 9000 up are tax. For 3 x 1000, 2
        // x 500 and 1 x 200 it is 4200, whatever tax lines follow.
        Currency total;
        for (const Line &l : lines)
            if (l.itemNo < 9000)
                total += yen(l.price) * qint64(l.number);
        // The payment date is one month after the closing date, and addMonths stops at the end of
        // a shorter month: 10-31 gives 11-30, but 11-30 gives 12-30 and not 12-31. Tests that call
        // ComputeClosing with a payment date of their own must match this.
        DbQuery m(db, QStringLiteral("INSERT INTO SireMast (ID, SiireNo, Card, SupplierID, SiireDate, Fix_0, Taxjob, "
                                     "SimeDate, SihaDate, SumTotal) VALUES (?, ?, ?, ?, ?, 2, ?, ?, ?, ?)"));
        m.bind(0, id).bind(1, no).bind(2, card).bind(3, supplierId).bind(4, arrival).bind(5, taxMode).bind(6, closing);
        m.bind(7, closing.addMonths(1)).bind(8, total).exec();
        DbQuery d(db, QStringLiteral("INSERT INTO SireDetl (ID, ItemNo, FoodsID, Number, Price, SubTotal, Taxation) "
                                     "VALUES (?, ?, ?, ?, ?, ?, ?)"));
        // The one prepared insert is bound again for each line. Lines go in as the caller lists
        // them, which lets a test store them out of number order.
        for (const Line &l : lines) {
            const bool tax = l.itemNo >= 9000;
            d.bind(0, id).bind(1, l.itemNo).bind(2, l.foodId).bind(3, l.number);
            // A goods line's subtotal is price times quantity; a tax line's subtotal is the tax
            // itself. taxLine(9111, "4000", 380) is stored with price 4000, number 380 and
            // subtotal 380, not with 4000 x 380.
            d.bind(4, yen(l.price)).bind(5, tax ? Currency::fromYen(qint64(l.number)) : yen(l.price) * qint64(l.number));
            d.bind(6, l.taxation).exec();
        }
        return id;
    }
};

// A tax line: base as price, tax as number.
Line taxLine(int itemNo, const char *base, int tax)
{
    // A tax line belongs to no food, hence food 0 and no taxation.
    return Line{itemNo, 0, double(tax), base, QString()};
}

// Amount and due date stay text, just as a user would type them, so the checks can be given
// "1,000" or "2025/2/30".
PaymentLine payLine(const QString &code, const QString &amount, const QString &noteNo = {}, const QString &due = {})
{
    return PaymentLine{code, amount, noteNo, due};
}

// Builds a payment that has not been stored yet. SaveDbitSlip fills in the slip's ID on success,
// so the same object can then be changed and saved again, or deleted.
PaymentSlipEdit paymentOf(qint64 supplierId, const QDate &date, QList<PaymentLine> rows)
{
    PaymentSlipEdit edit;
    edit.slip.partnerId = supplierId;
    edit.slip.date = date;
    edit.slip.rows = std::move(rows);
    return edit;
}

// Saves a payment with a single row of code 101 and returns its ID, or 0 when the save was
// refused. Callers check for a result above 0, so a refused setup step fails at once and not later
// in the sums.
qint64 savePayment(Db &db, qint64 supplierId, const QDate &date, const char *amount)
{
    PaymentSlipEdit edit = paymentOf(supplierId, date, {payLine(QStringLiteral("101"), QString::fromLatin1(amount))});
    return SaveDbitSlip(db, edit) ? edit.slip.ID : 0;
}

// Gives one text per stored statement: the closing date, then previous balance, payments, balance
// carried, purchases, tax, purchases with tax, and new balance. Two statements of one closing date
// come in order of payment date, which closingDateEdgesAndCarriedBalance relies on.
QStringList storedStatements(Db &db)
{
    DbQuery q(db, QStringLiteral("SELECT SimeDate, ZenClaim, ConMoney, Kurikosi, ConPrice, ConTax, ConTotal, ConClaim "
                                 "FROM BuysClMat ORDER BY SimeDate, SihaDate, ID"));
    q.exec();
    QStringList out;
    while (q.next()) {
        QStringList amounts;
        for (int i = 1; i < 8; ++i)
            amounts << q.money(i).toString();
        out << ShortDateText(q.date(0)) + QStringLiteral(": ") + amounts.join(u' ');
    }
    return out;
}

// Gives the slip's total followed by its five class sums. An ID that is not stored gives an empty
// list, so a missing slip cannot be mistaken for one with zero sums.
QStringList sumsOf(Db &db, qint64 id)
{
    DbQuery q(db, QStringLiteral("SELECT SumMoney, Howto100, Howto200, Howto300, Howto400, Howto500 FROM MOutMast WHERE ID = ?"));
    q.bind(0, id);
    QStringList out;
    if (q.first())
        for (int i = 0; i < 6; ++i)
            out << q.money(i).toString();
    return out;
}

const QDate October(2024, 10, 31);
const QDate November(2024, 11, 30);
// The run date handed to RunClosings, kept fixed so that results do not depend on the real day. It
// does not limit which closings are issued: closingDateEdgesAndCarriedBalance issues one of
// 2024-12-31 with it.
const QDate Today(2024, 12, 15);

} // namespace

// Each test makes its own TestDatabase, so nothing stored in one is seen by the next. The engine
// comes from the global data; a test with a _data function of its own runs once for each pair of
// engine and row.
class tst_SupplierPayments : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { UsePrivateTestHome(); }
    void initTestCase_data() { AddEngineRows(); }
    void paymentSums_data();
    void paymentSums();
    void paymentChecks_data();
    void paymentChecks();
    void closedPaymentStaysAsItIs();
    void clearedPaymentStays();
    void workedStatements();
    void closingDateEdgesAndCarriedBalance();
    void statementTaxRounding_data();
    void statementTaxRounding();
    void receivedSlipsOnlyAndLineOrder();
    void olderGroupAndTwoSeats();
    void failedStoreLeavesNothing();
    void listReportAndWindows();
    void refusedCellStopsTheWork_data();
    void refusedCellStopsTheWork();
    void windowsOpenAsTheirPartsSay();
    void historyAndTotalsFit_data();
    void historyAndTotalsFit();
};

void tst_SupplierPayments::paymentSums_data()
{
    QTest::addColumn<QList<PaymentLine>>("rows");
    QTest::addColumn<QStringList>("sums");
    // One row for each class: 101 goes to Howto100, 201 to Howto200, and so on up to 505 in
    // Howto500. The total is 3000 + 2000 + 300 + 500 + 100 = 5900.
    QTest::newRow("five classes") << QList<PaymentLine>{payLine("101", "3000"), payLine("201", "2000"), payLine("301", "300"),
                                                        payLine("401", "500", "T-9", "2025/1/31"), payLine("505", "100")}
                                  << QStringList{"5900", "3000", "2000", "300", "500", "100"};
    // Code 116 starts with 1 and still counts for no class, so the first digit alone does not
    // decide. Its 700 is in the slip's total only, which means the five classes need not add up to
    // the total.
    QTest::newRow("code of no class") << QList<PaymentLine>{payLine("116", "700")}
                                      << QStringList{"700", "0", "0", "0", "0", "0"};
    // Two blank rows lie between the filled ones. The sums skip them, 1 + 2 = 3 in the first class
    // and 5 in the second, but loading must give back five rows with 201 still in the fifth.
    QTest::newRow("rows 1, 2 and 5") << QList<PaymentLine>{payLine("101", "1"), payLine("102", "2"), PaymentLine{},
                                                           PaymentLine{}, payLine("201", "5")}
                                     << QStringList{"8", "3", "5", "0", "0", "0"};
}

// Stored by class, and read back into the rows they were typed in.
void tst_SupplierPayments::paymentSums()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QList<PaymentLine>, rows);
    QFETCH(QStringList, sums);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Purchases p{t.db()};
    PaymentSlipEdit edit = paymentOf(p.supplier(), QDate(2024, 10, 20), rows);
    QVERIFY(SaveDbitSlip(t.db(), edit));
    QCOMPARE(messages.texts(), QStringList());
    QCOMPARE(sumsOf(t.db(), edit.slip.ID), sums);
    const std::optional<PaymentSlipEdit> loaded = LoadDbitSlip(t.db(), edit.slip.ID);
    QVERIFY(loaded);
    // The row count includes blank rows in the middle, so a load that closed up the gaps would
    // fail here before the codes are compared.
    QCOMPARE(loaded->slip.rows.size(), rows.size());
    for (int i = 0; i < rows.size(); ++i)
        QCOMPARE(loaded->slip.rows[i].code, rows[i].code);
    // An empty due date is stored as NULL.
    const auto undated = std::count_if(rows.begin(), rows.end(),
                                       [](const PaymentLine &l) { return l.hasCode() && l.dueDate.isEmpty(); });
    // Blank rows are left out of the expected number because only rows with a code are stored as
    // lines. "five classes" expects 4, as one of its five rows has a date. Counting the whole
    // table works because it holds just this slip.
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM MOutDetl WHERE TegataDate IS NULL")), qint64(undated));
}

void tst_SupplierPayments::paymentChecks_data()
{
    QTest::addColumn<QList<PaymentLine>>("rows");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("message");
    // A date after the closing of 10-31, so the first three rows can only be refused for what was
    // typed and not for the closing date.
    const QDate d(2024, 11, 5);
    // The fault is in the second row and the message names row 2. The sound first row must not be
    // stored on its own either.
    QTest::newRow("amount with a comma") << QList<PaymentLine>{payLine("101", "1000"), payLine("201", "1,000")} << d
                                         << QStringLiteral("2行目の金額が正しくありません。");
    QTest::newRow("values without code") << QList<PaymentLine>{payLine("", "500")} << d
                                         << QStringLiteral("支払方法（コード）の入力が必要です。");
    QTest::newRow("bad due date") << QList<PaymentLine>{payLine("401", "500", "N", "2025/2/30")} << d
                                  << QStringLiteral("手形期日の日付形式が不正です。");
    // A payment dated on the closing date already belongs to that closing, so it is refused like
    // an earlier one. The next row shows that 11-01 is the first free day; its empty message means
    // the save is expected to succeed.
    QTest::newRow("on the latest closing date")
        << QList<PaymentLine>{payLine("101", "500")} << October
        << QStringLiteral("すでに支払日以降に支払締切を行っています。支払日を先送りするか、発行済み支払書の取消しを行う必要があります。");
    QTest::newRow("the day after") << QList<PaymentLine>{payLine("101", "500")} << QDate(2024, 11, 1) << QString();
}

void tst_SupplierPayments::paymentChecks()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QList<PaymentLine>, rows);
    QFETCH(QDate, date);
    QFETCH(QString, message);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Purchases p{t.db()};
    const qint64 s = p.supplier();
    // A bare statement header is enough here: supplier, closing date and payment date, with no
    // lines and no amounts.
    DbQuery(t.db(), QStringLiteral("INSERT INTO BuysClMat (SupplierID, SimeDate, SihaDate) VALUES (?, ?, ?)"))
        .bind(0, s).bind(1, October).bind(2, November).exec();
    PaymentSlipEdit edit = paymentOf(s, date, rows);
    QCOMPARE(SaveDbitSlip(t.db(), edit), message.isEmpty());
    QCOMPARE(messages.texts(), message.isEmpty() ? QStringList() : QStringList{message});
    // A refused save must not leave a slip header behind; an accepted one leaves exactly one.
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM MOutMast")), qint64(message.isEmpty() ? 1 : 0));
}

// A slip that another seat's closing took in meanwhile can be neither changed nor deleted.
void tst_SupplierPayments::closedPaymentStaysAsItIs()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Purchases p{t.db()};
    const qint64 s = p.supplier();
    PaymentSlipEdit edit = paymentOf(s, QDate(2024, 10, 20), {payLine("101", "5000")});
    QVERIFY(SaveDbitSlip(t.db(), edit));
    // The closing runs over a second connection, so the edit held by this seat knows nothing of
    // it. The refusals below must therefore come from what the database holds at that moment.
    std::unique_ptr<Db> seat = t.connect();
    const int f = p.food(QStringLiteral("玉ねぎ"), Standard);
    // A purchase slip gives the closing run a group to issue for October. The payment of 10-20 is
    // then taken in by that statement.
    p.slip(s, 1, 1, QDate(2024, 10, 5), October, 0, {Line{1, f, 1, "1000", Standard}});
    QCOMPARE(RunClosings(*seat, SupplierClosingSide(), ListOpenClosings(*seat, SupplierClosingSide(), October), Today).issued, 1);
    messages.clear();
    QVERIFY(!DeleteDbitSlip(t.db(), edit));
    QCOMPARE(messages.last(), QStringLiteral("支払締切済みの伝票は削除できません。発行済み支払書の取消しを行う必要があります。"));
    edit.slip.rows = {payLine("101", "1")};
    QVERIFY(!SaveDbitSlip(t.db(), edit));
    // The attempted change to 1 yen was not written: the total is still the 5000 first saved.
    QCOMPARE(sumsOf(t.db(), edit.slip.ID).value(0), QStringLiteral("5000"));
    QCOMPARE(ListDbitSlips(t.db(), {}, {}).value(0).closed, true);
}

// A payment dated on or before the cleared-up-to date is neither deleted nor changed, even when
// moved to a later date: the save's own warning, nothing written.
void tst_SupplierPayments::clearedPaymentStays()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Purchases p{t.db()};
    const qint64 s = p.supplier();
    PaymentSlipEdit edit = paymentOf(s, QDate(2024, 10, 20), {payLine("101", "5000")});
    QVERIFY(SaveDbitSlip(t.db(), edit));
    // The payment of 10-20 now lies inside the cleared period, which ends on 10-31.
    DbQuery(t.db(), QStringLiteral("UPDATE FoundInfo SET DelDate = ?")).bind(0, QDate(2024, 10, 31)).exec();
    const QStringList before = DumpDatabase(t.db());
    const QString cleared = QStringLiteral("\"2024/10/31\"までの伝票は削除済みです。\r\n\"2024/11/01\"以降の伝票入力のみ有効です。");
    messages.clear();
    // The Yes is laid ready so that a delete which got as far as asking would go ahead. That the
    // warning is the only text shows the date is checked before the question.
    messages.answer(MsgAnswer::Yes);
    QVERIFY(!DeleteDbitSlip(t.db(), edit));
    QCOMPARE(messages.texts(), QStringList{cleared});
    PaymentSlipEdit moved = edit;
    // The new date lies after the cleared period, so only a check of the stored date, 10-20, can
    // refuse this save.
    moved.slip.date = QDate(2024, 11, 10);
    messages.clear();
    QVERIFY(!SaveDbitSlip(t.db(), moved));
    QCOMPARE(messages.texts(), QStringList{cleared});
    // Compares a dump taken before both attempts, so a change in some other table would be noticed
    // too.
    QCOMPARE(DumpDatabase(t.db()), before);

    // The day before it, both go through.
    DbQuery(t.db(), QStringLiteral("UPDATE FoundInfo SET DelDate = ?")).bind(0, QDate(2024, 10, 19)).exec();
    // With the cleared period ending on 10-19, the stored date 10-20 is the first one still free.
    // The move to 11-10 is saved, and the moved slip can then be deleted.
    QVERIFY(SaveDbitSlip(t.db(), moved));
    messages.answer(MsgAnswer::Yes);
    QVERIFY(DeleteDbitSlip(t.db(), moved));
}

// FirstClaim 10000; the mode-1 slip (4200 + tax 380) arrived 2024-10-05, closing 10-31; a payment of
// 5000 on 10-20 and one on the closing date. Next month a mode-2 slip of 課税 1000 and 軽８％ 1000
// and a payment on 11-30; the payment on the previous closing date is not taken again.
void tst_SupplierPayments::workedStatements()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Purchases p{t.db()};
    const qint64 s = p.supplier("10000");
    const int a = p.food(QStringLiteral("牛肉"), Standard);
    const int b = p.food(QStringLiteral("米"), Reduced);
    const int c = p.food(QStringLiteral("箱"), Exempt);
    // The slip brings its own tax lines. The base is 3 x 1000 + 2 x 500 = 4000 without the exempt
    // 200, and the tax is 300 + 80 = 380. Line number 2 is left out, so the numbers have a gap.
    p.slip(s, 10, 7, QDate(2024, 10, 5), October, 1,
           {Line{1, a, 3, "1000", Standard}, Line{3, b, 2, "500", Reduced}, Line{4, c, 1, "200", Exempt},
            taxLine(9111, "4000", 380), taxLine(9112, "3000", 300), taxLine(9113, "1000", 80)});
    const qint64 pay = savePayment(t.db(), s, QDate(2024, 10, 20), "4000");
    QVERIFY(pay > 0);
    QVERIFY(savePayment(t.db(), s, October, "1000") > 0);
    const ClosingStatement st = ComputeClosing(t.db(), SupplierClosingSide(), s, October, November);
    // Balance 10000 less payments of 4000 + 1000 leaves 5000. Purchases of 4200 and tax of 380
    // make 4580, and 5000 + 4580 = 9580 is the new balance. The payment made on the closing date
    // itself is included.
    QCOMPARE(totalsOf(st.totals), (QStringList{"10000", "5000", "5000", "4200", "380", "4580", "9580"}));
    // One line for the carried balance, six from the slip (three goods and three tax lines) and
    // two payments. The payments stand last in date order, so index 7 is that of 10-20 and index 8
    // that of 10-31.
    QCOMPARE(st.lines.size(), 9);
    QCOMPARE(st.lines[8].name, QStringLiteral("＜御支払＞"));
    QCOMPARE(st.lines[8].date, October);
    QCOMPARE(st.lines[0].kind, int(ClosingLineKind::CarryForward));
    // The food is stored as plain 米; the statement adds the mark because its taxation is the
    // reduced rate.
    QCOMPARE(st.lines[2].name, QStringLiteral("米 (※)"));
    QCOMPARE(st.lines[2].unit, QStringLiteral("kg"));
    QCOMPARE(st.lines[7].name, QStringLiteral("＜御支払＞"));
    // ComputeClosing only works the figures out: the group is still open after it and is issued
    // here. The stored amounts must then equal those computed above.
    QCOMPARE(RunClosings(t.db(), SupplierClosingSide(), ListOpenClosings(t.db(), SupplierClosingSide(), October), Today).issued, 1);
    QCOMPARE(messages.last(), QStringLiteral("1 件の支払書を発行（締め処理）しました。"));
    QCOMPARE(storedStatements(t.db()), QStringList{QStringLiteral("2024/10/31: 10000 5000 5000 4200 380 4580 9580")});
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM BuysClDel WHERE Card = '0' AND FoodsName = '＜繰越＞' "
                                          "AND Date = '1899-12-30'")),
             qint64(1));

    // This slip has no tax lines, as in mode 2 the tax is worked out on the statement from the
    // whole month's bases.
    p.slip(s, 11, 8, QDate(2024, 11, 10), November, 2, {Line{1, a, 1, "1000", Standard}, Line{2, b, 1, "1000", Reduced}});
    QVERIFY(savePayment(t.db(), s, November, "500") > 0);
    const ClosingStatement next = ComputeClosing(t.db(), SupplierClosingSide(), s, November, QDate(2024, 12, 30));
    // The previous 9580 less 500 leaves 9080; 2000 of goods plus 180 tax is 2180, and the new
    // balance is 11260. Taking the 1000 paid on 10-31 a second time would give 10260.
    QCOMPARE(totalsOf(next.totals), (QStringList{"9580", "500", "9080", "2000", "180", "2180", "11260"}));
    QStringList tax;
    for (const ClosingRunLine &l : next.lines)
        if (l.kind == ClosingLineKind::Tax)
            tax << QStringLiteral("%1:%2").arg(l.itemNo).arg(l.subTotal.toString());
    // The statement's own tax lines are numbered from 9201, apart from the slips' 9111 to 9113:
    // the sum first, then 10 % of 1000 and 8 % of 1000.
    QCOMPARE(tax, (QStringList{"9201:180", "9202:100", "9203:80"}));
}

// Payments on a closing date belong to that closing and to no later one; a second statement of the
// same closing date with a later payment date carries the first; the next month carries the latest
// statement (by closing date, then payment date), not an older one.
void tst_SupplierPayments::closingDateEdgesAndCarriedBalance()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Purchases p{t.db()};
    const qint64 s = p.supplier("1000");
    const int a = p.food(QStringLiteral("牛肉"), Standard);
    const QDate December(2024, 12, 31);
    // Stores a slip of one goods line with its own tax, using one number for both the ID and the
    // slip number. The base and tax of each month differ, so a statement that took the wrong slip
    // shows it in its amounts.
    const auto slip = [&](qint64 id, const QDate &arrival, const QDate &closing, const char *price, int tax) {
        p.slip(s, id, id, arrival, closing, 1,
               {Line{1, a, 1, price, Standard}, taxLine(9111, price, tax), taxLine(9112, price, tax)});
    };
    slip(1, QDate(2024, 10, 5), October, "100", 10);
    slip(2, QDate(2024, 11, 5), November, "200", 20);
    slip(3, QDate(2024, 11, 6), November, "300", 30);
    // Slip 3 would otherwise be due on 12-30 like slip 2 and fall into the same group. The later
    // payment date splits November into two groups.
    DbQuery(t.db(), QStringLiteral("UPDATE SireMast SET SihaDate = ? WHERE ID = 3")).bind(0, QDate(2025, 1, 31)).exec();
    slip(4, QDate(2024, 12, 5), December, "400", 40);
    QVERIFY(savePayment(t.db(), s, QDate(2024, 10, 20), "200") > 0);
    QVERIFY(savePayment(t.db(), s, October, "300") > 0);
    QVERIFY(savePayment(t.db(), s, November, "50") > 0);

    // The date is an upper limit and not a single closing: asking for December also gives October
    // and both November groups.
    const QList<ClosingGroup> groups = ListOpenClosings(t.db(), SupplierClosingSide(), December);
    QCOMPARE(groups.size(), 4);
    QCOMPARE(RunClosings(t.db(), SupplierClosingSide(), groups, Today).issued, 4);
    // Each statement starts from the balance of the one before: 1000 - 500 + 110 = 610, then 610 -
    // 50 + 220 = 780, then 780 + 330 = 1110, then 1110 + 440 = 1550. The 50 paid on 11-30 is used
    // by the first November statement only, so the second shows 0.
    QCOMPARE(storedStatements(t.db()), (QStringList{
                                           QStringLiteral("2024/10/31: 1000 500 500 100 10 110 610"),
                                           QStringLiteral("2024/11/30: 610 50 560 200 20 220 780"),
                                           QStringLiteral("2024/11/30: 780 0 780 300 30 330 1110"),
                                           QStringLiteral("2024/12/31: 1110 0 1110 400 40 440 1550"),
                                       }));
}

void tst_SupplierPayments::statementTaxRounding_data()
{
    QTest::addColumn<int>("rounding");
    QTest::addColumn<QString>("tax");
    // The exact taxes are 1000.1 and 400.4. Cut off, they give 1000 + 400 = 1400; rounded up, 1001
    // + 401 = 1402.
    QTest::newRow("toward zero") << 1 << QStringLiteral("1400");
    QTest::newRow("up") << 2 << QStringLiteral("1402");
    // Each tax rounds down by itself, giving 1400. Adding first would make 1400.5 and round to
    // 1401, so this row tells apart rounding per rate and rounding the sum.
    QTest::newRow("half away from zero") << 0 << QStringLiteral("1400");
}

// Bases 10,001 (10 %) and 5,005 (8 %) taxed on the statement, each rate rounded by the supplier's rule.
void tst_SupplierPayments::statementTaxRounding()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(int, rounding);
    QFETCH(QString, tax);
    TestDatabase t(engine, TestSchema::Current);
    Purchases p{t.db()};
    const qint64 s = p.supplier("0", rounding);
    const int a = p.food(QStringLiteral("牛肉"), Standard);
    const int b = p.food(QStringLiteral("米"), Reduced);
    p.slip(s, 1, 1, QDate(2024, 10, 5), October, 2, {Line{1, a, 1, "10001", Standard}, Line{2, b, 1, "5005", Reduced}});
    const ClosingStatement st = ComputeClosing(t.db(), SupplierClosingSide(), s, October, November);
    QCOMPARE(st.totals.ConTax.toString(), tax);
}

// Held and ordered slips never enter a statement; lines in number order (slip 123 before 1200, line
// 95 before 9111); a food name with a double quote comes through.
void tst_SupplierPayments::receivedSlipsOnlyAndLineOrder()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Purchases p{t.db()};
    const qint64 s = p.supplier();
    const int a = p.food(QStringLiteral("特選\"和牛\""), Standard);
    const QDate day(2024, 10, 5);
    p.slip(s, 1200, 1, day, October, 1, {Line{1, a, 1, "100", Standard}, taxLine(9111, "100", 10)});
    // The lines are stored out of order on purpose. Sorted as text, 9111 would come before 95 and
    // slip 1200 before slip 123, so only a comparison by number gives the order expected below.
    p.slip(s, 123, 2, day, October, 1, {Line{95, a, 1, "200", Standard}, taxLine(9111, "200", 20), Line{2, a, 1, "300", Standard}});
    // The ordered and the held slip carry large amounts, 7000 and 8000, so that either one
    // entering a group or a statement would be plain in the totals.
    p.slip(s, 5, 3, day, October, 1, {Line{1, a, 1, "7000", Standard}}, QStringLiteral("発注"));
    p.slip(s, 6, 4, day, October, 1, {Line{1, a, 1, "8000", Standard}}, QStringLiteral("保留"));
    const QList<ClosingGroup> groups = ListOpenClosings(t.db(), SupplierClosingSide(), October);
    QCOMPARE(groups.size(), 1);
    QCOMPARE(groups[0].slips, 2);
    // 100 + 200 + 300, the goods of the two received slips; their tax of 10 and 20 is not part of
    // the group's total.
    QCOMPARE(groups[0].total.toString(), QStringLiteral("600"));
    const ClosingStatement st = ComputeClosing(t.db(), SupplierClosingSide(), s, October, November);
    QStringList order;
    for (const ClosingRunLine &l : st.lines)
        if (l.kind == ClosingLineKind::Slip)
            order << QStringLiteral("%1/%2").arg(l.cardId).arg(l.itemNo);
    QCOMPARE(order, (QStringList{"123/2", "123/95", "123/9111", "1200/1", "1200/9111"}));
    QCOMPARE(st.totals.ConPrice.toString(), QStringLiteral("600"));
    QCOMPARE(RunClosings(t.db(), SupplierClosingSide(), groups, Today).issued, 1);
    // The three goods lines of the two slips use this food. The count also shows that the name is
    // stored with its quotes unchanged.
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM BuysClDel WHERE FoodsName = '特選\"和牛\"'")), qint64(3));
}

// A group before the supplier's latest statement is refused; two seats issuing one group give one
// statement; the database keeps one statement per supplier, closing and payment date.
void tst_SupplierPayments::olderGroupAndTwoSeats()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Purchases p{t.db()};
    const qint64 s = p.supplier();
    const int a = p.food(QStringLiteral("牛肉"), Standard);
    p.slip(s, 1, 1, QDate(2024, 10, 5), October, 0, {Line{1, a, 1, "100", Standard}});
    p.slip(s, 2, 2, QDate(2024, 11, 5), November, 0, {Line{1, a, 1, "200", Standard}});
    std::unique_ptr<Db> seat = t.connect();
    // Listed before the other seat issues anything, so this list is out of date when it is run
    // below. It holds October first, then November.
    const QList<ClosingGroup> mine = ListOpenClosings(t.db(), SupplierClosingSide(), November);
    QCOMPARE(mine.size(), 2);
    QCOMPARE(RunClosings(*seat, SupplierClosingSide(), {mine[1]}, Today).issued, 1);
    messages.clear();
    // October fails because the supplier already has a later statement, whose balance could no
    // longer take it in. November was issued by the other seat in the meantime and counts as
    // skipped, not as failed.
    const ClosingRunCounts counts = RunClosings(t.db(), SupplierClosingSide(), mine, Today);
    QCOMPARE(counts.issued, 0);
    QCOMPARE(counts.skipped, 1);
    QCOMPARE(counts.failed, 1);
    QVERIFY(messages.texts().value(0).contains(QStringLiteral("2024/10/31締切分")));
    QCOMPARE(messages.last(), QStringLiteral("別のユーザーによって既に発行済みでした。"));
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM BuysClMat")), qint64(1));
    bool duplicate = false;
    try {
        // Written past RunClosings, straight into the table, so that only the database's own
        // unique key can refuse it. Supplier, closing date and payment date are those of the
        // stored statement.
        DbQuery(t.db(), QStringLiteral("INSERT INTO BuysClMat (SupplierID, SimeDate, SihaDate) VALUES (?, ?, ?)"))
            .bind(0, s).bind(1, November).bind(2, mine[1].due).exec();
    } catch (const DbError &e) {
        // Some other database error leaves the flag false, so the test passes only for a true
        // duplicate.
        duplicate = e.kind() == DbErrorKind::Duplicate;
    }
    QVERIFY(duplicate);
}

// A statement whose lines cannot all be stored leaves neither header nor lines, with a message.
void tst_SupplierPayments::failedStoreLeavesNothing()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Purchases p{t.db()};
    const qint64 s = p.supplier();
    const int a = p.food(QStringLiteral("牛肉"), Standard);
    p.slip(s, 1, 1, QDate(2024, 10, 5), October, 1, {Line{1, a, 1, "100", Standard}, taxLine(9111, "100", 10)});
    if (engine == DbEngine::SQLite) {
        t->exec(QStringLiteral("CREATE TRIGGER refuse_tax BEFORE INSERT ON BuysClDel WHEN NEW.ItemNo = 9111 "
                               "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    } else {
        // PostgreSQL folds unquoted names to lower case, hence itemno. RETURN NEW lets the other
        // lines through; without it a BEFORE trigger would not insert them.
        t->exec(QStringLiteral("CREATE FUNCTION refuse_tax() RETURNS trigger AS $$ BEGIN "
                               "IF NEW.itemno = 9111 THEN RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END $$ "
                               "LANGUAGE plpgsql"));
        t->exec(QStringLiteral("CREATE TRIGGER refuse_tax BEFORE INSERT ON BuysClDel FOR EACH ROW EXECUTE FUNCTION refuse_tax()"));
    }
    const ClosingRunCounts counts = RunClosings(t.db(), SupplierClosingSide(), ListOpenClosings(t.db(), SupplierClosingSide(), October), Today);
    QCOMPARE(counts.failed, 1);
    QCOMPARE(messages.texts().size(), 2);
    QCOMPARE(messages.last(), QStringLiteral("支払書を発行できませんでした。"));
    // Header and lines are counted separately, since a header left alone would make the group look
    // issued, and lines left alone would belong to no statement.
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM BuysClMat")), qint64(0));
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM BuysClDel")), qint64(0));
}

// 31 slips on two pages; the windows open, list, save a payment and issue a statement.
void tst_SupplierPayments::listReportAndWindows()
{
    QFETCH_GLOBAL(DbEngine, engine);
    if (engine != DbEngine::SQLite)
        QSKIP("not run again on PostgreSQL: the windows' own paths are the same on either engine; the payments and statements they save are tested on both by the cases above");
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Purchases p{t.db()};
    const qint64 s = p.supplier("100000", 0, QStringLiteral("八百屋"));
    // Days 1 to 30 and then day 1 again, so all 31 payments fall in September, the period of the
    // report, and run over onto a second page.
    for (int i = 0; i < 31; ++i)
        QVERIFY(savePayment(t.db(), s, QDate(2024, 9, 1 + i % 30), "1000") > 0);
    TPrevX canvas;
    PrintSettings settings;
    QVERIFY(PrintDbitSlipList(t.db(), canvas, settings, ReadFoundInfo(t.db()), QDate(2024, 9, 1), QDate(2024, 9, 30)));
    QCOMPARE(canvas.PageCount(), 2);
    QCOMPARE(canvas.Title, QStringLiteral("普通紙Ａ４（支払伝票一覧表）"));
    QVERIFY(FindText(canvas.Page(0), QStringLiteral("支払伝票一覧表")));
    QVERIFY(FindText(canvas.Page(1), Fmt(u"Page:%3d/%3d", 2, 2)));
    const int a = p.food(QStringLiteral("牛肉"), Standard);
    p.slip(s, 1, 1, QDate(2024, 10, 5), October, 0, {Line{1, a, 1, "1000", Standard}});
    // The windows reach the same database through a connection of their own. The test gives up its
    // connection here and opens it again only for short looks at what was stored.
    t.closeConnection();

    WindowRegistry registry;
    RegisterPurchasingWindows(registry);
    QVERIFY(registry.isChild(QStringLiteral("TfmSireDbitSlip")));
    QVERIFY(registry.isChild(QStringLiteral("TfmSireClaimIss")));
    Tdm dm;
    dm.sessionSettings.SessionType = 0;
    dm.sessionSettings.LocalDatabase = t.folder();
    dm.applySessionSettings();
    QVERIFY(dm.connectDatabase());
    Services services(dm);
    {
        TfmSireDbitSlip w(services);
        // The window lives on the stack, so Qt must not delete it when it closes.
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.show();
        QCOMPARE(w.windowTitle(), QStringLiteral("支払伝票"));
        QCOMPARE(w.listRows().size(), 31);
        w.eAdd->click();
        w.setPartner(s);
        w.SlipDate->setDate(QDate(2024, 11, 5));
        // The three labels come from the supplier's stored terms: credit, closing on day 20,
        // payment on day 10 of the following month.
        QCOMPARE(w.Label7->text(), QStringLiteral("掛（締め支払）"));
        QCOMPARE(w.Label8->text(), QStringLiteral("20日締"));
        QCOMPARE(w.Label9->text(), QStringLiteral("翌月　10日"));
        w.SlipGrid->setCellText(1, 1, QStringLiteral("101"));
        w.SlipGrid->setCellText(1, 4, QStringLiteral("30000"));
        // Row 2 stays blank, and row 3 has a method but no amount. The save accepts both.
        w.SlipGrid->setCellText(3, 1, QStringLiteral("201"));
        w.SlipGrid->setCellText(3, 2, QStringLiteral("振込"));
        QVERIFY(w.ePostExecute());
        QCOMPARE(w.listRows().size(), 32);

        // A supplier registered while the window is open is taken by its typed code, with its name.
        t.reopen();
        qint64 fish = 0;
        {
            // The query stands in a block of its own so that it is gone before the connection is
            // closed. Closing day 31 is the value that the window shows as 末日締.
            DbQuery later(t.db(), QStringLiteral("INSERT INTO Supplier (SupplierNo, SupplierName, Fix_0, Fix_1, Taxjob) "
                                                 "VALUES ('S900', '新しい魚屋', 2, 31, 1) RETURNING ID"));
            QVERIFY(later.first());
            fish = later.int64(0);
        }
        t.closeConnection();
        w.eAdd->click();
        w.PartnerCode->setText(QStringLiteral("S900"));
        // Setting the text from code does not send editingFinished, so the signal is sent by hand,
        // as leaving the field would do.
        Q_EMIT w.PartnerCode->editingFinished();
        QCOMPARE(w.PartnerCode->text(), QStringLiteral("S900"));
        QCOMPARE(w.PartnerName->currentText(), QStringLiteral("新しい魚屋"));
        QCOMPARE(w.Label8->text(), QStringLiteral("末日締"));
        w.SlipDate->setDate(QDate(2024, 11, 6));
        w.SlipGrid->setCellText(1, 1, QStringLiteral("101"));
        w.SlipGrid->setCellText(1, 4, QStringLiteral("500"));
        QVERIFY(w.ePostExecute());
        t.reopen();
        QCOMPARE(t->scalar(QStringLiteral("SELECT SupplierID FROM MOutMast WHERE MOutDate = '2024-11-06'")).toLongLong(), fish);
        t.closeConnection();

        // A date typed and not yet finished is the one saved; one that is no date saves nothing.
        const auto typeDate = [&w](const QString &digits) {
            // Home puts the cursor at the start of the date, and the eight digits then run on
            // through year, month and day. No key ends the entry, so the field still holds an
            // unfinished date when the save is asked for.
            w.SlipDate->setFocus(Qt::TabFocusReason);
            QTest::keyClick(w.SlipDate, Qt::Key_Home);
            QTest::keyClicks(w.SlipDate, digits);
        };
        w.eAdd->click();
        w.setPartner(s);
        w.SlipDate->setDate(QDate(2024, 11, 30));
        w.SlipGrid->setCellText(1, 1, QStringLiteral("101"));
        w.SlipGrid->setCellText(1, 4, QStringLiteral("700"));
        typeDate(QStringLiteral("20241131"));
        messages.clear();
        QVERIFY(!w.ePostExecute());
        // Lets queued events run before the messages are counted, so that a second report of the
        // same date would be caught.
        QCoreApplication::processEvents();
        QCOMPARE(messages.texts(), QStringList{QStringLiteral("2024/11/31 という日付はありません。正しい日付を入力してください。")});
        QCOMPARE(w.SlipDate->date(), QDate(2024, 11, 30));
        // The 31 payments from the start and the two saved in this window; the refused one is not
        // among them.
        QCOMPARE(w.listRows().size(), 33);
        typeDate(QStringLiteral("20241207"));
        // An amount typed with a comma and left in its open cell: the save is refused with
        // the reason, nothing stored, the cell as it was.
        QVERIFY(w.SlipGrid->editCell(1, 4));
        auto *editor = qobject_cast<QLineEdit *>(w.SlipGrid->openEditor());
        QVERIFY(editor);
        // Puts the text into the open editor without finishing the cell, as when a user goes to
        // save in the middle of typing.
        editor->setText(QStringLiteral("1,234"));
        messages.clear();
        QVERIFY(!w.ePostExecute());
        QCOMPARE(messages.texts().size(), 1);
        QVERIFY(messages.last().contains(QStringLiteral("金額")));
        QCOMPARE(w.SlipGrid->cellText(1, 4), QStringLiteral("700"));
        QCOMPARE(w.listRows().size(), 33);
        // Asked again, the save is refused again: never the old amount in its place.
        QVERIFY(!w.ePostExecute());
        QCOMPARE(messages.texts().size(), 2);
        QCOMPARE(w.listRows().size(), 33);
        // The refusal leaves the editor open with the user's text, which is why the pointer
        // fetched above can still be used for the corrected amount.
        QVERIFY(w.SlipGrid->openEditor());
        editor->setText(QStringLiteral("1234"));
        QVERIFY(w.ePostExecute());
        t.reopen();
        // The typed 12-07 was stored, although the entry was not finished by a key. The next check
        // shows that nothing went in under the old date, 11-30.
        QCOMPARE(t->scalar(QStringLiteral("SELECT COUNT(*) FROM MOutMast WHERE MOutDate = '2024-12-07'")).toInt(), 1);
        QCOMPARE(t->scalar(QStringLiteral("SELECT COUNT(*) FROM MOutMast WHERE MOutDate = '2024-11-30'")).toInt(), 0);
        t.closeConnection();
        messages.clear();
    }
    {
        TfmSireClaimIss w(services);
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.show();
        QCOMPARE(w.windowTitle(), QStringLiteral("支払締切"));
        w.EndDate->setDate(October);
        w.eRefresh->click();
        QCOMPARE(w.groups().size(), 1);
        w.Btn_Select->click();
        messages.clear();
        w.Btn_Claim1->click();
        QCOMPARE(messages.texts(), QStringList{QStringLiteral("1 件の支払書を発行（締め処理）しました。")});
    }
    // The window has been destroyed by now; its going added no message to the one from the closing
    // run.
    QCOMPARE(messages.texts().size(), 1);
}

void tst_SupplierPayments::refusedCellStopsTheWork_data()
{
    // The rows come from the shared checks, which also carry out the steps, so the column names
    // fetched in the test must match those set there.
    PaymentSlipChecks::AddRows();
}

// A 手形期日 that is no date or an amount with a comma, finished by Enter, Tab, a click, a save, a
// close answered はい or a move to another slip: refused once, nothing stored, no crash.
void tst_SupplierPayments::refusedCellStopsTheWork()
{
    QFETCH_GLOBAL(DbEngine, engine);
    if (engine != DbEngine::SQLite)
        QSKIP("not run again on PostgreSQL: the window's own paths are the same on either engine");
    QFETCH(int, col);
    QFETCH(QString, typed);
    QFETCH(QString, way);
    QFETCH(QString, message);
    TestDatabase t(engine, TestSchema::Current);
    Purchases p{t.db()};
    const qint64 s = p.supplier("100000", 0, QStringLiteral("八百屋"));
    t.closeConnection();
    NestedMessages messages;
    Tdm dm;
    dm.sessionSettings.SessionType = 0;
    dm.sessionSettings.LocalDatabase = t.folder();
    dm.applySessionSettings();
    QVERIFY(dm.connectDatabase());
    Services services(dm);
    // Declared last because locals are destroyed in reverse order: the window goes first, while
    // the services, the data module and the messages it works with still exist.
    TfmSireDbitSlip w(services);
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.show();
    PaymentSlipChecks::StoreTwoAndEditTheSecond(w, s);
    // Storing the two slips must be silent, so that what is counted afterwards comes from the
    // refused cell alone.
    QCOMPARE(messages.texts(), QStringList());
    // The stored rows are handed over as a function, not as a value, so the check can read the
    // database whenever it needs to.
    PaymentSlipChecks::RefusedCellStopsTheWork(w, messages, [&t] { return PaymentSlipChecks::StoredRows(t); }, col, typed, way,
                                               message);
}

// In the main window's child area: 支払伝票 and 支払締切 fill it; 仕入伝票 and 支払書 open where
// their lists' columns show whole; the payment history's headings show whole on an empty grid.
void tst_SupplierPayments::windowsOpenAsTheirPartsSay()
{
    QFETCH_GLOBAL(DbEngine, engine);
    if (engine != DbEngine::SQLite)
        QSKIP("not run again on PostgreSQL: where the windows open and what they show whole reads the same on either engine");
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Purchases p{t.db()};
    p.supplier("0", 0, QStringLiteral("八百屋"));
    t.closeConnection();
    Tdm dm;
    dm.sessionSettings.SessionType = 0;
    dm.sessionSettings.LocalDatabase = t.folder();
    dm.applySessionSettings();
    QVERIFY(dm.connectDatabase());
    Services services(dm);
    // The area gets its size before the window is added, so the window can choose its place from
    // the real room. The area then owns the window, which is why the callers use new and delete
    // nothing.
    const auto place = [](QMdiArea &area, QWidget *w) {
        area.resize(1400, 900);
        area.show();
        QMdiSubWindow *sub = area.addSubWindow(w);
        sub->show();
        return sub;
    };
    {
        QMdiArea area;
        auto *w = new TfmSireDbitSlip(services);
        QVERIFY(place(area, w)->isMaximized());
        // The empty history: every heading whole.
        for (int c = 0; c < 6; ++c) {
            const QString heading = w->DBGridEx1->columnSpec(c).title;
            // Strictly wider than the text, as a column of exactly that width leaves no room for
            // the cell's edges.
            QVERIFY2(w->DBGridEx1->colWidth(c) > w->DBGridEx1->fontMetrics().horizontalAdvance(heading), qPrintable(heading));
        }
        QVERIFY(!w->ePost->isEnabled());
        QVERIFY(!w->eCancel->isEnabled());
        QVERIFY(!w->eDelete->isEnabled());
        w->eAdd->click();
        KeepPicture(&area, QStringLiteral("payment-slip"));
    }
    {
        QMdiArea area;
        QVERIFY(place(area, new TfmSireClaimIss(services))->isMaximized());
    }
    {
        QMdiArea area;
        auto *w = new TfmSiireSlip(services);
        QMdiSubWindow *sub = place(area, w);
        QVERIFY(!sub->isMaximized());
        int columns = 0;
        for (int c = 0; c < 9; ++c)
            columns += w->DBGridEx1->columnWidth(c);
        // The nine list columns together must fit the visible width, otherwise the list would have
        // to be scrolled sideways when the window opens.
        QVERIFY2(columns <= w->DBGridEx1->viewport()->width(),
                 qPrintable(QStringLiteral("%1 > %2").arg(columns).arg(w->DBGridEx1->viewport()->width())));
        // The supplier's name takes what the window gives it.
        const int before = w->DBGridEx1->columnWidth(3);
        sub->resize(sub->width() + 200, sub->height());
        // Of the 200 pixels added, at least 150 must go to column 3.
        QVERIFY(w->DBGridEx1->columnWidth(3) >= before + 150);
        // Measured while the list page is in front. After the change of page and 100 more pixels,
        // the name column on the slip page must have grown as well.
        const int name = w->SireGrid1->colWidth(TfmSiireSlip::cName);
        w->PageControl1->setCurrentIndex(1);
        sub->resize(sub->width() + 100, sub->height());
        QVERIFY(w->SireGrid1->colWidth(TfmSiireSlip::cName) > name);
        KeepPicture(&area, QStringLiteral("purchase-slip-page"));
        w->PageControl1->setCurrentIndex(0);
        KeepPicture(&area, QStringLiteral("purchase-slip-list"));

        // Nothing to save, cancel or delete on an empty list.
        QVERIFY(!w->ePost->isEnabled());
        QVERIFY(!w->eCancel->isEnabled());
        QVERIFY(!w->eDelete->isEnabled());
    }
    {
        QMdiArea area;
        // The statements window is shown maximised, as every child window of the main window.
        QMdiSubWindow *sub = place(area, new TfmSireClaimWri(services, *dm.db()));
        QVERIFY(sub->isMaximized());
        QVERIFY(sub->width() >= 960);
        QVERIFY(sub->height() >= 600);
    }
}

void tst_SupplierPayments::historyAndTotalsFit_data()
{
    QTest::addColumn<QSize>("room");
    // The child area of a main window on a screen of 1600x1000 and of 1024x768.
    QTest::newRow("1600x1000") << QSize(1600, 880);
    QTest::newRow("1024x768") << QSize(1024, 650);
}

// The payment history's dates, and the purchase slip's totals row as it opens and
// maximised, show whole at both screen sizes.
void tst_SupplierPayments::historyAndTotalsFit()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QSize, room);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Purchases p{t.db()};
    const qint64 s = p.supplier("100000", 0, QStringLiteral("八百屋"));
    const int beef = p.food(QStringLiteral("牛肉"), Standard);
    // The goods come to 12 x 12,345 = 148,140. No tax lines are given, so the tax and the total
    // are written by the next statement: 14,814 at 10 %, and 148,140 + 14,814 = 162,954.
    p.slip(s, 1, 1, QDate(2026, 11, 5), QDate(2026, 11, 20), 1, {Line{1, beef, 12, "12345", Standard}});
    DbQuery(t.db(), QStringLiteral("UPDATE SireMast SET Tax = ?, Total = ?"))
        .bind(0, Currency::fromYen(14814)).bind(1, Currency::fromYen(162954)).exec();
    for (const QDate closing : {QDate(2026, 10, 20), QDate(2026, 11, 20)}) {
        DbQuery(t.db(), QStringLiteral("INSERT INTO BuysClMat (SupplierID, SimeDate, SihaDate, ZenClaim, ConMoney, ConTotal, "
                                       "ConClaim) VALUES (?, ?, ?, ?, ?, ?, ?)"))
            .bind(0, s).bind(1, closing).bind(2, closing.addMonths(1).addDays(-10)).bind(3, Currency::fromYen(1250000))
            .bind(4, Currency::fromYen(1000000)).bind(5, Currency::fromYen(1162954)).bind(6, Currency::fromYen(1412954)).exec();
    }
    Tdm dm;
    PointSessionAt(dm, t);
    QVERIFY(dm.connectDatabase());
    Services services(dm);
    // Goes into the picture names so that the two screen sizes do not overwrite each other's
    // files.
    const QString size = QStringLiteral("%1x%2").arg(room.width()).arg(room.height());
    {
        QMdiArea area;
        area.resize(room);
        area.show();
        auto *w = new TfmSireDbitSlip(services);
        area.addSubWindow(w)->show();
        w->eAdd->click();
        w->setPartner(s);
        // The layout settles only once events have run; measuring before that would judge widths
        // that are not final.
        QCoreApplication::processEvents();
        // Index 2 is the later of the two statements, with its closing date first and its payment
        // date after it.
        QCOMPARE(w->DBGridEx1->cellText(2, 0), QStringLiteral("2026/11/20"));
        QCOMPARE(w->DBGridEx1->cellText(2, 1), QStringLiteral("2026/12/10"));
        const QStringList unfit = UnfitLists(w);
        QVERIFY2(unfit.isEmpty(), qPrintable(unfit.join(QStringLiteral("; "))));
        KeepPicture(&area, QStringLiteral("payment-history-") + size);
    }
    {
        QMdiArea area;
        area.resize(room);
        area.show();
        auto *w = new TfmSiireSlip(services);
        QMdiSubWindow *sub = area.addSubWindow(w);
        sub->show();
        w->PageControl1->setCurrentIndex(1);
        QCoreApplication::processEvents();
        // The slip adds its tax (tax mode 1): 税込金額 is the stored total, 外税 the tax and 合計 the
        // sum of the line amounts, 12 x 12,345.
        QCOMPARE(w->SireGrid2->fixedCellText(1, 4), QStringLiteral("162,954"));
        QCOMPARE(w->SireGrid2->fixedCellText(1, 5), QStringLiteral("14,814"));
        QCOMPARE(w->SireGrid2->fixedCellText(1, 6), QStringLiteral("148,140"));
        QStringList unfit = UnfitLists(w);
        KeepPicture(&area, QStringLiteral("purchase-totals-") + size);
        sub->showMaximized();
        QCoreApplication::processEvents();
        // What does not fit is gathered from both sizes and judged at the end. QVERIFY2 leaves the
        // function on failure, so an earlier check would lose the second picture.
        unfit += UnfitLists(w);
        KeepPicture(&area, QStringLiteral("purchase-totals-max-") + size);
        QVERIFY2(unfit.isEmpty(), qPrintable(unfit.join(QStringLiteral("; "))));
    }
}

// The class is declared in this source file, so its generated moc code has to be included below.
QTEST_MAIN(tst_SupplierPayments)
#include "tst_supplierpayments.moc"
