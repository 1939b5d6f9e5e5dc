// A real HTTP server on 127.0.0.1 for tests of clients: it records every request and answers each one
// as the test says (a status and a body, after a delay, or never).
#pragma once

#include "core/json.h"

#include <QHostAddress>
#include <QMap>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <vector>

namespace reelwick::testing {

// Each connection's bytes gather in a buffer until a whole request is there; it is then recorded,
// passed to `respond`, and answered from a timer. Everything runs on signals and timers, so a test
// sees requests and answers only while an event loop runs.
class HttpServer : public QObject {
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
        Json json() const { return readJson(body.toStdString()); }
    };
    struct Answer {
        int status = 200;
        QByteArray body = "{}";
        QByteArray headers {}; // extra header lines, each ending in \r\n
        int delayMs = 0;
        bool never = false; // keep the connection open without an answer
    };
    std::vector<Request> requests;
    // Called after the request is recorded, so `requests.size()` is already 1 during the first
    // call.
    std::function<Answer(const Request&)> respond = [](const Request&) { return Answer {}; };

    HttpServer()
    {
        // Port 0 lets the system pick a free port, which `url` reads back.
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        });
    }
    QUrl url(const QString& path) const
    {
        return QUrl(QString("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }

private:
    void read(QTcpSocket* socket)
    {
        // A request may arrive in several pieces, so each `readyRead` adds to the same buffer and
        // parses it from the start.
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) return;
        Request request;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            // Splitting at the first colon keeps later ones: "Host: localhost:80" gives "host" and
            // "localhost:80". A repeated header keeps its last value.
            if (colon > 0) request.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
        }
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        // The 4 is the blank line's "\r\n\r\n": with `end` at 50 and a length of 10, it waits for
        // 64 bytes.
        if (buffer.size() < end + 4 + length) return;
        request.body = buffer.mid(end + 4, length);
        m_buffers.remove(socket);
        requests.push_back(request);
        const Answer answer = respond(request);
        if (answer.never) return;
        // The socket may be deleted during the delay; the pointer then turns null and the answer
        // is dropped.
        QPointer<QTcpSocket> alive(socket);
        QTimer::singleShot(answer.delayMs, this, [alive, answer] {
            if (!alive) return;
            const QByteArray reason = answer.status == 200 ? "OK" : "Status";
            alive->write("HTTP/1.1 " + QByteArray::number(answer.status) + " " + reason + "\r\nContent-Type: "
                "application/json\r\nContent-Length: " + QByteArray::number(answer.body.size())
                + "\r\nConnection: close\r\n" + answer.headers + "\r\n" + answer.body);
            // Closes only after the pending bytes are written.
            alive->disconnectFromHost();
        });
    }

    QTcpServer m_server;
    QMap<QTcpSocket*, QByteArray> m_buffers;
};

} // namespace reelwick::testing
