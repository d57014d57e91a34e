/*
 * Reads Korvix's discovery answer, in which every field is optional. It compares each endpoint
 * path the answer advertises with the fixed path the app uses and reports by name each one that
 * differs.
 */
#include "protocol/KorvixDiscovery.h"

KorvixDiscoveryEndpoints KorvixDiscoveryEndpoints::fromJson(const Json& j) {
    const jsonread::Object o(j);
    KorvixDiscoveryEndpoints e;
    e.status = o.optional<QString>("status");
    e.command = o.optional<QString>("command");
    e.stream = o.optional<QString>("stream");
    e.recordingStream = o.optional<QString>("recording_stream");
    e.discover = o.optional<QString>("discover");
    return e;
}

QSet<QString> KorvixDiscovery::mismatchedEndpoints() const {
    // A missing endpoints block counts as every path missing, so all five names are reported.
    const KorvixDiscoveryEndpoints advertised = endpoints.value_or(KorvixDiscoveryEndpoints{});
    const struct {
        const char16_t* name;
        // A reference is enough here because advertised outlives the loop that reads it.
        const std::optional<QString>& path;
        const char16_t* expected;
    } checks[] = {
        {u"status", advertised.status, u"/v1/control/status"},
        {u"command", advertised.command, u"/v1/control/command"},
        {u"stream", advertised.stream, u"/v1/stream"},
        {u"recording_stream", advertised.recordingStream, u"/v1/recording/stream"},
        {u"discover", advertised.discover, u"/v1/control/discover"},
    };
    QSet<QString> mismatched;
    for (const auto& check : checks) {
        // The comparison is exact, so "/v1/stream/" or "/V1/stream" counts as a mismatch. When
        // only the status path is advertised correctly, the result holds the other four names.
        if (!check.path || *check.path != QStringView(check.expected)) {
            mismatched.insert(QString::fromUtf16(check.name));
        }
    }
    return mismatched;
}

KorvixDiscovery KorvixDiscovery::fromJson(const Json& j) {
    const jsonread::Object o(j);
    KorvixDiscovery d;
    d.kind = o.optional<QString>("kind");
    d.apiVersion = o.optional<QString>("api_version");
    d.supportedAPIVersions = o.optional<QStringList>("supported_api_versions");
    d.features = o.optional<QStringList>("features");
    d.supportedCommands = o.optional<QStringList>("supported_commands");
    d.endpoints = o.optional<KorvixDiscoveryEndpoints>("endpoints");
    return d;
}
