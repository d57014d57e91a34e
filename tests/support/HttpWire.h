#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

// The HTTP/1.1 wire as the test servers (HttpResponder, FakeKorvixPeer) speak it: one parser for
// request heads and one writer for response heads.
namespace httpwire {

using Headers = QList<std::pair<QByteArray, QByteArray>>;

struct RequestHead {
    QByteArray method;
    QByteArray target; // as sent: path and query
    QString path;      // the target without its query
    Headers headers;   // in the order received, names as the client wrote them
};

// Reads the request line and header lines of one head (without its empty line); nothing when it
// is not an HTTP/1.x request head.
std::optional<RequestHead> parseRequestHead(const QByteArray& head);

// The value of the first header of that name (compared without case); empty when absent.
QByteArray headerValue(const Headers& headers, QByteArrayView name);
bool hasHeader(const Headers& headers, QByteArrayView name);

QByteArray reasonPhrase(int status);

// The status line and header lines of a response, each ending in CRLF, without the empty line.
QByteArray responseHead(int status, const Headers& headers);

} // namespace httpwire
