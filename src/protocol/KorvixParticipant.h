#pragma once

#include "protocol/JsonReading.h"
#include "protocol/KorvixPresentationStatus.h"
#include "protocol/KorvixQuestionnairePayload.h"
#include "protocol/KorvixQuestionnaireStatusProjection.h"
#include "protocol/KorvixStudyInfoReadiness.h"
#include "protocol/KorvixWearer.h"

#include <QString>
#include <optional>

// One participant Korvix holds, identified by the device it is on.
struct KorvixParticipant {
    qint64 deviceId = 0;
    QString stage;
    std::optional<qint64> mainConfirmedMs;
    std::optional<qint64> updatedMs;
    std::optional<KorvixWearer> wearer;
    std::optional<KorvixStudyInfoReadiness> studyInfoReadiness;
    std::optional<KorvixQuestionnairePayload> questionnaire;
    std::optional<KorvixQuestionnairePayload> questionnaireProgress;
    std::optional<KorvixQuestionnaireStatusProjection> questionnaireStatus;
    std::optional<KorvixPresentationStatus> presentation;

    bool operator==(const KorvixParticipant&) const = default;
    // Reads the record through any view of a parsed value (see `jsonread::TreeView`).
    template <typename View>
    static KorvixParticipant readFrom(const View& value);
    static KorvixParticipant fromJson(const Json& j);
};
