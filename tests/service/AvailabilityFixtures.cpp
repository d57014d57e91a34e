/*
 * Builds the status fixtures that the availability tests share. deviceSeven puts device 7 in the
 * devices list and adds one participant on device 7, with wearer "P-7", who carries the recording
 * and readiness the caller passes. readiness and recordingState set only the fields they are given
 * and leave every other field at its fixture default.
 */
#include "AvailabilityFixtures.h"

const QString offlineText = QStringLiteral("The device is offline or out of range.");
const QString noReadinessText =
    QStringLiteral("Korvix has not returned recording readiness for this participant. Sync "
                   "participant details and verify Study Info in Korvix.");

ReadinessFixture readiness(const QString& provisioning) {
    ReadinessFixture r;
    r.provisioningStatus = provisioning;
    return r;
}

StatusFixture deviceSeven(std::optional<RecordingFixture> recording,
                          std::optional<ReadinessFixture> participantReadiness) {
    StatusFixture status;
    // A nullopt recording leaves recordingStatus empty on the device, and a nullopt readiness
    // leaves studyInfoReadiness empty on the participant.
    status.devices = {DeviceFixture{.deviceId = 7, .recordingStatus = recording}};
    // Built whole rather than assigned member by member: g++ 12 at -O2 takes the optional's move
    // assignment for a read of uninitialised memory (-Wmaybe-uninitialized).
    const ParticipantFixture participant{.deviceId = 7,
                                         .wearer = WearerFixture{.wearerId = QStringLiteral("P-7")},
                                         .studyInfoReadiness = participantReadiness};
    status.participants = QList<ParticipantFixture>{participant};
    return status;
}

RecordingFixture recordingState(bool acquiring, std::optional<QString> intent,
                                std::optional<QString> agreement, bool stale, bool sdOk) {
    RecordingFixture r;
    r.acquiring = acquiring;
    r.intent = std::move(intent);
    r.agreement = std::move(agreement);
    r.stale = stale;
    r.sdOk = sdOk;
    return r;
}
