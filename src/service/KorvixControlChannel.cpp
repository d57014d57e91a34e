/*
 * Sends control POSTs to Korvix and formats their outcomes for log lines. `post` checks in a fixed
 * order: the route's readiness, a URL for the host, then the encoded body. So a route that is not
 * ready reports `notReady` even when its body failed to encode. The request carries the JSON
 * content type, the source header, the API version and the request id, and `successBody` turns the
 * exchange into a body or an error.
 */
#include "service/KorvixControlChannel.h"

#include "protocol/KorvixClient.h"
#include "protocol/Utf8Text.h"
#include "service/KorvixHttp.h"
#include "service/KorvixLink.h"
#include "service/ServiceLogging.h"

#include "store/UuidText.h"

#include <QNetworkRequest>
#include <QUuid>

bool KorvixControlChannel::isReady(const ConnectionState& state, bool hasAuthoritativeStatus,
                                   bool hasLiveStatusSnapshot) {
    // All three must hold: a connected link without an accepted status or without a status frame
    // is not ready.
    return state.kind() == ConnectionState::Kind::connected && hasAuthoritativeStatus &&
           hasLiveStatusSnapshot;
}

QCoro::Task<RequestResult<QByteArray>> KorvixControlChannel::post(ControlRoute route, QString path,
                                                                  Encoded body, QString requestId) {
    if (!route.ready) {
        co_return RequestError::korvix(KorvixError::notReady());
    }
    std::optional<QUrl> url = KorvixLink::baseURL(route.host);
    // A host that yields no base URL is reported as an invalid response rather than as a network
    // failure.
    if (!url) {
        co_return RequestError::korvix(KorvixError::invalidResponse());
    }
    // `setPath` replaces whatever path the base URL carried.
    url->setPath(path);
    if (!body.bytes) {
        co_return RequestError::encoding(body.error);
    }
    QNetworkRequest request(*url);
    request.setRawHeader(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json"));
    request.setRawHeader(korvixSourceHeader, korvixSource);
    request.setRawHeader(QByteArrayLiteral("X-Korvix-API-Version"), route.apiVersion.toUtf8());
    request.setRawHeader(QByteArrayLiteral("X-Request-Id"), requestId.toUtf8());
    // Needs nothing of the channel once sent: a network manager that goes away aborts it.
    const HttpExchange reply =
        co_await performHttpRequest(m_network, m_clock, request, "POST", *body.bytes, TaskHandle());
    co_return successBody(reply);
}

QString KorvixControlChannel::failureDetail(const RequestError& error) {
    if (const std::optional<KorvixError>& korvix = error.korvixError()) {
        const KorvixError::Envelope* envelope = korvix->get<KorvixError::Envelope>();
        const QString code =
            envelope && envelope->code ? *envelope->code : QStringLiteral("unknown");
        return QStringLiteral("code=%1 message=%2")
            .arg(Log::bounded(code), Log::privateValue(korvix->message().value_or(QString())));
    }
    return QStringLiteral("error=") + error.logDescription();
}

QString KorvixControlChannel::newIdempotencyKey() {
    return uppercaseUuidText(QUuid::createUuid());
}

QString KorvixControlChannel::replyText(const QByteArray& body) {
    return strictUtf8(body).value_or(QStringLiteral("<empty>"));
}
