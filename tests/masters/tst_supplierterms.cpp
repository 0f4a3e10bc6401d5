// The checks of a supplier before it is saved refuse with the supplier's own texts (condition 2
// with the texts of condition 1); a new supplier takes the purchasing terms of the company row;
// the deal kind greys the whole of condition 2 with the closing day; and the list report's texts
// of the terms, the tax mode and the payment method.
#include "masters/Supplier.h"

#include <QTest>

// Calls the supplier rules on plain values, without a database: the checks before saving, the
// defaults of a new supplier, the greying hints and the report's texts. All tests but the one for
// the defaults are table-driven: a _data function adds the rows, and its partner fetches the
// columns by name and type, so both must change together. Texts are compared in full, so a changed
// blank or character in a message fails here.
class tst_SupplierTerms : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void checks_data();
    void checks();
    void newSupplierTakesThePurchasingTerms();
    void termHints_data();
    void termHints();
    void reportTexts_data();
    void reportTexts();
};

namespace {

// Shared tail of the day messages, with the blank before its full stop. It must stay above the
// constants built from it, since objects in one source file are initialised from top to bottom.
const QString DayRange = QStringLiteral("に不正な日付が入力されました。1 から 31 の範囲が許可されます 。");
const QString Closing = QStringLiteral("締め日") + DayRange;
// Used for both conditions, as is PaymentBeforeClosing below. Only the field of the refusal, Fix_3
// or Fix23, tells which condition is meant.
const QString Payment = QStringLiteral("支払予定日") + DayRange;
const QString PaymentBeforeClosing = QStringLiteral("支払予定日は締め日以降の日付でなくてはなりません。");
const QString Closing2 = QStringLiteral("締め日《条件２》") + DayRange;
const QString Closing2BeforeClosing1 = QStringLiteral("支払《条件２》の締め日は《条件１》の締め日以降でなければなりません。");

constexpr int ThisMonth = 0;
constexpr int NextMonth = 1;
// With this value the payment day is a number of days after closing, not a day of the month, so
// the limit of 31 does not apply and 45 or 60 is accepted.
constexpr int AfterClosing = 7;

} // namespace

void tst_SupplierTerms::checks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("deal");
    QTest::addColumn<int>("closing1");
    QTest::addColumn<int>("month1");
    QTest::addColumn<int>("day1");
    QTest::addColumn<bool>("uses2");
    QTest::addColumn<int>("closing2");
    QTest::addColumn<int>("month2");
    QTest::addColumn<int>("day2");
    QTest::addColumn<QString>("message"); // empty: accepted
    // The SupplierRow member that the refusal points to; empty when the row is accepted.
    QTest::addColumn<QString>("field");

    const QString n = QStringLiteral("青果の丸十");
    // The terms that the rows for condition 1 start from, each then spoiling one value.
    QTest::newRow("ordinary terms") << n << 2 << 20 << NextMonth << 10 << false << 0 << 0 << 0 << QString() << QString();
    QTest::newRow("1: no name") << QString() << 2 << 20 << NextMonth << 10 << false << 0 << 0 << 0
                                << QStringLiteral("仕入先名は必須項目です 。") << "SupplierName";
    // The missing choice is -1, because 0 is a real deal kind: cash.
    QTest::newRow("2: no deal kind") << n << -1 << 20 << NextMonth << 10 << false << 0 << 0 << 0
                                     << QStringLiteral("取引区分が未入力です 。") << "Fix_0";
    QTest::newRow("3: closing day 32") << n << 2 << 32 << NextMonth << 10 << false << 0 << 0 << 0 << Closing << "Fix_1";
    // Both days fall in the same month here, so day 30 would come before the closing on day 31.
    // With the next month, as in the first row, day 10 after closing day 20 is fine.
    QTest::newRow("4: this month, day before closing") << n << 2 << 31 << ThisMonth << 30 << false << 0 << 0 << 0
                                                       << PaymentBeforeClosing << "Fix_3";
    QTest::newRow("5: next month, day 32") << n << 2 << 20 << NextMonth << 32 << false << 0 << 0 << 0 << Payment << "Fix_3";
    QTest::newRow("5: after closing, 45 days") << n << 2 << 20 << AfterClosing << 45 << false << 0 << 0 << 0
                                               << QString() << QString();
    // Closing day 5 lies before the 20 of condition 1 and would be refused if the condition were
    // in use. The cleared flag must keep these values from being checked.
    QTest::newRow("condition 2 unused: anything goes") << n << 2 << 20 << NextMonth << 10 << false << 5 << ThisMonth << 99
                                                       << QString() << QString();
    // Day 0 breaks two rules, being out of range and also before the 15 of condition 1. The range
    // text is expected, so that check has to come first.
    QTest::newRow("6: condition 2 without closing day") << n << 2 << 15 << NextMonth << 10 << true << 0 << NextMonth << 10
                                                        << Closing2 << "Fix21";
    QTest::newRow("7: condition 2 closes before condition 1") << n << 2 << 15 << NextMonth << 10 << true << 10 << NextMonth
                                                              << 10 << Closing2BeforeClosing1 << "Fix21";
    QTest::newRow("8: condition 2 this month, day 5 before closing 20")
        << n << 2 << 15 << NextMonth << 10 << true << 20 << ThisMonth << 5 << PaymentBeforeClosing << "Fix23";
    QTest::newRow("9: condition 2 next month, day 0") << n << 2 << 15 << NextMonth << 10 << true << 20 << NextMonth << 0
                                                      << Payment << "Fix23";
    QTest::newRow("condition 2 after closing, 60 days") << n << 2 << 15 << NextMonth << 10 << true << 20 << AfterClosing
                                                        << 60 << QString() << QString();
}

