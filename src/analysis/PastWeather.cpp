/*
 * Fetches past weather in blocks of two months and stores the days in the table tenki.
 * FetchPastWeather turns a page failure into an error text on its block, so the other blocks still
 * arrive. StorePastWeatherDays writes the usable days in one transaction, with icon names turned
 * into codes by PastIconCode.
 */
#include "analysis/PastWeather.h"

#include "analysis/WeatherPages.h"
#include "data/Db.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"

namespace {

int rowCount(Db &db)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM tenki")).toInt();
}

} // namespace

int PastBlockFirstMonth(int block)
{
    // Block 0 starts in month 1, block 5 in month 11.
    return 2 * block + 1;
}

QString PastBlockCaption(int block)
{
    const int first = PastBlockFirstMonth(block);
    // The width of 2 pads one-digit months with a blank, so captions line up.
    return QStringLiteral("%1月・%2月").arg(first, 2).arg(first + 1, 2);
}

int PastIconCode(QStringView icon)
{
    if (icon == u"sun")
        return 1;
    if (icon == u"clouds")
        return 8;
    if (icon == u"rain")
        return 15;
    if (icon == u"snow")
        return 23;
    // An unknown or empty icon name gives 0; the day is still written.
    return 0;
}

QList<PastWeatherBlock> FetchPastWeather(const WeatherServiceSettings &settings, const QString &prefCode,
                                         const QString &pointCode, int year, const QList<int> &firstMonths,
                                         const std::function<void(int done)> &afterBlock)
{
    QList<PastWeatherBlock> blocks;
    for (int month : firstMonths) {
        PastWeatherBlock block;
        block.month = month;
        const QString page = PastPageName(year, month);
        try {
            const QUrl url = PastWeatherUrl(settings, prefCode, pointCode, year, month);
            const QByteArray bytes = FetchWeatherPage(url, settings.timeoutSeconds, page);
            try {
                block.days = GetPastWeatherLines(DecodeWeatherPage(bytes), year, month);
            } catch (const WeatherPageError &e) {
                // Decoding and parsing errors get the page name here; FetchWeatherPage was handed
                // it already.
                throw WeatherPageError(QStringLiteral("%1：%2。").arg(page, e.message()));
            }
        } catch (const WeatherPageError &e) {
            block.days.clear();
            block.error = e.message();
        }
        blocks << block;
        // Failed blocks count as done too.
        if (afterBlock)
            afterBlock(int(blocks.size()));
    }
    return blocks;
}

PastWeatherStore StorePastWeatherDays(Db &db, const QList<WeatherDay> &days)
{
    PastWeatherStore result;
    DbTransaction tx(db);
    // Both counts are taken inside the transaction, so their difference shows the rows these
    // writes added.
    result.rowsBefore = rowCount(db);
    WeatherLogWriter writer(db, WeatherLogWriter::Rain::Leave);
    for (const WeatherDay &day : days) {
        // A skipped day is not written at all, so a row already stored for it stays as it is.
        if (!day.date.isValid() || !day.high || !day.low) {
            ++result.skipped;
            continue;
        }
        writer.write(day, PastIconCode(day.weather));
        ++result.written;
    }
    result.rowsAfter = rowCount(db);
    tx.commit();
    return result;
}
