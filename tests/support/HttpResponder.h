#pragma once

#include "protocol/JsonReading.h"

#include <QByteArray>
#include <QByteArrayView>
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

class QTcpServer;
class QTcpSocket;

// The HTTP/1.1 server of the tests and the Korvix simulator: it reads requests (in pieces, several
// on one kept-alive connection, one after the other), records each one and answers it as
// scripted. For each request the first of these that applies is used:
//   1. the next reply queued for its path (`queueReply`, used once);
//   2. the standing reply of its path (`setReply`);
//   3. the request handler (`setRequestHandler`), when it returns a reply;
//   4. a WebSocket opening goes to the upgrade handler (`setUpgradeHandler`), when there is one;
//   5. 404.
// `requestReceived` is emitted before the reply is chosen, so a slot may still script it.
// Requests it cannot read (a broken head, a chunked or oversized body) are refused with 400, 413
// or 431 and the connection is closed.
class HttpResponder : public QObject {
    Q_OBJECT
public:
    // Header lines in the order received or sent, names as written.
    using Headers = QList<std::pair<QByteArray, QByteArray>>;

    // One request as the server received it, WebSocket openings included.
    struct Request {
        QByteArray method;
        QString path;       // the request target without its query
        QByteArray target;  // the request target as sent
        QByteArray version; // as the request line names it: "HTTP/1.1"
        Headers headers;
        QByteArray body;
        bool upgrade = false; // a WebSocket opening
        int connectionId = 0; // the TCP connection that carried it, a number unique in the server

        // The value of the first header of that name (compared without case); empty when absent.
        QByteArray header(QByteArrayView name) const;
        bool hasHeader(QByteArrayView name) const;
        QList<QByteArray> headerNames() const;
        // The body as JSON; throws DecodingError when it is not.
        Json json() const;
    };

    // What the server does with one request. The body goes out with `contentType` (unless it is
    // empty), then `headers`, its length and whether the connection stays open.
    struct Reply {
        enum class Action {
            Answer, // send the reply after `delay`
            Hang,   // never answer; the connection stays open
            Drop,   // close the TCP connection after `delay` without answering
            Cut,    // after `delay`, send the head and half the body, then close the connection
        };

        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        Headers headers;
        std::chrono::milliseconds delay{0};
        Action action = Action::Answer;

        static Reply json(const Json& document, int status = 200);
        // Bytes sent as they are, labelled as JSON whether they are or not.
        static Reply json(const QByteArray& body, int status = 200);
        static Reply raw(int status, QByteArray body, QByteArray contentType = "text/plain");
        // Korvix's plain error reply: {"error": …, "message": …}.
        static Reply error(int status, const char* error, const QString& message);
        static Reply hang();
        static Reply drop();
        // The same reply, sent (or the connection dropped) only after `wait`.
        Reply after(std::chrono::milliseconds wait) const;
        // The same reply, its connection closed halfway through the body.
        Reply cutOff() const;
    };

    using RequestHandler = std::function<std::optional<Reply>(const Request&)>;
    // Takes over a connection whose WebSocket opening no script answered; the opening request is
    // still unread on the socket. The server keeps counting the connection as open.
    using UpgradeHandler = std::function<void(QTcpSocket*)>;
    // Makes the socket of each accepted connection (a QTcpSocket when unset).
    using SocketFactory = std::function<QTcpSocket*()>;

    explicit HttpResponder(QObject* parent = nullptr);
    ~HttpResponder() override;

    // Listens on `address`; port 0 lets the system pick one. False when it cannot.
    bool listen(const QHostAddress& address = QHostAddress(QHostAddress::LocalHost),
                quint16 port = 0);
    // Stops listening and drops every connection.
    void close();
    bool isListening() const;
    QHostAddress address() const;
    quint16 port() const;
    QUrl url(const QString& path) const; // http://address:port/path

    // Recorded requests, in arrival order.
    const QList<Request>& requests() const { return m_requests; }
    QList<Request> requests(const QString& path) const;
    void clearRequests() { m_requests.clear(); }

    // Scripted replies (see the class comment).
    void setReply(const QString& path, Reply reply);
    void queueReply(const QString& path, Reply reply);
    void clearReply(const QString& path);
    void setRequestHandler(RequestHandler handler) { m_handler = std::move(handler); }
    void setUpgradeHandler(UpgradeHandler handler) { m_upgradeHandler = std::move(handler); }
    void setSocketFactory(SocketFactory factory);

    // While holding, replies are chosen as requests come in but wait; when holding ends they go
    // out in arrival order (each after its own delay).
    void setHolding(bool holding);

    // Drops every connection at once, without a reply.
    void dropAllConnections();
    // Open TCP connections of every kind, handed-over ones included.
    int openConnectionCount() const;

signals:
    void requestReceived(const HttpResponder::Request& request);
    // The reply of `request` is chosen; it goes out after its delay (or never, or cut short).
    void replyChosen(const HttpResponder::Request& request, const HttpResponder::Reply& reply);
    // An answer (`Reply::Action::Answer`) to `request` has been written.
    void answerSent(const HttpResponder::Request& request, const HttpResponder::Reply& reply);

private:
    struct Connection;
    struct Held {
        int connectionId;
        Request request;
        Reply reply;
        bool keepAlive;
    };

    void acceptConnections();
    Connection* findConnection(int id) const;
    void serveConnection(int id);
    void refuse(Connection* connection, int status, const char* error, const QString& message);
    std::optional<Reply> chooseReply(const Request& request);
    // Sends the chosen reply, unless it hangs or the server holds it.
    void deliver(Connection* connection, const Request& request, const Reply& reply,
                 bool keepAlive);
    // Sends it after its delay.
    void send(Connection* connection, const Request& request, const Reply& reply, bool keepAlive);
    // Sends it now.
    void finish(Connection* connection, const Request& request, const Reply& reply, bool keepAlive);
    // Writes the reply with only the first `bodyBytes` of its body (all of it when negative); its
    // head announces the whole body.
    void writeReply(Connection* connection, const Reply& reply, bool keepAlive,
                    qsizetype bodyBytes = -1);
    void forgetConnection(QTcpSocket* socket);

    QTcpServer* m_server = nullptr;
    SocketFactory m_socketFactory;
    std::vector<std::unique_ptr<Connection>> m_connections;
    int m_nextConnectionId = 1;

    QList<Request> m_requests;
    QHash<QString, QList<Reply>> m_queuedReplies;
    QHash<QString, Reply> m_standingReplies;
    RequestHandler m_handler;
    UpgradeHandler m_upgradeHandler;
    bool m_holding = false;
    QList<Held> m_held;
};

// A port on 127.0.0.1 that refuses connections: one the system has just given out and taken back.
quint16 refusingLoopbackPort();
