#pragma once

#include "protocol/JsonReading.h"
#include "protocol/RecordingAgreement.h"

#include <QString>
#include <optional>

// What Korvix says about a recording start or stop it was sent. `deviceActual` and `agreement`
// are read for completeness; no decision of the app uses them.
struct RecordingToggleState {
    std::optional<bool> accepted;
    std::optional<bool> recording;
    std::optional<QString> status;
    std::optional<QString> message;
    std::optional<QString> intent;
    std::optional<QString> deviceActual;
    std::optional<RecordingAgreement> agreement;

    static RecordingToggleState fromJson(const Json& j);
};

// Korvix's reply to a recording start or stop; every key is optional.
struct RecordingToggleResponse {
    std::optional<bool> ok;
    std::optional<RecordingToggleState> state;

    static RecordingToggleResponse fromJson(const Json& j);
};
