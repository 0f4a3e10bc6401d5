/*
 * Checks how the closing date and the due date of a slip follow from its date and the payment
 * terms, including short months, leap days and year ends. One table drives the complete
 * calculation with one or two sets of terms; a second, smaller one drives the three steps
 * separately: the closing day within a month, the next closing date, and the due date. In both
 * tables an invalid date stands for "no result". For the complete calculation this means that the
 * output variable must keep the value it had before the call.
 */
#include "common/ClosingDates.h"

#include <QTest>

namespace {

// Text that is no valid ISO date gives an invalid QDate, which these tables read as "no result",
// so a mistyped date changes what a row expects instead of stopping the test.
QDate d(const char *iso)
{
    return QDate::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

} // namespace

class tst_ClosingDates : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void calcClosingDates_data();
    void calcClosingDates();
    void helpers_data();
    void helpers();
};

// Terms are written as in the registers: closing day, payment month, payment day for each condition.
void tst_ClosingDates::calcClosingDates_data()
{
    // Whether the second set of terms applies; rows with false fill closing2, months2 and day2
    // with 0.
    QTest::addColumn<bool>("two");
    // In the rows below, 0 makes both dates the slip date, 1 closes on the slip date and counts
    // only the due date from the terms, and 2 looks for the next closing day. For 3 the call
    // succeeds and sets neither.
    QTest::addColumn<int>("deal");
    QTest::addColumn<int>("closing1");
    QTest::addColumn<int>("months1");
    QTest::addColumn<int>("day1");
    QTest::addColumn<int>("closing2");
    QTest::addColumn<int>("months2");
    QTest::addColumn<int>("day2");
    QTest::addColumn<QDate>("date");
    // The expected return value. False does not mean that both dates stay untouched: the closing
    // date may already be set.
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QDate>("closingDate"); // invalid: left untouched
    QTest::addColumn<QDate>("dueDate");

    QTest::newRow("cash") << false << 0 << 20 << 1 << 10 << 0 << 0 << 0 << d("2023-03-25") << true << d("2023-03-25")
                          << d("2023-03-25");
    // One month after 15 January is February, where day 31 is cut to the 28th.
    QTest::newRow("per slip, month end of a short month")
        << false << 1 << 20 << 1 << 31 << 0 << 0 << 0 << d("2023-01-15") << true << d("2023-01-15") << d("2023-02-28");
    QTest::newRow("one closing, on the closing day")
        << false << 2 << 20 << 1 << 10 << 0 << 0 << 0 << d("2023-03-20") << true << d("2023-03-20") << d("2023-04-10");
    // The 20th has passed, so the slip closes on 20 April, and the payment month is counted from
    // there: 10 May. Counting from the slip date would give April.
    QTest::newRow("one closing, the day after")
        << false << 2 << 20 << 1 << 10 << 0 << 0 << 0 << d("2023-03-21") << true << d("2023-04-20") << d("2023-05-10");
    QTest::newRow("one closing, same month payment")
        << false << 2 << 20 << 0 << 25 << 0 << 0 << 0 << d("2023-03-05") << true << d("2023-03-20") << d("2023-03-25");
    QTest::newRow("one closing, year end") << false << 2 << 20 << 2 << 5 << 0 << 0 << 0 << d("2023-12-21") << true
                                           << d("2024-01-20") << d("2024-03-05");
    QTest::newRow("closing day 31 in February")
        << false << 2 << 31 << 1 << 31 << 0 << 0 << 0 << d("2023-02-10") << true << d("2023-02-28") << d("2023-03-31");
    QTest::newRow("closing day 31 on a leap day")
        << false << 2 << 31 << 1 << 31 << 0 << 0 << 0 << d("2024-02-29") << true << d("2024-02-29") << d("2024-03-31");
    // 31 January is past closing day 30, so the closing moves to February and is cut to the 28th.
    // The due date is still the 30th of March, as the payment day is not taken from the shortened
    // closing date.
    QTest::newRow("closing day 30 after the 30th of January")
        << false << 2 << 30 << 1 << 30 << 0 << 0 << 0 << d("2023-01-31") << true << d("2023-02-28") << d("2023-03-30");
    // Six is still a number of months: August plus six is February 2024, a leap year, so day 31
    // becomes the 29th.
    QTest::newRow("payment day 31, six months on, into February")
        << false << 2 << 31 << 6 << 31 << 0 << 0 << 0 << d("2023-08-10") << true << d("2023-08-31") << d("2024-02-29");
    // From 7 on, the payment month is no month count and the day is a number of days: 31 January
    // plus 45 days is 28 days of February and 17 of March.
    QTest::newRow("days after closing (month 7)")
        << false << 2 << 31 << 7 << 45 << 0 << 0 << 0 << d("2023-01-15") << true << d("2023-01-31") << d("2023-03-17");
    QTest::newRow("days after closing, 0 days")
        << false << 1 << 31 << 7 << 0 << 0 << 0 << 0 << d("2023-01-15") << true << d("2023-01-15") << d("2023-01-15");
    QTest::newRow("two closings, on the first")
        << true << 2 << 10 << 1 << 5 << 25 << 2 << 15 << d("2023-03-10") << true << d("2023-03-10") << d("2023-04-05");
    // The closing date also decides whose terms apply: the 25th belongs to the second set, so two
    // months and day 15 give 15 May.
    QTest::newRow("two closings, the day after the first takes the second")
        << true << 2 << 10 << 1 << 5 << 25 << 2 << 15 << d("2023-03-11") << true << d("2023-03-25") << d("2023-05-15");
    // Past both closings, the slip goes to 10 April and back to the first set of terms, due on 5
    // May.
    QTest::newRow("two closings, after the second takes the first of next month")
        << true << 2 << 10 << 1 << 5 << 25 << 2 << 15 << d("2023-03-26") << true << d("2023-04-10") << d("2023-05-05");
    QTest::newRow("two closings, second at month end in February")
        << true << 2 << 15 << 1 << 5 << 31 << 7 << 10 << d("2023-02-20") << true << d("2023-02-28") << d("2023-03-10");
    QTest::newRow("two closings, across the year")
        << true << 2 << 10 << 1 << 5 << 25 << 2 << 15 << d("2023-12-28") << true << d("2024-01-10") << d("2024-02-05");
    // The second closing counts only if it comes after the first. Here 10 April would be nearer to
    // 26 March, but the result is 25 April with the first terms.
    QTest::newRow("two closings, second not later is never chosen")
        << true << 2 << 25 << 1 << 5 << 10 << 2 << 15 << d("2023-03-26") << true << d("2023-04-25") << d("2023-05-05");
    QTest::newRow("other deal kind leaves both")
        << false << 3 << 20 << 1 << 10 << 0 << 0 << 0 << d("2023-03-25") << true << QDate() << QDate();
    QTest::newRow("closing day 0 fails") << false << 2 << 0 << 1 << 10 << 0 << 0 << 0 << d("2023-03-25") << false
                                         << QDate() << QDate();
    // The closing date is written before the due date is worked out, so it stays set although the
    // call returns false.
    QTest::newRow("payment day 0 fails after the closing date is set")
        << false << 1 << 20 << 1 << 0 << 0 << 0 << 0 << d("2023-03-25") << false << d("2023-03-25") << QDate();
    // With the next row this fixes the upper limit: 65535 is accepted and cut to the month end,
    // 65536 is refused.
    QTest::newRow("closing day above 65535 fails")
        << false << 2 << 65536 << 1 << 10 << 0 << 0 << 0 << d("2023-03-25") << false << QDate() << QDate();
    QTest::newRow("day beyond a month but within range clamps")
        << false << 2 << 65535 << 1 << 65535 << 0 << 0 << 0 << d("2023-04-02") << true << d("2023-04-30") << d("2023-05-31");
    // 5 March would close on the 10th by the first terms, yet the call fails: a bad second day is
    // refused even when its closing is not the one needed.
    QTest::newRow("second closing day 0 fails") << true << 2 << 10 << 1 << 5 << 0 << 2 << 15 << d("2023-03-05")
                                                << false << QDate() << QDate();
    // An empty date fails even for deal 0, which needs no terms at all.
    QTest::newRow("empty slip date fails") << false << 0 << 20 << 1 << 10 << 0 << 0 << 0 << QDate() << false << QDate()
                                           << QDate();
    // The closing on 31 December 9999 is still set, but the payment month would fall in the year
    // 10000.
    QTest::newRow("beyond the calendar fails")
        << false << 2 << 31 << 1 << 10 << 0 << 0 << 0 << d("9999-12-15") << false << d("9999-12-31") << QDate();
}

