#pragma once

#include "HttpWire.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

// A small HTTP/1.1 server for tests, on 127.0.0.1 with a port the system picks. Each path gets
// a scripted reply (status, headers and body, or no answer at all); every request is
// recorded. Paths without a script get 404. Connections are kept open between requests.
class HttpResponder : public QObject {
    Q_OBJECT
public:
    using Headers = httpwire::Headers;

    struct Reply {
        enum class Kind {
            answer,             // status, headers and body
            neverAnswer,        // reads the request and stays silent
            closeWithoutAnswer, // reads the request and closes the connection
        };
        Kind kind = Kind::answer;
        int status = 200;
        Headers headers;
        QByteArray body;

        static Reply json(const QByteArray& body, int status = 200);
        static Reply html(const QByteArray& body, int status);
        static Reply silent() { return {Kind::neverAnswer, 0, {}, {}}; }
        static Reply closing() { return {Kind::closeWithoutAnswer, 0, {}, {}}; }
    };

    struct Request {
        QByteArray method;
        QByteArray target; // as sent: path and query
        QString path;      // decoded path without the query
        Headers headers;
        QByteArray body;
        // The value of the first header of that name (case-insensitive), empty when none.
        QByteArray header(const QByteArray& name) const;
    };

    explicit HttpResponder(QObject* parent = nullptr);
    ~HttpResponder() override;

    // False when 127.0.0.1 cannot be listened on.
    bool listen();
    quint16 port() const { return m_server.serverPort(); }
    // http://127.0.0.1:<port><path>
    QUrl url(const QString& path) const;

    void setReply(const QString& path, const Reply& reply);
    const QList<Request>& requests() const { return m_requests; }

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void respond(QTcpSocket* socket, const Request& request);

    QTcpServer m_server;
    QHash<QString, Reply> m_replies;
    QList<Request> m_requests;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};
