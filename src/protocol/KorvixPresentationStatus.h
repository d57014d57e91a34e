#pragma once

#include "protocol/JsonReading.h"

#include <QString>
#include <optional>

// The presentation timer Korvix runs for a device or participant.
struct KorvixPresentationStatus {
    qint64 startedMs = 0;
    qint64 durationSeconds = 0;
    qint64 endsMs = 0;
    std::optional<QString> source;

    bool operator==(const KorvixPresentationStatus&) const = default;
    static KorvixPresentationStatus fromJson(const Json& j);
};
