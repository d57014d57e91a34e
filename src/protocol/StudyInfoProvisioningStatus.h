#pragma once

#include <QString>
#include <optional>

// The provisioning words Korvix uses for a participant's study information
// (`KorvixStudyInfoReadiness.provisioningStatus`). The readiness and the participant's mirror keep
// the word as Korvix sent it; these are the words the app acts on.
enum class StudyInfoProvisioningStatus {
    incomplete,
    completeUnassigned,
    readyToSend,
    sending,
    verified,
    stale,
    failed,
};

namespace studyInfoProvisioningStatus {

// "incomplete", "complete_unassigned", "ready_to_send", "sending", "verified", "stale", "failed".
QString rawValue(StudyInfoProvisioningStatus status);
// The word matched exactly (case-sensitive, nothing trimmed); any other text gives none.
std::optional<StudyInfoProvisioningStatus> fromWord(const QString& word);
// Trimmed, then matched exactly; absent, blank or unknown text gives none. For the word the
// participant's mirror holds.
std::optional<StudyInfoProvisioningStatus> fromRawText(const std::optional<QString>& text);

} // namespace studyInfoProvisioningStatus
