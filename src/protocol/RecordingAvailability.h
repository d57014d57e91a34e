#pragma once

#include "protocol/KorvixStudyInfoReadiness.h"

#include <QString>
#include <optional>

// Whether a device records and whether a start may be sent now, as the screens show it.
struct RecordingAvailability {
    bool isRecording = false;
    bool canStartRecording = false;
    // Why no start is possible, for the user.
    std::optional<QString> blockingMessage;
    // The readiness the decision was based on.
    std::optional<KorvixStudyInfoReadiness> studyInfoReadiness;
};
