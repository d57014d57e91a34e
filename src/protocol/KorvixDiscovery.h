#pragma once

#include "protocol/JsonReading.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

// The paths Korvix advertises for its endpoints.
struct KorvixDiscoveryEndpoints {
    std::optional<QString> status;
    std::optional<QString> command;
    std::optional<QString> stream;
    std::optional<QString> recordingStream;
    std::optional<QString> discover;

    static KorvixDiscoveryEndpoints fromJson(const Json& j);
};

// Korvix's description of itself, answered on the discovery GET.
struct KorvixDiscovery {
    std::optional<QString> kind;
    std::optional<QString> apiVersion;
    std::optional<QStringList> supportedAPIVersions;
    std::optional<QStringList> features;
    std::optional<QStringList> supportedCommands;
    std::optional<KorvixDiscoveryEndpoints> endpoints;

    // The names of the endpoints ("status", "command", "stream", "recording_stream", "discover")
    // whose advertised path is missing or differs, exactly compared, from the one the app uses.
    QSet<QString> mismatchedEndpoints() const;

    static KorvixDiscovery fromJson(const Json& j);
};
