#pragma once

#include "store/Phase.h"

#include <QtGlobal>

// A local phase move that Korvix has not reported yet: while the participant's local phase is
// `phase`, a different phase from Korvix is stale and is not applied.
struct ProtectedLocalStageMove {
    Phase phase = Phase::onboarding;
    // When the protection was recorded, in ms since 1970.
    qint64 startedMs = 0;

    bool operator==(const ProtectedLocalStageMove&) const = default;
};
