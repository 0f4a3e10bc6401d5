/*
 * Builds page addresses from the settings, downloads a page within limits of time and size, and
 * joins download, decoding and reading into one function that yields forecast days.
 * FetchWeatherPage waits in a nested event loop, so its caller sees an ordinary blocking call
 * although window events go on. The function made by MakeForecastSource runs the steps in order:
 * address, download, lines, text copy, days. The page-reading routines throw only a cause, so the
 * page's name is added here before the message goes on.
 */
#include "analysis/WeatherService.h"

#include "analysis/WeatherPages.h"
#include "common/Cp932.h"
#include "common/IniFile.h"
#include "common/SafeFileWriter.h"
#include "common/WorkInProgress.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>

namespace {

// What the reply may hold unread at a time.
constexpr qint64 ReadChunkBytes = 64 * 1024;

QUrl pageUrl(const QString &base, const char16_t *key, const QString &path)
{
    QString address = base.trimmed();
    const QUrl baseUrl(address, QUrl::StrictMode);
    const QString scheme = baseUrl.scheme().toLower();
    const bool usable = baseUrl.isValid() && (scheme == u"http" || scheme == u"https") && !baseUrl.host().isEmpty()
                        && !baseUrl.hasQuery() && !baseUrl.hasFragment() && baseUrl.userInfo().isEmpty();
    if (usable) {
        while (address.endsWith(u'/'))
            address.chop(1);
        const QUrl url(address + path, QUrl::StrictMode);
        if (url.isValid())
            return url;
    }
    // The three texts go in with one arg call, which does not search inserted text for place
    // markers; a percent sign in the user's address therefore stays as typed.
    throw WeatherPageError(QStringLiteral("設定 [%1] %2 の「%3」は http:// または https:// で始まるサーバーのアドレスではありません。")
                               .arg(QString::fromUtf16(WeatherSettingsSection), QString::fromUtf16(key), base));
}

// FetchWeatherPage looks at the HTTP status before it asks here, so an answer such as 404, which
// Qt also reports as an error, is told by its status.
QString networkCause(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError: return QStringLiteral("サーバーに接続を拒否されました");
    case QNetworkReply::RemoteHostClosedError: return QStringLiteral("サーバーが応答の前に接続を切りました");
    case QNetworkReply::HostNotFoundError: return QStringLiteral("サーバーが見つかりません");
    case QNetworkReply::SslHandshakeFailedError: return QStringLiteral("暗号化通信を確立できませんでした");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError: return QStringLiteral("ネットワークに接続されていません");
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError: return QStringLiteral("プロキシサーバーに接続できません");
    default: return QStringLiteral("通信エラー（コード %1）").arg(int(error));
    }
}

// A copy for looking at the page; the weather log does not depend on it being written. Gives the
// message for the user when it could not be written (an older copy then stays as it was).
QString writeForecastText(const QString &folder, const QStringList &lines)
{
    // An empty folder name turns the copy off and counts as success.
    if (folder.isEmpty())
        return QString();
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += EncodeCp932(line) + "\r\n";
    return WriteFileWhole(QDir(folder).filePath(QString::fromUtf16(ForecastTextFileName)), bytes);
}

} // namespace

WeatherServiceSettings ReadWeatherServiceSettings(const IniFile &ini)
{
    // The struct's initial values are passed as the fallbacks, so the defaults are stated in one
    // place.
    WeatherServiceSettings s;
    const QString section = QString::fromUtf16(WeatherSettingsSection);
    s.pastAddress = ini.readString(section, QString::fromUtf16(PastAddressKey), s.pastAddress);
    s.forecastAddress = ini.readString(section, QString::fromUtf16(ForecastAddressKey), s.forecastAddress);
    s.timeoutSeconds = ini.readInteger(section, QString::fromUtf16(TimeoutKey), s.timeoutSeconds, 1, 600);
    return s;
}

QUrl PastWeatherUrl(const WeatherServiceSettings &settings, const QString &prefCode, const QString &pointCode, int year,
                    int month)
{
    const QString path = QStringLiteral("/weather/jp/past/%1/%2.html?c=%3&m=%4")
                             .arg(QString::fromLatin1(QUrl::toPercentEncoding(prefCode)),
                                  QString::fromLatin1(QUrl::toPercentEncoding(pointCode)))
                             .arg(year)
                             .arg(month);
    return pageUrl(settings.pastAddress, PastAddressKey, path);
}

QUrl ForecastUrl(const WeatherServiceSettings &settings, const QString &prefCode, const QString &pointCode)
{
    // Encoding keeps a "/" or "?" in a code inside its own path segment.
    const QString path = QStringLiteral("/weather/jp/%1/%2/13201.html")
                             .arg(QString::fromLatin1(QUrl::toPercentEncoding(prefCode)),
                                  QString::fromLatin1(QUrl::toPercentEncoding(pointCode)));
    return pageUrl(settings.forecastAddress, ForecastAddressKey, path);
}

QString PastPageName(int year, int month)
{
    return QStringLiteral("過去天気（%1年%2月）").arg(year).arg(month);
}

