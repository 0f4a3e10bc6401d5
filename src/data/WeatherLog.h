#pragma once

#include "data/DbQuery.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

class Db;

// The weather log (table tenki): one row per day, kept from the weather service's pages.

// One day as a page of the weather service gives it. A figure that the page does not give as a
// number ("---") is nullopt.
struct WeatherDay {
    QDate date;
    QString weather; // the forecast's weather text (or code), or the past page's icon name
    std::optional<double> high;
    std::optional<double> low;
    std::optional<int> rain; // percent; the past pages carry none
    bool operator==(const WeatherDay &) const = default;
};

// Gives the forecast days of a place (prefecture code, weather-point code). Errors of the fetch
// and of the page are raised to the caller of UpdateWeatherLog.
using ForecastSource = std::function<QList<WeatherDay>(const QString &prefCode, const QString &pointCode)>;

// The one statement that writes a day into tenki, by its date: a stored day is updated, a new one
// inserted. The weather code is written as given. A temperature or rain figure that is nullopt
// leaves what a stored day holds and is 0 in a new day. With Rain::Leave (the past pages carry no
// rain) kousui is left as it is, and empty in a new day. free1 is never touched.
class WeatherLogWriter {
public:
    enum class Rain { Write, Leave };
    WeatherLogWriter(Db &db, Rain rain);
    // Raises DbError.
    void write(const WeatherDay &day, int weatherCode);

private:
    DbQuery m_upsert;
    Rain m_rain;
};

// The weather code of a forecast's weather text: a whole number as it stands, or the code of a
// name of WeatherNames, else 0.
int ForecastWeatherCode(QStringView text);

struct WeatherLogUpdate {
    bool placeChosen = false; // the company settings name a weather region and point
    int fetched = 0;          // forecast days received
    int stored = 0;           // days written to the log
};

// Fetches the forecast of the place chosen in the company settings (FoundInfo.prefcode and
// citycode, whose first comma-text items are the codes; "0" means not chosen, and then nothing is
// fetched) and stores each day in tenki through WeatherLogWriter, with the weather code of
// ForecastWeatherCode. A day without a valid date, or one that the database refuses, is skipped
// and the next one follows; the result tells how many were stored. Nothing is written when the
// source raises.
WeatherLogUpdate UpdateWeatherLog(Db &db, const ForecastSource &forecast);

// The status-bar text of an update: "天気情報 N 件取得しました。" with the days stored, and a
// notice when days could not be stored.
QString WeatherLogStatusText(const WeatherLogUpdate &update);
