#pragma once

// Weather pages written the way the service lays them out, for the tests and the benchmark.
//
// A past-weather page: some head lines, the line "<!---calendar--->", then per day a line with the
// day's link (…/past/13/4410.html?c=2023&m=1&d=5) around its icon (…/forcast/sun.gif), a line with
// the high in red (#ff3300) and one with the low in blue (#0066ff), and filler lines after the
// calendar, so that the calendar's 281 lines are all there.
//
// A forecast page: one text per line. Today's date "1月30日" on line 3, its weather on 4, high on
// 6, low on 8 and chance of rain on 12; tomorrow's 13 lines further down; the weekly block's dates,
// weathers, highs, lows and rains from the lines that the page's line count gives.

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

struct PastFixtureDay {
    QDate date;
    QString icon;
    QString high;
    QString low;
};

// Every day of the two months from firstMonth of year, icons and temperatures varying by day.
inline QList<PastFixtureDay> PastFixtureDays(int year, int firstMonth)
{
    static const char *icons[] = {"sun", "clouds", "rain", "snow", "sun_clouds"};
    QList<PastFixtureDay> days;
    const QDate first(year, firstMonth, 1);
    for (QDate d = first; d < first.addMonths(2); d = d.addDays(1)) {
        const int n = int(first.daysTo(d));
        days.append({d, QString::fromLatin1(icons[n % 5]), QString::number(8 + n % 15), QString::number(-3 + n % 9)});
    }
    return days;
}

inline QByteArray PastFixturePage(const QList<PastFixtureDay> &days, bool withBom = false, bool withMarker = true,
                                  int fillerLines = 300)
{
    QStringList lines = {QStringLiteral("<!DOCTYPE html>"), QStringLiteral("<html lang=\"ja\">"),
                         QStringLiteral("<head><meta charset=\"UTF-8\"><title>過去の天気 - 東京（東京）</title></head>"),
                         QStringLiteral("<body>"), QStringLiteral("<h1>過去の天気</h1>")};
    if (withMarker)
        lines << QStringLiteral("<!---calendar--->");
    lines << QStringLiteral("<table class=\"calendar\">")
          << QStringLiteral("<tr><th>日</th><th>月</th><th>火</th><th>水</th><th>木</th><th>金</th><th>土</th></tr>");
    for (const PastFixtureDay &day : days) {
        lines << QStringLiteral("<td><a href=\"https://weather.example.jp/weather/jp/past/13/4410.html?c=%1&m=%2&d=%3\">"
                                "<img src=\"https://s.example.jp/images/weather/general/forcast/%4.gif\" alt=\"\"></a>")
                     .arg(day.date.year())
                     .arg(day.date.month())
                     .arg(day.date.day())
                     .arg(day.icon)
              << QStringLiteral("<small><font color=\"#ff3300\">%1</font></small>").arg(day.high)
              << QStringLiteral("<small><font color=\"#0066ff\">%1</font></small></td>").arg(day.low);
    }
    lines << QStringLiteral("</table>");
    for (int i = 0; i < fillerLines; ++i)
        lines << QStringLiteral("<!-- %1 -->").arg(i);
    lines << QStringLiteral("</body></html>");
    QByteArray bytes = withBom ? QByteArray("\xEF\xBB\xBF") : QByteArray();
    return bytes + lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
}

struct ForecastFixtureDay {
    QString date; // "1月30日" for today and tomorrow, "1日" in the weekly block
    QString weather;
    QString high;
    QString low;
    QString rain;
};

// Days of weekly block of a page of lineCount lines: where its five lists start.
struct ForecastFixtureBlock {
    int days, date, weather, high, low, rain;
};

inline ForecastFixtureBlock ForecastFixtureBlockFor(int lineCount)
{
    if (lineCount == 61 || lineCount == 62 || lineCount == 78)
        return {5, 31, 36, 42, 49, 56};
    if (lineCount == 64 || lineCount == 80 || lineCount == 82)
        return {6, 31, 37, 44, 51, 58};
    if (lineCount == 65)
        return {6, 32, 38, 45, 52, 59};
    return {0, 0, 0, 0, 0, 0};
}

// Today, tomorrow and the weekly days from the day after tomorrow, as a page read on today shows them.
inline QList<ForecastFixtureDay> ForecastFixtureDays(QDate today, int weeklyDays)
{
    static const char16_t *weathers[] = {u"晴", u"曇り", u"雨", u"曇り時々晴れ", u"雪"};
    QList<ForecastFixtureDay> days;
    for (int i = 0; i < 2 + weeklyDays; ++i) {
        const QDate d = today.addDays(i);
        const QString date = i < 2 ? QStringLiteral("%1月%2日").arg(d.month()).arg(d.day()) : QStringLiteral("%1日").arg(d.day());
        days.append({date, QString::fromUtf16(weathers[i % 5]), QStringLiteral("%1℃").arg(10 + i),
                     QStringLiteral("%1℃").arg(i - 2), QStringLiteral("%1%").arg(10 * i)});
    }
    return days;
}

// A page of lineCount lines (at least 26) holding days: [0] today, [1] tomorrow, then the weekly
// block as far as the line count places one.
inline QByteArray ForecastFixturePage(int lineCount, const QList<ForecastFixtureDay> &days, bool withBom = false)
{
    QStringList lines;
    for (int i = 0; i < lineCount; ++i)
        lines << QStringLiteral("<p>%1</p>").arg(i);
    auto put = [&lines](int index, const QString &text) {
        if (index < lines.size())
            lines[index] = text;
    };
    for (int d = 0; d < 2 && d < days.size(); ++d) {
        put(13 * d + 3, days[d].date);
        put(13 * d + 4, days[d].weather);
        put(13 * d + 6, days[d].high);
        put(13 * d + 8, days[d].low);
        put(13 * d + 12, days[d].rain);
    }
    const ForecastFixtureBlock block = ForecastFixtureBlockFor(lineCount);
    for (int i = 0; i < block.days && 2 + i < days.size(); ++i) {
        const ForecastFixtureDay &day = days[2 + i];
        put(block.date + i, day.date);
        put(block.weather + i, day.weather);
        put(block.high + i, day.high);
        put(block.low + i, day.low);
        put(block.rain + i, day.rain);
    }
    QByteArray bytes = withBom ? QByteArray("\xEF\xBB\xBF") : QByteArray();
    return bytes + lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
}
