#include "service/KorvixHttp.h"

#include "platform/Clock.h"
#include "service/Completion.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <memory>

namespace {

const QString timedOutText = QStringLiteral("The request timed out.");
const QString cancelledText = QStringLiteral("The request was cancelled.");

// Aborts the reply when it is still loading at the deadline.
QCoro::Task<> abortAtDeadline(Clock* clock, QPointer<QNetworkReply> reply,
                              std::shared_ptr<bool> timedOut, std::chrono::milliseconds timeout) {
    co_await clock->sleep(timeout);
    if (reply && reply->isRunning()) {
        *timedOut = true;
        reply->abort();
    }
}

// Resumes when the reply has finished, or when it is destroyed unfinished (its manager went
// away), so that no waiter is left hanging.
QCoro::Task<> waitUntilFinished(QNetworkReply* reply) {
    if (reply->isFinished()) {
        co_return;
    }
    Completion<bool> done;
    const auto finished =
        QObject::connect(reply, &QNetworkReply::finished, [done] { done.resume(true); });
    const auto destroyed =
        QObject::connect(reply, &QObject::destroyed, [done] { done.resume(false); });
    co_await done;
    QObject::disconnect(finished);
    QObject::disconnect(destroyed);
}

} // namespace

QCoro::Task<HttpExchange> performHttpRequest(QNetworkAccessManager* network, Clock* clock,
                                             QNetworkRequest request, QByteArray verb,
                                             QByteArray body, TaskHandle owner,
                                             std::chrono::milliseconds timeout) {
    if (owner.isCancelled()) {
        co_return HttpExchange{cancelledText, std::nullopt, {}};
    }
    QPointer<QNetworkReply> reply =
        verb == "GET" ? network->get(request) : network->sendCustomRequest(request, verb, body);
    owner.setRequest(reply);
    auto timedOut = std::make_shared<bool>(false);
    abortAtDeadline(clock, reply, timedOut, timeout);
    co_await waitUntilFinished(reply);
    if (!reply) {
        co_return HttpExchange{cancelledText, std::nullopt, {}};
    }
    reply->deleteLater();
    owner.setRequest(nullptr);

    HttpExchange exchange;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    // Qt numbers connection and proxy failures below 200; above are replies it did get. A 407
    // is a reply too, though Qt files it among the proxy failures.
    const bool httpReplyFiledAsProxyFailure =
        error == QNetworkReply::ProxyAuthenticationRequiredError && status.isValid();
    const bool transportFailed = error != QNetworkReply::NoError &&
                                 error < QNetworkReply::ContentAccessDenied &&
                                 !httpReplyFiledAsProxyFailure;
    if (*timedOut) {
        exchange.transportError = timedOutText;
    } else if (error == QNetworkReply::OperationCanceledError) {
        exchange.transportError = cancelledText;
    } else if (transportFailed) {
        exchange.transportError = reply->errorString();
    } else if (status.isValid()) {
        exchange.status = status.toInt();
        exchange.body = reply->readAll();
    } else if (error != QNetworkReply::NoError) {
        exchange.transportError = reply->errorString();
    }
    // Otherwise: finished without a status, not an HTTP reply.
    co_return exchange;
}

RequestResult<QByteArray> successBody(const HttpExchange& reply) {
    if (reply.transportError) {
        return RequestError::transport(*reply.transportError);
    }
    if (!reply.status) {
        return RequestError::korvix(KorvixError::invalidResponse());
    }
    if (*reply.status < 200 || *reply.status > 299) {
        return RequestError::korvix(KorvixError::fromHTTPResponse(*reply.status, reply.body));
    }
    return reply.body;
}