void tst_ClosingDates::calcClosingDates()
{
    QFETCH(bool, two);
    QFETCH(int, deal);
    QFETCH(int, closing1);
    QFETCH(int, months1);
    QFETCH(int, day1);
    QFETCH(int, closing2);
    QFETCH(int, months2);
    QFETCH(int, day2);
    QFETCH(QDate, date);
    QFETCH(bool, ok);
    QFETCH(QDate, closingDate);
    QFETCH(QDate, dueDate);
    // Outputs start as a marker date so that "untouched" can be seen.
    const QDate marker(1900, 1, 1);
    QDate closing = marker;
    QDate due = marker;
    // The slip date stands between closing1 and months1 here, unlike the column order; the
    // neighbouring int arguments would be swapped without a compiler error.
    QCOMPARE(CalcClosingDates(two, deal, closing1, date, months1, day1, closing2, months2, day2, closing, due), ok);
    QCOMPARE(closing, closingDate.isValid() ? closingDate : marker);
    QCOMPARE(due, dueDate.isValid() ? dueDate : marker);
}

void tst_ClosingDates::helpers_data()
{
    QTest::addColumn<QString>("routine");
    // For "inMonth" and "next" this is the closing day and b is not used; for "due" a is the
    // payment month and b the payment day or number of days.
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QDate>("expected");
    QTest::newRow("day in month, clamped to April") << "inMonth" << 31 << 0 << d("2023-04-10") << d("2023-04-30");
    QTest::newRow("day in month, 29 in a common February") << "inMonth" << 29 << 0 << d("2023-02-01") << d("2023-02-28");
    QTest::newRow("day in month, 0") << "inMonth" << 0 << 0 << d("2023-02-01") << QDate();
    QTest::newRow("next closing, same day") << "next" << 15 << 0 << d("2023-02-15") << d("2023-02-15");
    QTest::newRow("next closing, 31 from a day after the 30th") << "next" << 30 << 0 << d("2023-03-31") << d("2023-04-30");
    QTest::newRow("due, months 0") << "due" << 0 << 31 << d("2023-04-30") << d("2023-04-30");
    // Any month count from 7 on should mean days, not just 7 itself: 25 December plus 10 days is 4
    // January.
    QTest::newRow("due, months 8 counts days") << "due" << 8 << 10 << d("2023-12-25") << d("2024-01-04");
    QTest::newRow("due, negative days fail") << "due" << 7 << -1 << d("2023-12-25") << QDate();
}

void tst_ClosingDates::helpers()
{
    QFETCH(QString, routine);
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(QDate, date);
    QFETCH(QDate, expected);
    QDate result;
    if (routine == u"inMonth")
        result = ClosingDayInMonth(a, date);
    else if (routine == u"next")
        result = NextClosingDate(a, date);
    else
        result = CalcDueDate(a, b, date);
    QCOMPARE(result, expected);
}

// Date arithmetic needs no application object, so none is created.
QTEST_APPLESS_MAIN(tst_ClosingDates)
#include "tst_closingdates.moc"
