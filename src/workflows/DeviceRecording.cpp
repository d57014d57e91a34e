/*
 * Wraps a Korvix service's recording calls in coroutines that turn a missing service or a failed
 * request into a RecordingOutcome. Each coroutine works on a QPointer copy of m_service, so a
 * service destroyed while a call is awaited reads as null afterwards. start, stop and
 * startWhenAvailable all end in send, which sets the outcome kind from whether the result
 * succeeded.
 */
#include "workflows/DeviceRecording.h"

DeviceRecording::DeviceRecording(QObject* parent) : QObject(parent) {}

QCoro::Task<std::optional<RecordingAvailability>>
DeviceRecording::refreshAvailability(std::optional<qint64> deviceId,
                                     ParticipantReference participant) {
    const QPointer<KorvixServiceInterface> service = m_service;
    if (!service) {
        co_return std::nullopt;
    }
    co_return co_await service->refreshRecordingAvailability(deviceId, std::move(participant));
}

QCoro::Task<RecordingOutcome> DeviceRecording::start(qint64 deviceId) {
    return send(m_service, deviceId, true);
}

QCoro::Task<RecordingOutcome> DeviceRecording::stop(qint64 deviceId) {
    return send(m_service, deviceId, false);
}

QCoro::Task<RecordingOutcome>
DeviceRecording::startWhenAvailable(qint64 deviceId, ParticipantReference participant) {
    const QPointer<KorvixServiceInterface> service = m_service;
    RecordingAvailability availability;
    if (service) {
        availability =
            co_await service->refreshRecordingAvailability(deviceId, std::move(participant));
    }
    // A recording that is already running is reported as such and not sent again.
    if (availability.isRecording) {
        co_return RecordingOutcome{.kind = RecordingOutcome::Kind::alreadyRecording, .start = true};
    }
    // The service is tested again here because it may have been destroyed while availability was
    // awaited; the message falls back to notReadyMessage when the service gives none.
    if (!availability.canStartRecording || !service) {
        co_return RecordingOutcome{.kind = RecordingOutcome::Kind::notReady,
                                   .start = true,
                                   .failureMessage =
                                       availability.blockingMessage.value_or(notReadyMessage)};
    }
    co_return co_await send(service, deviceId, true);
}

QCoro::Task<RecordingOutcome> DeviceRecording::send(QPointer<KorvixServiceInterface> service,
                                                    qint64 deviceId, bool start) {
    RecordingStartResult result;
    result.requestedRecording = start;
    // Starts out as a failure so that, with no service, the outcome is failed and carries this
    // result's own display message.
    result.status = QStringLiteral("failed");
    if (service) {
        result = co_await service->setRecording(deviceId, start);
    }
    RecordingOutcome outcome{.start = start, .result = result};
    if (result.succeeded()) {
        outcome.kind = RecordingOutcome::Kind::done;
    } else {
        outcome.kind = RecordingOutcome::Kind::failed;
        outcome.failureMessage = result.displayMessage();
    }
    co_return outcome;
}
