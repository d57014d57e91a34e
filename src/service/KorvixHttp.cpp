/*
 * Sends HTTP requests through a QNetworkAccessManager as coroutines and turns each finished reply
 * into an HttpExchange. performHttpRequest starts the reply, ties it to the owning TaskHandle,
 * arms the idle timeout and the body size limit, then suspends until the reply finishes or is
 * destroyed. Flags shared with the timeout and size helpers decide which failure text a finished
 * reply gets. performHttpGet builds a GET on top of it, and successBody reduces an exchange to a
 * 2xx body or a RequestError.
 */
#include "service/KorvixHttp.h"

#include "platform/Clock.h"
#include "platform/NetworkReplies.h"
#include "service/Completion.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <memory>

namespace {

const QString timedOutText = QStringLiteral("The request timed out.");
const QString cancelledText = QStringLiteral("The request was cancelled.");
const QString tooLargeText = QStringLiteral("The reply is larger than %1 bytes.").arg(maxJsonBytes);

// Resumes when the reply has finished, or when it is destroyed unfinished (its manager went
// away), so that no waiter is left hanging.
QCoro::Task<> waitUntilFinished(QNetworkReply* reply) {
    // A reply that has already finished emits no further finished signal, so waiting on one would
    // never resume.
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

QString cancelledRequestText() {
    return cancelledText;
}

QCoro::Task<HttpExchange> performHttpRequest(QNetworkAccessManager* network, Clock* clock,
                                             QNetworkRequest request, QByteArray verb,
                                             QByteArray body, TaskHandle owner,
                                             std::chrono::milliseconds timeout) {
    // An owner cancelled before sending gets the cancelled text, and no request reaches the
    // network.
    if (owner.isCancelled()) {
        co_return HttpExchange{cancelledText, std::nullopt, {}};
    }
    QPointer<QNetworkReply> reply =
        verb == "GET" ? network->get(request) : network->sendCustomRequest(request, verb, body);
    owner.setRequest(reply);
    auto timedOut = std::make_shared<bool>(false);
    abortReplyWhenIdle(clock, reply, timeout, timedOut);
    // Held to about the size of a document, however much the host sends or announces.
    auto tooLarge = std::make_shared<bool>(false);
    limitReplyBody(reply, maxJsonBytes, tooLarge);
    co_await waitUntilFinished(reply);
    // The reply was destroyed before it finished, as when its manager went away, and is reported
    // like a cancellation.
    if (!reply) {
        co_return HttpExchange{cancelledText, std::nullopt, {}};
    }
    reply->deleteLater();
    owner.setRequest(nullptr);

    HttpExchange exchange;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The two flags are tested before the reply's own error because a reply aborted by the timeout
    // or the size limit finishes with QNetworkReply's cancellation error, which would otherwise
    // hide why it ended.
    if (*tooLarge) {
        exchange.transportError = tooLargeText;
    } else if (*timedOut) {
        exchange.transportError = timedOutText;
    } else if (reply->error() == QNetworkReply::OperationCanceledError) {
        exchange.transportError = cancelledText;
    } else if (isTransportFailure(*reply)) {
        exchange.transportError = reply->errorString();
    } else if (status.isValid()) {
        exchange.status = status.toInt();
        exchange.body = reply->readAll();
    }
    // Otherwise: finished without a status, not an HTTP reply.
    co_return exchange;
}

QCoro::Task<HttpExchange> performHttpGet(QNetworkAccessManager* network, Clock* clock, QUrl url,
                                         HttpHeaders headers, TaskHandle owner) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::PreferNetwork);
    for (const auto& [name, value] : headers) {
        // setRawHeader replaces an earlier value under the same name, so of duplicate names only
        // the last in the list is sent.
        request.setRawHeader(name, value);
    }
    return performHttpRequest(network, clock, request, "GET", {}, owner);
}

RequestResult<QByteArray> successBody(const HttpExchange& reply) {
    if (reply.transportError) {
        return RequestError::transport(*reply.transportError);
    }
    if (!reply.status) {
        return RequestError::korvix(KorvixError::invalidResponse());
    }
    // The range is inclusive: 200 and 299 pass, while 199 and 300 become Korvix errors built from
    // the status and the body.
    if (*reply.status < 200 || *reply.status > 299) {
        return RequestError::korvix(KorvixError::fromHTTPResponse(*reply.status, reply.body));
    }
    return reply.body;
}
