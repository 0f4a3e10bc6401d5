// Reading the weather service's pages: the past-weather calendar and the forecast, from fixture
// pages laid out as the service lays them out.
#include "TestDatabase.h"
#include "WeatherFixtures.h"

#include "analysis/WeatherPages.h"

#include <QTest>

// Checks how page bytes become a list of WeatherDay, without a server: fixtures build a page, the
// helpers below decode and read it, and the result is compared day by day. The past-weather
// calendar is read from its decoded text, the forecast from numbered lines, so the forecast's
// errors can name a line. Damaged pages must raise WeatherPageError, which pageError() turns into
// text to search for the cause. The last tests take the two date readers by themselves, where a
// day without month or year is placed relative to today.
Q_DECLARE_METATYPE(QList<WeatherDay>)

namespace {

// Year and month say which page this is meant to be; days outside the months it covers are
// refused.
QList<WeatherDay> pastDays(const QByteArray &page, int year, int month)
{
    return GetPastWeatherLines(DecodeWeatherPage(page), year, month);
}

// Takes today because the forecast's dates carry no year.
QList<WeatherDay> forecastDays(const QByteArray &page, QDate today)
{
    return GetForecastLines(SplitPageLines(DecodeWeatherPage(page)), today);
}

// The page error's text, or "" when the call raised none.
template <typename F> QString pageError(F &&f)
{
    // Another kind of exception is not caught here and fails the test in Qt Test.
    try {
        f();
    } catch (const WeatherPageError &e) {
        return e.message();
    }
    return QString();
}

} // namespace

class tst_WeatherPages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pastPageZipsDaysByPosition();
    void pastPageWithOrWithoutByteOrderMark();
    void pastFigures();
    void pastPageThatDoesNotFit_data();
    void pastPageThatDoesNotFit();
    void forecastLineCounts_data();
    void forecastLineCounts();
    void forecastPageThatDoesNotFit_data();
    void forecastPageThatDoesNotFit();
    void monthDayToDate_data();
    void monthDayToDate();
    void dayToDate_data();
    void dayToDate();
};

void tst_WeatherPages::pastPageZipsDaysByPosition()
{
    const QList<PastFixtureDay> fixture = PastFixtureDays(2023, 1);
    // A page covers two months: 31 days of January and 28 of February 2023.
    QCOMPARE(fixture.size(), 59);
    QList<WeatherDay> days;
    MT_TRY(days = pastDays(PastFixturePage(fixture), 2023, 1));
    QCOMPARE(days.size(), 59);
    // Dates, icons, highs and lows must meet again under the same index; a list that slipped by
    // one entry would show from that day on.
    for (qsizetype i = 0; i < days.size(); ++i) {
        QCOMPARE(days[i].date, fixture[i].date);
        QCOMPARE(days[i].weather, fixture[i].icon);
        QCOMPARE(days[i].high, std::optional<double>(fixture[i].high.toDouble()));
        QCOMPARE(days[i].low, std::optional<double>(fixture[i].low.toDouble()));
        // Past days carry no rain figure, which is told as an empty value and not as 0.
        QCOMPARE(days[i].rain, std::nullopt);
    }
    // November's page holds November and December.
    MT_TRY(days = pastDays(PastFixturePage(PastFixtureDays(2023, 11)), 2023, 11));
    // 30 + 31 days. The second month is still in the same year, and 2024 must not come into it.
    QCOMPARE(days.size(), 61);
}

// A byte-order mark is taken off; a page without one loses nothing, not even when its first line
// is the calendar's marker.
void tst_WeatherPages::pastPageWithOrWithoutByteOrderMark()
{
    const QList<PastFixtureDay> fixture = PastFixtureDays(2024, 1);
    QList<WeatherDay> plain;
    MT_TRY(plain = pastDays(PastFixturePage(fixture, false), 2024, 1));
    QCOMPARE(plain.size(), 60);
    QList<WeatherDay> marked;
    MT_TRY(marked = pastDays(PastFixturePage(fixture, true), 2024, 1));
    QCOMPARE(marked, plain);

    QByteArray bare = PastFixturePage(fixture);
    // Cuts the page so that the marker is its first text. Taking three bytes off without looking
    // for a mark would eat into the marker, and the calendar would not be found.
    bare = bare.mid(bare.indexOf("<!---calendar--->"));
    QList<WeatherDay> fromMarker;
    MT_TRY(fromMarker = pastDays(bare, 2024, 1));
    QCOMPARE(fromMarker, plain);
}

