#pragma once

#include "protocol/JsonReading.h"

#include <optional>

// Korvix's recovery timer, as the timer start replies with it.
struct KorvixTimerState {
    std::optional<qint64> startedAtMs;
    qint64 durationMs = 0;
    qint64 remainingMs = 0;
    bool isRunning = false;

    static KorvixTimerState fromJson(const Json& j);
};
