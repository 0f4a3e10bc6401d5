// Five years of past weather (30 two-month pages, 1,826 days) from a loopback server: the fetch of
// the pages, then the parse and store of the fetched pages as the past-weather dialog does them
// (one transaction), next to the floor of the same 1,826 upserts by one prepared statement of
// SQLite's C API in one transaction. Each is the best of a few runs on a fresh database.
//
// Usage: bench_weather [runs]   (default 5)
#include "WeatherFixtures.h"
#include "WeatherServer.h"

#include "analysis/PastWeather.h"
#include "analysis/WeatherPages.h"
#include "analysis/WeatherService.h"
#include "data/Db.h"
#include "data/Schema.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <limits>

namespace {

constexpr int kFirstYear = 2019;
constexpr int kYears = 5;

std::unique_ptr<Db> freshDatabase(const QTemporaryDir &dir)
{
    SqliteOptions options;
    options.create = true;
    std::unique_ptr<Db> db = Db::openFolder(dir.path(), options);
    CreateOrUpgradeDatabase(*db);
    return db;
}

// The same rows written the plainest way: one prepared upsert, one transaction.
qint64 floorRun(const QString &file, const QList<WeatherDay> &days)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr);
    QElapsedTimer t;
    t.start();
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO tenki (Adate, tenki, kionH, kionL, kousui) VALUES (?1, ?2, ?3, ?4, NULL) "
                       "ON CONFLICT (Adate) DO UPDATE SET tenki = excluded.tenki, kionH = excluded.kionH, kionL = excluded.kionL",
                       -1, &st, nullptr);
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (const WeatherDay &day : days) {
        const QByteArray date = day.date.toString(Qt::ISODate).toLatin1();
        sqlite3_bind_text(st, 1, date.constData(), int(date.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 2, PastIconCode(day.weather));
        sqlite3_bind_double(st, 3, *day.high);
        sqlite3_bind_double(st, 4, *day.low);
        if (sqlite3_step(st) != SQLITE_DONE)
            std::fprintf(stderr, "floor: %s\n", sqlite3_errmsg(db));
        sqlite3_reset(st);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(st);
    const qint64 ns = t.nsecsElapsed();
    sqlite3_close(db);
    return ns;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? qMax(1, atoi(argv[1])) : 5;

    WeatherServer server;
    QList<int> months;
    for (int month = 1; month <= 11; month += 2)
        months << month;
    for (int year = kFirstYear; year < kFirstYear + kYears; ++year)
        for (int month : months)
            server.serve(QStringLiteral("/weather/jp/past/13/4410.html?c=%1&m=%2").arg(year).arg(month),
                         PastFixturePage(PastFixtureDays(year, month)));
    WeatherServiceSettings settings;
    settings.pastAddress = server.address();

    qint64 bestFetch = std::numeric_limits<qint64>::max();
    qint64 bestStore = std::numeric_limits<qint64>::max();
    qint64 bestFloor = std::numeric_limits<qint64>::max();
    int stored = 0;
    for (int run = 0; run < runs; ++run) {
        QList<QPair<int, QByteArray>> pages;
        QElapsedTimer fetch;
        fetch.start();
        for (int year = kFirstYear; year < kFirstYear + kYears; ++year)
            for (int month : months)
                pages.append({year * 100 + month,
                              FetchWeatherPage(PastWeatherUrl(settings, QStringLiteral("13"), QStringLiteral("4410"), year, month),
                                               600, PastPageName(year, month))});
        bestFetch = qMin(bestFetch, fetch.nsecsElapsed());

        QTemporaryDir dir;
        std::unique_ptr<Db> db = freshDatabase(dir);
        QElapsedTimer store;
        store.start();
        QList<WeatherDay> days;
        for (const auto &[key, bytes] : pages)
            days += GetPastWeatherLines(DecodeWeatherPage(bytes), key / 100, key % 100);
        const PastWeatherStore result = StorePastWeatherDays(*db, days);
        bestStore = qMin(bestStore, store.nsecsElapsed());
        stored = result.rowsAfter;

        QTemporaryDir floorDir;
        freshDatabase(floorDir).reset();
        bestFloor = qMin(bestFloor, floorRun(floorDir.filePath(QStringLiteral("mensalto.db")), days));
    }
    std::printf("past weather: %d pages, %d days stored (best of %d runs)\n", int(months.size()) * kYears, stored, runs);
    std::printf("  fetch from loopback      %9.2f ms\n", double(bestFetch) / 1e6);
    std::printf("  parse and store          %9.2f ms\n", double(bestStore) / 1e6);
    std::printf("  floor (1 stmt, 1 commit) %9.2f ms\n", double(bestFloor) / 1e6);
    std::printf("  ratio                    %9.2f\n", double(bestStore) / double(bestFloor));
    return stored == 1826 ? 0 : 1;
}
