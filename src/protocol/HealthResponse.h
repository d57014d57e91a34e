#pragma once

#include "protocol/JsonReading.h"

// Korvix's reply to the health check.
struct HealthResponse {
    bool ok = false;

    static HealthResponse fromJson(const Json& j);
};
