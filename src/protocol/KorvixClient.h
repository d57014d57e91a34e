#pragma once

#include "protocol/JsonReading.h"

#include <QString>

// Who is asking: the block every control request but the recovery-timer start carries under
// "client". The app always sends the same identity, so the defaults are the values.
struct KorvixClient {
    QString clientId = QStringLiteral("ipad_stage");
    QString clientName = QStringLiteral("Vantaline App");
    QString clientRole = QStringLiteral("ipad");
    QString clientPlatform = QStringLiteral("ios");

    Json toJson() const;
};
