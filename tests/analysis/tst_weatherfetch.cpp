// Fetching the weather service's pages from a loopback server: the addresses asked, what counts as
// an answer, the settings, and the forecast's text file.
#include "RefusingPort.h"
#include "WeatherFixtures.h"
#include "WeatherServer.h"

#include "analysis/WeatherPages.h"
#include "analysis/WeatherService.h"
#include "common/Cp932.h"
#include "common/IniFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

enum class Answer { Page, NotFound, ServerError, Never, Refused };

template <typename F> QString pageError(F &&f)
{
    try {
        f();
    } catch (const WeatherPageError &e) {
        return e.message();
    }
    return QString();
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

} // namespace

Q_DECLARE_METATYPE(Answer)

class tst_WeatherFetch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fetchAnswers_data();
    void fetchAnswers();
    void addressSettings_data();
    void addressSettings();
    void settingsDefaults();
    void forecastTextFile();
};

void tst_WeatherFetch::fetchAnswers_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QString>("failure");
    QTest::newRow("page") << Answer::Page << QString();
    QTest::newRow("404") << Answer::NotFound << QStringLiteral("過去天気（2023年1月）：サーバーの応答が HTTP 404 でした。");
    QTest::newRow("500") << Answer::ServerError << QStringLiteral("過去天気（2023年1月）：サーバーの応答が HTTP 500 でした。");
    QTest::newRow("never answers") << Answer::Never << QStringLiteral("過去天気（2023年1月）：1 秒以内に応答がありませんでした。");
    QTest::newRow("connection refused") << Answer::Refused << QStringLiteral("過去天気（2023年1月）：サーバーに接続を拒否されました。");
}

void tst_WeatherFetch::fetchAnswers()
{
    QFETCH(Answer, answer);
    QFETCH(QString, failure);
    WeatherServer server;
    QVERIFY(server.listening());
    RefusingPort refusing;
    const QString target = QStringLiteral("/weather/jp/past/13/4410.html?c=2023&m=1");
    const QByteArray body = QStringLiteral("<html>東京</html>").toUtf8();
    switch (answer) {
    case Answer::Page: server.serve(target, body); break;
    case Answer::NotFound: break;
    case Answer::ServerError: server.serve(target, body, 500); break;
    case Answer::Never: server.serveNothing(target); break;
    case Answer::Refused: break;
    }
    WeatherServiceSettings settings;
    settings.pastAddress = answer == Answer::Refused ? QStringLiteral("http://127.0.0.1:%1").arg(refusing.port()) : server.address();
    const QUrl url = PastWeatherUrl(settings, QStringLiteral("13"), QStringLiteral("4410"), 2023, 1);
    QCOMPARE(url.path() + u'?' + url.query(), target);

    QByteArray fetched;
    // The server that never answers is waited for one second; the others have all the time they need.
    const int timeout = answer == Answer::Never ? 1 : 600;
    const QString error = pageError([&] { fetched = FetchWeatherPage(url, timeout, PastPageName(2023, 1)); });
    QCOMPARE(error, failure);
    QCOMPARE(fetched, failure.isEmpty() ? body : QByteArray());
    QCOMPARE(server.requests(), answer == Answer::Refused ? QStringList() : QStringList{target});
}

void tst_WeatherFetch::addressSettings_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("url");
    QTest::newRow("host and port") << "http://127.0.0.1:8080" << "http://127.0.0.1:8080/weather/jp/past/13/4410.html?c=2024&m=11";
    QTest::newRow("trailing slash") << "https://weather.example.jp/"
                                    << "https://weather.example.jp/weather/jp/past/13/4410.html?c=2024&m=11";
    QTest::newRow("no scheme") << "weather.example.jp" << QString();
    QTest::newRow("another scheme") << "ftp://weather.example.jp" << QString();
    QTest::newRow("no host") << "http://" << QString();
    QTest::newRow("empty") << "" << QString();
    QTest::newRow("a query") << "http://weather.example.jp/?x=1" << QString();
}

