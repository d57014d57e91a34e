#pragma once

#include "protocol/RecordingToggleResponse.h"

#include <QString>
#include <optional>

// The outcome of a recording start or stop, handed to the screens as it is.
struct RecordingStartResult {
    bool accepted = false;
    // True for a start, false for a stop.
    bool requestedRecording = false;
    // Korvix's status word for the command ("confirmed", "pending", ... or "failed").
    QString status;
    std::optional<QString> message;
    // Set only when the request failed; it is then the text to show.
    std::optional<QString> errorMessage;

    // The result read from Korvix's reply. The direction comes from the reply's state
    // ("recording", else an "intent" of "start"); a reply that names neither falls back to
    // `requested`, the direction the app asked for, and to a stop when that is not given.
    static RecordingStartResult fromResponse(const RecordingToggleResponse& response,
                                             std::optional<bool> requested = std::nullopt);

    // Whether the command went through: Korvix accepted it without an error, and the device did
    // not contradict it.
    bool succeeded() const;

    // The text screens show after the command.
    QString displayMessage() const;
};
