#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class Db;

// The daily weather log (table tenki) kept from the weather service's forecast.

// Gives the forecast lines of a place (prefecture code, weather-point code), one per day, each
// "date,weather,high,low,rain" with the date in the short form "yyyy/MM/dd". Errors of the fetch
// are raised to the caller of UpdateWeatherLog.
using ForecastSource = std::function<QStringList(const QString &prefCode, const QString &pointCode)>;

struct WeatherLogUpdate {
    bool placeChosen = false; // the company settings name a weather region and point
    int fetched = 0;          // forecast lines received
    int stored = 0;           // days written to the log
};

// Fetches the forecast of the place chosen in the company settings (FoundInfo.prefcode and
// citycode, whose first comma-text items are the codes; "0" means not chosen, and then nothing is
// fetched) and stores each day in tenki: a day already there is overwritten, a new one appended.
// Per line: the date must be a date, or the line is skipped; the weather code is read as a whole
// number, or as the code of a name of WeatherNames, else 0; the temperatures as numbers and the rain
// figure as a whole number, 0 when they are none. A line that cannot be stored is skipped and the
// next one follows; the result tells how many were.
WeatherLogUpdate UpdateWeatherLog(Db &db, const ForecastSource &forecast);

// The status-bar text of an update: "天気情報 N 件取得しました。" with the days stored, and a
// notice when days could not be stored.
QString WeatherLogStatusText(const WeatherLogUpdate &update);
