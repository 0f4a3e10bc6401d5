/*
 * Turns the text of two kinds of weather page into lists of days. DecodeWeatherPage makes text of
 * the bytes and SplitPageLines makes lines of the text; GetPastWeatherLines then searches the
 * calendar's lines for the markup around each value, while GetForecastLines picks values by line
 * position. Both throw WeatherPageError on a layout or date they cannot read, so a caller gets the
 * complete list or none. Nothing is kept between calls but the constant compiled patterns.
 */
#include "analysis/WeatherPages.h"

#include "common/Conversions.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <limits>

namespace {

std::optional<double> numberOf(const QString &text)
{
    return ParseFloat(text.trimmed());
}

// The number is parsed with 64 bits and checked against int before it is narrowed: a plain cast
// could turn a huge value into an unrelated small one (4294967297 would become 1).
std::optional<int> wholeNumberOf(const QString &text)
{
    const std::optional<qint64> n = ParseInteger(text.trimmed());
    if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*n);
}

// Removes U+0020 only. A tab or a full-width space stays in the text and makes the anchored date
// patterns below fail.
QString withoutBlanks(QStringView text)
{
    QString s = text.toString();
    s.remove(u' ');
    return s;
}

// One forecast value as a number, after its units are taken off.
std::optional<double> forecastNumber(const QString &line)
{
    return numberOf(StripWeatherUnits(line));
}

std::optional<int> forecastWholeNumber(const QString &line)
{
    return wholeNumberOf(StripWeatherUnits(line));
}

// Zero-based indexes into the page's lines. The default of 0 days makes the reading loop run no
// times, so the other members then do not matter.
struct WeeklyBlock {
    int days = 0;
    int date = 0, weather = 0, high = 0, low = 0, rain = 0; // first line of each list
};

// GetForecastLines indexes with these numbers without a further check, so the last line of a block
// must lie inside the page. The smallest counts just hold theirs: with 61 lines the last rain line
// is 56 + 4 = 60, with 64 it is 58 + 5 = 63, with 65 it is 59 + 5 = 64.
WeeklyBlock weeklyBlockFor(int lineCount)
{
    switch (lineCount) {
    case 61:
    case 62:
    case 78: return {5, 31, 36, 42, 49, 56};
    case 64:
    case 80:
    case 82: return {6, 31, 37, 44, 51, 58};
    case 65: return {6, 32, 38, 45, 52, 59};
    default: return {};
    }
}

} // namespace

QString DecodeWeatherPage(const QByteArray &bytes)
{
    QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3);
    // Stateless makes a character cut off at the end of the bytes an error, instead of a rest that
    // waits for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding runs when the result is converted to QString, so hasError tells something only
    // after this line; keeping the result in an auto variable would ask too early.
    QString text = decoder.decode(view);
    if (decoder.hasError())
        throw WeatherPageError(QStringLiteral("UTF-8 の文字として読めないバイトがあります"));
    return text;
}

QStringList SplitPageLines(const QString &text)
{
    // CR LF has to be the first alternative: otherwise it would count as two breaks with an empty
    // line between them, and the fixed line positions would shift.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    QStringList lines = text.split(breaks);
    // Only one empty piece is dropped, so "a\n\n" still gives "a" and an empty line, while an
    // empty text gives no lines at all.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

std::optional<QString> ExtractBetween(QStringView text, QStringView startMarker, QStringView endMarker)
{
    const qsizetype start = text.indexOf(startMarker);
    if (start < 0)
        return std::nullopt;
    const QStringView rest = text.sliced(start + startMarker.size());
    // Handled apart because an empty marker would be found at position 0 and give an empty text
    // instead of the rest.
    if (endMarker.isEmpty())
        return rest.toString();
    const qsizetype end = rest.indexOf(endMarker);
    if (end < 0)
        return std::nullopt;
    return rest.first(end).toString();
}

QString StripWeatherUnits(QString text)
{
    // Only the run of three hyphens goes, so the sign of "-3℃" survives and leaves "-3", while
    // "---℃" leaves an empty text.
    for (const char16_t *unit : {u"---", u"指数：", u"℃", u"%"})
        text.remove(QString::fromUtf16(unit));
    return text;
}

QDate UrlParamsToDate(QStringView query)
{
    static const QRegularExpression form(QStringLiteral("^c=(\\d{4})&m=(\\d{1,2})&d=(\\d{1,2})$"));
    const QRegularExpressionMatch m = form.match(query.toString());
    if (!m.hasMatch())
        return {};
    // The pattern checks only the count of digits; QDate rejects the rest, such as
    // "c=2023&m=2&d=30".
    return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
}

QDate MonthDayToDate(QStringView text, QDate today)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{1,2})月(\\d{1,2})日?$"));
    const QRegularExpressionMatch m = form.match(withoutBlanks(text));
    if (!m.hasMatch() || !today.isValid())
        return {};
    const int month = m.captured(1).toInt();
    const int day = m.captured(2).toInt();
    // Today itself still counts as this year. On 31 December 2023, "1月1日" first gives 1 January
    // 2023, which is past, and so becomes 1 January 2024.
    const QDate date(today.year(), month, day);
    if (!date.isValid() || date >= today)
        return date;
    return QDate(today.year() + 1, month, day); // invalid for 29 February of a common year
}

QDate DayToDate(QStringView text, QDate today)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{1,2})日?$"));
    const QRegularExpressionMatch m = form.match(withoutBlanks(text));
    if (!m.hasMatch() || !today.isValid())
        return {};
    const int day = m.captured(1).toInt();
    const QDate date(today.year(), today.month(), day);
    if (!date.isValid() || date >= today)
        return date;
    // Going through the first of the month lets December roll over into January of the next year.
    // On 31 January 2023, "30日" is past, and February's length cuts it to the 28th.
    const QDate nextMonth = QDate(today.year(), today.month(), 1).addMonths(1);
    return QDate(nextMonth.year(), nextMonth.month(), qMin(day, nextMonth.daysInMonth()));
}

