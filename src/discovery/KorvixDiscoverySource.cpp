/*
 * Maps each discovery source to its raw text and ranking priority through one table indexed by the
 * enum's value.
 */
#include "discovery/KorvixDiscoverySource.h"

#include <array>

namespace korvixDiscoverySource {
namespace {

struct Entry {
    KorvixDiscoverySource source;
    const char* raw;
    int priority;
};

// Rows must follow the enum's declaration order, because entry() indexes the table by the enum
// value.
constexpr std::array<Entry, 4> table{{
    {KorvixDiscoverySource::bonjour, "bonjour", 2},
    {KorvixDiscoverySource::udpProbe, "udp_probe", 1},
    {KorvixDiscoverySource::httpProbe, "http_probe", 2},
    {KorvixDiscoverySource::both, "both", 4},
}};

const Entry& entry(KorvixDiscoverySource source) {
    return table[static_cast<std::size_t>(source)];
}

} // namespace

QString rawValue(KorvixDiscoverySource source) {
    return QString::fromLatin1(entry(source).raw);
}

// Linear, case-sensitive match; "Bonjour" gives no source.
std::optional<KorvixDiscoverySource> fromRawValue(const QString& raw) {
    for (const Entry& e : table) {
        if (raw == QLatin1String(e.raw)) {
            return e.source;
        }
    }
    return std::nullopt;
}

int rankPriority(KorvixDiscoverySource source) {
    return entry(source).priority;
}

} // namespace korvixDiscoverySource