QByteArray FetchWeatherPage(const QUrl &url, int timeoutSeconds, const QString &pageName)
{
    // The time counts from asking to the last byte of the page, however the bytes come.
    const QDeadlineTimer deadline(qint64(timeoutSeconds) * 1000);
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Mozilla/5.0 (compatible; Mensalto)"));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // The manager is the reply's parent. Declared after it, the reply is deleted first and leaves
    // its parent, so it is not deleted twice.
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    // The reply keeps little unread: the page is taken from it as it comes, and the network is not
    // read ahead of that.
    reply->setReadBufferSize(ReadChunkBytes);

    enum class Stop { None, TimedOut, TooLarge };
    Stop stop = Stop::None;
    bool answered = false; // the server began its answer
    QByteArray page;
    // The reason is stored before abort, because abort emits finished and may re-enter these
    // handlers, which then return at once. The first reason stays.
    auto end = [&](Stop why) {
        if (stop != Stop::None)
            return;
        stop = why;
        reply->abort();
    };
    // Runs on the headers as well as on data, so an announced length past the limit ends the
    // download before the body is read.
    auto take = [&] {
        if (stop != Stop::None)
            return;
        answered = true;
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > MaxWeatherPageBytes)
            return end(Stop::TooLarge);
        while (reply->bytesAvailable() > 0) {
            // Checked before the bytes are appended, so the page does not grow past the limit even
            // for a moment; a server may announce no length or a wrong one.
            if (page.size() + reply->bytesAvailable() > MaxWeatherPageBytes)
                return end(Stop::TooLarge);
            page += reply->read(reply->bytesAvailable());
        }
        // A page that keeps coming keeps the window's events busy: the time is checked here too.
        if (deadline.hasExpired() && !reply->isFinished())
            end(Stop::TimedOut);
    };

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    // The loop is the context of these connections, so they end with it. The reply lives longer,
    // and its destruction cannot call into locals that are gone.
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, take);
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, take);
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] { end(Stop::TimedOut); });
    // The finished signal comes once; a loop entered after it would miss its quit.
    if (!reply->isFinished()) {
        timer.start(std::chrono::milliseconds(deadline.remainingTime()));
        const WorkInProgress work; // the deadline ends it
        loop.exec();
    }
    timer.stop();
    // Bytes may still be waiting in the reply when it finishes. This last read can also set the
    // stop reason, so the checks below must follow it.
    if (stop == Stop::None && reply->error() == QNetworkReply::NoError)
        take();

    auto fail = [&pageName](const QString &cause) {
        return WeatherPageError(QStringLiteral("%1：%2。").arg(pageName, cause));
    };
    // The stop reasons come first because abort leaves an error of its own on the reply, which
    // would hide the real cause.
    if (stop == Stop::TimedOut)
        throw fail(answered ? QStringLiteral("%1 秒以内にページを読み終えられませんでした").arg(timeoutSeconds)
                            : QStringLiteral("%1 秒以内に応答がありませんでした").arg(timeoutSeconds));
    if (stop == Stop::TooLarge)
        throw fail(QStringLiteral("ページが大きすぎるため読み込みを中止しました（%1 MB まで）").arg(MaxWeatherPageBytes / (1024 * 1024)));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && status.toInt() != 200)
        throw fail(QStringLiteral("サーバーの応答が HTTP %1 でした").arg(status.toInt()));
    if (reply->error() != QNetworkReply::NoError)
        throw fail(networkCause(reply->error()));
    if (!status.isValid())
        throw fail(QStringLiteral("サーバーの応答に HTTP の状態がありません"));
    return page;
}

ForecastSource MakeForecastSource(const WeatherServiceSettings &settings, const QString &textFolder,
                                  std::function<QDate()> today, std::function<void(const QString &)> textFileFailed)
{
    // Everything is captured by value, since the returned function is called after this one has
    // ended.
    return [settings, textFolder, today, textFileFailed](const QString &prefCode, const QString &pointCode) {
        const QString page = QString::fromUtf16(ForecastPageName);
        auto writeText = [&](const QStringList &lines) {
            const QString error = writeForecastText(textFolder, lines);
            if (!error.isEmpty() && textFileFailed)
                textFileFailed(error);
        };
        QStringList lines;
        try {
            const QUrl url = ForecastUrl(settings, prefCode, pointCode);
            const QByteArray bytes = FetchWeatherPage(url, settings.timeoutSeconds, page);
            // Only decoding needs the page's name added; what FetchWeatherPage throws already
            // carries it.
            try {
                lines = SplitPageLines(DecodeWeatherPage(bytes));
            } catch (const WeatherPageError &e) {
                throw WeatherPageError(QStringLiteral("%1：%2。").arg(page, e.message()));
            }
        } catch (...) {
            // Whatever was thrown, the file is emptied before the error goes on, so that an
            // earlier page is not taken for the result of this fetch.
            writeText({});
            throw;
        }
        // Written before the days are read, so a page whose layout GetForecastLines refuses can
        // still be looked at.
        writeText(lines);
        try {
            // The date is asked for after the download, so a fetch that runs past midnight is read
            // on the new day.
            return GetForecastLines(lines, today ? today() : QDate::currentDate());
        } catch (const WeatherPageError &e) {
            throw WeatherPageError(QStringLiteral("%1：%2。").arg(page, e.message()));
        }
    };
}