void tst_SupplierTerms::checks()
{
    QFETCH(QString, name);
    QFETCH(int, deal);
    QFETCH(int, closing1);
    QFETCH(int, month1);
    QFETCH(int, day1);
    QFETCH(bool, uses2);
    QFETCH(int, closing2);
    QFETCH(int, month2);
    QFETCH(int, day2);
    QFETCH(QString, message);
    QFETCH(QString, field);
    // Fields not set below keep the defaults of SupplierRow, and CheckSupplier must not refuse
    // because of them.
    SupplierRow r;
    r.SupplierName = name;
    r.Fix_0 = deal;
    r.Fix_1 = closing1;
    r.Fix_2 = month1;
    r.Fix_3 = day1;
    r.Fix2Uses = uses2;
    r.Fix21 = closing2;
    r.Fix22 = month2;
    r.Fix23 = day2;
    const std::optional<Refusal> refusal = CheckSupplier(r);
    // An empty message stands for an accepted row. The return is needed because the comparisons
    // below read a refusal that does not exist then.
    if (message.isEmpty()) {
        // The inner condition keeps an absent refusal from being read when the failure text is
        // built.
        QVERIFY2(!refusal, qPrintable(refusal ? refusal->message : QString()));
        return;
    }
    QVERIFY(refusal);
    QCOMPARE(refusal->message, message);
    QCOMPARE(refusal->field, field);
}

void tst_SupplierTerms::newSupplierTakesThePurchasingTerms()
{
    FoundInfoRow company;
    company.Purcform_S = 2;
    company.Bundleday_S = 20;
    company.Paymoon_S = 1;
    company.Payday_S = 10;
    company.Howtopay_S = 201;
    company.Taxjob_S = 1;
    company.TaxFrac_S = 2;
    // The sales terms are not the supplier's.
    company.Purcform_H = 0;
    // Each sales value differs from its purchasing partner, such as 31 against 20 and 101 against
    // 201, so a field taken from the wrong side fails below.
    company.Bundleday_H = 31;
    company.Paymoon_H = 0;
    company.Payday_H = 31;
    company.Howtopay_H = 101;
    company.Taxjob_H = 0;
    company.TaxFrac_H = 0;
    const SupplierRow r = NewSupplier(company);
    QCOMPARE(r.Fix_0, 2);
    QCOMPARE(r.Fix_1, 20);
    QCOMPARE(r.Fix_2, 1);
    QCOMPARE(r.Fix_3, 10);
    // Condition 2 is filled with the same 20, 1 and 10 but stays switched off until Fix2Uses is
    // set.
    QCOMPARE(r.Fix21, 20);
    QCOMPARE(r.Fix22, 1);
    QCOMPARE(r.Fix23, 10);
    QVERIFY(!r.Fix2Uses);
    QCOMPARE(r.Fix_4, 201);
    QCOMPARE(r.Taxjob, 1);
    QCOMPARE(r.TaxFrac, 2);
    QCOMPARE(r.FirstClaim, Currency());
}

void tst_SupplierTerms::termHints_data()
{
    QTest::addColumn<int>("deal");
    QTest::addColumn<bool>("known");
    // True means greyed. This flag covers the closing day together with condition 2, the next one
    // the payment date of condition 1.
    QTest::addColumn<bool>("closing");
    QTest::addColumn<bool>("payment");
    QTest::newRow("cash greys everything") << 0 << true << true << true;
    QTest::newRow("per slip greys the closing day and condition 2") << 1 << true << true << false;
    QTest::newRow("at closing greys nothing") << 2 << true << false << false;
    // No hints come back for an unknown kind, so the two last values are only fillers and are not
    // compared.
    QTest::newRow("another value changes nothing") << 3 << false << false << false;
}

