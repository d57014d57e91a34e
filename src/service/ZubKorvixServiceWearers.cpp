// Assigning wearers to devices and clearing them, and the devices free for a new participant.

#include "service/ZubKorvixService.h"

#include "protocol/DeviceWearerBody.h"
#include "protocol/KorvixWearerAssignmentResponse.h"
#include "service/ServiceLogging.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

const QString wearerPathTemplate = QStringLiteral("/v1/control/devices/%1/wearer");

bool isBlank(const std::optional<KorvixWearer>& wearer) {
    return !wearer || (wearer->wearerName.trimmed().isEmpty() &&
                       wearer->wearerId.value_or(QString()).trimmed().isEmpty());
}

// The shortest text that reads back as the same float, with ".0" after a whole number.
QString floatText(float value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    if (std::isfinite(value) && !text.contains(u'.') && !text.contains(u'e')) {
        text += QStringLiteral(".0");
    }
    return text;
}

} // namespace

QCoro::Task<WearerUpdateResult> ZubKorvixService::updateWearer(WearerUpdate update) {
    QPointer<ZubKorvixService> self(this);
    const QString path = wearerPathTemplate.arg(update.deviceId);
    const QString requestId = nextRequestId();
    const QString participantId =
        resolveParticipantCode(update.participantId, update.participantCode, update.metadata);
    JSONValueMap metadata =
        participantMetadata(update.metadata, participantId, update.participantCode,
                            update.participantId, update.electrodeDistanceCm);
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
    body.pictureDataUrl = update.profileImageDataUrl;
    body.electrodeDistanceCm = update.electrodeDistanceCm;
    body.queuePosition = update.queuePosition;
    if (update.stage) {
        body.stage = phase::korvixStage(*update.stage);
    }
    body.studyId = update.studyId;
    body.studyInfo = update.studyInfo;
    body.metadata = std::move(metadata);
    body.idempotencyKey = newIdempotencyKey();

    const RequestResult<QByteArray> reply = co_await postJSON(path, body, requestId);
    if (!self) {
        co_return WearerUpdateResult{};
    }
    if (!reply) {
        qCCritical(lcService).noquote()
            << QStringLiteral("wearer update FAILED request=%1 ").arg(requestId) +
                   failureDetail(reply.error());
        setLastSubmissionError(reply.error().korvixError());
        setLastStageMoveError(reply.error().korvixError());
        co_return WearerUpdateResult{};
    }
    co_await waitForControlAck(requestId, controlAckWait);
    if (!self) {
        co_return WearerUpdateResult{true, std::nullopt};
    }
    setLastStageMoveError(std::nullopt);
    setLastSubmissionError(std::nullopt);
    // Korvix took the wearer; a reply that cannot be read only costs the readiness.
    const Decoded<KorvixWearerAssignmentResponse> response =
        decodeJson<KorvixWearerAssignmentResponse>(reply.value());
    co_return WearerUpdateResult{true, response ? response->studyInfoReadiness() : std::nullopt};
}

QCoro::Task<bool> ZubKorvixService::clearWearer(qint64 deviceId) {
    clearProtectedLocalStageMove(deviceId);
    const QString path = wearerPathTemplate.arg(deviceId);
    const QString requestId = nextRequestId();
    qCInfo(lcService).noquote() << QStringLiteral("POST %1 request=%2 clear wearer device=%3")
                                       .arg(requestURLText(path), requestId,
                                            QString::number(deviceId));

    DeviceWearerBody body;
    body.participantId = QString();
    body.wearerName = QString();
    body.idempotencyKey = newIdempotencyKey();

    co_return co_await postSubmission(
        path, body, requestId, QStringLiteral("wearer clear FAILED request=%1 ").arg(requestId),
        controlAckWait);
}

QList<KorvixDevice> ZubKorvixService::availableDevices(const KorvixStatusMessage& status) {
    QSet<qint64> taken;
    const QList<KorvixParticipant> noParticipants;
    for (const KorvixParticipant& participant :
         status.participants ? *status.participants : noParticipants) {
        // Only a participant still in onboarding with nobody wearing the device lets it go.
        const std::optional<Phase> phase = phase::fromKorvixStage(participant.stage);
        const bool releases = phase && *phase == Phase::onboarding && isBlank(participant.wearer);
        if (!releases) {
            taken.insert(participant.deviceId);
        }
    }
    QList<KorvixDevice> free;
    for (const KorvixDevice& device : status.devices) {
        if (!taken.contains(device.deviceId) && isBlank(device.wearer)) {
            free.append(device);
        }
    }
    sortDevicesForDisplay(free);
    return free;
}

void ZubKorvixService::sortDevicesForDisplay(QList<KorvixDevice>& devices) {
    // As a person orders names: "Device 9" before "Device 10", letter case aside. Qt compares
    // plainly under the C locale (a container's usual one), so that one collates as English.
    QLocale locale;
    if (locale.language() == QLocale::C) {
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    }
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    QList<std::pair<QString, KorvixDevice>> named;
    named.reserve(devices.size());
    for (KorvixDevice& device : devices) {
        named.append({device.displayName(), std::move(device)});
    }
    std::stable_sort(named.begin(), named.end(), [&collator](const auto& a, const auto& b) {
        if (a.first == b.first) {
            return a.second.deviceId < b.second.deviceId;
        }
        return collator.compare(a.first, b.first) < 0;
    });
    devices.clear();
    for (auto& [name, device] : named) {
        devices.append(std::move(device));
    }
}

QString ZubKorvixService::resolveParticipantCode(const std::optional<QString>& preferred,
                                                 const QString& fallback,
                                                 const std::optional<JSONValueMap>& metadata) {
    if (preferred) {
        const QString trimmed = preferred->trimmed();
        if (!trimmed.isEmpty()) {
            return trimmed;
        }
    }
    if (metadata && !metadata->isEmpty()) {
        for (const char* key :
             {"participant_id", "participant_code", "participantId", "participantCode"}) {
            const auto value = metadata->constFind(QString::fromLatin1(key));
            if (value == metadata->constEnd() || value->kind() != JSONValue::Kind::String) {
                continue;
            }
            const QString trimmed = value->stringValue().trimmed();
            if (!trimmed.isEmpty()) {
                return trimmed;
            }
        }
    }
    return fallback.trimmed();
}

JSONValueMap ZubKorvixService::participantMetadata(const std::optional<JSONValueMap>& base,
                                                   const QString& participantId,
                                                   const QString& localUUID,
                                                   const std::optional<QString>& code,
                                                   std::optional<float> electrodeDistanceCm) {
    JSONValueMap metadata = base.value_or(JSONValueMap());
    metadata.insert(QStringLiteral("participant_id"), JSONValue::string(participantId));
    const QString trimmedCode = code.value_or(QString()).trimmed();
    metadata.insert(QStringLiteral("participant_code"),
                    JSONValue::string(trimmedCode.isEmpty() ? participantId : trimmedCode));
    if (localUUID != participantId) {
        metadata.insert(QStringLiteral("vantaline_participant_uuid"), JSONValue::string(localUUID));
    }
    if (electrodeDistanceCm) {
        metadata.insert(QStringLiteral("electrode_distance_cm"),
                        JSONValue::string(floatText(*electrodeDistanceCm)));
    }
    return metadata;
}
