/*
 * Builds the five rows of the intake's ending screen from the connection state, the chosen
 * device's latest record and the study-info readiness. Each row helper turns one input into a
 * Q0StatusItem with a title, an optional detail and a good, unknown or bad state. statusItems
 * decides once whether the device is acquiring and passes that to the heart-rate and electrode
 * rows as their muted flag. stateName gives the state as text for the UI layer.
 */
#include "runner/Q0EndingStatus.h"

namespace q0EndingStatus {
namespace {

// "no_signal" → "No Signal": underscores as spaces, each word capitalised.
QString capitalisedStatus(const QString& status) {
    // Worked example: "NO_SIGNAL" becomes "NO SIGNAL", then "no signal", and the loop below gives
    // "No Signal". Lowercasing first means only word starts end up upper case.
    QString text = status;
    text.replace(QLatin1Char('_'), QLatin1Char(' '));
    text = text.toLower();
    bool wordStart = true;
    for (QChar& c : text) {
        if (c.isSpace()) {
            wordStart = true;
        } else if (wordStart) {
            c = c.toUpper();
            wordStart = false;
        }
    }
    return text;
}

// Only the error case carries a detail, the service's error text. The connection row is never
// muted.
Q0StatusItem connectionRow(const ConnectionState& connection) {
    switch (connection.kind()) {
    case ConnectionState::Kind::disconnected:
        return {QStringLiteral("Korvix disconnected"), std::nullopt, Q0StatusState::bad, false};
    case ConnectionState::Kind::connecting:
        return {QStringLiteral("Connecting to Korvix"), std::nullopt, Q0StatusState::unknown,
                false};
    case ConnectionState::Kind::connected:
        return {QStringLiteral("Connected to Korvix"), std::nullopt, Q0StatusState::good, false};
    case ConnectionState::Kind::error:
        return {QStringLiteral("Korvix error"), connection.errorText(), Q0StatusState::bad, false};
    }
    // Reached only for a value outside the enum. It gives an empty title, the unknown state and no
    // mute.
    return {};
}

// A missing device and a device with no recording status are treated the same: state unknown.
Q0StatusItem deviceRow(const std::optional<KorvixDevice>& device) {
    if (!device || !device->recordingStatus) {
        return {QStringLiteral("Online status unknown"), std::nullopt, Q0StatusState::unknown,
                false};
    }
    const KorvixRecordingStatus& status = *device->recordingStatus;
    // Staleness is checked before the status text, so a stale record that still says "online"
    // shows as offline.
    if (status.stale) {
        return {QStringLiteral("Device offline"), std::nullopt, Q0StatusState::bad, false};
    }
    // This is a case-insensitive substring test, so "Online" and "online_acquiring" both count.
    // "offline" does not contain "online" and falls through.
    if (status.status.contains(QLatin1String("online"), Qt::CaseInsensitive)) {
        return {QStringLiteral("Device online"), std::nullopt, Q0StatusState::good, false};
    }
    // Any other status text shows as unclear, with the raw status made readable as the detail, for
    // example "no_signal" giving "No Signal".
    return {QStringLiteral("Device status unclear"), capitalisedStatus(status.status),
            Q0StatusState::unknown, false};
}

// No readiness means nothing has been checked yet, so the row promises the send instead of
// reporting a failure.
Q0StatusItem studyInfoRow(const std::optional<KorvixStudyInfoReadiness>& readiness) {
    if (!readiness) {
        return {QStringLiteral("Study Info not verified"),
                QStringLiteral("Will be sent after adding"), Q0StatusState::unknown, false};
    }
    // Both conditions are needed. A verified status that still cannot start recording falls
    // through to the general row.
    if (readiness->provisioningStatus == QLatin1String("verified") &&
        readiness->canStartRecording) {
        return {QStringLiteral("Study Info verified"), QStringLiteral("Ready for recording"),
                Q0StatusState::good, false};
    }
    // The title is built from the readiness's own label, lowercased after "Study Info ". Only the
    // "failed" status is bad; every other status is unknown.
    return {QStringLiteral("Study Info ") + readiness->statusLabel().toLower(),
            readiness->blockingMessage,
            readiness->provisioningStatus == QLatin1String("failed") ? Q0StatusState::bad
                                                                     : Q0StatusState::unknown,
            false};
}

Q0StatusItem heartRateRow(const std::optional<KorvixDevice>& device, bool muted) {
    // A reading of 0 or below counts as no reading, not as a heart rate of zero.
    if (device && device->hrBpm && *device->hrBpm >= 1) {
        return {QStringLiteral("Heart rate detected"),
                QString::number(*device->hrBpm) + QStringLiteral(" bpm"), Q0StatusState::good,
                muted};
    }
    return {QStringLiteral("No heart-rate reading"), std::nullopt, Q0StatusState::unknown, muted};
}

// Quality is read as a percentage. At 75 or above the row is good, from 45 to 74 it is unknown,
// and below 45 it is bad. For example, 80 is connected, 50 needs checking and 30 is poor contact.
Q0StatusItem electrodeRow(const std::optional<KorvixDevice>& device, bool muted) {
    if (!device || !device->quality) {
        return {QStringLiteral("Electrode status unknown"), std::nullopt, Q0StatusState::unknown,
                muted};
    }
    const qint64 quality = *device->quality;
    const QString detail = QString::number(quality) + QStringLiteral("% signal quality");
    if (quality >= 75) {
        return {QStringLiteral("Back electrode connected"), detail, Q0StatusState::good, muted};
    }
    if (quality >= 45) {
        return {QStringLiteral("Back electrode need checking"), detail, Q0StatusState::unknown,
                muted};
    }
    return {QStringLiteral("Poor back electrode contact"), detail, Q0StatusState::bad, muted};
}

} // namespace

QList<Q0StatusItem> statusItems(const ConnectionState& connection,
                                const std::optional<KorvixDevice>& selectedDevice,
                                const std::optional<KorvixStudyInfoReadiness>& readiness) {
    // The device, its recording status and the acquiring flag must all be present. If any is
    // missing, the two signal rows come out muted.
    const bool acquiring = selectedDevice && selectedDevice->recordingStatus &&
                           selectedDevice->recordingStatus->acquiring;
    return {connectionRow(connection), deviceRow(selectedDevice), studyInfoRow(readiness),
            heartRateRow(selectedDevice, !acquiring), electrodeRow(selectedDevice, !acquiring)};
}

std::optional<KorvixStudyInfoReadiness>
shownReadiness(const std::optional<KorvixStudyInfoReadiness>& intakeReadiness,
               const std::optional<KorvixDevice>& selectedDevice) {
    if (intakeReadiness) {
        return intakeReadiness;
    }
    if (selectedDevice && selectedDevice->wearer) {
        return selectedDevice->wearer->studyInfoReadiness;
    }
    return std::nullopt;
}

// The fallback empty string is reached only for a value outside the enum.
QString stateName(Q0StatusState state) {
    switch (state) {
    case Q0StatusState::good:
        return QStringLiteral("good");
    case Q0StatusState::unknown:
        return QStringLiteral("unknown");
    case Q0StatusState::bad:
        return QStringLiteral("bad");
    }
    return {};
}

} // namespace q0EndingStatus
