// Phase moves on Korvix, and the protection of local phase moves against the stale phases that
// Korvix keeps reporting until it has caught up with them.

#include "service/ZubKorvixService.h"

#include "platform/Clock.h"
#include "protocol/DeviceStageBody.h"
#include "service/ServiceLogging.h"

void ZubKorvixService::announceProtectedLocalStageMoves() {
    // Every write is news, also one that changes nothing.
    emit protectedLocalStageMovesChanged();
}

void ZubKorvixService::protectLocalStageMove(qint64 deviceId, Phase phase) {
    m_protectedLocalStageMovesByDeviceId.insert(deviceId,
                                                ProtectedLocalStageMove{phase, m_clock->nowMs()});
    announceProtectedLocalStageMoves();
}

void ZubKorvixService::clearProtectedLocalStageMove(qint64 deviceId) {
    m_protectedLocalStageMovesByDeviceId.remove(deviceId);
    announceProtectedLocalStageMoves();
}

void ZubKorvixService::clearProtectedLocalStageMoveTo(qint64 deviceId, Phase phase) {
    const auto found = m_protectedLocalStageMovesByDeviceId.constFind(deviceId);
    if (found != m_protectedLocalStageMovesByDeviceId.constEnd() && found->phase == phase) {
        clearProtectedLocalStageMove(deviceId);
    }
}

void ZubKorvixService::clearProtectedLocalStageMoves() {
    m_protectedLocalStageMovesByDeviceId.clear();
    announceProtectedLocalStageMoves();
}

bool ZubKorvixService::shouldAcceptKorvixPhase(qint64 deviceId, Phase hostPhase, Phase localPhase) {
    const auto found = m_protectedLocalStageMovesByDeviceId.constFind(deviceId);
    if (found == m_protectedLocalStageMovesByDeviceId.constEnd()) {
        return true;
    }
    const ProtectedLocalStageMove protection = *found;
    if (localPhase == protection.phase && hostPhase != protection.phase) {
        const qint64 pendingMs = m_clock->nowMs() - protection.startedMs;
        qCDebug(lcService).noquote()
            << QStringLiteral("ignored stale phase %1 for device %2; local move to %3 has been "
                              "pending for %4s")
                   .arg(phase::korvixStage(hostPhase))
                   .arg(deviceId)
                   .arg(phase::korvixStage(protection.phase))
                   .arg(pendingMs > 0 ? pendingMs / 1000 : 0);
        return false;
    }
    // Korvix has caught up, or the participant has moved on locally.
    clearProtectedLocalStageMove(deviceId);
    return true;
}

QCoro::Task<bool> ZubKorvixService::moveStage(qint64 deviceId, Phase to,
                                              std::optional<ParticipantReference> participant,
                                              std::optional<qint64> queuePosition) {
    const QPointer<ZubKorvixService> self(this);
    const QString path = QStringLiteral("/v1/control/devices/%1/stage").arg(deviceId);
    const QString idempotencyKey = KorvixControlChannel::newIdempotencyKey();
    const QString requestId = nextRequestId();
    const QString stage = phase::korvixStage(to);
    // Protected before sending, so that a status arriving meanwhile cannot move the participant
    // back; a refused request drops it again below.
    protectLocalStageMove(deviceId, to);
    qCInfo(lcService).noquote() << QStringLiteral("POST %1 request=%2 stage=%3 device=%4")
                                       .arg(requestURLText(path), requestId, stage,
                                            QString::number(deviceId));

    DeviceStageBody body;
    body.stage = stage;
    body.idempotencyKey = idempotencyKey;
    PhaseChangeValue value;
    value.event = QStringLiteral("phase_entered");
    if (participant) {
        value.participantId = std::move(participant->participantId);
        value.participantCode = std::move(participant->participantCode);
        value.participantName = std::move(participant->participantName);
    }
    value.deviceId = deviceId;
    value.phase = stage;
    value.queuePosition = queuePosition;
    value.timerSource = QStringLiteral("vantaline_app");
    body.value = std::move(value);

    const RequestResult<QByteArray> reply = co_await postJSON(path, body, requestId);
    if (!self) {
        co_return false;
    }
    if (!reply) {
        // A later move of the same device, recorded while this one was under way, keeps its
        // protection.
        clearProtectedLocalStageMoveTo(deviceId, to);
        qCCritical(lcService).noquote()
            << QStringLiteral("stage move FAILED request=%1 ").arg(requestId) +
                   KorvixControlChannel::failureDetail(reply.error());
        setLastStageMoveError(reply.error().korvixError());
        setLastSubmissionError(reply.error().korvixError());
        co_return false;
    }
    // The new stage comes back through the stream, the acknowledgement's refresh or the poll.
    co_await waitForControlAck(requestId, controlAckWait);
    co_return true;
}
