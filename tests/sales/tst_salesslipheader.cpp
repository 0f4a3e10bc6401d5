// The rules of the sales slip header without a screen: the customer's terms as the status bar
// shows them, the dates they propose, the cash-deal tax rule, the billing columns and labels, the
// new-slip and copy defaults, the report names and the stored report index.
#include "common/IniFile.h"
#include "common/Messages.h"
#include "sales/SalesSlipHeader.h"

#include <QTest>

// Checks plain functions of the sales slip header against fixed tables, so no window or database
// is opened. QtTest calls the function ending in _data first, then runs its partner once per row,
// and QFETCH pulls the columns out by name; names and types must therefore agree on both sides.
// The rows share nothing: customers, messages and ini content are built inside the test that uses
// them. Expected texts are compared whole, so a changed space or bracket fails a row.
class tst_SalesSlipHeader : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void termsText_data();
    void termsText();
    void closingDates_data();
    void closingDates();
    void cashDealTaxRule_data();
    void cashDealTaxRule();
    void billingState_data();
    void billingState();
    void newSlipAndCopy();
    void reportNames_data();
    void reportNames();
};

namespace {

// Builds a customer in memory, never stored. The defaults stand for tax per slip (1) and rounding
// to nearest (0), so a test about dates can leave both out.
SaleCustomer customer(int dealKind, int closingDay, int month, int day, int taxjob = 1, int taxFrac = 0)
{
    SaleCustomer c;
    c.ID = 7;
    c.CustomerNo = QStringLiteral("A1");
    c.Fix_0 = dealKind;
    c.Fix_1 = closingDay;
    c.Fix_2 = month;
    c.Fix_3 = day;
    c.Taxjob = taxjob;
    c.TaxFrac = taxFrac;
    return c;
}

} // namespace

// The rows pin down how the codes read. A closing or payment day of 31 means the month's end.
// Payment month 0 is 今月, 1 is 翌月, 3 is 3ヶ月後, and 7 turns the day value into a number of days after
// closing. Tax codes run 0 included, 1 per slip, 2 on the invoice; rounding codes run 0 nearest, 1
// down, 2 up.
void tst_SalesSlipHeader::termsText_data()
{
    QTest::addColumn<int>("dealKind");
    QTest::addColumn<int>("closingDay");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<int>("taxjob");
    QTest::addColumn<int>("taxFrac");
    QTest::addColumn<QString>("text");
    QTest::newRow("closing 20, next month, 10th")
        << 2 << 20 << 1 << 10 << 1 << 0 << "得意先登録情報：【販売形態】掛（締め請求）[20日締.翌月.10日] 【消費税】税抜(伝票計) 【税端数処理】四捨五入";
    QTest::newRow("month end, three months on, month end")
        << 2 << 31 << 3 << 31 << 2 << 2 << "得意先登録情報：【販売形態】掛（締め請求）[末締.3ヶ月後.末日] 【消費税】税抜(請求計) 【税端数処理】切り上げ";
    // With month 7 the day field is a span and may pass 31: 45 gives 締後45日.
    QTest::newRow("days after closing") << 2 << 15 << 7 << 45 << 0 << 1
                                        << "得意先登録情報：【販売形態】掛（締め請求）[15日締.締後45日] 【消費税】税込 【税端数処理】切り捨て";
    // A payment day of 0 is no date, so the text shows ** in place of a number.
    QTest::newRow("odd payment day") << 2 << 10 << 0 << 0 << 0 << 0
                                     << "得意先登録情報：【販売形態】掛（締め請求）[10日締.今月.**日] 【消費税】税込 【税端数処理】四捨五入";
    // The closing terms 20, 1, 10 are still filled in here; a cash deal must drop the whole
    // bracket.
    QTest::newRow("cash: no closing terms") << 0 << 20 << 1 << 10 << 0 << 0
                                            << "得意先登録情報：【販売形態】現金販売 【消費税】税込 【税端数処理】四捨五入";
    // A code of -1 yields 情報なし in each of the three parts instead of an empty text.
    QTest::newRow("nothing known") << -1 << 0 << 0 << 0 << -1 << -1
                                   << "得意先登録情報：【販売形態】情報なし 【消費税】情報なし 【税端数処理】情報なし";
}

