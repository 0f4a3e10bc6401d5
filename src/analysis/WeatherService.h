#pragma once

#include "data/WeatherLog.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QUrl>

#include <functional>

class IniFile;

// Fetching the weather service's pages. Where the service is and how long a page may take are
// settings ([Weather] in the settings file), so that the program can be pointed at another host.

struct WeatherServiceSettings {
    QString pastAddress = QStringLiteral("http://weather.yahoo.co.jp");      // scheme and host of the past pages
    QString forecastAddress = QStringLiteral("https://weather.yahoo.co.jp"); // and of the forecast pages
    int timeoutSeconds = 15; // one page, from asking to the last byte
};

inline constexpr char16_t WeatherSettingsSection[] = u"Weather";
inline constexpr char16_t PastAddressKey[] = u"PastAddress";
inline constexpr char16_t ForecastAddressKey[] = u"ForecastAddress";
inline constexpr char16_t TimeoutKey[] = u"Timeout";

// The settings as the file holds them; a missing key (or a time outside 1 to 600 seconds) gives the
// default.
WeatherServiceSettings ReadWeatherServiceSettings(const IniFile &ini);

// The addresses of a month's past page and of a point's forecast page. Raises WeatherPageError
// naming the setting when its base address is no http or https address of a host.
QUrl PastWeatherUrl(const WeatherServiceSettings &settings, const QString &prefCode, const QString &pointCode, int year,
                    int month);
QUrl ForecastUrl(const WeatherServiceSettings &settings, const QString &prefCode, const QString &pointCode);

// No page of the service comes near this size (one is about 100 kB): reading stops past it.
inline constexpr qint64 MaxWeatherPageBytes = 4 * 1024 * 1024;

// One GET of the page; waits at most timeoutSeconds for the whole page, letting window events run
// meanwhile, and holds at most MaxWeatherPageBytes of it. Only an answer of HTTP 200 counts. Raises
// WeatherPageError naming pageName and the cause (no answer or not the whole page in time, a page
// past the size, no connection, another status).
QByteArray FetchWeatherPage(const QUrl &url, int timeoutSeconds, const QString &pageName);

// The name of a past page in messages: "過去天気（2023年1月）".
QString PastPageName(int year, int month);
inline constexpr char16_t ForecastPageName[] = u"天気予報";

// The text file that every forecast fetch writes: the page's lines in code page 932 with CR LF,
// empty when the fetch failed.
inline constexpr char16_t ForecastTextFileName[] = u"Yahoo.txt";

// The forecast source of UpdateWeatherLog on the service: fetches the point's forecast page,
// replaces the text file in textFolder, and reads the days on the date that today gives. Raises
// WeatherPageError naming the page and the cause. A text file that cannot be written keeps its
// older content and is told to textFileFailed (the message for the user); the fetch goes on.
ForecastSource MakeForecastSource(const WeatherServiceSettings &settings, const QString &textFolder,
                                  std::function<QDate()> today,
                                  std::function<void(const QString &)> textFileFailed = {});
