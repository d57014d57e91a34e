#pragma once

#include "protocol/KorvixClient.h"
#include "protocol/RequestBody.h"

#include <QString>
#include <optional>

// The detail of a presentation start: who is presented on which device and for how long.
struct PresentationActivationValue {
    QString event;
    QString participantId;
    std::optional<QString> participantCode;
    QString participantName;
    qint64 deviceId = 0;
    QString phase;
    qint64 durationSeconds = 0;
    QString timerSource;
    QString stageActivation;
    std::optional<QString> stageConfirmation;

    Json toJson() const;
};

// A named command for one device.
struct KorvixCommandBody {
    QString command;
    qint64 deviceId = 0;
    KorvixClient client;
    std::optional<PresentationActivationValue> value;

    Json toJson() const;
};
