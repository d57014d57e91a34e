#pragma once

#include "protocol/JsonReading.h"

#include <QString>

// The first look at a status-stream frame: only its kind, which says how to read the rest.
struct MessageEnvelope {
    QString kind;

    // Reads the record through any view of a parsed value (see `jsonread::TreeView`).
    template <typename View>
    static MessageEnvelope readFrom(const View& value);
    static MessageEnvelope fromJson(const Json& j);
};