void tst_SupplierTerms::termHints()
{
    QFETCH(int, deal);
    QFETCH(bool, known);
    QFETCH(bool, closing);
    QFETCH(bool, payment);
    const std::optional<SupplierTermHints> hints = SupplierTermHintsFor(deal);
    QCOMPARE(bool(hints), known);
    if (hints) {
        QCOMPARE(hints->closing, closing);
        QCOMPARE(hints->payment, payment);
    }
}

void tst_SupplierTerms::reportTexts_data()
{
    QTest::addColumn<QString>("kind"); // "terms", "tax", "method"
    // What the numbers mean depends on the kind: deal kind, closing day, month and day for
    // "terms"; tax mode and rounding for "tax"; the method's number for "method". A row must bring
    // as many as its kind reads, since they are taken by index.
    QTest::addColumn<QList<int>>("values");
    QTest::addColumn<QString>("name"); // the method's name
    QTest::addColumn<QString>("text");
    QTest::newRow("cash") << "terms" << QList<int>{0, 31, 1, 31} << QString() << QStringLiteral("支払形態：現金仕入");
    // The report leaves the line empty here, unlike the list, which shows 都度 for the same deal
    // kind.
    QTest::newRow("per slip prints nothing") << "terms" << QList<int>{1, 20, 1, 10} << QString() << QString();
    QTest::newRow("month end, next month, day 10") << "terms" << QList<int>{2, 31, 1, 10} << QString()
                                                   << QStringLiteral("支払形態：掛(締め支払) 末締 1ヶ月後 10日払");
    QTest::newRow("the 20th, two months later") << "terms" << QList<int>{2, 20, 2, 5} << QString()
                                                << QStringLiteral("支払形態：掛(締め支払) 20日締 2ヶ月後 5日払");
    // Month 7 replaces the month part: 締後10日払 instead of "7ヶ月後 10日払".
    QTest::newRow("days after closing") << "terms" << QList<int>{2, 31, 7, 10} << QString()
                                        << QStringLiteral("支払形態：掛(締め支払) 末締 締後10日払");
    QTest::newRow("another deal kind") << "terms" << QList<int>{5, 31, 1, 10} << QString() << QString();
    QTest::newRow("tax included, rounded") << "tax" << QList<int>{0, 0} << QString() << QStringLiteral("消 費 税：税込 四捨五入");
    QTest::newRow("tax per slip, cut") << "tax" << QList<int>{1, 1} << QString() << QStringLiteral("消 費 税：税抜(伝票計) 切り捨て");
    QTest::newRow("tax at closing, up") << "tax" << QList<int>{2, 2} << QString() << QStringLiteral("消 費 税：税抜(請求時) 切り上げ");
    // With both values unknown the whole text is empty, without the 消 費 税 heading.
    QTest::newRow("unknown tax mode and rounding") << "tax" << QList<int>{3, 5} << QString() << QString();
    QTest::newRow("cash method") << "method" << QList<int>{101} << QStringLiteral("現金払い")
                                 << QStringLiteral("支払方法：<現金> 現金払い");
    // The hundreds give the class, and the numbers in it reach up to 15: 215 is still 振込 and 515
    // その他, while 116 below belongs to no class.
    QTest::newRow("transfer") << "method" << QList<int>{215} << QStringLiteral("銀行振込")
                              << QStringLiteral("支払方法：<振込> 銀行振込");
    // The report does print a class word for a fee, where the list leaves it blank. The blank
    // after the bracket stays even without a name.
    QTest::newRow("a fee prints its class alone") << "method" << QList<int>{301} << QString()
                                                  << QStringLiteral("支払方法：<手数料> ");
    QTest::newRow("bill") << "method" << QList<int>{401} << QStringLiteral("手形") << QStringLiteral("支払方法：<手形> 手形");
    QTest::newRow("other") << "method" << QList<int>{515} << QString() << QStringLiteral("支払方法：<その他> ");
    QTest::newRow("no method") << "method" << QList<int>{0} << QString() << QString();
    QTest::newRow("beyond a class") << "method" << QList<int>{116} << QString() << QString();
}

void tst_SupplierTerms::reportTexts()
{
    QFETCH(QString, kind);
    QFETCH(QList<int>, values);
    QFETCH(QString, name);
    QFETCH(QString, text);
    // Any kind other than "terms" and "tax" lands in the last branch, so a mistyped kind would be
    // tested as a payment method.
    if (kind == u"terms")
        QCOMPARE(SupplierTermsText(values[0], values[1], values[2], values[3]), text);
    else if (kind == u"tax")
        QCOMPARE(SupplierTaxText(values[0], values[1]), text);
    else
        QCOMPARE(SupplierPayMethodText(values[0], name), text);
}

QTEST_MAIN(tst_SupplierTerms)
#include "tst_supplierterms.moc"