void tst_SalesSlipHeader::termsText()
{
    QFETCH(int, dealKind);
    QFETCH(int, closingDay);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(int, taxjob);
    QFETCH(int, taxFrac);
    QFETCH(QString, text);
    QCOMPARE(CustomerTermsText(customer(dealKind, closingDay, month, day, taxjob, taxFrac)), text);
}

// These rows assume the terms set in the test: closing on the 20th, payment on the 10th of the
// next month. An invalid date in a column stands for an empty result.
void tst_SalesSlipHeader::closingDates_data()
{
    QTest::addColumn<int>("dealKind");
    QTest::addColumn<QDate>("sales");
    QTest::addColumn<QDate>("closing"); // invalid: no proposal
    QTest::addColumn<QDate>("collection");
    QTest::addColumn<QDate>("collectionAfterClosingEdit"); // the closing date typed as 2023-05-20
    // The 21st is one day past the closing, so the slip moves to 20 April and is paid on 10 May. A
    // closing typed as 20 May gives 10 June.
    QTest::newRow("credit at closing, 20 / next month / 10")
        << 2 << QDate(2023, 3, 21) << QDate(2023, 4, 20) << QDate(2023, 5, 10) << QDate(2023, 6, 10);
    // The closing day belongs to its own period: a sale on 20 March closes that same day, not in
    // April.
    QTest::newRow("on the closing day itself") << 2 << QDate(2023, 3, 20) << QDate(2023, 3, 20) << QDate(2023, 4, 10)
                                               << QDate(2023, 6, 10);
    // A per-slip credit closes on its sales date, yet the payment terms still apply: 21 March
    // leads to 10 April.
    QTest::newRow("credit per slip") << 1 << QDate(2023, 3, 21) << QDate(2023, 3, 21) << QDate(2023, 4, 10)
                                     << QDate(2023, 6, 10);
    // Cash ignores the customer's terms, so a typed closing date is itself the collection date.
    QTest::newRow("cash: both the sales date") << 0 << QDate(2023, 3, 21) << QDate(2023, 3, 21) << QDate(2023, 3, 21)
                                               << QDate(2023, 5, 20);
    QTest::newRow("no deal kind: nothing") << -1 << QDate(2023, 3, 21) << QDate() << QDate() << QDate();
}

void tst_SalesSlipHeader::closingDates()
{
    QFETCH(int, dealKind);
    QFETCH(QDate, sales);
    QFETCH(QDate, closing);
    QFETCH(QDate, collection);
    QFETCH(QDate, collectionAfterClosingEdit);
    // The customer's own deal kind stays 2 while the row's kind varies, which shows that the kind
    // passed for the slip decides, not the one stored with the customer.
    const SaleCustomer c = customer(2, 20, 1, 10);
    const std::optional<ClosingProposal> p = ProposeClosingDates(c, dealKind, sales);
    QCOMPARE(p.has_value(), closing.isValid());
    if (p)
        QCOMPARE(*p, (ClosingProposal{closing, collection}));
    const std::optional<QDate> due = CollectionDateFor(c, dealKind, QDate(2023, 5, 20));
    // Two invalid dates compare equal, so an empty result matches the row without a deal kind.
    QCOMPARE(due.value_or(QDate()), collectionAfterClosingEdit);
    // Which pickers take input.
    const ClosingDateAccess access = ClosingDateAccessFor(dealKind);
    // The closing date can be edited for kind 2 alone, the collection date for both credit kinds.
    // Cash and an unknown kind lock both.
    QCOMPARE(access.closing, dealKind == 2);
    QCOMPARE(access.collection, dealKind == 1 || dealKind == 2);
}

