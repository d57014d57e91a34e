#pragma once

#include "protocol/KorvixStudyInfoReadiness.h"

#include <optional>

// The outcome of assigning a wearer to a device.
struct WearerUpdateResult {
    bool didSucceed = false;
    // The readiness Korvix returned with the assignment.
    std::optional<KorvixStudyInfoReadiness> studyInfoReadiness;
};
