// Starting and stopping recordings, and whether a participant's device can record now.

#include "service/ZubKorvixService.h"

#include "platform/Clock.h"
#include "protocol/RecordingControlBody.h"
#include "service/ServiceLogging.h"

namespace {

const QString noStatusText =
    QStringLiteral("Korvix status is unavailable. Reconnect to Korvix and try again.");
const QString startPendingText = QStringLiteral(
    "Start command did not reach the device. Check the device is online and try again.");
const QString deviceMissingText = QStringLiteral(
    "Korvix does not currently report this device. Make sure it is powered on and connected.");
const QString deviceStaleText = QStringLiteral("The device is offline or out of range.");
const QString storageText =
    QStringLiteral("The device storage is not healthy, so Korvix will not start recording.");
const QString noReadinessText =
    QStringLiteral("Korvix has not returned recording readiness for this participant. Sync "
                   "participant details and verify Study Info in Korvix.");
const QString noDeviceText = QStringLiteral("No device is assigned to this participant.");
const QString unreadableReplyText =
    QStringLiteral("Korvix accepted the request, but the recording response could not be read.");
const QString availabilityLookupReason = QStringLiteral("recording availability lookup");

RecordingAvailability blocked(QString text,
                              std::optional<KorvixStudyInfoReadiness> readiness = std::nullopt) {
    return RecordingAvailability{false, false, std::move(text), std::move(readiness)};
}

RecordingStartResult failedRecordingResult(bool recording, QString errorText) {
    RecordingStartResult result;
    result.accepted = false;
    result.requestedRecording = recording;
    result.status = QStringLiteral("failed");
    result.errorMessage = std::move(errorText);
    return result;
}

// The identities Korvix may know a participant by, trimmed and lower-cased; empty ones dropped.
QStringList normalizedIdentities(std::initializer_list<std::optional<QString>> values) {
    QStringList out;
    for (const std::optional<QString>& value : values) {
        if (!value) {
            continue;
        }
        QString text = value->trimmed().toLower();
        if (!text.isEmpty()) {
            out.append(std::move(text));
        }
    }
    return out;
}

} // namespace

QCoro::Task<RecordingStartResult> ZubKorvixService::setRecording(qint64 deviceId, bool recording) {
    QPointer<ZubKorvixService> self(this);
    const QString path = QStringLiteral("/v1/control/devices/%1/recording").arg(deviceId);
    RecordingControlBody body;
    body.recording = recording;
    body.idempotencyKey = newIdempotencyKey();
    body.ackTimeoutMs = controlAckWait.count();
    const QString requestId = nextRequestId();
    const QString direction = recording ? QStringLiteral("start") : QStringLiteral("stop");

    const RequestResult<QByteArray> reply = co_await postJSON(path, body, requestId);
    if (!reply) {
        const RequestError& error = reply.error();
        qCCritical(lcService).noquote()
            << QStringLiteral("recording toggle FAILED request=%1 device=%2 ")
                       .arg(requestId, QString::number(deviceId)) +
                   failureDetail(error);
        if (self) {
            setLastSubmissionError(error.korvixError());
        }
        const std::optional<KorvixError>& korvix = error.korvixError();
        co_return failedRecordingResult(
            recording, korvix ? korvix->message().value_or(error.localizedDescription())
                              : error.localizedDescription());
    }

    // Delivered: whatever the reply says, the wait, the log line and the refresh follow.
    if (self) {
        co_await waitForControlAck(requestId, controlAckWait);
    }
    qCInfo(lcService).noquote() << QStringLiteral(
                                       "recording toggle %1 request=%2 device=%3 response=%4")
                                       .arg(direction, requestId, QString::number(deviceId),
                                            Log::privateValue(replyText(reply.value())));
    if (self) {
        co_await refreshStatus(QStringLiteral("status refresh after recording ") + direction,
                               std::nullopt);
    }
    if (self) {
        setLastSubmissionError(std::nullopt);
    }
    const Decoded<RecordingToggleResponse> response =
        decodeJson<RecordingToggleResponse>(reply.value());
    if (!response) {
        co_return failedRecordingResult(recording, unreadableReplyText);
    }
    co_return RecordingStartResult::fromResponse(response.value(), recording);
}

