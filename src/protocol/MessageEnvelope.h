#pragma once

#include "protocol/JsonReading.h"

#include <QString>

// The first look at a status-stream frame: only its kind, which says how to read the rest.
struct MessageEnvelope {
    QString kind;

    static MessageEnvelope fromJson(const Json& j);
};
