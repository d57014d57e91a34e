#pragma once

#include <QString>
#include <optional>

// Where a Korvix host was seen on the local network.
enum class KorvixDiscoverySource {
    bonjour,   // "bonjour": announced by DNS-SD
    udpProbe,  // "udp_probe": answered the UDP broadcast probe
    httpProbe, // "http_probe": served its discovery document to a direct request
    both,      // "both": a Bonjour and a UDP sighting of the same host and port, merged
};

namespace korvixDiscoverySource {

QString rawValue(KorvixDiscoverySource source);
// The exact raw value only; any other text gives no source.
std::optional<KorvixDiscoverySource> fromRawValue(const QString& raw);
// How strongly a sighting counts when candidates are ranked: both 4, Bonjour and HTTP 2, UDP 1.
int rankPriority(KorvixDiscoverySource source);

} // namespace korvixDiscoverySource
