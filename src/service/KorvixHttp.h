#pragma once

#include "service/RequestError.h"
#include "service/TaskHandle.h"

#include <QByteArray>
#include <QCoroTask>
#include <QNetworkRequest>
#include <QString>
#include <chrono>
#include <optional>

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

// Sends one request and waits for the whole reply, at most `timeout` on the app's clock (a hard
// deadline: a reply that is still loading then is aborted). `owner` is the task the request
// belongs to: cancelling it aborts the request, and an already cancelled owner sends nothing.
// Touches nothing but the request, so it is safe when the caller's object goes away meanwhile.
QCoro::Task<HttpExchange>
performHttpRequest(QNetworkAccessManager* network, Clock* clock, QNetworkRequest request,
                   QByteArray verb, QByteArray body, TaskHandle owner,
                   std::chrono::milliseconds timeout = korvixRequestTimeout);

// The body of a reply in 200–299, or why there is none: the transport's failure, a reply that is
// not HTTP (`KorvixError.invalidResponse`) or Korvix's refusal read from its status and body.
RequestResult<QByteArray> successBody(const HttpExchange& reply);