void tst_SalesSlipHeader::cashDealTaxRule_data()
{
    QTest::addColumn<int>("dealKind");
    QTest::addColumn<int>("taxMode");
    QTest::addColumn<int>("after");
    QTest::addColumn<bool>("warned");
    // Cash settles at once and has no closing invoice to carry the tax, so mode 2 drops to 1. It
    // is the one combination that changes; the other rows must come back untouched.
    QTest::newRow("cash, tax on the invoice: per slip") << 0 << 2 << 1 << true;
    QTest::newRow("cash, tax included stays") << 0 << 0 << 0 << false;
    QTest::newRow("cash, per slip stays") << 0 << 1 << 1 << false;
    QTest::newRow("credit at closing, tax on the invoice stays") << 2 << 2 << 2 << false;
    QTest::newRow("credit per slip, tax on the invoice stays") << 1 << 2 << 2 << false;
}

void tst_SalesSlipHeader::cashDealTaxRule()
{
    QFETCH(int, dealKind);
    QFETCH(int, taxMode);
    QFETCH(int, after);
    QFETCH(bool, warned);
    // Must exist before the rule runs: it is handed to nobody, yet collects the warning raised
    // during the call.
    ScriptedMessages messages;
    // The rule writes its result back through this argument, so it gets a copy and the fetched
    // value stays as the row gave it.
    int mode = taxMode;
    QCOMPARE(ApplyCashTaxRule(dealKind, mode), warned);
    QCOMPARE(mode, after);
    QCOMPARE(messages.texts(), warned ? QStringList{QStringLiteral("取引区分が「現金販売」の場合は税抜(伝票計)になります。")} : QStringList());
}

// The first text in each column list is the deal, the second the invoice state, the third the
// collection state. Tones travel as int because the column is declared so.
void tst_SalesSlipHeader::billingState_data()
{
    QTest::addColumn<int>("dealKind");
    QTest::addColumn<bool>("inInvoice");
    QTest::addColumn<bool>("collected");
    QTest::addColumn<QStringList>("columns"); // 取引, 請求, 回収
    QTest::addColumn<QString>("billing");
    QTest::addColumn<int>("tone");
    QTest::addColumn<bool>("headerEnabled");
    QTest::newRow("cash") << 0 << false << false << QStringList{"現金", "----", ""} << "入金" << int(BillingLabels::Red) << true;
    QTest::newRow("credit, no invoice") << 2 << false << false << QStringList{"売掛", "未発行", ""} << "未発行"
                                        << int(BillingLabels::Plain) << true;
    // Once an invoice holds the slip, the header is locked; the uninvoiced rows above leave it
    // open.
    QTest::newRow("credit, invoiced") << 2 << true << false << QStringList{"売掛", "04/20", ""} << "締切"
                                      << int(BillingLabels::Fuchsia) << false;
    QTest::newRow("credit, collected") << 1 << true << true << QStringList{"売掛", "04/20", "済"} << "回収"
                                       << int(BillingLabels::Red) << false;
}

void tst_SalesSlipHeader::billingState()
{
    QFETCH(int, dealKind);
    QFETCH(bool, inInvoice);
    QFETCH(bool, collected);
    QFETCH(QStringList, columns);
    QFETCH(QString, billing);
    QFETCH(int, tone);
    QFETCH(bool, headerEnabled);
    // The invoice date is passed in for each row, also without an invoice, so ---- and 未発行 show
    // that it is ignored until the slip is billed.
    const SaleListState state = SaleListStateOf(dealKind, inInvoice, collected, QDate(2024, 4, 20));
    QCOMPARE((QStringList{state.Bay, state.Sei, state.Inn}), columns);
    QCOMPARE(state.open(), !inInvoice);
    const std::optional<BillingLabels> labels = BillingLabelsOf(dealKind, state);
    QVERIFY(labels);
    QCOMPARE(labels->deal, columns[0] == u"現金" ? QStringLiteral("現金") : QStringLiteral("売掛"));
    QCOMPARE(labels->billing, billing);
    QCOMPARE(int(labels->billingTone), tone);
    QCOMPARE(labels->headerEnabled, headerEnabled);
    // A deal kind of -1 has no labels, even beside a valid list state.
    QVERIFY(!BillingLabelsOf(-1, state));
}

