// A date text read by the display format of its box and judged when finished: the reason a text
// is no date, and the dates the program takes.
#include "common/TypedDate.h"

#include <QTest>

// Each test slot runs once for every row of the slot with the same name and the ending _data. The
// first pair looks at the text alone, the second also at the allowed range and the resulting date.
class tst_TypedDate : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void reasonOfAText_data();
    void reasonOfAText();
    void judgedParts_data();
    void judgedParts();
};

void tst_TypedDate::reasonOfAText_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reason");
    const QString ymd = QStringLiteral("yyyy/MM/dd");
    // Builds the message for a day that does not exist. Its date is in slash form whatever the
    // format of the box, and goes through Latin-1, so only plain digits and slashes belong here.
    const auto noDay = [](const char *d) {
        return QStringLiteral("%1 という日付はありません。正しい日付を入力してください。").arg(QLatin1String(d));
    };
    QTest::newRow("30 February") << ymd << "2026/02/30" << noDay("2026/02/30");
    QTest::newRow("29 February of a common year") << ymd << "2023/02/29" << noDay("2023/02/29");
    QTest::newRow("29 February of a leap year") << ymd << "2024/02/29" << "";
    const QString noMonth = QStringLiteral("という年月はありません。正しい日付を入力してください。");
    // With a wrong month the message names just year and month, but still asks for a date, since
    // the box holds one.
    QTest::newRow("month 13") << ymd << "2026/13/01" << "2026/13 " + noMonth;
    QTest::newRow("31 April") << ymd << "2026/04/31" << noDay("2026/04/31");
    QTest::newRow("31 March") << ymd << "2026/03/31" << "";
    QTest::newRow("month 00") << ymd << "2026/00/10" << "2026/00 " + noMonth;
    // The month is read as a number and written back with two digits, so "0" is reported as "00".
    // The same holds for the day "030" below, reported as 30.
    QTest::newRow("month 0") << ymd << "2026/0/14" << "2026/00 " + noMonth;
    QTest::newRow("a day of three digits") << ymd << "2026/02/030" << noDay("2026/02/30");
    QTest::newRow("day 00") << ymd << "2026/02/00" << noDay("2026/02/00");
    QTest::newRow("day 32") << ymd << "2026/01/32" << noDay("2026/01/32");
    QTest::newRow("a day of one digit") << ymd << "2026/02/3" << "";
    // Month 00 alone gives the year-and-month message, but with the year 0000 as well the whole
    // date is named.
    QTest::newRow("no year, month, day") << ymd << "0000/00/00" << noDay("0000/00/00");
    QTest::newRow("year 0000") << ymd << "0000/02/29" << noDay("0000/02/29");
    // An emptied part stays empty in the message instead of turning into 00.
    QTest::newRow("part emptied") << ymd << "2026//14" << noDay("2026//14");
    // The weekday is no part of the judged date: the message leaves it out.
    QTest::newRow("with the weekday") << "yyyy/MM/dd (ddd)" << "2026/02/30 (月)" << noDay("2026/02/30");
    QTest::newRow("long form") << "yyyy年M月d日" << "2026年4月31日" << noDay("2026/04/31");
    // A box without a day answers in its own notation and asks for a year and month.
    QTest::newRow("month box") << "yyyy年MM月" << "2026年13月"
                               << "2026年13月 という年月はありません。正しい年月を入力してください。";
    QTest::newRow("month box, no month") << "yyyy年MM月" << "0000年00月"
                                         << "0000年00月 という年月はありません。正しい年月を入力してください。";
    QTest::newRow("month box, a month") << "yyyy年MM月" << "2026年02月" << "";
}

void tst_TypedDate::reasonOfAText()
{
    QFETCH(QString, format);
    QFETCH(QString, text);
    QFETCH(QString, reason);
    // An empty reason means that the text is a possible date.
    QCOMPARE(ImpossibleDateReason(format, text), reason);
}

void tst_TypedDate::judgedParts_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("taken"); // invalid: refused
    QTest::addColumn<QString>("reason");
    const QString ymd = QStringLiteral("yyyy/MM/dd");
    const QString ym = QStringLiteral("yyyy年MM月");
    // Message for a date that exists but lies outside the range; both ends of the range are
    // themselves allowed, as the first two rows show.
    const auto outside = [](const char *typed) {
        return QStringLiteral("%1 は入力できません。1900/01/01 から 9999/12/31 までの日付を入力してください。")
            .arg(QLatin1String(typed));
    };
    QTest::newRow("the first date") << ymd << "1900/01/01" << QDate(1900, 1, 1) << "";
    QTest::newRow("the last date") << ymd << "9999/12/31" << QDate(9999, 12, 31) << "";
    QTest::newRow("the day before the first") << ymd << "1899/12/31" << QDate() << outside("1899/12/31");
    QTest::newRow("Qt's own first date") << ymd << "1752/09/14" << QDate() << outside("1752/09/14");
    QTest::newRow("year 1") << ymd << "0001/01/01" << QDate() << outside("0001/01/01");
    QTest::newRow("with the weekday") << "yyyy/MM/dd (ddd)" << "1899/12/31 ()" << QDate() << outside("1899/12/31");
    // This text fails both tests, no such day and before 1900. The missing day must be reported,
    // so existence is judged before the range.
    QTest::newRow("a day that is none comes first") << ymd << "1899/02/30" << QDate()
                                                    << "1899/02/30 という日付はありません。正しい日付を入力してください。";
    // The day handed in is 31, which January has. For February 2026 further down it is reduced to
    // 28.
    QTest::newRow("month box, the first month") << ym << "1900年01月" << QDate(1900, 1, 31) << "";
    QTest::newRow("month box, the month before") << ym << "1899年12月" << QDate()
                                                 << "1899年12月 は入力できません。1900年01月 から 9999年12月 までの年月を入力してください。";
    QTest::newRow("month box, a short month") << ym << "2026年02月" << QDate(2026, 2, 28) << "";
}

// Judged in the range the program takes; a box of a year and a month keeps its day (31 here) as far
// as the month has it.
void tst_TypedDate::judgedParts()
{
    QFETCH(QString, format);
    QFETCH(QString, text);
    QFETCH(QDate, taken);
    QFETCH(QString, reason);
    const DateTextReading r = ReadDateText(format, text);
    // The kinds and parts are used only after a successful reading.
    QVERIFY(r.ok);
    // A marker date that no row expects as its result. A refused text must leave it untouched,
    // which the last comparison checks for rows whose taken date is invalid.
    QDate date(2000, 1, 1);
    QCOMPARE(JudgeDateParts(r.kinds, r.parts, 31, EarliestDate, LatestDate, &date), reason);
    QCOMPARE(date, taken.isValid() ? taken : QDate(2000, 1, 1));
}

QTEST_MAIN(tst_TypedDate)
#include "tst_typeddate.moc"
