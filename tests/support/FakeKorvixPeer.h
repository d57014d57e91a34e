#pragma once

#include "HttpResponder.h"
#include "KorvixPaths.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class FakeKorvixSocket;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

// One request as the peer received it, WebSocket openings included.
using RecordedRequest = HttpResponder::Request;

// What the peer does with one request. Replies are JSON unless `contentType` says otherwise.
using FakeReply = HttpResponder::Reply;

// How one WebSocket connection ended.
struct StreamClosure {
    QString path;
    // The close code the app sent when it closed the stream itself; absent when it sent none
    // (it dropped the connection, or only answered a close the peer started).
    std::optional<int> appCloseCode;
    // The code the peer closed with (`closeStreams`); absent otherwise.
    std::optional<int> peerCloseCode;
    bool abortedByPeer = false;
};

// A stand-in for the Korvix host on loopback: one port serves HTTP (health, discovery, status and
// every control POST) and both WebSockets ("/v1/stream", "/v1/recording/stream"), as the real host
// does. It records every request, answers as scripted, and lets a test drive the streams. Its
// HTTP side is the test server (`HttpResponder`), which hands the stream openings over to it.
//
// Replies: for each request the first of these that applies is used:
//   1. the next reply queued for its path (`queueReply`, used once);
//   2. the standing reply of its path (`setReply`);
//   3. the request handler (`setRequestHandler`), when it returns a reply;
//   4. the built-in answer: {"ok":true} for health, the discovery document, the status document,
//      the started timer for the timer start, {"ok":true} for the other control POSTs, 404 for an
//      unknown path, 405 for a wrong method.
// Refusals are scripted replies: an error envelope (`FakeReply::json` with an error status), any
// other HTTP error (`FakeReply::raw`), a hang or a dropped connection (`hang`, `drop`).
// A WebSocket opening of a stream path is accepted unless a reply of steps 1-3 applies; that reply
// is then sent instead (refusing the upgrade). `requestReceived` is emitted before the reply is
// chosen, so a slot may still script it.
class FakeKorvixPeer : public QObject {
    Q_OBJECT
public:
    explicit FakeKorvixPeer(QObject* parent = nullptr);
    ~FakeKorvixPeer() override;

    // Listens on `address`; port 0 lets the system pick one. Another loopback address, such as
    // 127.0.0.2, plays a second host; the app reaches every host at one port, so a second host
    // listens on the port of the first.
    bool listen(const QHostAddress& address = QHostAddress(QHostAddress::LocalHost),
                quint16 port = 0);
    // Stops listening and drops every connection, HTTP and WebSocket alike.
    void close();
    bool isListening() const;
    QHostAddress address() const;
    QString host() const; // the address as text, as the app's host setting holds it
    quint16 port() const;
    QUrl url(const QString& path) const; // http://host:port/path

    // Recorded requests, in arrival order.
    QList<RecordedRequest> requests() const { return m_http.requests(); }
    QList<RecordedRequest> requests(const QString& path) const { return m_http.requests(path); }
    QStringList requestPaths() const;
    void clearRequests() { m_http.clearRequests(); }

    // Scripted replies (see the class comment).
    void setReply(const QString& path, FakeReply reply);
    void queueReply(const QString& path, FakeReply reply);
    void clearReply(const QString& path);
    using RequestHandler = std::function<std::optional<FakeReply>(const RecordedRequest&)>;
    void setRequestHandler(RequestHandler handler) { m_handler = std::move(handler); }

    // The documents of the built-in answers.
    void setStatusDocument(Json document) { m_statusDocument = std::move(document); }
    Json statusDocument() const { return m_statusDocument; }
    void setDiscoveryDocument(Json document) { m_discoveryDocument = std::move(document); }

