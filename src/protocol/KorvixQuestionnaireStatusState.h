#pragma once

#include <QString>
#include <optional>

// The three progress states of a questionnaire, as the app reports them and Korvix echoes them.
enum class KorvixQuestionnaireStatusState { inProgress, submitted, failed };

namespace questionnaireStatusState {

// "in_progress", "submitted", "failed".
QString rawValue(KorvixQuestionnaireStatusState state);
// Exact raw values only.
std::optional<KorvixQuestionnaireStatusState> fromRawValue(const QString& raw);

} // namespace questionnaireStatusState
