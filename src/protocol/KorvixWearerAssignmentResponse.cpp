/*
 * Reads Korvix's nested reply to a wearer assignment from a `Json` tree, where every level is
 * optional, and picks out the study-info readiness. The reply's participant wraps a wearer, which
 * may carry its own readiness, while the canonical participant carries readiness directly.
 */
#include "protocol/KorvixWearerAssignmentResponse.h"

KorvixWearerAssignmentResponse::Participant
KorvixWearerAssignmentResponse::Participant::fromJson(const Json& j) {
    const jsonread::Object o(j);
    return {o.optional<KorvixWearer>("wearer")};
}

KorvixWearerAssignmentResponse::CanonicalParticipant
KorvixWearerAssignmentResponse::CanonicalParticipant::fromJson(const Json& j) {
    const jsonread::Object o(j);
    return {o.optional<KorvixStudyInfoReadiness>("study_info_readiness")};
}

KorvixWearerAssignmentResponse::State
KorvixWearerAssignmentResponse::State::fromJson(const Json& j) {
    const jsonread::Object o(j);
    return {o.optional<Participant>("participant"),
            o.optional<CanonicalParticipant>("canonical_participant")};
}

KorvixWearerAssignmentResponse KorvixWearerAssignmentResponse::fromJson(const Json& j) {
    const jsonread::Object o(j);
    return {o.optional<State>("state")};
}

std::optional<KorvixStudyInfoReadiness> KorvixWearerAssignmentResponse::studyInfoReadiness() const {
    if (!state) {
        return std::nullopt;
    }
    // The canonical participant's readiness wins. A canonical participant without readiness falls
    // through to the wearer's.
    if (state->canonicalParticipant && state->canonicalParticipant->studyInfoReadiness) {
        return state->canonicalParticipant->studyInfoReadiness;
    }
    if (state->participant && state->participant->wearer) {
        // This may still be none, when the wearer carries no readiness.
        return state->participant->wearer->studyInfoReadiness;
    }
    return std::nullopt;
}
