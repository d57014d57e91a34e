// What the control operations share: where their requests go, the submission that reports
// through `lastSubmissionError`, and the wait for an acknowledgement.

#include "service/ZubKorvixService.h"

#include "service/ControlAcknowledgements.h"
#include "service/KorvixLink.h"
#include "service/ServiceLogging.h"

// Gathers what control operations share: where a request goes, a bounded URL for log lines, the
// wait for an acknowledgement, and the submission that records its outcome in
// `lastSubmissionError`. `postEncodedSubmission` posts the body on the current route. On failure
// it logs and records the error. On success it waits for the acknowledgement and may refresh
// status before clearing the error.
ControlRoute ZubKorvixService::controlRoute() const {
    // Readiness depends on the connection state and on whether an authoritative or live status
    // snapshot has been seen; host and API version come from the link.
    return ControlRoute{KorvixControlChannel::isReady(connectionState(), m_hasAuthoritativeStatus,
                                                      m_hasLiveStatusSnapshot),
                        m_link->activeHost(), m_link->negotiatedAPIVersion()};
}

QString ZubKorvixService::requestURLText(const QString& path) const {
    std::optional<QUrl> url = KorvixLink::baseURL(m_link->activeHost());
    if (!url) {
        return QStringLiteral("<invalid-url>");
    }
    url->setPath(path);
    // Only for log lines; the host may have come from the LAN.
    return Log::bounded(url->toString());
}

QCoro::Task<std::optional<KorvixControlAck>>
ZubKorvixService::waitForControlAck(const QString& requestId, std::chrono::milliseconds timeout) {
    return m_acknowledgements->waitFor(requestId, timeout);
}

QCoro::Task<bool> ZubKorvixService::postEncodedSubmission(QString path, Encoded body,
                                                          QString requestId, QString failureLine,
                                                          std::chrono::milliseconds ackWait,
                                                          std::optional<QString> refreshReason) {
    const QPointer<ZubKorvixService> self(this);
    const ControlRoute route = controlRoute();
    const RequestResult<QByteArray> reply =
        co_await m_control.post(route, std::move(path), std::move(body), requestId);
    if (!self) {
        // With the service gone, only the post outcome is returned and no state is touched.
        co_return reply.ok();
    }
    if (!reply) {
        qCCritical(lcService).noquote()
            << failureLine + KorvixControlChannel::failureDetail(reply.error());
        // The failure is recorded before returning `false`, so callers can read what went wrong.
        setLastSubmissionError(reply.error().korvixError());
        co_return false;
    }
    // The result is not examined: an acknowledgement or a timeout both lead on to success.
    co_await waitForControlAck(requestId, ackWait);
    if (!self) {
        co_return true;
    }
    if (refreshReason) {
        const TaskHandle task;
        // The refresh completes before the error is cleared, so the status seen afterwards
        // reflects the submission.
        co_await refreshStatus(*refreshReason, std::nullopt, task);
        if (!self) {
            co_return true;
        }
    }
    // Cleared only on this path, after the post succeeded.
    setLastSubmissionError(std::nullopt);
    co_return true;
}
