// Five years of past weather (30 two-month pages, 1,826 days) from a loopback server: the fetch of
// the pages, then the parse and store of the fetched pages as the past-weather dialog does them
// (one transaction), next to the floor of the same 1,826 upserts by one prepared statement of
// SQLite's C API in one transaction, checked to leave the same rows. The store and its floor take
// alternating turns, each on a fresh database, the best of `runs` of each counting.
//
// Usage: bench_weather [runs]   (default 3)
#include "WeatherFixtures.h"
#include "WeatherServer.h"
#include "Turns.h"

#include "analysis/PastWeather.h"
#include "analysis/WeatherPages.h"
#include "analysis/WeatherService.h"
#include "data/Db.h"
#include "data/DbQuery.h"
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

// Every stored day, each column as text, in date order.
QByteArray weatherRows(Db &db)
{
    QByteArray all;
    DbQuery q(db, QStringLiteral("SELECT Adate, tenki, kionH, kionL, kousui FROM tenki ORDER BY Adate"));
    q.exec();
    while (q.next()) {
        for (int c = 0; c < q.columnCount(); ++c)
            all += q.value(c).toString().toUtf8() + '\t';
        all += '\n';
    }
    return all;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? qMax(1, atoi(argv[1])) : 3;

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
    QList<QPair<int, QByteArray>> pages;
    for (int run = 0; run < runs; ++run) {
        pages.clear();
        QElapsedTimer fetch;
        fetch.start();
        for (int year = kFirstYear; year < kFirstYear + kYears; ++year)
            for (int month : months)
                pages.append({year * 100 + month,
                              FetchWeatherPage(PastWeatherUrl(settings, QStringLiteral("13"), QStringLiteral("4410"), year, month),
                                               600, PastPageName(year, month))});
        bestFetch = qMin(bestFetch, fetch.nsecsElapsed());
    }

    // The store and its floor in alternating turns, the best of `runs` of each counting, each on a
    // fresh database made outside the timing; the floor writes the days the program parsed, and
    // both must leave the same table.
    int stored = 0;
    QList<WeatherDay> days;
    QByteArray storedRows, floorRows;
    const TurnTimes best = BestOfAlternatingTurns(
        [&] {
            QTemporaryDir dir;
            std::unique_ptr<Db> db = freshDatabase(dir);
            QElapsedTimer store;
            store.start();
            QList<WeatherDay> parsed;
            for (const auto &[key, bytes] : pages)
                parsed += GetPastWeatherLines(DecodeWeatherPage(bytes), key / 100, key % 100);
            const PastWeatherStore result = StorePastWeatherDays(*db, parsed);
            const double s = store.nsecsElapsed() / 1e9;
            stored = result.rowsAfter;
            days = parsed;
            storedRows = weatherRows(*db);
            return s;
        },
        [&] {
            if (days.isEmpty()) // the floor's first turn comes first: the days it writes, parsed untimed
                for (const auto &[key, bytes] : pages)
                    days += GetPastWeatherLines(DecodeWeatherPage(bytes), key / 100, key % 100);
            QTemporaryDir floorDir;
            std::unique_ptr<Db> db = freshDatabase(floorDir);
            db.reset();
            const double s = floorRun(floorDir.filePath(QStringLiteral("mensalto.db")), days) / 1e9;
            floorRows = weatherRows(*freshDatabase(floorDir));
            return s;
        },
        FirstTurn::Floor, runs);
    if (storedRows != floorRows)
        std::fprintf(stderr, "past weather: the floor's rows differ from the program's\n");
    const double bestStore = best.program * 1e9, bestFloor = best.floor * 1e9;
    std::printf("past weather: %d pages, %d days stored (best of %d runs)\n", int(months.size()) * kYears, stored, runs);
    std::printf("  fetch from loopback      %9.2f ms\n", double(bestFetch) / 1e6);
    std::printf("  parse and store          %9.2f ms\n", bestStore / 1e6);
    std::printf("  floor (1 stmt, 1 commit) %9.2f ms\n", bestFloor / 1e6);
    std::printf("  ratio                    %9.2f\n", best.ratio());
    return stored == 1826 ? 0 : 1;
}
