#pragma once

// Small blocking clients for tests that talk to the fake Korvix peer over real sockets.

#include "FakeKorvixPeer.h"
#include "protocol/JsonReading.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QWebSocket>
#include <QtTest>

// Lets QCOMPARE print JSON values it finds different.
namespace nlohmann {
inline char* toString(const ::Json& value) {
    return qstrdup(value.dump().c_str());
}
} // namespace nlohmann

struct HttpResult {
    int status = 0; // 0 when no HTTP reply arrived
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    qint64 elapsedMs = 0;

    Json json() const { return parseJson(body); }
};

// Sends one request and waits for its end (at most `waitMs`; the request is then aborted).
inline HttpResult sendRequest(QNetworkAccessManager& manager, QNetworkRequest request,
                              const QByteArray& method, const QByteArray& body = {},
                              int waitMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    QNetworkReply* reply = manager.sendCustomRequest(request, method, body);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!finished.wait(waitMs)) {
        reply->abort();
    }
    HttpResult result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->isOpen() ? reply->readAll() : QByteArray();
    result.error = reply->error();
    result.elapsedMs = timer.elapsed();
    reply->deleteLater();
    return result;
}

inline HttpResult getUrl(QNetworkAccessManager& manager, const QUrl& url) {
    return sendRequest(manager, QNetworkRequest(url), "GET");
}

inline HttpResult postJson(QNetworkAccessManager& manager, const QUrl& url, const QByteArray& body,
                           const QByteArray& requestId = {}) {
    QNetworkRequest request(url);
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("X-Source", "ipad_stage");
    request.setRawHeader("X-Korvix-API-Version", "v1.1");
    if (!requestId.isEmpty()) {
        request.setRawHeader("X-Request-Id", requestId);
    }
    return sendRequest(manager, request, "POST", body);
}

// A WebSocket client that keeps every text message it receives.
class StreamClient {
public:
    StreamClient() : m_messages(&m_socket, &QWebSocket::textMessageReceived) {}
    ~StreamClient() { m_socket.abort(); }

    // True once connected; false as soon as the opening fails (or after 5 s).
    bool open(const QUrl& url) {
        QSignalSpy connected(&m_socket, &QWebSocket::connected);
        QSignalSpy failed(&m_socket, &QWebSocket::disconnected);
        m_socket.open(url);
        QElapsedTimer timer;
        timer.start();
        while (connected.isEmpty() && failed.isEmpty() && timer.elapsed() < 5000) {
            QTest::qWait(5);
        }
        return !connected.isEmpty();
    }
    QWebSocket& socket() { return m_socket; }
    QSignalSpy& messages() { return m_messages; }
    int messageCount() const { return int(m_messages.size()); }
    QString message(int index) const { return m_messages.at(index).at(0).toString(); }
    Json messageJson(int index) const { return parseJson(message(index).toUtf8()); }

private:
    QWebSocket m_socket;
    QSignalSpy m_messages;
};

inline QUrl streamUrl(const QUrl& base, const QString& path) {
    QUrl url = base;
    url.setScheme(QStringLiteral("ws"));
    url.setPath(path);
    return url;
}

// Opens `client` on the stream at `path` of `peer` and waits (at most 5 s) until the peer has it as
// its one stream there.
inline bool openStream(StreamClient& client, const FakeKorvixPeer& peer, const QString& path) {
    return client.open(streamUrl(peer.url({}), path)) &&
           QTest::qWaitFor([&] { return peer.streamCount(path) == 1; });
}
