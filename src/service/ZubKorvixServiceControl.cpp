// The one POST every control request leaves through, and what the control operations share:
// the readiness gate, the failure line, idempotency keys and status lookups.

#include "service/ZubKorvixService.h"

#include "protocol/KorvixClient.h"
#include "service/KorvixHttp.h"
#include "service/ServiceLogging.h"
#include "store/UuidText.h"

#include "protocol/Utf8Text.h"
#include <QUuid>

bool ZubKorvixService::isReadyForControl() const {
    return m_connectionState.kind() == ConnectionState::Kind::connected &&
           m_hasAuthoritativeStatus && m_hasLiveStatusSnapshot;
}

QCoro::Task<RequestResult<QByteArray>> ZubKorvixService::postEncoded(QString path, Encoded body,
                                                                     QString requestId) {
    // The gate is read once, before anything is sent; later changes do not recall the request.
    if (!isReadyForControl()) {
        co_return RequestError::korvix(KorvixError::notReady());
    }
    std::optional<QUrl> url = baseURL(m_activeHost);
    if (!url) {
        co_return RequestError::korvix(KorvixError::invalidResponse());
    }
    url->setPath(path);
    if (!body.bytes) {
        co_return RequestError::encoding(body.error);
    }
    QNetworkRequest request(*url);
    request.setRawHeader(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json"));
    request.setRawHeader(korvixSourceHeader, korvixSource);
    request.setRawHeader(QByteArrayLiteral("X-Korvix-API-Version"),
                         m_negotiatedAPIVersion.toUtf8());
    request.setRawHeader(QByteArrayLiteral("X-Request-Id"), requestId.toUtf8());
    // Needs nothing of the service once sent: a service that goes away aborts it.
    const HttpExchange reply =
        co_await performHttpRequest(m_network, m_clock, request, "POST", *body.bytes, TaskHandle());
    co_return successBody(reply);
}

QString ZubKorvixService::requestURLText(const QString& path) const {
    std::optional<QUrl> url = baseURL(m_activeHost);
    if (!url) {
        return QStringLiteral("<invalid-url>");
    }
    url->setPath(path);
    return url->toString();
}

QString ZubKorvixService::failureDetail(const RequestError& error) {
    if (const std::optional<KorvixError>& korvix = error.korvixError()) {
        const KorvixError::Envelope* envelope = korvix->get<KorvixError::Envelope>();
        const QString code =
            envelope && envelope->code ? *envelope->code : QStringLiteral("unknown");
        return QStringLiteral("code=%1 message=%2")
            .arg(code, Log::privateValue(korvix->message().value_or(QString())));
    }
    return QStringLiteral("error=") + error.logDescription();
}

QString ZubKorvixService::newIdempotencyKey() {
    return uppercaseUuidText(QUuid::createUuid());
}

QString ZubKorvixService::replyText(const QByteArray& body) {
    return strictUtf8(body).value_or(QStringLiteral("<empty>"));
}

// A fresh status for a lookup: the refreshed document, or the current one when the refresh
// brought none. Nothing once the service is gone.
QCoro::Task<std::optional<KorvixStatusMessage>> ZubKorvixService::lookUpStatus(QString reason,
                                                                               TaskHandle task) {
    QPointer<ZubKorvixService> self(this);
    std::optional<KorvixStatusMessage> status =
        co_await refreshStatus(std::move(reason), std::nullopt, task);
    if (!self) {
        co_return std::nullopt;
    }
    if (!status) {
        status = m_currentStatus;
    }
    co_return status;
}

QCoro::Task<bool> ZubKorvixService::postEncodedSubmission(QString path, Encoded body,
                                                          QString requestId, QString failureLine,
                                                          std::chrono::milliseconds ackWait,
                                                          std::optional<QString> refreshReason) {
    QPointer<ZubKorvixService> self(this);
    const RequestResult<QByteArray> reply =
        co_await postEncoded(std::move(path), std::move(body), requestId);
    if (!self) {
        co_return reply.ok();
    }
    if (!reply) {
        qCCritical(lcService).noquote() << failureLine + failureDetail(reply.error());
        setLastSubmissionError(reply.error().korvixError());
        co_return false;
    }
    co_await waitForControlAck(requestId, ackWait);
    if (self && refreshReason) {
        co_await refreshStatus(*refreshReason, std::nullopt);
    }
    if (self) {
        setLastSubmissionError(std::nullopt);
    }
    co_return true;
}