// A base address that is no address of a host is refused with the setting's name, before anything
// is asked.
void tst_WeatherFetch::addressSettings()
{
    QFETCH(QString, base);
    QFETCH(QString, url);
    WeatherServiceSettings settings;
    settings.pastAddress = base;
    settings.forecastAddress = base;
    QUrl past;
    const QString pastError = pageError([&] { past = PastWeatherUrl(settings, QStringLiteral("13"), QStringLiteral("4410"), 2024, 11); });
    const QString forecastError = pageError([&] { ForecastUrl(settings, QStringLiteral("13"), QStringLiteral("4410")); });
    if (url.isEmpty()) {
        QVERIFY2(pastError.startsWith(QStringLiteral("設定 [Weather] PastAddress の「%1」は").arg(base)), qPrintable(pastError));
        QVERIFY2(forecastError.startsWith(QStringLiteral("設定 [Weather] ForecastAddress の")), qPrintable(forecastError));
    } else {
        QCOMPARE(pastError, QString());
        QCOMPARE(forecastError, QString());
        QCOMPARE(past.toString(), url);
    }
}

void tst_WeatherFetch::settingsDefaults()
{
    IniFile ini;
    const WeatherServiceSettings defaults = ReadWeatherServiceSettings(ini);
    QCOMPARE(defaults.pastAddress, QStringLiteral("http://weather.yahoo.co.jp"));
    QCOMPARE(defaults.forecastAddress, QStringLiteral("https://weather.yahoo.co.jp"));
    QCOMPARE(defaults.timeoutSeconds, 15);
    QCOMPARE(ForecastUrl(defaults, QStringLiteral("13"), QStringLiteral("4410")).toString(),
             QStringLiteral("https://weather.yahoo.co.jp/weather/jp/13/4410/13201.html"));

    ini.parse(QStringLiteral("[Weather]\nPastAddress=http://127.0.0.1:1\nForecastAddress=http://127.0.0.1:2\nTimeout=3\n"));
    const WeatherServiceSettings set = ReadWeatherServiceSettings(ini);
    QCOMPARE(set.pastAddress, QStringLiteral("http://127.0.0.1:1"));
    QCOMPARE(set.forecastAddress, QStringLiteral("http://127.0.0.1:2"));
    QCOMPARE(set.timeoutSeconds, 3);
    ini.writeInteger(QStringLiteral("Weather"), QStringLiteral("Timeout"), 0);
    QCOMPARE(ReadWeatherServiceSettings(ini).timeoutSeconds, 15);
}

// Every forecast fetch replaces the text file: the page's lines in code page 932 with CR LF, or
// nothing after a failed fetch.
void tst_WeatherFetch::forecastTextFile()
{
    WeatherServer server;
    QTemporaryDir folder;
    const QString target = QStringLiteral("/weather/jp/13/4410/13201.html");
    const QDate today(2024, 1, 30);
    const QByteArray page = ForecastFixturePage(63, ForecastFixtureDays(today, 0), true);
    server.serve(target, page);
    WeatherServiceSettings settings;
    settings.forecastAddress = server.address();
    settings.timeoutSeconds = 600;
    const ForecastSource source = MakeForecastSource(settings, folder.path(), [today] { return today; });

    const QList<WeatherDay> days = source(QStringLiteral("13"), QStringLiteral("4410"));
    QCOMPARE(days.size(), 2);
    QCOMPARE(server.requests(), QStringList{target});
    const QString file = folder.filePath(QStringLiteral("Yahoo.txt"));
    const QByteArray written = fileBytes(file);
    QCOMPARE(DecodeCp932(written), QString::fromUtf8(page.mid(3)));
    QVERIFY(written.contains("1\x8c\x8e" "30\x93\xfa\r\n")); // "1月30日" in code page 932

    server.serve(target, page, 404);
    const QString error = pageError([&] { source(QStringLiteral("13"), QStringLiteral("4410")); });
    QCOMPARE(error, QStringLiteral("天気予報：サーバーの応答が HTTP 404 でした。"));
    QCOMPARE(fileBytes(file), QByteArray());
}

QTEST_GUILESS_MAIN(tst_WeatherFetch)
#include "tst_weatherfetch.moc"
