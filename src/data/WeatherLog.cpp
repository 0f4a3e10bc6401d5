#include "data/WeatherLog.h"

#include "common/Conversions.h"
#include "common/FixedLists.h"
#include "data/Db.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/FoundInfo.h"

#include <QDate>

#include <limits>

namespace {

int weatherCode(const QString &item)
{
    if (const std::optional<qint64> code = ParseInteger(item))
        return *code >= std::numeric_limits<int>::min() && *code <= std::numeric_limits<int>::max() ? int(*code) : 0;
    for (std::size_t i = 0; i < WeatherNames.size(); ++i)
        if (i > 0 && WeatherNames[i] == item)
            return int(i);
    return 0;
}

} // namespace

WeatherLogUpdate UpdateWeatherLog(Db &db, const ForecastSource &forecast)
{
    WeatherLogUpdate result;
    const FoundInfoRow company = ReadFoundInfo(db);
    const QString prefCode = GetCommaField(0, company.prefcode);
    const QString pointCode = GetCommaField(0, company.citycode);
    if (prefCode == u"0" || pointCode == u"0")
        return result;
    result.placeChosen = true;

    const QStringList lines = forecast(prefCode, pointCode);
    result.fetched = int(lines.size());
    if (lines.isEmpty())
        return result;

    DbTransaction tx(db);
    DbQuery upsert(db, QStringLiteral("INSERT INTO tenki (Adate, tenki, kionH, kionL, kousui) "
                                      "VALUES (:Adate, :tenki, :kionH, :kionL, :kousui) "
                                      "ON CONFLICT (Adate) DO UPDATE SET tenki = excluded.tenki, kionH = excluded.kionH, "
                                      "kionL = excluded.kionL, kousui = excluded.kousui"));
    for (const QString &line : lines) {
        // The items are separated by commas; a weather text may hold blanks.
        QStringList items = line.split(u',');
        for (QString &item : items)
            item = item.trimmed();
        while (items.size() < 5)
            items.append(QString());
        const QDate day = StrToDateSafe(items[0]);
        if (!day.isValid())
            continue;
        DbTransaction one(db);
        try {
            upsert.bind(QStringLiteral(":Adate"), day)
                .bind(QStringLiteral(":tenki"), weatherCode(items[1]))
                .bind(QStringLiteral(":kionH"), StrToFloatSafe(items[2]))
                .bind(QStringLiteral(":kionL"), StrToFloatSafe(items[3]))
                .bind(QStringLiteral(":kousui"), StrToIntSafe(items[4]));
            upsert.exec();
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
    if (update.fetched > 0 && update.stored == 0)
        return QStringLiteral("天気情報を保存できませんでした。");
    QString text = QStringLiteral("天気情報 %1 件取得しました。").arg(update.stored);
    if (update.stored < update.fetched)
        text += QStringLiteral("（%1 件は保存できませんでした）").arg(update.fetched - update.stored);
    return text;
}