    // When the peer acknowledges a control POST that it answers with a 2xx status: an
    // "ingress.control" frame on the open status streams that echoes its X-Request-Id as
    // "request_id". Requests it refuses, hangs on or drops are never acknowledged.
    enum class AckTiming {
        never,
        // As soon as the request is read, ahead of its reply and of the reply's delay: the
        // acknowledgement reaches the app before the app has its answer.
        beforeReply,
        // Once the reply has been written, after `delay`: a delay longer than the app's wait
        // makes the acknowledgement late.
        afterReply,
    };
    void setControlAckTiming(AckTiming timing, std::chrono::milliseconds delay = {});
    AckTiming controlAckTiming() const { return m_ackTiming; }
    // Shorthand: right after the reply, or never.
    void setAcknowledgesControls(bool acknowledges) {
        setControlAckTiming(acknowledges ? AckTiming::afterReply : AckTiming::never);
    }
    // The acknowledgement Korvix sends for a control request.
    static Json controlAckFor(const RecordedRequest& request, qint64 tsMs);
    // The command word an acknowledgement names for a control path.
    static QString controlCommandFor(const RecordedRequest& request);

    // Streams. Each call acts on every open stream of the path and returns how many it reached.
    int streamCount(const QString& path) const;
    int sendText(const QString& path, const QString& text);
    int sendBinary(const QString& path, const QByteArray& data);
    int sendStatus(const Json& document);            // text frame on "/v1/stream"
    int sendControlAck(const Json& acknowledgement); // text frame on "/v1/stream"
    int sendRecordingStatus(const Json& frame);      // text frame on "/v1/recording/stream"
    // Messages longer than this go out in several frames (Qt's default is 512 KiB).
    int setOutgoingFrameSize(const QString& path, quint64 bytes);
    int closeStreams(const QString& path, int code = 1000, const QString& reason = {});
    int abortStreams(const QString& path); // drops the TCP connection, no close
    // Drops every HTTP connection and every stream at once, without a reply or a close frame.
    void dropAllConnections();

    // Pings: while false, the pongs of every stream are swallowed (the pings still count).
    void setAnswersPings(bool answers);
    bool answersPings() const { return m_answersPings; }
    int pingsReceived(const QString& path) const { return m_pings.value(path); }

    QList<StreamClosure> streamClosures() const { return m_closures; }
    void clearStreamClosures() { m_closures.clear(); }
    // Open TCP connections of every kind, for tests that watch for leaks.
    int openConnectionCount() const { return m_http.openConnectionCount(); }

signals:
    void requestReceived(const RecordedRequest& request);
    void streamConnected(const QString& path);
    void streamDisconnected(const StreamClosure& closure);
    void pingReceived(const QString& path);
    // The acknowledgement of `request` went out on the status streams.
    void controlAcknowledged(const RecordedRequest& request);

private:
    struct Stream;

    std::optional<FakeReply> handle(const RecordedRequest& request);
    FakeReply builtInReply(const RecordedRequest& request) const;
    // Acknowledges `request` when it was answered with `status` and the timing is `moment`.
    void acknowledge(const RecordedRequest& request, const FakeReply& reply, AckTiming moment);
    void sendAcknowledgement(const RecordedRequest& request);
    void handOverToWebSockets(QTcpSocket* socket);
    void adoptWebSockets();
    void forgetStream(Stream* stream);
    int forEachStream(const QString& path, const std::function<void(Stream&)>& action);

    HttpResponder m_http;
    QWebSocketServer* m_webSockets = nullptr;
    // The connections handed over to the WebSocket server, while they are open.
    QList<QPointer<FakeKorvixSocket>> m_handedOver;
    std::vector<std::unique_ptr<Stream>> m_streams;
    int m_nextStreamId = 1;

    RequestHandler m_handler;
    Json m_statusDocument;
    Json m_discoveryDocument;
    AckTiming m_ackTiming = AckTiming::never;
    std::chrono::milliseconds m_ackDelay{0};
    bool m_answersPings = true;
    QHash<QString, int> m_pings;
    QList<StreamClosure> m_closures;
};
