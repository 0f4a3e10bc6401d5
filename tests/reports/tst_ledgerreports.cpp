// The four ledger reports through the page canvas's display list: pages and where the totals go,
// the page numbers of each report, the cash note of the period line, and every ledger line
// printed, a line of a deleted item (empty name) too.
#include "../print/PageItems.h"

#include "common/TextFormat.h"
#include "print/PrintSettings.h"
#include "reports/LedgerReports.h"

#include <QTest>

// Draws ledger and balance reports onto a TPrevX canvas from data made in memory, then looks up
// the recorded texts and their positions. The ledgerOf and summaryOf helpers build the input,
// head() builds the heading data, and the _data functions give the expected pages and offsets.
// Expected positions are offsets inside the margins, so Left and Top are added before comparing
// with the canvas, or subtracted from what it holds. Rows start at 295 and are 59 apart. The
// metatype declaration lets a LedgerSide pointer be a column of test data.
Q_DECLARE_METATYPE(const LedgerSide *)

class tst_LedgerReports : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void ledgerPages_data();
    void ledgerPages();
    void balancePages_data();
    void balancePages();
    void pageNumbersAndCashNote_data();
    void pageNumbersAndCashNote();
    void everyLedgerLineIsPrinted();
};

namespace {

// The same Settings object goes to the reports and gives Left and Top, so the expected positions
// follow its margins. It must stay declared above them, since constants of one source file are
// initialized in order.
const PrintSettings Settings;
const int Left = Settings.MarginLeftUnits();
const int Top = Settings.MarginTopUnits();
const QString Totals = QStringLiteral("====  合　計  ====");

// The cash flag is the only part that varies; it decides whether the period line ends with the
// cash note.
LedgerReportHead head(bool cash = false)
{
    LedgerReportHead h;
    h.storeNo = QStringLiteral("001");
    h.storeName = QStringLiteral("本店");
    h.period = {QDate(2024, 10, 1), QDate(2024, 10, 31)};
    h.withCash = cash;
    h.today = QDate(2024, 11, 2);
    return h;
}

// A ledger of the opening line and `lines` goods lines of 100 yen each, each its own slip.
Ledger ledgerOf(int lines)
{
    Ledger l;
    // The opening line counts as one of `lines`, so ledgerOf(1) holds it alone and ledgerOf(4)
    // holds it and three goods lines. It closes its own group and keeps a default balance.
    LedgerLine opening;
    opening.text = QStringLiteral("＜繰越＞");
    opening.groupEnd = true;
    l.lines << opening;
    Currency balance;
    for (int i = 1; i < lines; ++i) {
        LedgerLine g;
        g.kind = LedgerKind::CreditSlip;
        g.date = QDate(2024, 10, 1 + i % 28);
        g.slipNo = i;
        g.lineNo = 1;
        g.recordId = i;
        g.goods = true;
        g.text = QStringLiteral("品%1").arg(i);
        g.quantity = 1;
        g.price = Currency::fromYen(100);
        g.debit = g.price;
        balance += g.debit;
        // Each goods line ends its own slip, so each one prints its running balance.
        // everyLedgerLineIsPrinted clears this flag on one line to get a line inside a slip.
        g.groupEnd = true;
        g.balance = balance;
        l.lines << g;
    }
    // With no credits and nothing carried over, the closing balance equals the debit total:
    // ledgerOf(40) has 39 goods lines and ends at 3,900.
    l.totalDebit = balance;
    l.closing = balance;
    return l;
}

BalanceSummary summaryOf(int partners)
{
    // The sums are added up along with the rows, so the totals always agree with them; three
    // partners give an opening of 3,000 and a debit of 1 + 2 + 3 = 6. With 0 partners the rows
    // stay empty and the sums keep their default values.
    BalanceSummary s;
    for (int i = 1; i <= partners; ++i) {
        PartnerBalance b;
        b.partnerId = i;
        b.name = QStringLiteral("得意先%1").arg(i);
        b.opening = Currency::fromYen(1000);
        b.debit = Currency::fromYen(i);
        s.rows << b;
        s.opening += b.opening;
        s.debit += b.debit;
        s.balance += b.balance();
    }
    return s;
}

} // namespace

void tst_LedgerReports::ledgerPages_data()
{
    // The totals stand one unit below the last row: 39 lines give 295 + 59 * 39 + 1 = 2597. They
    // need a row of the page's 40 for themselves, so 40 lines fill page 1 and push them to the top
    // of page 2 at 296. With 41 lines one ledger line goes with them, which gives 355.
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("totalsY");
    QTest::newRow("opening only") << 1 << 1 << 295 + 59 + 1;
    QTest::newRow("39 lines") << 39 << 1 << 295 + 59 * 39 + 1;
    QTest::newRow("40 lines: totals alone on page 2") << 40 << 2 << 295 + 1;
    QTest::newRow("41 lines") << 41 << 2 << 295 + 59 + 1;
}

