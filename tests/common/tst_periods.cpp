/*
 * Checks how a choice number and a day become a period: GetPresetPeriod() gives both ends,
 * GetPeriodStartDate() only a start, and GetMonthWindow() whole months up to the end of the
 * current one. Today is passed in, so no result depends on the clock. Many rows sit on days where
 * month arithmetic goes wrong easily, such as the 29th and 31st, the turn of the year, and the
 * first and last day of a fiscal year.
 */
#include "common/Periods.h"

#include <QTest>

class tst_Periods : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void presetPeriod_data();
    void presetPeriod();
    void periodStartDate_data();
    void periodStartDate();
    void monthWindow_data();
    void monthWindow();
};

namespace {
QDate d(int y, int m, int day) { return QDate(y, m, day); }
}

void tst_Periods::presetPeriod_data()
{
    QTest::addColumn<int>("preset");
    QTest::addColumn<int>("startMonth");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    // These two dates must equal the current range that presetPeriod() passes in; they come back
    // only when the choice leaves the range alone.
    const QDate keepFrom = d(2000, 1, 2), keepTo = d(2000, 3, 4);
    QTest::newRow("0 keeps") << 0 << 4 << d(2024, 5, 20) << keepFrom << keepTo;
    QTest::newRow("100 keeps") << 100 << 4 << d(2024, 5, 20) << keepFrom << keepTo;
    QTest::newRow("fiscal year on its first day") << 103 << 4 << d(2024, 4, 1) << d(2024, 4, 1) << d(2025, 3, 31);
    QTest::newRow("fiscal year on its last day") << 103 << 4 << d(2024, 3, 31) << d(2023, 4, 1) << d(2024, 3, 31);
    QTest::newRow("213 is the fiscal year") << 213 << 4 << d(2024, 3, 31) << d(2023, 4, 1) << d(2024, 3, 31);
    // A start month outside 1 to 12 counts as January, so the fiscal year becomes the calendar
    // year.
    QTest::newRow("start month 13 is January") << 103 << 13 << d(2024, 3, 31) << d(2024, 1, 1) << d(2024, 12, 31);
    QTest::newRow("start month 0 is January") << 103 << 0 << d(2024, 1, 1) << d(2024, 1, 1) << d(2024, 12, 31);
    QTest::newRow("fiscal year from October") << 103 << 10 << d(2024, 2, 29) << d(2023, 10, 1) << d(2024, 9, 30);
    QTest::newRow("this month in February of a leap year") << 101 << 4 << d(2024, 2, 10) << d(2024, 2, 1) << d(2024, 2, 29);
    QTest::newRow("last month across the year") << 102 << 4 << d(2024, 1, 31) << d(2023, 12, 1) << d(2023, 12, 31);
    QTest::newRow("last month ends on the 29th") << 102 << 4 << d(2024, 3, 31) << d(2024, 2, 1) << d(2024, 2, 29);
    QTest::newRow("this year") << 104 << 4 << d(2024, 4, 1) << d(2024, 1, 1) << d(2024, 12, 31);
    QTest::newRow("February of this year") << 202 << 4 << d(2024, 7, 1) << d(2024, 2, 1) << d(2024, 2, 29);
    QTest::newRow("December of this year") << 212 << 4 << d(2023, 1, 15) << d(2023, 12, 1) << d(2023, 12, 31);
    // The period ends the day before the same date n months later, and that date is first fitted
    // to its month: 31 January plus one month is 29 February 2024, less one day the 28th. Sixty
    // months from 29 February 2024 give 28 February 2029, less one day the 27th.
    QTest::newRow("one month on from the 31st") << 1 << 4 << d(2024, 1, 31) << d(2024, 1, 31) << d(2024, 2, 28);
    QTest::newRow("sixty months on") << 60 << 4 << d(2024, 2, 29) << d(2024, 2, 29) << d(2029, 2, 27);
    // Going back, the period starts on the first of the month n months earlier and ends today: May
    // less three is February.
    QTest::newRow("three months back") << -3 << 4 << d(2024, 5, 20) << d(2024, 2, 1) << d(2024, 5, 20);
    QTest::newRow("one month back across the year") << -1 << 4 << d(2024, 1, 31) << d(2023, 12, 1) << d(2024, 1, 31);
    // At 61 and -61 the start is the first of the month n + 1 months away, and the end is today.
    // January 2024 plus 62 months is March 2029, so this range is upside down and is returned that
    // way; March 2024 less 60 months is March 2019.
    QTest::newRow("61 starts after it ends") << 61 << 4 << d(2024, 1, 31) << d(2029, 3, 1) << d(2024, 1, 31);
    QTest::newRow("-61 ends today") << -61 << 4 << d(2024, 3, 31) << d(2019, 3, 1) << d(2024, 3, 31);
}

