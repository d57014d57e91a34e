#pragma once

#include <QString>
#include <optional>

// Who a control request is about, as Korvix is told: the caller's identifier of the local
// participant, its study code when it has one, and its name. One value instead of three loose
// parameters, so that an id is never passed where a code belongs.
struct ParticipantReference {
    QString participantId;
    std::optional<QString> participantCode;
    QString participantName;

    bool operator==(const ParticipantReference&) const = default;
};
