/*
 * Reads a participant's study-info readiness through any parsed-value view and turns it into the
 * label that screens show. Absent keys take the same defaults as the struct's initialisers. The
 * label comes from `provisioning()`, which matches the stored word exactly. In the verified case
 * it also depends on `canStartRecording`.
 */
#include "protocol/KorvixStudyInfoReadiness.h"

#include "protocol/JsonElementView.h"

QString KorvixStudyInfoReadiness::statusLabel() const {
    const std::optional<StudyInfoProvisioningStatus> status = provisioning();
    // A word that `provisioning()` does not match gives no status, so the record shows as pending.
    if (!status) {
        return QStringLiteral("Verification pending");
    }
    switch (*status) {
    case StudyInfoProvisioningStatus::verified:
        // Verified alone is not enough: when Korvix also says a start is not allowed, the proof is
        // shown as stale.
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
    // Reached only for a status none of the cases above handle; it shares the pending label.
    return QStringLiteral("Verification pending");
}

template <typename View>
KorvixStudyInfoReadiness KorvixStudyInfoReadiness::readFrom(const View& value) {
    const jsonread::ObjectView<View> o(value);
    KorvixStudyInfoReadiness r;
    // A missing "can_start_recording" reads as false, so a record without it never allows a start.
    r.dataComplete = o.template optional<bool>("data_complete", false);
    r.missingFields = o.template optional<QStringList>("missing_fields", {});
    r.provisioningStatus =
        o.template optional<QString>("provisioning_status", QStringLiteral("unknown"));
    r.canStartRecording = o.template optional<bool>("can_start_recording", false);
    r.blockingReason = o.template optional<QString>("blocking_reason");
    r.blockingMessage = o.template optional<QString>("blocking_message");
    r.deviceId = o.template optional<qint64>("device_id");
    r.verifiedAtMs = o.template optional<qint64>("verified_at_ms");
    r.lastErrorCode = o.template optional<QString>("last_error_code");
    r.lastErrorMessage = o.template optional<QString>("last_error_message");
    return r;
}

KorvixStudyInfoReadiness KorvixStudyInfoReadiness::fromJson(const Json& j) {
    return readFrom(jsonread::TreeView(j));
}

// These instantiations are the only view types this definition serves.
template KorvixStudyInfoReadiness KorvixStudyInfoReadiness::readFrom(const jsonread::TreeView&);
template KorvixStudyInfoReadiness KorvixStudyInfoReadiness::readFrom(const jsonread::ElementView&);
