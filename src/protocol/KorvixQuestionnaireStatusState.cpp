/*
 * Maps the three questionnaire progress states to and from their wire words.
 */
#include "protocol/KorvixQuestionnaireStatusState.h"

namespace questionnaireStatusState {

QString rawValue(KorvixQuestionnaireStatusState state) {
    switch (state) {
    case KorvixQuestionnaireStatusState::inProgress:
        return QStringLiteral("in_progress");
    case KorvixQuestionnaireStatusState::submitted:
        return QStringLiteral("submitted");
    case KorvixQuestionnaireStatusState::failed:
        return QStringLiteral("failed");
    }
    return {};
}

// Each state is checked by comparing against its own `rawValue`, so the two directions always
// agree. The comparison is exact and case-sensitive: "In_Progress" or " submitted" gives nothing.
std::optional<KorvixQuestionnaireStatusState> fromRawValue(const QString& raw) {
    for (auto state : {KorvixQuestionnaireStatusState::inProgress,
                       KorvixQuestionnaireStatusState::submitted,
                       KorvixQuestionnaireStatusState::failed}) {
        if (raw == rawValue(state)) {
            return state;
        }
    }
    return std::nullopt;
}

} // namespace questionnaireStatusState
