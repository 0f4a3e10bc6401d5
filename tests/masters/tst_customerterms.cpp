// The checks of a customer before it is saved run in a fixed order and refuse with the message and
// the field of the first that fails; and a new customer takes the sales terms of the company row.
#include "masters/Customer.h"

#include <QTest>

// Runs CheckCustomer over a table of records and NewCustomer over a company row set by hand, on
// plain structs with no database or window. checks_data fills one row per case; checks fetches the
// columns by name, builds a CustomerRow and compares the refusal with the row. A new input
// therefore needs a column, a value in the rows and a QFETCH together. The number in front of a
// row name is the place of its check in the order. Messages are compared as whole strings, so a
// changed character in the wording fails the test.
class tst_CustomerTerms : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void checks_data();
    void checks();
    void newCustomerTakesTheCompanyTerms();
};

namespace {

// Shared tail of the four range messages. It must stay above the strings built from it, because
// constants in one file are initialised in the order they are written. The space before the last 。
// is part of the compared text.
const QString DayRange = QStringLiteral("に不正な日付が入力されました。1 から 31 の範囲が許可されます 。");
const QString Closing = QStringLiteral("締め日") + DayRange;
const QString Collection = QStringLiteral("回収予定日") + DayRange;
const QString CollectionBeforeClosing = QStringLiteral("回収予定日は締め日以降の日付でなくてはなりません。");
const QString Closing2 = QStringLiteral("締め日《条件２》") + DayRange;
const QString Closing2BeforeClosing1 = QStringLiteral("販売《条件２》の締め日は《条件１》の締め日以降でなければなりません。");
const QString Collection2BeforeClosing2 = QStringLiteral("回収予定日《条件２》は締め日以降の日付でなくてはなりません。");
const QString Collection2 = QStringLiteral("回収予定日《条件２》") + DayRange;

// Month items: 0 "当月", 1 "翌月", 7 "締後".
constexpr int ThisMonth = 0;
constexpr int NextMonth = 1;
// With this month item the day is a number of days after closing, so the rows below accept 45, 60
// and even 0, where a day of the month must lie in 1 to 31.
constexpr int AfterClosing = 7;

} // namespace

// Values are streamed in the order in which the columns are added. The first row is the accepted
// baseline, closing on 20 and collecting on 10 of the next month, and many later rows change one
// value of it.
void tst_CustomerTerms::checks_data()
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
    QTest::addColumn<QString>("field");

    const QString n = QStringLiteral("喫茶ポプラ");
    // name, deal kind, condition 1 (closing, month, day), condition 2 (uses, closing, month, day)
    QTest::newRow("ordinary terms") << n << 2 << 20 << NextMonth << 10 << false << 0 << 0 << 0 << QString() << QString();
    QTest::newRow("1: no name") << QString() << 2 << 20 << NextMonth << 10 << false << 0 << 0 << 0
                                << QStringLiteral("得意先名は必須項目です 。") << "CustomerName";
    // The empty name and closing day 0 are both wrong; the message about the name must win.
    QTest::newRow("1 before 3: no name and no closing day") << QString() << 2 << 0 << NextMonth << 10 << false << 0 << 0 << 0
                                                           << QStringLiteral("得意先名は必須項目です 。") << "CustomerName";
    QTest::newRow("2: no deal kind") << n << -1 << 20 << NextMonth << 10 << false << 0 << 0 << 0
                                     << QStringLiteral("取引区分が未入力です 。") << "Fix_0";
    // Kinds 0 and 2 pass this check elsewhere in the table; -1 lies below the items and 3 above
    // them, and both get the same message.
    QTest::newRow("2: deal kind beyond the items") << n << 3 << 20 << NextMonth << 10 << false << 0 << 0 << 0
                                                   << QStringLiteral("取引区分が未入力です 。") << "Fix_0";
    // Deal kind 0 gets past check 2 and its closing day is still checked: an empty day is 0, below
    // the lowest allowed 1.
    QTest::newRow("3: empty closing day") << n << 0 << 0 << NextMonth << 10 << false << 0 << 0 << 0 << Closing << "Fix_1";
    QTest::newRow("3: closing day 32") << n << 2 << 32 << NextMonth << 10 << false << 0 << 0 << 0 << Closing << "Fix_1";
    // Both days are in range, but 30 comes before the closing on 31 of the same month. The next
    // row shows that equal days pass.
    QTest::newRow("4: closing 31, this month, day 30") << n << 2 << 31 << ThisMonth << 30 << false << 0 << 0 << 0
                                                       << CollectionBeforeClosing << "Fix_3";
    QTest::newRow("4: closing 31, this month, day 31") << n << 2 << 31 << ThisMonth << 31 << false << 0 << 0 << 0
                                                       << QString() << QString();
    // Day 0 is out of range too, yet 0 < 10 trips check 4 first, so the message is about the order
    // of the days.
    QTest::newRow("4: this month, empty day counts as 0") << n << 2 << 10 << ThisMonth << 0 << false << 0 << 0 << 0
                                                          << CollectionBeforeClosing << "Fix_3";
    QTest::newRow("5: after closing, 45 days") << n << 2 << 20 << AfterClosing << 45 << false << 0 << 0 << 0
                                               << QString() << QString();
    QTest::newRow("5: after closing, no days") << n << 2 << 20 << AfterClosing << 0 << false << 0 << 0 << 0
                                               << QString() << QString();
    QTest::newRow("5: next month, day 32") << n << 2 << 20 << NextMonth << 32 << false << 0 << 0 << 0 << Collection << "Fix_3";
    QTest::newRow("5: next month, empty day") << n << 2 << 20 << NextMonth << 0 << false << 0 << 0 << 0 << Collection << "Fix_3";
    // Month 9 is none of the named items, so day 40 is not taken as a count of days and gets the 1
    // to 31 limit.
    QTest::newRow("5: a month beyond the items is range-checked") << n << 2 << 20 << 9 << 40 << false << 0 << 0 << 0
                                                                  << Collection << "Fix_3";
    // Closing 5 before 20 and day 99 would be refused if condition 2 were on; with uses2 false
    // neither counts.
    QTest::newRow("condition 2 unused: anything goes") << n << 2 << 20 << NextMonth << 10 << false << 5 << ThisMonth << 99
                                                       << QString() << QString();
    QTest::newRow("condition 2: closing 25 after 15") << n << 2 << 15 << NextMonth << 10 << true << 25 << NextMonth << 10
                                                      << QString() << QString();
    QTest::newRow("condition 2: equal closing days") << n << 2 << 15 << NextMonth << 10 << true << 15 << NextMonth << 10
                                                     << QString() << QString();
    // Closing day 0 is out of range and also before 15; the range message comes first.
    QTest::newRow("6: condition 2 without closing day") << n << 2 << 15 << NextMonth << 10 << true << 0 << NextMonth << 10
                                                        << Closing2 << "Fix21";
    QTest::newRow("6: condition 2 closing day 32") << n << 2 << 15 << NextMonth << 10 << true << 32 << NextMonth << 10
                                                   << Closing2 << "Fix21";
    QTest::newRow("7: condition 2 closing 10 before 15") << n << 2 << 15 << NextMonth << 10 << true << 10 << NextMonth << 10
                                                         << Closing2BeforeClosing1 << "Fix21";
    QTest::newRow("8: condition 2 this month, day before closing") << n << 2 << 15 << NextMonth << 10 << true << 20 << ThisMonth
                                                                   << 5 << Collection2BeforeClosing2 << "Fix23";
    QTest::newRow("9: condition 2 next month, day 32") << n << 2 << 15 << NextMonth << 10 << true << 20 << NextMonth << 32
                                                       << Collection2 << "Fix23";
    QTest::newRow("9: condition 2 after closing, 60 days") << n << 2 << 15 << NextMonth << 10 << true << 20 << AfterClosing
                                                           << 60 << QString() << QString();
    // Day 40 in condition 1 and closing 10 before 15 in condition 2 are both wrong, and condition
    // 1 must be the one reported.
    QTest::newRow("condition 1 is checked before condition 2") << n << 2 << 15 << NextMonth << 40 << true << 10 << ThisMonth
                                                               << 0 << Collection << "Fix_3";
}