void tst_WeatherPages::pastFigures()
{
    QList<PastFixtureDay> fixture = PastFixtureDays(2023, 3);
    fixture[0].high = QStringLiteral("12.5");
    fixture[1].low = QStringLiteral("-0.5");
    // Three dashes stand in a cell that exists but has no figure. That one value is left empty,
    // while the same day's low and the days after it keep their places.
    fixture[2].high = QStringLiteral("---");
    fixture[3].icon = QStringLiteral("Sun");
    QList<WeatherDay> days;
    MT_TRY(days = pastDays(PastFixturePage(fixture), 2023, 3));
    QCOMPARE(days.size(), 61);
    QCOMPARE(days[0].high, std::optional<double>(12.5));
    QCOMPARE(days[1].low, std::optional<double>(-0.5));
    QCOMPARE(days[2].high, std::nullopt);
    QCOMPARE(days[2].low, std::optional<double>(fixture[2].low.toDouble()));
    // An unfamiliar icon name is passed on as it stands.
    QCOMPARE(days[3].weather, QStringLiteral("Sun"));
}

void tst_WeatherPages::pastPageThatDoesNotFit_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("cause");
    // Each row below spoils this good page in one way; the cause is a piece of the message that
    // has to name the damage.
    const QList<PastFixtureDay> good = PastFixtureDays(2023, 1);

    QTest::newRow("no marker") << PastFixturePage(good, false, false) << QStringLiteral("目印");
    QTest::newRow("page ends within the calendar") << PastFixturePage(good, false, true, 0) << QStringLiteral("ページが終わって");
    QList<PastFixtureDay> march = good;
    // January's page reaches to the end of February, so a date in March cannot belong to it.
    march[10].date = QDate(2023, 3, 1);
    QTest::newRow("a day of March on January's page") << PastFixturePage(march) << QStringLiteral("2023/03/01");
    QList<PastFixtureDay> withoutLow = good;
    // The word none is just a handle: it makes this cell unique, so that the replacement below
    // empties this one and no other.
    withoutLow[5].low = QStringLiteral("none");
    QByteArray noLow = PastFixturePage(withoutLow);
    noLow.replace("<small><font color=\"#0066ff\">none</font></small></td>", "<small></small></td>");
    // With 59 days and 58 lows, matching by position would give later days the wrong low, so the
    // page is refused and the message gives the count.
    QTest::newRow("a day without its low") << noLow << QStringLiteral("最低気温 58 件");
    QByteArray noDay = PastFixturePage(good);
    // The spoiled date sits in a link, and the message quotes that link's query as it was found.
    noDay.replace("c=2023&m=2&d=28", "c=2023&m=2&d=30");
    QTest::newRow("30 February") << noDay << QStringLiteral("c=2023&m=2&d=30");
    // The marker is present, so the refusal is due to the bytes after it: 0x93 cannot begin a
    // character in UTF-8.
    QTest::newRow("no UTF-8") << QByteArray("<!---calendar--->\r\n\x93\x8c\x8b\x9e\r\n") << QStringLiteral("UTF-8");
}

void tst_WeatherPages::pastPageThatDoesNotFit()
{
    QFETCH(QByteArray, page);
    QFETCH(QString, cause);
    const QString error = pageError([&] { pastDays(page, 2023, 1); });
    // A page that raised no error gives an empty text, which contains no cause, so it fails here
    // too.
    QVERIFY2(error.contains(cause), qPrintable(error));
}

void tst_WeatherPages::forecastLineCounts_data()
{
    // The number of lines decides how many weekly days are read, and not in step with it: 61 lines
    // give five, 63 none, and 64 or more six.
    QTest::addColumn<int>("lineCount");
    QTest::addColumn<int>("weekly");
    QTest::newRow("61 lines") << 61 << 5;
    QTest::newRow("63 lines") << 63 << 0;
    QTest::newRow("64 lines") << 64 << 6;
    QTest::newRow("65 lines") << 65 << 6;
    QTest::newRow("80 lines") << 80 << 6;
}

// Every day's fields come from their own lines, the weekly ones cleaned of "℃" and "%" as today's.
void tst_WeatherPages::forecastLineCounts()
{
    QFETCH(int, lineCount);
    QFETCH(int, weekly);
    const QDate today(2024, 1, 30);
    // The fixture has all eight days whatever the page length, so a shorter result comes from the
    // page's lines alone.
    const QList<ForecastFixtureDay> fixture = ForecastFixtureDays(today, 6);
    QList<WeatherDay> days;
    MT_TRY(days = forecastDays(ForecastFixturePage(lineCount, fixture), today));
    QCOMPARE(days.size(), 2 + weekly);
    for (int i = 0; i < days.size(); ++i) {
        // Figures differ from day to day so that a mixed-up line shows. For i = 3 the day is 2
        // February with high 13, low 1 and rain 30; today's low is -2, which also tries the minus
        // sign.
        const WeatherDay expected{today.addDays(i), fixture[i].weather, 10.0 + i, double(i - 2), 10 * i};
        QCOMPARE(days[i], expected);
    }
}