// A new slip takes the [SaleSlip] guest defaults and no number; the copy goes 365 days on (a leap
// day to the 28th of the next February) and has no number either.
void tst_SalesSlipHeader::newSlipAndCopy()
{
    // Nothing has been written yet, so the first read returns the built-in guest defaults.
    IniFile ini;
    NewSlipDefaults defaults = ReadNewSlipDefaults(ini);
    QCOMPARE(defaults.guestType, 0);
    QCOMPARE(defaults.guestAge, 1);
    QCOMPARE(defaults.man, 1);
    QCOMPARE(defaults.woman, 0);
    ini.writeInteger(QStringLiteral("SaleSlip"), QStringLiteral("guest"), 4);
    // This write spells the section in lower case and must still reach the same defaults. MOMAN
    // sets the Woman count, checked below as 2.
    ini.writeInteger(QStringLiteral("saleslip"), QStringLiteral("MOMAN"), 2);
    defaults = ReadNewSlipDefaults(ini);
    const SaleMastRow fresh = NewSalesSlip(5, QDate(2024, 2, 29), defaults);
    QCOMPARE(fresh.CustomerID, qint64(5));
    QCOMPARE(fresh.SalesNo, qint64(0));
    QCOMPARE(fresh.SalesDate, QDate(2024, 2, 29));
    QCOMPARE(fresh.SimeDate, QDate(2024, 2, 29));
    QCOMPARE(fresh.GuestType, 4);
    QCOMPARE(fresh.Woman, 2);
    QCOMPARE(fresh.Man, 1);

    // The stored slip gets an ID, a number and a memo, so the zeros and the kept memo in the copy
    // mean something.
    SaleMastRow stored = fresh;
    stored.ID = 12;
    stored.SalesNo = 345;
    stored.Memo = QStringLiteral("予約");
    const SaleMastRow copy = CopyOneYearOn(stored);
    QCOMPARE(copy.SalesDate, QDate(2025, 2, 28));
    QCOMPARE(copy.ID, qint64(0));
    QCOMPARE(copy.SalesNo, qint64(0));
    QCOMPARE(copy.Memo, QStringLiteral("予約"));
    QCOMPARE(copy.CustomerID, qint64(5));
}

void tst_SalesSlipHeader::reportNames_data()
{
    QTest::addColumn<int>("taxJob");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("chosen");
    QTest::newRow("per slip, index 4") << 1 << 4 << 5 << 4;
    // Mode 2 offers three reports, indexes 0 to 2. An index of 4 falls back to 0, not to the last
    // entry.
    QTest::newRow("on the invoice, index 4 is beyond the list") << 2 << 4 << 3 << 0;
    QTest::newRow("on the invoice, index 2") << 2 << 2 << 3 << 2;
    QTest::newRow("a negative index") << 0 << -3 << 5 << 0;
}

void tst_SalesSlipHeader::reportNames()
{
    QFETCH(int, taxJob);
    QFETCH(int, stored);
    QFETCH(int, count);
    QFETCH(int, chosen);
    const QStringList names = SalesSlipReportNames(taxJob);
    QCOMPARE(names.size(), count);
    // The first three names are the same for the tax modes tested, so indexes 0 to 2 keep their
    // meaning when the mode changes.
    QCOMPARE(names[0], QStringLiteral("普通紙Ａ４（売上伝票一覧表）"));
    QCOMPARE(names[1], QStringLiteral("白紙Ｂ５[２面]（ご注文伝票・ご注文伝票[控]）"));
    QCOMPARE(names[2], QStringLiteral("白紙Ａ４[２面]（納品書・納品書[控]）"));
    QCOMPARE(ClampReportIndex(stored, names.size()), chosen);
}

// The guiless main starts a core application without a display, enough because no widget is
// created.
QTEST_GUILESS_MAIN(tst_SalesSlipHeader)
#include "tst_salesslipheader.moc"