void tst_LedgerReports::ledgerPages()
{
    QFETCH(int, lines);
    QFETCH(int, pages);
    QFETCH(int, totalsY);
    const Ledger ledger = ledgerOf(lines);
    TPrevX canvas;
    QVERIFY(PrintLedgerReport(canvas, Settings, CustomerLedgerSide(), ledger, QStringLiteral("さくら亭"), head()));
    QCOMPARE(canvas.Title, QStringLiteral("普通紙Ａ４（得意先元帳）"));
    QCOMPARE(canvas.PageCount(), pages);
    // Pages count from 0. The page count is compared first, and a failed QCOMPARE leaves the
    // function, so a missing page is not asked for.
    const TPrevPage &last = canvas.Page(pages - 1);
    const PageItem *label = FindText(last, Totals);
    QVERIFY(label);
    QCOMPARE(label->from.y() - Top, totalsY);
    const QStringList totalsRow = TextsAtRow(last, totalsY + Top);
    // TextsAtRow gives each text as its x position, a blank and the text, so the check ties each
    // sum to its column: debit at 1270, credit at 1450 and balance at 1630, each right-aligned in
    // ten places.
    for (auto [x, value] : {std::pair{1270, ledger.totalDebit}, std::pair{1450, ledger.totalCredit}, std::pair{1630, ledger.closing}})
        QVERIFY2(totalsRow.contains(QStringLiteral("%1 %2").arg(x + Left).arg(Fmt(u"%10.0n", value))), qPrintable(totalsRow.join(u'|')));
    QVERIFY(FindText(last, Fmt(u"Page:%3d/%3d", pages, pages)));
    QVERIFY(FindText(last, QStringLiteral("＜さくら亭＞")));
    // The opening line takes one of the 40 places, so the last goods line is 品39. It must stay on
    // page 1 and not be carried over with the totals.
    if (lines == 40)
        QCOMPARE(CountText(last, QStringLiteral("品39")), 0);
}

void tst_LedgerReports::balancePages_data()
{
    // Unlike the ledger, this report keeps 40 rows and the totals on one page, at 295 + 59 * 40 +
    // 1 = 2656. The 41st partner starts page 2 and has the totals below it, at 355. A totalsY of
    // -1 stands for no totals at all, as with no partners, where one page is still printed.
    QTest::addColumn<int>("partners");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("totalsY");
    QTest::newRow("40: totals below the frame") << 40 << 1 << 295 + 59 * 40 + 1;
    QTest::newRow("41") << 41 << 2 << 295 + 59 + 1;
    QTest::newRow("none: one page") << 0 << 1 << -1;
}

void tst_LedgerReports::balancePages()
{
    QFETCH(int, partners);
    QFETCH(int, pages);
    QFETCH(int, totalsY);
    const BalanceSummary summary = summaryOf(partners);
    TPrevX canvas;
    QVERIFY(PrintBalanceReport(canvas, Settings, CustomerLedgerSide(), summary, head()));
    QCOMPARE(canvas.PageCount(), pages);
    const TPrevPage &last = canvas.Page(pages - 1);
    const PageItem *label = FindText(last, Totals);
    // One comparison covers both cases: the label must be there when a position is expected and
    // absent when totalsY is -1. The return then keeps the empty report away from the checks that
    // use the label.
    QCOMPARE(label != nullptr, totalsY > 0);
    if (!label)
        return;
    QCOMPARE(label->from.y() - Top, totalsY);
    // The item is found by its formatted sum, then its position is compared, so a right sum in the
    // wrong place fails too.
    const PageItem *balance = FindText(last, Fmt(u"%13.0n", summary.balance));
    QVERIFY(balance);
    QCOMPARE(balance->from, QPoint(1560 + Left, totalsY + Top));
    // Row numbers run on across pages.
    QVERIFY(FindText(last, QString::number(partners)));
}