void tst_Periods::presetPeriod()
{
    QFETCH(int, preset);
    QFETCH(int, startMonth);
    QFETCH(QDate, today);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    const DateRange got = GetPresetPeriod(preset, startMonth, {QDate(2000, 1, 2), QDate(2000, 3, 4)}, today);
    QCOMPARE(got.from, from);
    QCOMPARE(got.to, to);
}

void tst_Periods::periodStartDate_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<int>("startMonth");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("start");
    // An invalid QDate means no lower bound, both for all dates and for a choice that is not
    // known.
    QTest::newRow("all dates") << 0 << 4 << d(2024, 4, 1) << QDate();
    QTest::newRow("unknown choice") << 6 << 4 << d(2024, 4, 1) << QDate();
    // Choice 1 is the fiscal year before the one that 2 gives: on 1 April 2024 they start in 2023
    // and 2024, a day earlier in 2022 and 2023.
    QTest::newRow("previous fiscal year on its first day") << 1 << 4 << d(2024, 4, 1) << d(2023, 4, 1);
    QTest::newRow("previous fiscal year the day before") << 1 << 4 << d(2024, 3, 31) << d(2022, 4, 1);
    QTest::newRow("current fiscal year on its first day") << 2 << 4 << d(2024, 4, 1) << d(2024, 4, 1);
    QTest::newRow("current fiscal year the day before") << 2 << 4 << d(2024, 3, 31) << d(2023, 4, 1);
    QTest::newRow("start month out of range") << 2 << 0 << d(2024, 3, 31) << d(2024, 1, 1);
    QTest::newRow("this year") << 3 << 4 << d(2024, 3, 31) << d(2024, 1, 1);
    QTest::newRow("last month in January") << 4 << 4 << d(2024, 1, 31) << d(2023, 12, 1);
    QTest::newRow("this month") << 5 << 4 << d(2024, 2, 29) << d(2024, 2, 1);
}

void tst_Periods::periodStartDate()
{
    QFETCH(int, choice);
    QFETCH(int, startMonth);
    QFETCH(QDate, today);
    QFETCH(QDate, start);
    QCOMPARE(GetPeriodStartDate(choice, startMonth, today), start);
}

void tst_Periods::monthWindow_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    // The current month counts as one of the n, so 24 months ending in February 2024 begin in
    // March 2022.
    QTest::newRow("24 months") << -24 << d(2024, 2, 10) << d(2022, 3, 1) << d(2024, 2, 29);
    QTest::newRow("this month only") << -1 << d(2023, 12, 31) << d(2023, 12, 1) << d(2023, 12, 31);
}

void tst_Periods::monthWindow()
{
    QFETCH(int, n);
    QFETCH(QDate, today);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    const DateRange got = GetMonthWindow(n, today);
    QCOMPARE(got.from, from);
    QCOMPARE(got.to, to);
    // Both functions must agree on the last day of today's month, whatever n is.
    const DateRange bounds = GetMonthBounds(today);
    QCOMPARE(bounds.to, to);
    QCOMPARE(bounds.from.day(), 1);
}

QTEST_APPLESS_MAIN(tst_Periods)
#include "tst_periods.moc"
