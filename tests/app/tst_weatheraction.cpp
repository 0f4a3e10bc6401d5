// The main window's weather actions against a loopback server, on both engines: "Web天気取得"
// fetches the forecast into the weather log, "過去天気情報取得" opens the past-weather dialog.
#include "PrivateHome.h"
#include "SessionFixture.h"
#include "TestDatabase.h"
#include "WeatherFixtures.h"
#include "WeatherServer.h"

#include "analysis/ui/Registrations.h"
#include "app/ui/MainWindow.h"
#include "common/AppPaths.h"
#include "common/Conversions.h"
#include "common/Messages.h"
#include "data/DataModule.h"
#include "data/DbQuery.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/WindowRegistry.h"

#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace {

// Holds the codes 13 and 4410 that init() stores as prefecture and city, so a test that expects
// this request also checks that the address is built from the chosen place.
const QString kForecast = QStringLiteral("/weather/jp/13/4410/13201.html");

// Sets the place the forecast is fetched for. The UPDATE has no WHERE, so it relies on FoundInfo
// already holding its row: on an empty table it would change nothing. Both values are a code, a
// space and a name.
void choosePlace(Db &db, const QString &pref, const QString &city)
{
    DbQuery q(db, QStringLiteral("UPDATE FoundInfo SET prefcode = ?, citycode = ?"));
    q.bind(0, pref).bind(1, city).exec();
}

// Reads the log as one text per day, in the order date, tenki, kionH, kionL, kousui. The sort by
// date lets the tests compare rows by position, whatever order they were inserted in.
QStringList logRows(Db &db)
{
    QStringList out;
    DbQuery q(db, QStringLiteral("SELECT Adate, tenki, kionH, kionL, kousui FROM tenki ORDER BY Adate"));
    q.exec();
    while (q.next())
        out << QStringLiteral("%1 %2 %3 %4 %5")
                   .arg(ShortDateText(q.date(0)), q.text(1), FloatToStrSafe(q.real(2)), FloatToStrSafe(q.real(3)), q.text(4));
    return out;
}

// The path is derived from the settings file, so it stays inside the private home set up by
// initTestCase().
QString forecastTextFile()
{
    return QFileInfo(GetIniFileName()).absolutePath() + QStringLiteral("/Yahoo.txt");
}

} // namespace

class tst_WeatherAction : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { UsePrivateTestHome(); }
    void initTestCase_data() { AddEngineRows(); }
    void init();
    void cleanup();
    void fetchesTheForecast();
    void failureWritesNothing_data();
    void failureWritesNothing();
    void busyFlagStopsTheFetch();
    void noSecondFetchWhileWaiting();
    void editWeatherOpensThePastWeatherDialog();

private:
    // m_services is built on *m_dm, and m_main on *m_services and *m_registry, so this order
    // matters both in init() and, reversed, in cleanup().
    std::unique_ptr<TestDatabase> m_t;
    std::unique_ptr<ScriptedMessages> m_messages;
    std::unique_ptr<Tdm> m_dm;
    std::unique_ptr<Services> m_services;
    std::unique_ptr<WindowRegistry> m_registry;
    std::unique_ptr<TfmMain> m_main;
    std::unique_ptr<WeatherServer> m_server;
    // Object names of the dialogs the main window asked to run, in order.
    QStringList m_dialogs;
    // The window reads this through weatherToday at each call, so a test moves to another day just
    // by assigning it.
    QDate m_today;
};

// Builds a fresh database, window and server for each test row on each engine, so no row sees the
// log or the place of another.
void tst_WeatherAction::init()
{
    QFETCH_GLOBAL(DbEngine, engine);
    m_t = std::make_unique<TestDatabase>(engine, TestSchema::Current);
    choosePlace(m_t->db(), QStringLiteral("13 東京都"), QStringLiteral("4410 東京（東京）"));
    m_messages = std::make_unique<ScriptedMessages>();
    m_dm = std::make_unique<Tdm>();
    m_services = std::make_unique<Services>(*m_dm);
    m_registry = std::make_unique<WindowRegistry>();
    RegisterAnalysisWindows(*m_registry);
    m_main = std::make_unique<TfmMain>(*m_services, *m_registry);
    m_dialogs.clear();
    // Stands in for running the dialog: it notes the name and answers Rejected at once, so no
    // modal dialog waits for a user.
    m_main->dialogRunner = [this](QDialog &d) {
        m_dialogs << d.objectName();
        return int(QDialog::Rejected);
    };
    // Two days before the end of January, so that a seven-day forecast runs on into February: 30
    // January to 5 February.
    m_today = QDate(2024, 1, 30);
    m_main->weatherToday = [this] { return m_today; };
    m_server = std::make_unique<WeatherServer>();
    PointSessionAt(*m_dm, *m_t);
    QVERIFY(m_dm->connectDatabase());
    // Sends the fetch to the loopback server. It is written after the session has been pointed at
    // the test database, and the "address" failure row overwrites it later.
    m_dm->ini().writeString(QStringLiteral("Weather"), QStringLiteral("ForecastAddress"), m_server->address());
    m_dm->ini().writeInteger(QStringLiteral("Weather"), QStringLiteral("Timeout"), 600);
    // The private home is set up once for the whole run, so a file from an earlier test would
    // still be there and could satisfy the size check in fetchesTheForecast().
    QFile::remove(forecastTextFile());
}

