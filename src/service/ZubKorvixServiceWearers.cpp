// Assigning wearers to devices and clearing them.

#include "service/ZubKorvixService.h"

#include "protocol/DeviceWearerBody.h"
#include "protocol/KorvixWearerAssignmentResponse.h"
#include "service/DeviceRules.h"
#include "service/ServiceLogging.h"

namespace {

// Assignment and clearing both post to the same per-device wearer endpoint; only the body differs.
const QString wearerPathTemplate = QStringLiteral("/v1/control/devices/%1/wearer");

} // namespace

QCoro::Task<WearerUpdateResult> ZubKorvixService::updateWearer(WearerUpdate update) {
    // The service may be destroyed while the post or the acknowledgement is awaited, so every
    // resumption checks this guard before touching members.
    const QPointer<ZubKorvixService> self(this);
    const QString path = wearerPathTemplate.arg(update.deviceId);
    const QString requestId = nextRequestId();
    // The caller's identifier is the participant's id here, its study code the code.
    const ParticipantReference participant{update.participantCode, update.participantId,
                                           update.wearerName};
    // The participant id is resolved from the reference and the caller's metadata first, and the
    // outgoing metadata is then built around that resolved id.
    const QString participantId = deviceRules::resolveParticipantCode(participant, update.metadata);
    JSONValueMap metadata = deviceRules::participantMetadata(
        update.metadata, participantId, participant, update.electrodeDistanceCm);
    qCInfo(lcService).noquote() << QStringLiteral("POST %1 request=%2 wearer=%3 queue=%4 device=%5")
                                       .arg(requestURLText(path), requestId,
                                            Log::privateValue(update.wearerName),
                                            update.queuePosition
                                                ? QString::number(*update.queuePosition)
                                                : QStringLiteral("nil"),
                                            QString::number(update.deviceId));

    DeviceWearerBody body;
    body.participantId = participantId;
    body.wearerName = update.wearerName;
    body.profileImageDataUrl = update.profileImageDataUrl;
    // The same data URL goes out under both image fields of the body.
    body.pictureDataUrl = update.profileImageDataUrl;
    body.electrodeDistanceCm = update.electrodeDistanceCm;
    body.queuePosition = update.queuePosition;
    // The stage is sent only when one is given, converted to Korvix's form by phase::korvixStage.
    if (update.stage) {
        body.stage = phase::korvixStage(*update.stage);
    }
    body.studyId = update.studyId;
    body.studyInfo = update.studyInfo;
    body.metadata = std::move(metadata);
    // Each call takes a new key from KorvixControlChannel, so two updates for the same wearer
    // carry different keys.
    body.idempotencyKey = KorvixControlChannel::newIdempotencyKey();

    const RequestResult<QByteArray> reply = co_await postJSON(path, body, requestId);
    // If the service went away during the post, a default result is returned and no member is
    // touched.
    if (!self) {
        co_return WearerUpdateResult{};
    }
    // A failed post records the same Korvix error as both the submission error and the stage-move
    // error, so either alert can show it.
    if (!reply) {
        qCCritical(lcService).noquote()
            << QStringLiteral("wearer update FAILED request=%1 ").arg(requestId) +
                   KorvixControlChannel::failureDetail(reply.error());
        setLastSubmissionError(reply.error().korvixError());
        setLastStageMoveError(reply.error().korvixError());
        co_return WearerUpdateResult{};
    }
    // The wait's outcome is not inspected: once the post has succeeded, the update counts as done
    // even if no acknowledgement for this request id arrives within controlAckWait.
    co_await waitForControlAck(requestId, controlAckWait);
    if (!self) {
        // Destroyed during the wait: success is still reported, but no readiness is given and the
        // stored errors stay as they were.
        co_return WearerUpdateResult{true, std::nullopt};
    }
    // Both errors are cleared only after the acknowledgement wait, so a stale error stays visible
    // until then.
    setLastStageMoveError(std::nullopt);
    setLastSubmissionError(std::nullopt);
    // Korvix took the wearer; a reply that cannot be read only costs the readiness.
    const Decoded<KorvixWearerAssignmentResponse> response =
        decodeJson<KorvixWearerAssignmentResponse>(reply.value());
    // If decoding fails the result is still a success, with no readiness.
    co_return WearerUpdateResult{true, response ? response->studyInfoReadiness() : std::nullopt};
}

QCoro::Task<bool> ZubKorvixService::clearWearer(qint64 deviceId) {
    // Any protected local stage move for this device is dropped before the clear is even posted.
    clearProtectedLocalStageMove(deviceId);
    const QString path = wearerPathTemplate.arg(deviceId);
    const QString requestId = nextRequestId();
    qCInfo(lcService).noquote() << QStringLiteral("POST %1 request=%2 clear wearer device=%3")
                                       .arg(requestURLText(path), requestId,
                                            QString::number(deviceId));

    DeviceWearerBody body;
    // Empty participant id and wearer name are what make this post a clear; every other field
    // keeps its default.
    body.participantId = QString();
    body.wearerName = QString();
    body.idempotencyKey = KorvixControlChannel::newIdempotencyKey();

    // postSubmission does the post, the failure logging with this prefix and the acknowledgement
    // wait, and its bool is this task's result.
    co_return co_await postSubmission(
        path, body, requestId, QStringLiteral("wearer clear FAILED request=%1 ").arg(requestId),
        controlAckWait);
}
