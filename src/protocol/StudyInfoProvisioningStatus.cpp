/*
 * Maps the provisioning status to the snake_case word Korvix sends, and maps a word back to a
 * status. Going back walks a fixed list of the statuses and compares the word to each one's
 * rawValue. The words therefore live only in the switch, and both directions stay in step.
 * fromRawText adds trimming on top of the exact match.
 */
#include "protocol/StudyInfoProvisioningStatus.h"

#include <array>

namespace studyInfoProvisioningStatus {

namespace {

// fromWord can only find a status that appears in this list.
constexpr std::array allStatuses{
    StudyInfoProvisioningStatus::incomplete,  StudyInfoProvisioningStatus::completeUnassigned,
    StudyInfoProvisioningStatus::readyToSend, StudyInfoProvisioningStatus::sending,
    StudyInfoProvisioningStatus::verified,    StudyInfoProvisioningStatus::stale,
    StudyInfoProvisioningStatus::failed,
};

} // namespace

QString rawValue(StudyInfoProvisioningStatus status) {
    switch (status) {
    case StudyInfoProvisioningStatus::incomplete:
        return QStringLiteral("incomplete");
    case StudyInfoProvisioningStatus::completeUnassigned:
        return QStringLiteral("complete_unassigned");
    case StudyInfoProvisioningStatus::readyToSend:
        return QStringLiteral("ready_to_send");
    case StudyInfoProvisioningStatus::sending:
        return QStringLiteral("sending");
    case StudyInfoProvisioningStatus::verified:
        return QStringLiteral("verified");
    case StudyInfoProvisioningStatus::stale:
        return QStringLiteral("stale");
    case StudyInfoProvisioningStatus::failed:
        return QStringLiteral("failed");
    }
    // Reached only for a value that names no enumerator, such as one cast from an integer.
    return {};
}

std::optional<StudyInfoProvisioningStatus> fromWord(const QString& word) {
    // A linear scan over seven entries. "ready_to_send" matches the third entry, while
    // "Ready_To_Send" and " sending" match none.
    for (auto status : allStatuses) {
        if (word == rawValue(status)) {
            return status;
        }
    }
    return std::nullopt;
}

std::optional<StudyInfoProvisioningStatus> fromRawText(const std::optional<QString>& text) {
    if (!text) {
        return std::nullopt;
    }
    // Trimming happens only here: " verified\n" gives verified. Blank text trims to empty and
    // matches no word.
    return fromWord(text->trimmed());
}

} // namespace studyInfoProvisioningStatus