// Takes things down from the user to the used: the window before the registry and services it was
// built on, the services before the data module, and the test database last.
void tst_WeatherAction::cleanup()
{
    m_main.reset();
    m_server.reset();
    m_registry.reset();
    m_services.reset();
    m_dm.reset();
    m_messages.reset();
    m_t.reset();
}

// Two days' fetches: the second overwrites the days both hold, except a figure it gives as "---".
void tst_WeatherAction::fetchesTheForecast()
{
    m_server->serve(kForecast, ForecastFixturePage(61, ForecastFixtureDays(m_today, 5)));
    m_main->execute(QStringLiteral("eWeather"));
    QCOMPARE(m_messages->texts(), QStringList());
    QCOMPARE(m_server->requests(), QStringList{kForecast});
    QCOMPARE(m_main->panelText(0), QStringLiteral("天気情報 7 件取得しました。"));
    QCOMPARE(m_main->panelText(1), QStringLiteral("7/7"));
    QStringList expected;
    // The weather codes repeat after five days while the figures go on: day 0 is "2024/01/30 1 10
    // -2 0", and day 6 is "2024/02/05 8 16 4 60".
    for (int i = 0; i < 7; ++i)
        expected << QStringLiteral("%1 %2 %3 %4 %5")
                        .arg(ShortDateText(m_today.addDays(i)))
                        .arg(QList<int>{1, 8, 15, 9, 23}[i % 5])
                        .arg(10 + i)
                        .arg(i - 2)
                        .arg(10 * i);
    QCOMPARE(logRows(m_t->db()), expected);
    QVERIFY(QFile(forecastTextFile()).size() > 0);

    // The same window fetches again a day later. The new page covers 31 January to 6 February, so
    // six days overlap the log and one is new.
    m_today = m_today.addDays(1);
    QList<ForecastFixtureDay> next = ForecastFixtureDays(m_today, 5);
    // This is 31 January, which the first fetch logged as "8 11 -1 10". The new page gives it
    // weather 1, low -2 and kousui 0 but no high, hence the row "1 11 -2 0" below.
    next[0].high = QStringLiteral("---");
    m_server->serve(kForecast, ForecastFixturePage(61, next));
    m_main->execute(QStringLiteral("eWeather"));
    // Seven days were fetched and the log now holds eight, as the row count below confirms.
    QCOMPARE(m_main->panelText(1), QStringLiteral("7/8"));
    const QStringList rows = logRows(m_t->db());
    QCOMPARE(rows.size(), 8);
    QCOMPARE(rows[1], QStringLiteral("2024/01/31 1 11 -2 0")); // yesterday's high stays, the rest is today's
    QCOMPARE(rows[2], QStringLiteral("2024/02/01 8 11 -1 10"));
}

void tst_WeatherAction::failureWritesNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    // Number of requests the server should see; 0 means the fetch is refused before anything is
    // sent.
    QTest::addColumn<int>("asked");
    QTest::addColumn<QString>("textFile"); // what the forecast's text file holds afterwards
    // No branch of failureWritesNothing() handles this kind, so no page is served and the server's
    // own answer is the failure.
    QTest::newRow("404") << "404" << "天気情報の取得に失敗しました。\n天気予報：サーバーの応答が HTTP 404 でした。" << 1
                         << "empty";
    // The page arrives and is stored in the text file before its days are read, so the file keeps
    // the page although the log gets nothing.
    QTest::newRow("29 February read on 1 March") << "leap day"
                                                  << "天気情報の取得に失敗しました。\n天気予報：4 行目「2月29日」から今日の日付を作れません。" << 1
                                                  << "page";
    // No request is sent, yet the text file is emptied. That sets it apart from the two rows
    // below, where the missing place stops the action before the file is touched.
    QTest::newRow("address no URL") << "address"
                                    << "天気情報の取得に失敗しました。\n設定 [Weather] ForecastAddress の「localhost」は http:// "
                                       "または https:// で始まるサーバーのアドレスではありません。"
                                    << 0 << "empty";
    QTest::newRow("city code 999") << "city 999" << "都市コードの選択が必要です。" << 0 << "old";
    QTest::newRow("no prefecture") << "no prefecture" << "都市コードの選択が必要です。" << 0 << "old";
}

