#pragma once

#include "protocol/KorvixClient.h"
#include "protocol/RequestBody.h"

#include <QString>
#include <optional>

// A free-text note about a device, with optional text details.
struct DeviceNoteBody {
    QString text;
    KorvixClient client;
    std::optional<TextMap> value;

    Json toJson() const;
};
