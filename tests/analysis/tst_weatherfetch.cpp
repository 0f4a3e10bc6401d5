// Fetching the weather service's pages from a loopback server: the addresses asked, what counts as
// an answer, the settings, and the forecast's text file.
#include "FullDisk.h"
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

// The most the system may hold of one loopback connection on its way: the sender's and the
// receiver's largest socket buffers.
qint64 socketBufferBytes()
{
    qint64 total = 0;
    for (const char *name : {"/proc/sys/net/ipv4/tcp_rmem", "/proc/sys/net/ipv4/tcp_wmem"}) {
        QFile f(QString::fromLatin1(name));
        const QList<QByteArray> fields = f.open(QIODevice::ReadOnly) ? f.readAll().simplified().split(' ') : QList<QByteArray>();
        total += fields.size() == 3 ? fields[2].toLongLong() : 16 * 1024 * 1024;
    }
    return total;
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
    void pageSize_data();
    void pageSize();
    void slowPageTimesOut();
    void addressSettings_data();
    void addressSettings();
    void settingsDefaults();
    void forecastTextFile();
    void forecastTextOnFullDisk();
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

enum class Sent { Announced, Unannounced };
Q_DECLARE_METATYPE(Sent)

void tst_WeatherFetch::pageSize_data()
{
    QTest::addColumn<Sent>("sent");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<bool>("taken");
    // What the fetch may hold is bounded; what the server gets to send before the client hangs up
    // is bounded by that and by what the system buffers on the way.
    const qint64 bound = MaxWeatherPageBytes + socketBufferBytes() + 1024 * 1024;
    QTest::newRow("at the size, with its length") << Sent::Announced << MaxWeatherPageBytes << true;
    QTest::newRow("a byte past, with its length") << Sent::Announced << MaxWeatherPageBytes + 1 << false;
    QTest::newRow("at the size, no length") << Sent::Unannounced << MaxWeatherPageBytes << true;
    QTest::newRow("a byte past, no length") << Sent::Unannounced << MaxWeatherPageBytes + 1 << false;
    QTest::newRow("endless") << Sent::Unannounced << 2 * bound << false;
}

// A page past the size that no real page reaches is refused, the time allowed notwithstanding, and
// the fetch stops reading it: the server gets to send little more than the size.
void tst_WeatherFetch::pageSize()
{
    QFETCH(Sent, sent);
    QFETCH(qint64, bytes);
    QFETCH(bool, taken);
    WeatherServer server;
    const QString target = QStringLiteral("/weather/jp/past/13/4410.html?c=2023&m=1");
    if (sent == Sent::Announced)
        server.serve(target, QByteArray(bytes, 'x'));
    else
        server.serveStream(target, bytes);
    WeatherServiceSettings settings;
    settings.pastAddress = server.address();
    const QUrl url = PastWeatherUrl(settings, QStringLiteral("13"), QStringLiteral("4410"), 2023, 1);

    QByteArray fetched;
    const QString error = pageError([&] { fetched = FetchWeatherPage(url, 600, PastPageName(2023, 1)); });
    if (taken) {
        QCOMPARE(error, QString());
        QCOMPARE(fetched.size(), bytes);
        return;
    }
    QCOMPARE(error, QStringLiteral("過去天気（2023年1月）：ページが大きすぎるため読み込みを中止しました（4 MB まで）。"));
    QCOMPARE(fetched, QByteArray());
    if (sent == Sent::Unannounced)
        QVERIFY2(server.streamed() <= MaxWeatherPageBytes + socketBufferBytes() + 1024 * 1024,
                 qPrintable(QString::number(server.streamed())));
}

// The time allowed counts over the whole page: a page that keeps coming, a few bytes at a time, is
// given up when the time has passed (it would take the server some ten seconds to end it).
void tst_WeatherFetch::slowPageTimesOut()
{
    WeatherServer server;
    const QString target = QStringLiteral("/weather/jp/past/13/4410.html?c=2023&m=1");
    server.serveStream(target, 800, 100);
    WeatherServiceSettings settings;
    settings.pastAddress = server.address();
    const QUrl url = PastWeatherUrl(settings, QStringLiteral("13"), QStringLiteral("4410"), 2023, 1);
    QByteArray fetched;
    const QString error = pageError([&] { fetched = FetchWeatherPage(url, 1, PastPageName(2023, 1)); });
    QCOMPARE(error, QStringLiteral("過去天気（2023年1月）：1 秒以内にページを読み終えられませんでした。"));
    QCOMPARE(fetched, QByteArray());
    QVERIFY(server.streamed() < 800);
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

// A text file that does not fit on the disk keeps its older content and is told; the forecast is
// read all the same.
void tst_WeatherFetch::forecastTextOnFullDisk()
{
    FullDisk disk;
    if (!disk.mounted())
        QSKIP(qPrintable(QStringLiteral("no small file system to fill: ") + disk.why()));
    const QString file = disk.filePath(QStringLiteral("Yahoo.txt"));
    {
        QFile old(file);
        QVERIFY(old.open(QIODevice::WriteOnly));
        QVERIFY(old.write("older page\r\n") > 0);
    }
    QVERIFY(disk.fill());
    WeatherServer server;
    const QDate today(2024, 1, 30);
    server.serve(QStringLiteral("/weather/jp/13/4410/13201.html"), ForecastFixturePage(63, ForecastFixtureDays(today, 0), true));
    WeatherServiceSettings settings;
    settings.forecastAddress = server.address();
    settings.timeoutSeconds = 600;
    QStringList told;
    const ForecastSource source =
        MakeForecastSource(settings, disk.path(), [today] { return today; }, [&told](const QString &error) { told << error; });
    QCOMPARE(source(QStringLiteral("13"), QStringLiteral("4410")).size(), 2);
    QCOMPARE(told, QStringList{QStringLiteral("ファイル「%1」に書き込めませんでした。\nディスクの空き容量が足りません。").arg(file)});
    QCOMPARE(fileBytes(file), QByteArray("older page\r\n"));
}

QTEST_GUILESS_MAIN(tst_WeatherFetch)
#include "tst_weatherfetch.moc"
