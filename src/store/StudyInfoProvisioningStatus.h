#pragma once

#include <QString>
#include <optional>

// The provisioning words Korvix uses for a participant's study information, read back from the
// participant's mirror for display.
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
// Trimmed, then matched exactly (case-sensitive); absent, blank or unknown text gives none.
std::optional<StudyInfoProvisioningStatus> fromRawText(const std::optional<QString>& text);

} // namespace studyInfoProvisioningStatus
