#include "protocol/KorvixStudyInfoReadiness.h"

QString KorvixStudyInfoReadiness::statusLabel() const {
    const std::optional<StudyInfoProvisioningStatus> status = provisioning();
    if (!status) {
        return QStringLiteral("Verification pending");
    }
    switch (*status) {
    case StudyInfoProvisioningStatus::verified:
        return canStartRecording ? QStringLiteral("Verified")
                                 : QStringLiteral("Verified proof is stale");
    case StudyInfoProvisioningStatus::readyToSend:
        return QStringLiteral("Waiting for Korvix to send");
    case StudyInfoProvisioningStatus::sending:
        return QStringLiteral("Sending to device");
    case StudyInfoProvisioningStatus::failed:
        return QStringLiteral("Verification failed");
    case StudyInfoProvisioningStatus::stale:
        return QStringLiteral("Verification needs updating");
    case StudyInfoProvisioningStatus::incomplete:
        return QStringLiteral("Study Info incomplete");
    case StudyInfoProvisioningStatus::completeUnassigned:
        return QStringLiteral("No device assigned");
    }
    return QStringLiteral("Verification pending");
}

KorvixStudyInfoReadiness KorvixStudyInfoReadiness::fromJson(const Json& j) {
    const jsonread::Object o(j);
    KorvixStudyInfoReadiness r;
    r.dataComplete = o.optional<bool>("data_complete", false);
    r.missingFields = o.optional<QStringList>("missing_fields", {});
    r.provisioningStatus = o.optional<QString>("provisioning_status", QStringLiteral("unknown"));
    r.canStartRecording = o.optional<bool>("can_start_recording", false);
    r.blockingReason = o.optional<QString>("blocking_reason");
    r.blockingMessage = o.optional<QString>("blocking_message");
    r.deviceId = o.optional<qint64>("device_id");
    r.verifiedAtMs = o.optional<qint64>("verified_at_ms");
    r.lastErrorCode = o.optional<QString>("last_error_code");
    r.lastErrorMessage = o.optional<QString>("last_error_message");
    return r;
}