void tst_WeatherAction::failureWritesNothing()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QFETCH(int, asked);
    QFETCH(QString, textFile);
    // Gives the log a row that a failed fetch could damage. It is stored for 30 January, before
    // the leap day case moves m_today.
    DbQuery stored(m_t->db(), QStringLiteral("INSERT INTO tenki (Adate, tenki, kionH, kionL, kousui) VALUES (?, 8, 10, 2, 50)"));
    stored.bind(0, m_today).exec();
    const QStringList before = logRows(m_t->db());
    // A marker text: if it is still there afterwards, the failure did not write to the panel.
    m_main->setPanelText(0, QStringLiteral("前の表示"));
    if (kind == u"leap day") {
        m_today = QDate(2024, 3, 1);
        QList<ForecastFixtureDay> days = ForecastFixtureDays(m_today, 5);
        days[0].date = QStringLiteral("2月29日");
        m_server->serve(kForecast, ForecastFixturePage(61, days));
    } else if (kind == u"address") {
        m_dm->ini().writeString(QStringLiteral("Weather"), QStringLiteral("ForecastAddress"), QStringLiteral("localhost"));
    } else if (kind == u"city 999") {
        // The place changes after init() has connected, so the expected message also shows that
        // the fetch does not rely on the place stored at that time.
        choosePlace(m_t->db(), QStringLiteral("13 東京都"), QStringLiteral("999 どこか"));
    } else if (kind == u"no prefecture") {
        choosePlace(m_t->db(), QString(), QStringLiteral("4410 東京（東京）"));
    }
    // Known old content lets the check at the end tell a file left alone ("old") from one that was
    // emptied ("empty").
    QFile old(forecastTextFile());
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old page\r\n");
    old.close();

    m_main->execute(QStringLiteral("eWeather"));
    QCOMPARE(m_messages->texts(), QStringList{message});
    QCOMPARE(m_server->requests().size(), asked);
    QCOMPARE(logRows(m_t->db()), before);
    QCOMPARE(m_main->panelText(0), QStringLiteral("前の表示"));
    // A fetch replaces the text file, with nothing when it failed; no fetch leaves it.
    QFile file(forecastTextFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    if (textFile == u"page")
        QVERIFY(text.startsWith("<p>0</p>\r\n<p>1</p>\r\n"));
    else
        QCOMPARE(text, textFile == u"old" ? QByteArray("old page\r\n") : QByteArray());
}

void tst_WeatherAction::busyFlagStopsTheFetch()
{
    // A good page is served, so without the flag the fetch would succeed; the empty results below
    // can then only come from the flag.
    m_server->serve(kForecast, ForecastFixturePage(61, ForecastFixtureDays(m_today, 5)));
    m_dm->flags.DatabaseOpening = true;
    m_main->execute(QStringLiteral("eWeather"));
    // Cleared before the checks, because a failing QCOMPARE returns at once and would leave the
    // flag set while the window is taken down.
    m_dm->flags.DatabaseOpening = false;
    QCOMPARE(m_server->requests(), QStringList());
    QCOMPARE(m_messages->texts(), QStringList());
    QCOMPARE(logRows(m_t->db()), QStringList());
}

// The action chosen again while the page is awaited starts nothing.
void tst_WeatherAction::noSecondFetchWhileWaiting()
{
    m_server->serve(kForecast, ForecastFixturePage(61, ForecastFixtureDays(m_today, 5)));
    bool again = false;
    // Runs while the first execute() is still waiting for its page, which is the moment a user
    // could choose the action again.
    m_server->onRequest = [this, &again](const QString &) {
        // Without this guard a second fetch that did go out would call the hook again and nest
        // without end, instead of showing up as an extra request.
        if (again)
            return;
        again = true;
        QVERIFY(m_dm->flags.DatabaseOpening);
        m_main->execute(QStringLiteral("eWeather"));
    };
    m_main->execute(QStringLiteral("eWeather"));
    // Proves that the hook ran; otherwise the single request below would say nothing about the
    // second attempt.
    QVERIFY(again);
    QCOMPARE(m_server->requests(), QStringList{kForecast});
    QCOMPARE(m_main->panelText(0), QStringLiteral("天気情報 7 件取得しました。"));
    // The flag seen set inside the hook must be released once the fetch ends, or later fetches
    // would be refused as in busyFlagStopsTheFetch().
    QVERIFY(!m_dm->flags.DatabaseOpening);
}

// The dialog is recognised by the object name that dialogRunner noted. The runner answers
// Rejected, so this also covers closing it without a message.
void tst_WeatherAction::editWeatherOpensThePastWeatherDialog()
{
    m_main->execute(QStringLiteral("editWeather"));
    QCOMPARE(m_dialogs, QStringList{QStringLiteral("fmTenki")});
    QCOMPARE(m_messages->texts(), QStringList());
}

// The main window is a widget and needs a QApplication, which this macro creates.
QTEST_MAIN(tst_WeatherAction)
#include "tst_weatheraction.moc"
