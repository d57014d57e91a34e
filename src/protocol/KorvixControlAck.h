#pragma once

#include "protocol/AnyDecodable.h"
#include "protocol/JsonReading.h"

#include <QString>
#include <optional>

// Korvix's acknowledgement of one control request, sent on the status stream. The client block
// and the value are kept as Korvix recorded them, whatever their contents.
struct KorvixControlAck {
    QString kind;
    QString command;
    std::optional<qint64> deviceId;
    QString source;
    std::optional<AnyDecodableMap> client;
    std::optional<AnyDecodableMap> value;
    // The "X-Request-Id" of the acknowledged request; waiting requests are matched by it.
    std::optional<QString> requestId;
    qint64 tsMs = 0;

    static KorvixControlAck fromJson(const Json& j);
};
