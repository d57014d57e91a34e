#pragma once

#include "service/DocumentReader.h"
#include "service/RequestError.h"
#include "service/TaskHandle.h"

#include "protocol/JsonReading.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>
#include <utility>

class Clock;
class QNetworkAccessManager;

// What came back for one HTTP request.
struct HttpExchange {
    // The transport's description of a failure (refused, reset, timed out, cancelled); absent
    // when a reply arrived.
    std::optional<QString> transportError;
    // The reply's status; absent when the reply is not an HTTP reply.
    std::optional<int> status;
    QByteArray body;
};

inline constexpr std::chrono::milliseconds korvixRequestTimeout{5000};

// The transport's words for a request given up from this side.
QString cancelledRequestText();

// Sends one request and waits for the whole reply. The request gives up, as timed out, once no
// byte has moved for `timeout` on the app's clock; a large reply that keeps coming is waited for.
// A reply body larger than a document may be (`maxJsonBytes`) is cut off as soon as that is
// announced or has arrived. `owner` is the task the request belongs to: cancelling it aborts the
// request, and an already cancelled owner sends nothing. Touches nothing but the request, so it
// is safe when the caller's object goes away meanwhile.
QCoro::Task<HttpExchange>
performHttpRequest(QNetworkAccessManager* network, Clock* clock, QNetworkRequest request,
                   QByteArray verb, QByteArray body, TaskHandle owner,
                   std::chrono::milliseconds timeout = korvixRequestTimeout);

// The body of a reply in 200–299, or why there is none: the transport's failure, a reply that is
// not HTTP (`KorvixError.invalidResponse`) or Korvix's refusal read from its status and body.
RequestResult<QByteArray> successBody(const HttpExchange& reply);

// Request headers, in the order they are sent.
using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

// A GET that always goes to the network (never answered from a cache).
QCoro::Task<HttpExchange> performHttpGet(QNetworkAccessManager* network, Clock* clock, QUrl url,
                                         HttpHeaders headers, TaskHandle owner);

// How a document is read from a reply's body.
template <typename Document>
using DocumentDecoder = std::function<Decoded<Document>(const QByteArray&)>;

// A GET whose reply must be HTTP 2xx: the document read from its body (by `decode`, else by
// `decodeJson`), or the transport, Korvix or reading error. With a `reader` the body is read off
// the event loop, beside the reader's ordered jobs, and taken in its turn among them; a reader
// that goes away first leaves the request cancelled.
template <typename Document>
QCoro::Task<RequestResult<Document>> getDocument(QNetworkAccessManager* network, Clock* clock,
                                                 QUrl url, HttpHeaders headers, TaskHandle owner,
                                                 DocumentReader* reader = nullptr,
                                                 DocumentDecoder<Document> decode = {}) {
    if (!decode) {
        decode = [](const QByteArray& bytes) {
            return decodeJson<Document>(bytes);
        };
    }
    const HttpExchange reply =
        co_await performHttpGet(network, clock, std::move(url), std::move(headers), owner);
    const RequestResult<QByteArray> body = successBody(reply);
    if (!body) {
        co_return body.error();
    }
    const QByteArray bytes = body.value();
    std::optional<Decoded<Document>> document;
    if (reader) {
        QCoro::Task<std::optional<Decoded<Document>>> reading =
            reader->readAside<Decoded<Document>>([bytes, decode] { return decode(bytes); });
        document = co_await std::move(reading);
        if (!document) {
            co_return RequestError::transport(cancelledRequestText());
        }
    } else {
        document = decode(bytes);
    }
    if (!*document) {
        co_return RequestError::unreadable(document->error());
    }
    co_return std::move(*document).value();
}
