#pragma once

#include "protocol/JsonReading.h"

#include <QString>

// Who the app is to Korvix: the "X-Source" header of every request and the source of bodies.
inline constexpr char korvixSourceHeader[] = "X-Source";
inline constexpr char korvixSource[] = "ipad_stage";

// Who is asking: the block every control request but the recovery-timer start carries under
// "client". The app always sends the same identity, so the defaults are the values.
struct KorvixClient {
    QString clientId = QString::fromLatin1(korvixSource);
    QString clientName = QStringLiteral("Vantaline App");
    QString clientRole = QStringLiteral("ipad");
    QString clientPlatform = QStringLiteral("ios");

    Json toJson() const;
};
