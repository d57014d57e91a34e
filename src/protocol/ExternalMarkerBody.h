#pragma once

#include "protocol/KorvixClient.h"
#include "protocol/RequestBody.h"

#include <QString>
#include <optional>

// The detail of a timeline marker. Korvix reads this one's timer source as "timerSource",
// unlike the other values that carry it.
struct PresentationMarkerValue {
    QString event;
    QString participantId;
    std::optional<QString> participantCode;
    QString participantName;
    qint64 deviceId = 0;
    QString phase;
    std::optional<qint64> durationSeconds;
    std::optional<qint64> elapsedSeconds;
    QString timerSource;

    Json toJson() const;
};

// A marker on Korvix's timeline for one device.
struct ExternalMarkerBody {
    qint64 markerCode = 0;
    QString label;
    KorvixClient client;
    qint64 deviceId = 0;
    QString phase;
    QString participant;
    PresentationMarkerValue value;

    Json toJson() const;
};
