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
    // Reads the record through any view of a parsed value (see `jsonread::TreeView`).
    template <typename View>
    static KorvixPresentationStatus readFrom(const View& value);
    static KorvixPresentationStatus fromJson(const Json& j);
};
