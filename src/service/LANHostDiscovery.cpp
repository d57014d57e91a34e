#include "service/LANHostDiscovery.h"

#include "discovery/KorvixLANDiscovery.h"

LANHostDiscovery::~LANHostDiscovery() = default;

namespace {

// Only fills the cache that the settings card lists; the result and any error are dropped.
QCoro::Task<> fillCache(KorvixLANDiscovery& discovery) {
    (void)co_await discovery.discover(false);
}

} // namespace

void KorvixLANHostDiscovery::warmUp() {
    fillCache(m_discovery);
}

QCoro::Task<std::optional<DiscoveredKorvixHost>> KorvixLANHostDiscovery::discoverBestCandidate() {
    const auto best = co_await m_discovery.discoverBestCandidate();
    if (!best) {
        co_return std::nullopt;
    }
    co_return DiscoveredKorvixHost{best->host, best->port, best->sessionId};
}

LANHostDiscovery& LANHostDiscovery::shared() {
    static KorvixLANHostDiscovery discovery(KorvixLANDiscovery::shared());
    return discovery;
}