void tst_CustomerTerms::checks()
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

    CustomerRow r;
    r.CustomerName = name;
    r.Fix_0 = deal;
    r.Fix_1 = closing1;
    r.Fix_2 = month1;
    r.Fix_3 = day1;
    r.Fix2Uses = uses2;
    r.Fix21 = closing2;
    r.Fix22 = month2;
    r.Fix23 = day2;
    // An empty optional means that the customer may be saved.
    const std::optional<Refusal> refusal = CheckCustomer(r);
    if (message.isEmpty()) {
        // The conditional keeps an empty optional from being dereferenced while the failure text
        // is built.
        QVERIFY2(!refusal, qPrintable(refusal ? refusal->message : QString()));
        return;
    }
    // A failed QVERIFY returns from the function, so the comparisons below have a refusal to read.
    QVERIFY(refusal);
    QCOMPARE(refusal->message, message);
    QCOMPARE(refusal->field, field);
}

// Sets the selling terms, the _H fields, and looks for each value in the customer: closing 20 must
// arrive in Fix_1, month 7 in Fix_2 and 45 days in Fix_3.
void tst_CustomerTerms::newCustomerTakesTheCompanyTerms()
{
    FoundInfoRow company = DefaultFoundInfo();
    company.Purcform_H = 2;
    company.Bundleday_H = 20;
    company.Paymoon_H = 7;
    company.Payday_H = 45;
    company.Howtopay_H = 201;
    company.Taxjob_H = 1;
    company.TaxFrac_H = 2;
    // The purchasing side is not the customer's.
    company.Purcform_S = 1;
    // Differs from the 20 of the _H side, so a closing day taken from the wrong side would fail
    // below.
    company.Bundleday_S = 10;

    const CustomerRow r = NewCustomer(company);
    QCOMPARE(r.Fix_0, 2);
    QCOMPARE(r.Fix_1, 20);
    QCOMPARE(r.Fix_2, 7);
    QCOMPARE(r.Fix_3, 45);
    // Condition 2 starts with the days of condition 1 although it is switched off. Switching it on
    // thus begins with equal closing days, which check 7 accepts.
    QCOMPARE(r.Fix21, 20);
    QCOMPARE(r.Fix22, 7);
    QCOMPARE(r.Fix23, 45);
    QVERIFY(!r.Fix2Uses);
    QCOMPARE(r.Fix_4, 201);
    QCOMPARE(r.Taxjob, 1);
    QCOMPARE(r.TaxFrac, 2);
    // ID 0 and stored false mark a record that has no row in the database yet.
    QCOMPARE(r.ID, 0);
    QVERIFY(r.CustomerName.isEmpty());
    QCOMPARE(r.FirstClaim, Currency());
    QVERIFY(!r.stored);
}

QTEST_MAIN(tst_CustomerTerms)
#include "tst_customerterms.moc"
