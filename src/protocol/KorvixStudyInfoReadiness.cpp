#include "protocol/KorvixStudyInfoReadiness.h"

QString KorvixStudyInfoReadiness::statusLabel() const {
    const QString& s = provisioningStatus;
    if (s == u"verified") {
        return canStartRecording ? QStringLiteral("Verified")
                                 : QStringLiteral("Verified proof is stale");
    }
    if (s == u"ready_to_send") {
        return QStringLiteral("Waiting for Korvix to send");
    }
    if (s == u"sending") {
        return QStringLiteral("Sending to device");
    }
    if (s == u"failed") {
        return QStringLiteral("Verification failed");
    }
    if (s == u"stale") {
        return QStringLiteral("Verification needs updating");
    }
    if (s == u"incomplete") {
        return QStringLiteral("Study Info incomplete");
    }
    if (s == u"complete_unassigned") {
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