QList<WeatherDay> GetPastWeatherLines(const QString &page, int year, int firstMonth)
{
    const QStringList lines = SplitPageLines(page);
    const QString marker = QString::fromUtf16(PastCalendarMarker);
    qsizetype start = -1;
    for (qsizetype i = 0; i < lines.size() && start < 0; ++i)
        if (lines[i].trimmed().compare(marker, Qt::CaseInsensitive) == 0)
            start = i;
    if (start < 0)
        throw WeatherPageError(QStringLiteral("カレンダーの目印「%1」がありません").arg(marker));
    // The marker's own line is counted among the required lines, which keeps the loop below inside
    // the list.
    if (lines.size() - start < PastCalendarLines)
        throw WeatherPageError(QStringLiteral("カレンダーの途中でページが終わっています（目印から %1 行、%2 行が必要）")
                                   .arg(lines.size() - start)
                                   .arg(PastCalendarLines));

    QList<QDate> dates;
    QStringList icons;
    QStringList highs;
    QStringList lows;
    for (qsizetype i = start; i < start + PastCalendarLines; ++i) {
        const QString &line = lines[i];
        // The markers are looked for line by line, so a line adds at most one entry to each list,
        // and markup spread over two lines is not found.
        if (const std::optional<QString> query = ExtractBetween(line, u"html?", u"\"><img")) {
            const QDate date = UrlParamsToDate(*query);
            if (!date.isValid())
                throw WeatherPageError(QStringLiteral("日付のリンク「%1」から日付を作れません").arg(*query));
            dates << date;
        }
        if (const std::optional<QString> icon = ExtractBetween(line, u"forcast/", u".gif"))
            icons << *icon;
        if (const std::optional<QString> high = ExtractBetween(line, u"#ff3300\">", u"</"))
            highs << *high;
        if (const std::optional<QString> low = ExtractBetween(line, u"#0066ff\">", u"</"))
            lows << *low;
    }
    // The lists are joined by index alone. Equal lengths keep the joining loop in bounds and catch
    // a value that is missing for some day, which would shift the later ones.
    if (icons.size() != dates.size() || highs.size() != dates.size() || lows.size() != dates.size())
        throw WeatherPageError(QStringLiteral("日付 %1 件、天気 %2 件、最高気温 %3 件、最低気温 %4 件で数が合いません")
                                   .arg(dates.size())
                                   .arg(icons.size())
                                   .arg(highs.size())
                                   .arg(lows.size()));

    const QDate first(year, firstMonth, 1);
    // For 2023 and month 11, two months on is 1 January 2024, and a day less gives 31 December
    // 2023.
    const QDate last = first.isValid() ? first.addMonths(2).addDays(-1) : QDate();
    QList<WeatherDay> days;
    days.reserve(dates.size());
    for (qsizetype i = 0; i < dates.size(); ++i) {
        if (!first.isValid() || dates[i] < first || dates[i] > last)
            throw WeatherPageError(QStringLiteral("日付 %1 は求めた %2年%3月・%4月の外にあります")
                                       .arg(ShortDateText(dates[i]))
                                       .arg(year)
                                       .arg(firstMonth)
                                       .arg(firstMonth + 1));
        WeatherDay day;
        day.date = dates[i];
        day.weather = icons[i].trimmed();
        day.high = numberOf(highs[i]);
        day.low = numberOf(lows[i]);
        days << day;
    }
    return days;
}

QList<WeatherDay> GetForecastLines(const QStringList &lines, QDate today)
{
    const int count = int(lines.size());
    // The highest index read for the two days is 13 + 12 = 25, hence 26 lines.
    constexpr int needed = 13 + 12 + 1; // tomorrow's rain is the last fixed line
    if (count < needed)
        throw WeatherPageError(QStringLiteral("ページが %1 行しかありません（今日と明日の予報に %2 行が必要）").arg(count).arg(needed));

    QList<WeatherDay> days;
    for (int d = 0; d < 2; ++d) {
        const int base = 13 * d;
        WeatherDay day;
        day.date = MonthDayToDate(lines[base + 3], today);
        if (!day.date.isValid())
            throw WeatherPageError(QStringLiteral("%1 行目「%2」から%3の日付を作れません")
                                       .arg(base + 4)
                                       .arg(lines[base + 3].trimmed(), d == 0 ? QStringLiteral("今日") : QStringLiteral("明日")));
        day.weather = lines[base + 4].trimmed();
        day.high = forecastNumber(lines[base + 6]);
        day.low = forecastNumber(lines[base + 8]);
        day.rain = forecastWholeNumber(lines[base + 12]);
        days << day;
    }

    // An unlisted line count is no error: the result then holds just today and tomorrow.
    const WeeklyBlock week = weeklyBlockFor(count);
    for (int i = 0; i < week.days; ++i) {
        WeatherDay day;
        day.date = DayToDate(lines[week.date + i], today);
        if (!day.date.isValid())
            throw WeatherPageError(QStringLiteral("%1 行目「%2」から週間予報の日付を作れません")
                                       .arg(week.date + i + 1)
                                       .arg(lines[week.date + i].trimmed()));
        day.weather = lines[week.weather + i].trimmed();
        day.high = forecastNumber(lines[week.high + i]);
        day.low = forecastNumber(lines[week.low + i]);
        day.rain = forecastWholeNumber(lines[week.rain + i]);
        days << day;
    }
    return days;
}
