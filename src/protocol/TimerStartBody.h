#pragma once

#include "protocol/RequestBody.h"

// The start of the host's recovery timer. Korvix takes no client block here.
struct TimerStartBody {
    qint64 durationMs = 0;

    Json toJson() const;
};