void tst_LedgerReports::pageNumbersAndCashNote_data()
{
    // The supplier balances differ from the other reports: their page number is padded to two
    // places, not three, and stands at (1615, 118), not (1580, 128). The cash note differs as
    // well: the balance reports put a normal blank and narrow brackets, the ledgers a full-width
    // blank and full-width brackets. Its wording follows the side, sales or purchases.
    QTest::addColumn<const LedgerSide *>("side");
    QTest::addColumn<bool>("balances");
    QTest::addColumn<bool>("cash");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QPoint>("pageAt");
    QTest::addColumn<QString>("period");
    const QString period = QStringLiteral("期間：2024年10月1日～2024年10月31日");
    QTest::newRow("customer balances") << &CustomerLedgerSide() << true << false << QStringLiteral("Page:  1/  1")
                                       << QPoint(1580, 128) << period;
    QTest::newRow("customer balances, cash") << &CustomerLedgerSide() << true << true << QStringLiteral("Page:  1/  1")
                                             << QPoint(1580, 128) << period + QStringLiteral(" <現金販売含む>");
    QTest::newRow("supplier balances") << &SupplierLedgerSide() << true << true << QStringLiteral("Page: 1/ 1")
                                       << QPoint(1615, 118) << period + QStringLiteral(" <現金仕入含む>");
    QTest::newRow("customer ledger, cash") << &CustomerLedgerSide() << false << true << QStringLiteral("Page:  1/  1")
                                           << QPoint(1580, 128) << period + QStringLiteral("　＜現金販売含む＞");
    QTest::newRow("supplier ledger") << &SupplierLedgerSide() << false << false << QStringLiteral("Page:  1/  1")
                                     << QPoint(1580, 128) << period;
    QTest::newRow("supplier ledger, cash") << &SupplierLedgerSide() << false << true << QStringLiteral("Page:  1/  1")
                                           << QPoint(1580, 128) << period + QStringLiteral("　＜現金仕入含む＞");
}

void tst_LedgerReports::pageNumbersAndCashNote()
{
    QFETCH(const LedgerSide *, side);
    QFETCH(bool, balances);
    QFETCH(bool, cash);
    QFETCH(QString, page);
    QFETCH(QPoint, pageAt);
    QFETCH(QString, period);
    TPrevX canvas;
    // Three rows fit on one page for either report, so the expected page number is 1 of 1 in each
    // case.
    if (balances)
        QVERIFY(PrintBalanceReport(canvas, Settings, *side, summaryOf(3), head(cash)));
    else
        QVERIFY(PrintLedgerReport(canvas, Settings, *side, ledgerOf(3), QStringLiteral("丸一青果"), head(cash)));
    // Title and heading come from the LedgerSide itself, so this checks that the report picks the
    // right one of the side's texts, not how they are worded.
    QCOMPARE(canvas.Title, balances ? side->balanceReport : side->ledgerReport);
    const PageItem *number = FindText(canvas.Page(0), page);
    QVERIFY(number);
    QCOMPARE(number->from, pageAt + QPoint(Left, Top));
    const PageItem *line = FindText(canvas.Page(0), period);
    QVERIFY(line);
    QCOMPARE(line->from, QPoint(Left, 177 + Top));
    QVERIFY(FindText(canvas.Page(0), balances ? side->balanceHeading : side->ledgerHeading));
}

// The rows are the ledger's lines: a line whose item is gone (empty name) is printed with its
// amounts, and the lines after it are not dropped. A zero balance at a slip's end prints "0",
// lines inside a slip print none.
void tst_LedgerReports::everyLedgerLineIsPrinted()
{
    Ledger ledger = ledgerOf(4);
    ledger.lines[2].text.clear();
    ledger.lines[2].debit = Currency::fromYen(777);
    ledger.lines[1].groupEnd = false;
    ledger.lines[3].balance = Currency();
    TPrevX canvas;
    QVERIFY(PrintLedgerReport(canvas, Settings, SupplierLedgerSide(), ledger, QStringLiteral("丸一青果"), head()));
    const TPrevPage &page = canvas.Page(0);
    // Takes the same index as ledger.lines, since all four lines are on page 0 and row 0 is the
    // opening line.
    const auto row = [&](int r) { return TextsAtRow(page, 295 + 59 * r + Top); };
    // The cleared name still prints as a field of 40 blanks. Comparing the whole row also shows
    // that nothing else is printed on it, such as an empty credit.
    QCOMPARE(row(2), (QStringList{QStringLiteral("%1 2024/10/03").arg(10 + Left), QStringLiteral("%1 仕入").arg(190 + Left),
                                  QStringLiteral("%1       2").arg(260 + Left), QStringLiteral("%1 ").arg(390 + Left) + QString(40, u' '),
                                  QStringLiteral("%1     1").arg(1040 + Left), QStringLiteral("%1     100").arg(1140 + Left),
                                  QStringLiteral("%1        777").arg(1270 + Left),
                                  QStringLiteral("%1        200").arg(1630 + Left)}));
    QCOMPARE(row(3).last(), QStringLiteral("%1          0").arg(1630 + Left));
    // Line 1 is inside its slip: no balance.
    QVERIFY(!row(1).join(u' ').contains(QStringLiteral("%1 ").arg(1630 + Left)));
    // The totals come after four rows, at 295 + 59 * 4 + 1 = 532, so the line without a name took
    // up a row of its own.
    QCOMPARE(FindText(page, Totals)->from.y() - Top, 295 + 59 * 4 + 1);
}

QTEST_MAIN(tst_LedgerReports)
#include "tst_ledgerreports.moc"
