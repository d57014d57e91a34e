// Starting and stopping recordings, and whether a participant's device can record now.

#include "service/ZubKorvixService.h"

#include "platform/Clock.h"
#include "protocol/RecordingControlBody.h"
#include "service/DeviceRules.h"
#include "service/ServiceLogging.h"

namespace {

const QString noDeviceText = QStringLiteral("No device is assigned to this participant.");
const QString unreadableReplyText =
    QStringLiteral("Korvix accepted the request, but the recording response could not be read.");
// The reason shared by the one-off availability lookup and every poll of the wait below.
const QString availabilityLookupReason = QStringLiteral("recording availability lookup");

// Echoes the requested direction, so a caller can tell a failed start from a failed stop.
RecordingStartResult failedRecordingResult(bool recording, QString errorText) {
    RecordingStartResult result;
    result.accepted = false;
    result.requestedRecording = recording;
    result.status = QStringLiteral("failed");
    result.errorMessage = std::move(errorText);
    return result;
}

// Only a readiness that Korvix has not delivered or is still provisioning is worth waiting for;
// any other block will not clear by itself.
bool stillPreparing(const RecordingAvailability& availability) {
    // Already recording, or free to start: there is nothing to wait for.
    if (availability.isRecording || availability.canStartRecording) {
        return false;
    }
    // No readiness reported yet, so Korvix may still deliver it.
    if (!availability.studyInfoReadiness) {
        return true;
    }
    const std::optional<StudyInfoProvisioningStatus> provisioning =
        availability.studyInfoReadiness->provisioning();
    // An absent provisioning status, or any status other than these two, ends the wait.
    return provisioning == StudyInfoProvisioningStatus::readyToSend ||
           provisioning == StudyInfoProvisioningStatus::sending;
}

} // namespace

// The idempotency key is new on every call, so calling again makes a new request rather than a
// retry of the last one. ackTimeoutMs hands Korvix the same wait, in milliseconds, that this
// method later waits for.
QCoro::Task<RecordingStartResult> ZubKorvixService::setRecording(qint64 deviceId, bool recording) {
    const QPointer<ZubKorvixService> self(this);
    const QString path = QStringLiteral("/v1/control/devices/%1/recording").arg(deviceId);
    RecordingControlBody body;
    body.recording = recording;
    body.idempotencyKey = KorvixControlChannel::newIdempotencyKey();
    body.ackTimeoutMs = controlAckWait.count();
    const QString requestId = nextRequestId();
    const QString direction = recording ? QStringLiteral("start") : QStringLiteral("stop");

    const RequestResult<QByteArray> reply = co_await postJSON(path, body, requestId);
    if (!reply) {
        const RequestError& error = reply.error();
        qCCritical(lcService).noquote()
            << QStringLiteral("recording toggle FAILED request=%1 device=%2 ")
                       .arg(requestId, QString::number(deviceId)) +
                   KorvixControlChannel::failureDetail(error);
        // Only the service's own error state needs it alive; the result below is built either way.
        if (self) {
            setLastSubmissionError(error.korvixError());
        }
        const std::optional<KorvixError>& korvix = error.korvixError();
        // Korvix's own message is preferred when it sent one; otherwise the local description of
        // the error is shown.
        co_return failedRecordingResult(
            recording, korvix ? korvix->message().value_or(error.localizedDescription())
                              : error.localizedDescription());
    }

    // Delivered: whatever the reply says, the wait, the log line and the refresh follow; a
    // service that went away meanwhile only skips what is its own.
    if (self) {
        co_await waitForControlAck(requestId, controlAckWait);
    }
    qCInfo(lcService).noquote()
        << QStringLiteral("recording toggle %1 request=%2 device=%3 response=%4")
               .arg(direction, requestId, QString::number(deviceId),
                    Log::privateValue(KorvixControlChannel::replyText(reply.value())));
    if (self) {
        const QString reason = QStringLiteral("status refresh after recording ") + direction;
        const TaskHandle task;
        co_await refreshStatus(reason, std::nullopt, task);
    }
    if (self) {
        // Cleared after the refresh, even when the reply below then turns out to be unreadable.
        setLastSubmissionError(std::nullopt);
    }
    const Decoded<RecordingToggleResponse> response =
        decodeJson<RecordingToggleResponse>(reply.value());
    if (!response) {
        // A reply that was delivered but cannot be decoded still counts as failed for the caller,
        // though the submission error was cleared above.
        co_return failedRecordingResult(recording, unreadableReplyText);
    }
    co_return RecordingStartResult::fromResponse(response.value(), recording);
}

QCoro::Task<RecordingAvailability>
ZubKorvixService::refreshRecordingAvailability(std::optional<qint64> deviceId,
                                               ParticipantReference participant) {
    if (!deviceId) {
        // Both flags false, the no-device text, and no readiness.
        co_return RecordingAvailability{false, false, noDeviceText, std::nullopt};
    }
    const TaskHandle task;
    const std::optional<KorvixStatusMessage> status =
        co_await lookUpStatus(availabilityLookupReason, task);
    co_return deviceRules::recordingAvailability(status, *deviceId, participant);
}

QCoro::Task<RecordingAvailability>
ZubKorvixService::waitForRecordingAvailability(qint64 deviceId, ParticipantReference participant,
                                               std::chrono::milliseconds timeout,
                                               TaskHandle cancellation) {
    const QPointer<ZubKorvixService> self(this);
    Clock* const clock = m_clock;
    std::optional<KorvixStatusMessage> status =
        co_await lookUpStatus(availabilityLookupReason, cancellation);
    RecordingAvailability availability =
        deviceRules::recordingAvailability(status, deviceId, participant);
    // The deadline is on the monotonic clock: with a 0 ms timeout the loop never runs, and the
    // first lookup's availability is returned.
    const qint64 deadline = clock->monotonicMs() + timeout.count();
    // Stops when the service is gone, Korvix is no longer preparing, the deadline has passed or
    // the caller cancelled. The last availability computed is returned either way, so a caller
    // must still check it.
    while (self && stillPreparing(availability) && clock->monotonicMs() < deadline &&
           !cancellation.isCancelled()) {
        co_await clock->sleep(recordingAvailabilityPollInterval);
        // Checked after each suspension, since the service may be destroyed while sleeping or
        // fetching.
        if (!self) {
            break;
        }
        status = co_await lookUpStatus(availabilityLookupReason, cancellation);
        if (!self) {
            break;
        }
        availability = deviceRules::recordingAvailability(status, deviceId, participant);
    }
    co_return availability;
}
