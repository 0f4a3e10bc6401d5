#pragma once

#include "analysis/WeatherService.h"
#include "data/WeatherLog.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <functional>

class Db;

// The past weather of the store's place, by two-month blocks of one year: each block's days come
// from the service's page of its first month.

// The blocks a year offers, by their first month, with their captions " 1月・ 2月" .. "11月・12月".
inline constexpr int PastBlockCount = 6;
int PastBlockFirstMonth(int block);
QString PastBlockCaption(int block);

// The weather code of a past page's icon: "sun" 1 (晴), "clouds" 8 (曇り), "rain" 15 (雨), "snow"
// 23 (雪), any other 0; letter case counts.
int PastIconCode(QStringView icon);

struct PastWeatherBlock {
    int month = 0;
    QList<WeatherDay> days;
    QString error; // empty when the page was fetched and read; else what went wrong, naming the page
};

// Fetches and reads the page of each first month in turn; a block that fails keeps its error and
// the next one follows. afterBlock (when set) is called after each block with the number done.
QList<PastWeatherBlock> FetchPastWeather(const WeatherServiceSettings &settings, const QString &prefCode,
                                         const QString &pointCode, int year, const QList<int> &firstMonths,
                                         const std::function<void(int done)> &afterBlock = {});

struct PastWeatherStore {
    int rowsBefore = 0; // rows of tenki before the store
    int rowsAfter = 0;  // and after it
    int written = 0;    // days written (added or updated)
    int skipped = 0;    // days without a high or low as a number, left as the log holds them
};

// Stores the days in tenki in one transaction: weather code by PastIconCode, high and low; the rain
// and free1 of a stored day stay, a new day has none. A day without a high or a low is skipped: its
// stored row stays as it is and no new row is added. Raises DbError, and then nothing is stored.
PastWeatherStore StorePastWeatherDays(Db &db, const QList<WeatherDay> &days);
