#pragma once

#include "protocol/KorvixClient.h"
#include "protocol/RequestBody.h"

#include <QString>

// A recording start (`recording` true) or stop of one device.
struct RecordingControlBody {
    bool recording = false;
    KorvixClient client;
    QString idempotencyKey;
    qint64 ackTimeoutMs = 0;

    Json toJson() const;
};
