#pragma once

#include "protocol/JsonReading.h"
#include "protocol/StudyInfoProvisioningStatus.h"

#include <QString>
#include <QStringList>
#include <optional>

// Whether a participant's study information has reached the device, so that a recording may
// start. Every key is optional; missing ones take the defaults below.
struct KorvixStudyInfoReadiness {
    bool dataComplete = false;
    QStringList missingFields;
    QString provisioningStatus = QStringLiteral("unknown");
    bool canStartRecording = false;
    std::optional<QString> blockingReason;
    std::optional<QString> blockingMessage;
    std::optional<qint64> deviceId;
    std::optional<qint64> verifiedAtMs;
    std::optional<QString> lastErrorCode;
    std::optional<QString> lastErrorMessage;

    // The provisioning word as one the app acts on, matched exactly; none for any other word.
    std::optional<StudyInfoProvisioningStatus> provisioning() const {
        return studyInfoProvisioningStatus::fromWord(provisioningStatus);
    }
    // The label the status sheet and the intake's ending screen show.
    QString statusLabel() const;

    bool operator==(const KorvixStudyInfoReadiness&) const = default;
    // Reads the record through any view of a parsed value (see `jsonread::TreeView`).
    template <typename View>
    static KorvixStudyInfoReadiness readFrom(const View& value);
    static KorvixStudyInfoReadiness fromJson(const Json& j);
};
