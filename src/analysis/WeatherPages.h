#pragma once

#include "data/WeatherLog.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <stdexcept>

// Reading the weather service's pages: the past-weather calendar of a month and the forecast of a
// weather point. Every routine here is a plain function of the page's text (and of today's date
// where the page gives days without a year); nothing is fetched or stored.

// A page that cannot be fetched or read: the message, in Japanese, names the page and the cause.
class WeatherPageError : public std::runtime_error {
public:
    explicit WeatherPageError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// The page's bytes as text: UTF-8, after a byte-order mark when there is one. Raises
// WeatherPageError when the bytes are no UTF-8.
QString DecodeWeatherPage(const QByteArray &bytes);
// The lines of a text, split at CR LF, LF or CR; a line break at the very end starts no further line.
QStringList SplitPageLines(const QString &text);

// The text after the first start marker up to the first end marker after it (the rest of the text
// when the end marker is empty); nullopt when the start marker is missing or no end marker follows.
std::optional<QString> ExtractBetween(QStringView text, QStringView startMarker, QStringView endMarker);
// The text without any "---", "指数：", "℃" and "%".
QString StripWeatherUnits(QString text);
// The day of a calendar link's query "c=2023&m=1&d=5"; an invalid date when it forms none.
QDate UrlParamsToDate(QStringView query);
// The date of a forecast's "5月3日" (blanks ignored): that day of today's year, or of the next year
// when it is already past. An invalid date when the text is no month and day, or the day does not
// exist in the year it falls in (29 February of a year without it).
QDate MonthDayToDate(QStringView text, QDate today);
// The date of a forecast's "3日": that day of today's month, or of the next month when it is
// already past (cut to that month's length). An invalid date when the text is no day of today's
// month.
QDate DayToDate(QStringView text, QDate today);

// The line that opens the calendar of a past-weather page.
inline constexpr char16_t PastCalendarMarker[] = u"<!---calendar--->";
// How many lines from the marker on hold the calendar.
inline constexpr int PastCalendarLines = 281;

// The days of a past-weather page asked for the two months starting with firstMonth of year (the
// page of month 11 shows November and December). Within the calendar's lines, each link to a day,
// each weather icon, each high (in red) and each low (in blue) is taken in page order, and the n-th
// of each make the n-th day: date, weather = the icon's base name ("sun"), high and low as numbers
// (nullopt when the page shows none, "---"). Raises WeatherPageError (the cause only) when the marker
// is missing, the page ends before the calendar's lines, the four lists differ in length, a link
// forms no date, or a date lies outside the two months.
QList<WeatherDay> GetPastWeatherLines(const QString &page, int year, int firstMonth);

// The days of a forecast page read on today: today's and tomorrow's from their fixed lines
// (date "5月3日" on line 13d+3, then weather, high, low and rain on lines 13d+4, 6, 8 and 12), then
// the weekly block, whose place the number of lines gives (61, 62 or 78 lines: five days; 64, 80 or
// 82, and 65 one line lower: six days; any other count: none). High, low and rain are read as
// numbers after StripWeatherUnits (nullopt when none is left). Raises WeatherPageError (the cause
// only) when the page is too short for today and tomorrow or a date line gives no date.
QList<WeatherDay> GetForecastLines(const QStringList &lines, QDate today);
