#pragma once

#include "protocol/JsonReading.h"
#include "protocol/KorvixStudyInfoReadiness.h"
#include "protocol/KorvixWearer.h"

#include <optional>

// Korvix's reply to a wearer assignment. Every key is optional and other keys are ignored; only
// the study-info readiness it carries is of use to the app.
struct KorvixWearerAssignmentResponse {
    struct Participant {
        std::optional<KorvixWearer> wearer;

        static Participant fromJson(const Json& j);
    };
    struct CanonicalParticipant {
        std::optional<KorvixStudyInfoReadiness> studyInfoReadiness;

        static CanonicalParticipant fromJson(const Json& j);
    };
    struct State {
        std::optional<Participant> participant;
        std::optional<CanonicalParticipant> canonicalParticipant;

        static State fromJson(const Json& j);
    };

    std::optional<State> state;

    // The readiness of the assigned wearer: the canonical participant's when it has one, else
    // that of the participant's wearer.
    std::optional<KorvixStudyInfoReadiness> studyInfoReadiness() const;

    static KorvixWearerAssignmentResponse fromJson(const Json& j);
};
