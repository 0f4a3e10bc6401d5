#pragma once

// A small HTTP server on a loopback port of its own that serves weather pages to the tests: each
// request target (path and query) gets the page registered for it, any other one a 404. It runs
// on the test's own thread: the client's waiting lets it answer. It remembers every target asked.

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

class WeatherServer {
public:
    struct Page {
        int status = 200;
        QByteArray body;
        bool silent = false; // takes the request and never answers
        qint64 streamBytes = 0; // > 0: a page without a length, sent piece by piece up to this size
        int tickMs = 0;         // with streamBytes: one small piece per tick, else as fast as it is read
    };

    WeatherServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
        });
    }

    bool listening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    // The base address to put into the settings: "http://127.0.0.1:<port>".
    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

    void serve(const QString &target, const QByteArray &body, int status = 200) { m_pages[target] = Page{status, body, false}; }
    void serveNothing(const QString &target) { m_pages[target] = Page{200, {}, true}; }
    // A page of no announced length that goes on and on: up to `bytes`, then the connection closes.
    // Without tickMs it is sent as fast as the client reads it (never more than a little waiting in
    // the socket); with tickMs, a few bytes per tick of the server's timer.
    void serveStream(const QString &target, qint64 bytes, int tickMs = 0) { m_pages[target] = Page{200, {}, false, bytes, tickMs}; }
    // The bytes of streamed pages that the system took from the server before the client hung up
    // or the page ended.
    qint64 streamed() const { return m_streamed; }
    void clearPages() { m_pages.clear(); }

    const QStringList &requests() const { return m_requests; }
    // Called with each target as it arrives, before the answer: the client is waiting for it.
    std::function<void(const QString &target)> onRequest;
    void clearRequests() { m_requests.clear(); }

private:
    void read(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
        m_buffers.remove(socket);
        const QString target = requestLine.size() >= 2 ? QString::fromLatin1(requestLine[1]) : QString();
        m_requests << target;
        if (onRequest)
            onRequest(target);
        const Page page = m_pages.value(target, Page{404, QByteArrayLiteral("<html>Not Found</html>"), false});
        if (page.silent)
            return;
        if (page.streamBytes > 0) {
            stream(socket, page);
            return;
        }
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(page.status) + (page.status == 200 ? " OK" : " Error") + "\r\n";
        reply += "Content-Type: text/html; charset=UTF-8\r\n";
        reply += "Content-Length: " + QByteArray::number(page.body.size()) + "\r\n";
        reply += "Connection: close\r\n\r\n";
        reply += page.body;
        socket->write(reply);
        socket->disconnectFromHost();
    }

    void stream(QTcpSocket *socket, const Page &page)
    {
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=UTF-8\r\nConnection: close\r\n\r\n");
        auto left = std::make_shared<qint64>(page.streamBytes);
        const QPointer<QTcpSocket> guard(socket);
        auto more = [guard, left](qint64 piece) {
            if (!guard || guard->state() != QAbstractSocket::ConnectedState || *left <= 0)
                return;
            const qint64 n = std::min(piece, *left);
            *left -= n;
            guard->write(QByteArray(n, 'x'));
            if (*left == 0)
                guard->disconnectFromHost();
        };
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this, guard, more, tick = page.tickMs](qint64 n) {
            m_streamed += n;
            if (tick == 0 && guard && guard->bytesToWrite() < 256 * 1024)
                more(64 * 1024);
        });
        if (page.tickMs > 0) {
            auto *timer = new QTimer(socket);
            QObject::connect(timer, &QTimer::timeout, socket, [more] { more(8); });
            timer->start(page.tickMs);
        } else {
            more(64 * 1024);
        }
    }

    QTcpServer m_server;
    QHash<QString, Page> m_pages;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QStringList m_requests;
    qint64 m_streamed = 0;
};