void tst_WeatherPages::forecastPageThatDoesNotFit_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("cause");
    const QDate today(2024, 1, 30);
    const QList<ForecastFixtureDay> good = ForecastFixtureDays(today, 6);

    QTest::newRow("empty page") << QByteArray() << today << QStringLiteral("0 行");
    QTest::newRow("25 lines") << ForecastFixturePage(25, good) << today << QStringLiteral("25 行");
    QList<ForecastFixtureDay> noDate = good;
    noDate[0].date = QStringLiteral("今日");
    // Line numbers in the messages count from 1.
    QTest::newRow("today's date line") << ForecastFixturePage(61, noDate) << today << QStringLiteral("4 行目「今日」");
    QList<ForecastFixtureDay> badWeekly = good;
    // The first two entries are today and tomorrow, so index 3 is the second weekly day. Its text
    // has neither 月 nor 日.
    badWeekly[3].date = QStringLiteral("2/2");
    QTest::newRow("a weekly date line") << ForecastFixturePage(61, badWeekly) << today << QStringLiteral("33 行目「2/2」");
    QList<ForecastFixtureDay> leapDay = good;
    // On 1 March 2024 the 29 February is past, so the next year is tried, and 2025 has no such
    // day.
    leapDay[0].date = QStringLiteral("2月29日");
    QTest::newRow("29 February read on 1 March") << ForecastFixturePage(63, leapDay) << QDate(2024, 3, 1)
                                                 << QStringLiteral("2月29日");
}

void tst_WeatherPages::forecastPageThatDoesNotFit()
{
    QFETCH(QByteArray, page);
    QFETCH(QDate, today);
    QFETCH(QString, cause);
    const QString error = pageError([&] { forecastDays(page, today); });
    QVERIFY2(error.contains(cause), qPrintable(error));
}

void tst_WeatherPages::monthDayToDate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("date");
    // A date before today is taken as next year's: 2 January read on 31 December 2023 falls in
    // 2024. Today itself stays in this year, as the next row shows.
    QTest::newRow("next year's January") << "1月2日" << QDate(2023, 12, 31) << QDate(2024, 1, 2);
    QTest::newRow("today") << "5月3日" << QDate(2024, 5, 3) << QDate(2024, 5, 3);
    QTest::newRow("later this year") << "12月31日" << QDate(2024, 1, 1) << QDate(2024, 12, 31);
    QTest::newRow("blanks") << " 5月 3日 " << QDate(2024, 5, 1) << QDate(2024, 5, 3);
    // An unusable text gives an invalid QDate and no exception; two invalid dates compare equal,
    // so QDate() can be the expected value.
    QTest::newRow("29 February of a year without one") << "2月29日" << QDate(2024, 3, 1) << QDate();
    QTest::newRow("29 February ahead") << "2月29日" << QDate(2024, 2, 28) << QDate(2024, 2, 29);
    QTest::newRow("no month") << "3日" << QDate(2024, 5, 1) << QDate();
}

void tst_WeatherPages::monthDayToDate()
{
    QFETCH(QString, text);
    QFETCH(QDate, today);
    QFETCH(QDate, date);
    QCOMPARE(MonthDayToDate(text, today), date);
}

void tst_WeatherPages::dayToDate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("date");
    // 30 lies before the 31st, so it means next month, and as February 2024 ends on the 29th, the
    // day is drawn back to that.
    QTest::newRow("30th on 31 January") << "30日" << QDate(2024, 1, 31) << QDate(2024, 2, 29);
    QTest::newRow("30th on 31 March") << "30日" << QDate(2024, 3, 31) << QDate(2024, 4, 30);
    QTest::newRow("into the next year") << "1日" << QDate(2024, 12, 28) << QDate(2025, 1, 1);
    QTest::newRow("later this month") << "31日" << QDate(2024, 1, 25) << QDate(2024, 1, 31);
    // 31 is not before the 10th, so it means this month. Here the day is not drawn back to the
    // month's end: the result is invalid.
    QTest::newRow("no such day this month") << "31日" << QDate(2024, 2, 10) << QDate();
    QTest::newRow("no day") << "日" << QDate(2024, 2, 10) << QDate();
}

void tst_WeatherPages::dayToDate()
{
    QFETCH(QString, text);
    QFETCH(QDate, today);
    QFETCH(QDate, date);
    QCOMPARE(DayToDate(text, today), date);
}

// Reading pages needs no window or screen, so the plain core application is enough.
QTEST_GUILESS_MAIN(tst_WeatherPages)
#include "tst_weatherpages.moc"
