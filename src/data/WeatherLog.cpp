/*
 * Turns forecast days into rows of tenki and the outcome into a status text. UpdateWeatherLog
 * reads the place from the company settings, has the caller's source fetch its days, then passes
 * each dated day through ForecastWeatherCode to one WeatherLogWriter, whose prepared upsert is
 * reused for the whole run. The counts gathered on the way are what WeatherLogStatusText words for
 * the user.
 */
#include "data/WeatherLog.h"

#include "common/Conversions.h"
#include "common/FixedLists.h"
#include "data/Db.h"
#include "data/DbError.h"
#include "data/DbTransaction.h"
#include "data/FoundInfo.h"

#include <limits>

WeatherLogWriter::WeatherLogWriter(Db &db, Rain rain)
    // The :...Set parameters are NULL where the day gives no figure: the stored one stays.
    : m_upsert(db, QStringLiteral("INSERT INTO tenki (Adate, tenki, kionH, kionL, kousui) "
                                  "VALUES (:Adate, :tenki, :kionH, :kionL, :kousui) "
                                  "ON CONFLICT (Adate) DO UPDATE SET tenki = excluded.tenki, "
                                  "kionH = COALESCE(:setHigh, tenki.kionH), kionL = COALESCE(:setLow, tenki.kionL), "
                                  "kousui = COALESCE(:setRain, tenki.kousui)")),
      m_rain(rain)
{
}

void WeatherLogWriter::write(const WeatherDay &day, int weatherCode)
{
    const bool withRain = m_rain == Rain::Write;
    // Each figure is bound twice: for the insert, with 0 for a missing temperature, and for the
    // update, as NULL. With 12.5 stored and no high given, COALESCE(NULL, 12.5) keeps 12.5, while
    // a given 0.0 replaces it.
    m_upsert.bind(QStringLiteral(":Adate"), day.date)
        .bind(QStringLiteral(":tenki"), weatherCode)
        .bind(QStringLiteral(":kionH"), day.high.value_or(0.0))
        .bind(QStringLiteral(":kionL"), day.low.value_or(0.0))
        .bind(QStringLiteral(":kousui"), withRain ? std::optional<int>(day.rain.value_or(0)) : std::nullopt)
        .bind(QStringLiteral(":setHigh"), day.high)
        .bind(QStringLiteral(":setLow"), day.low)
        .bind(QStringLiteral(":setRain"), withRain ? day.rain : std::nullopt);
    m_upsert.exec();
}

int ForecastWeatherCode(QStringView text)
{
    const QStringView item = text.trimmed();
    // A number is not checked against WeatherNames; one outside int, such as 3000000000, gives 0
    // instead of being cut short.
    if (const std::optional<qint64> code = ParseInteger(item))
        return *code >= std::numeric_limits<int>::min() && *code <= std::numeric_limits<int>::max() ? int(*code) : 0;
    // Starts at 1 because 0 is also the answer for an unknown name.
    for (std::size_t i = 1; i < WeatherNames.size(); ++i)
        if (WeatherNames[i] == item)
            return int(i);
    return 0;
}

WeatherLogUpdate UpdateWeatherLog(Db &db, const ForecastSource &forecast)
{
    WeatherLogUpdate result;
    const FoundInfoRow company = ReadFoundInfo(db);
    const QString prefCode = GetCommaField(0, company.prefcode);
    const QString pointCode = GetCommaField(0, company.citycode);
    if (prefCode == u"0" || pointCode == u"0")
        return result;
    result.placeChosen = true;

    // The whole page is read before anything is written: a page that fails writes nothing.
    const QList<WeatherDay> days = forecast(prefCode, pointCode);
    result.fetched = int(days.size());
    if (days.isEmpty())
        return result;

    DbTransaction tx(db);
    WeatherLogWriter writer(db, WeatherLogWriter::Rain::Write);
    for (const WeatherDay &day : days) {
        if (!day.date.isValid())
            continue;
        // A transaction per day inside tx, so that a refused day is undone alone and the days
        // before it stay for the final commit.
        DbTransaction one(db);
        try {
            writer.write(day, ForecastWeatherCode(day.weather));
            one.commit();
            ++result.stored;
        } catch (const DbError &) {
            one.rollback(); // this day is skipped; the next one follows
        }
    }
    tx.commit();
    return result;
}

QString WeatherLogStatusText(const WeatherLogUpdate &update)
{
    // Nothing fetched is not a failure here: it falls through and reports 0 days.
    if (update.fetched > 0 && update.stored == 0)
        return QStringLiteral("天気情報を保存できませんでした。");
    QString text = QStringLiteral("天気情報 %1 件取得しました。").arg(update.stored);
    // With 7 fetched and 5 stored, the notice counts 2, undated days among them.
    if (update.stored < update.fetched)
        text += QStringLiteral("（%1 件は保存できませんでした）").arg(update.fetched - update.stored);
    return text;
}
