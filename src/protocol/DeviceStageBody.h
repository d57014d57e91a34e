#pragma once

#include "protocol/KorvixClient.h"
#include "protocol/RequestBody.h"

#include <QString>
#include <optional>

// The detail of a phase move: which participant entered which phase on which device.
struct PhaseChangeValue {
    QString event;
    std::optional<QString> participantId;
    std::optional<QString> participantCode;
    std::optional<QString> participantName;
    qint64 deviceId = 0;
    QString phase;
    std::optional<qint64> queuePosition;
    QString timerSource;

    Json toJson() const;
};

// A phase move of one device.
struct DeviceStageBody {
    QString stage;
    KorvixClient client;
    QString idempotencyKey;
    std::optional<PhaseChangeValue> value;

    Json toJson() const;
};