RecordingAvailability
ZubKorvixService::recordingAvailability(const std::optional<KorvixStatusMessage>& status,
                                        qint64 deviceId, const ParticipantReference& reference) {
    if (!status) {
        return blocked(noStatusText);
    }
    const KorvixDevice* device = nullptr;
    for (const KorvixDevice& candidate : status->devices) {
        if (candidate.deviceId == deviceId) {
            device = &candidate;
            break;
        }
    }
    const std::optional<KorvixParticipant> participant =
        hostParticipant(*status, deviceId, reference, true);

    std::optional<KorvixStudyInfoReadiness> readiness;
    if (participant && participant->studyInfoReadiness) {
        readiness = participant->studyInfoReadiness;
    } else if (participant && participant->wearer && participant->wearer->studyInfoReadiness) {
        readiness = participant->wearer->studyInfoReadiness;
    } else if (device && device->wearer) {
        readiness = device->wearer->studyInfoReadiness;
    }

    if (device && device->recordingStatus) {
        const KorvixRecordingStatus& recording = *device->recordingStatus;
        const bool intendsStart = recording.intent == QStringLiteral("start");
        if (recording.acquiring ||
            (intendsStart && recording.agreement == QStringLiteral("confirmed"))) {
            return RecordingAvailability{true, false, std::nullopt, readiness};
        }
        if (intendsStart && recording.agreement == QStringLiteral("pending")) {
            return blocked(startPendingText, readiness);
        }
    }
    if (!device) {
        return blocked(deviceMissingText);
    }
    if (device->recordingStatus) {
        if (device->recordingStatus->stale) {
            return blocked(deviceStaleText, readiness);
        }
        if (!device->recordingStatus->sdOk) {
            return blocked(storageText, readiness);
        }
    }
    if (!readiness) {
        return blocked(noReadinessText);
    }
    // The readiness's own verdict is the screens' to show; it does not block the start here.
    return RecordingAvailability{false, true, std::nullopt, readiness};
}

QCoro::Task<RecordingAvailability>
ZubKorvixService::refreshRecordingAvailability(std::optional<qint64> deviceId,
                                               ParticipantReference participant) {
    if (!deviceId) {
        co_return blocked(noDeviceText);
    }
    const std::optional<KorvixStatusMessage> status =
        co_await lookUpStatus(availabilityLookupReason);
    co_return recordingAvailability(status, *deviceId, participant);
}

QCoro::Task<RecordingAvailability>
ZubKorvixService::waitForRecordingAvailability(qint64 deviceId, ParticipantReference participant,
                                               std::chrono::milliseconds timeout,
                                               TaskHandle cancellation) {
    QPointer<ZubKorvixService> self(this);
    Clock* const clock = m_clock;
    std::optional<KorvixStatusMessage> status =
        co_await lookUpStatus(availabilityLookupReason, cancellation);
    RecordingAvailability availability = recordingAvailability(status, deviceId, participant);
    const qint64 deadline = clock->monotonicMs() + timeout.count();
    // Only a readiness that Korvix has not delivered or is still provisioning is worth waiting
    // for; any other block will not clear by itself.
    const auto stillPreparing = [](const RecordingAvailability& a) {
        if (a.isRecording || a.canStartRecording) {
            return false;
        }
        if (!a.studyInfoReadiness) {
            return true;
        }
        const QString& provisioning = a.studyInfoReadiness->provisioningStatus;
        return provisioning == QStringLiteral("ready_to_send") ||
               provisioning == QStringLiteral("sending");
    };
    while (self && stillPreparing(availability) && clock->monotonicMs() < deadline &&
           !cancellation.isCancelled()) {
        co_await clock->sleep(recordingAvailabilityPollInterval);
        if (!self) {
            break;
        }
        status = co_await lookUpStatus(availabilityLookupReason, cancellation);
        if (!self) {
            break;
        }
        availability = recordingAvailability(status, deviceId, participant);
    }
    co_return availability;
}

std::optional<KorvixParticipant>
ZubKorvixService::hostParticipant(const KorvixStatusMessage& status, qint64 deviceId,
                                  const ParticipantReference& reference, bool fallbackToFirst) {
    if (!status.participants) {
        return std::nullopt;
    }
    QList<const KorvixParticipant*> candidates;
    for (const KorvixParticipant& participant : *status.participants) {
        if (participant.deviceId == deviceId) {
            candidates.append(&participant);
        }
    }
    if (candidates.isEmpty()) {
        return std::nullopt;
    }
    const QStringList identifiers =
        normalizedIdentities({reference.participantId, reference.participantCode});
    if (!identifiers.isEmpty()) {
        for (const KorvixParticipant* candidate : candidates) {
            if (matchesIdentity(*candidate, identifiers)) {
                return *candidate;
            }
        }
    }
    if (fallbackToFirst) {
        return *candidates.first();
    }
    return std::nullopt;
}

bool ZubKorvixService::matchesIdentity(const KorvixParticipant& participant,
                                       const QStringList& identifiers) {
    if (!participant.wearer) {
        return false;
    }
    const KorvixWearer& wearer = *participant.wearer;
    const QStringList known = normalizedIdentities({
        wearer.wearerId,
        wearer.studyId,
        wearer.participantUid,
        wearer.metadataValue(u"participant_id"),
        wearer.metadataValue(u"participant_code"),
        wearer.metadataValue(u"participantId"),
        wearer.metadataValue(u"participantCode"),
        wearer.metadataValue(u"vantaline_participant_uuid"),
    });
    return std::any_of(known.begin(), known.end(),
                       [&identifiers](const QString& id) { return identifiers.contains(id); });
}
