#pragma once

#include "protocol/JsonReading.h"
#include "protocol/KorvixPresentationStatus.h"
#include "protocol/KorvixQuestionnairePayload.h"
#include "protocol/KorvixQuestionnaireStatusProjection.h"
#include "protocol/KorvixRecordingStatus.h"
#include "protocol/KorvixWearer.h"

#include <QString>
#include <optional>

// One device Korvix knows, identified by `deviceId`.
struct KorvixDevice {
    qint64 deviceId = 0;
    std::optional<QString> alias;
    std::optional<qint64> battery;
    std::optional<KorvixRecordingStatus> recordingStatus;
    std::optional<qint64> quality;
    std::optional<qint64> hrBpm;
    std::optional<QString> phaseStatus;
    std::optional<qint64> mainConfirmedMs;
    std::optional<qint64> updatedMs;
    std::optional<KorvixWearer> wearer;
    std::optional<KorvixQuestionnairePayload> questionnaire;
    std::optional<KorvixQuestionnairePayload> questionnaireProgress;
    std::optional<KorvixQuestionnaireStatusProjection> questionnaireStatus;
    std::optional<KorvixPresentationStatus> presentation;

    // How the device is named on screen and sorted in lists: its trimmed alias, or
    // "Device <id>" when the alias is absent or blank.
    QString displayName() const;

    bool operator==(const KorvixDevice&) const = default;
    // Reads the record through any view of a parsed value (see `jsonread::TreeView`).
    template <typename View>
    static KorvixDevice readFrom(const View& value);
    static KorvixDevice fromJson(const Json& j);
};
