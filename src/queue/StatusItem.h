#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

// How a row of the status sheet judges what it shows.
enum class StatusState { good, unknown, bad };

namespace statusState {
// "checkmark.circle.fill", "questionmark.circle.fill" or "xmark.circle.fill".
QString symbol(StatusState state);
// "green", "orange" or "red".
QString colorName(StatusState state);
} // namespace statusState

// One row of the status sheet's device or participant list. The title is its identity in its
// list; the detail follows it in parentheses; `detail2` is a red second line.
struct StatusItem {
    QString title{};
    std::optional<QString> detail{};
    StatusState state = StatusState::unknown;
    bool isMuted = false;
    bool showsStartRecordingButton = false;
    bool showsStopRecordingButton = false;
    bool showsResendStudyInfoButton = false;
    std::optional<QString> detail2{};

    bool operator==(const StatusItem&) const = default;

    // For the row view: every field, the state as its symbol and colour name, absent texts as
    // empty ones.
    QVariantMap toVariant() const;
};
