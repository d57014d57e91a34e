#include "service/LANHostDiscovery.h"

#include "discovery/KorvixLANDiscovery.h"

LANHostDiscovery::~LANHostDiscovery() = default;

namespace {

// The app's LAN discovery: the one shared KorvixLANDiscovery.
class SharedLANHostDiscovery final : public LANHostDiscovery {
public:
    void warmUp() override { fillCache(); }

    QCoro::Task<std::optional<DiscoveredKorvixHost>> discoverBestCandidate() override {
        const auto best = co_await KorvixLANDiscovery::shared().discoverBestCandidate();
        if (!best) {
            co_return std::nullopt;
        }
        co_return DiscoveredKorvixHost{best->host, best->port, best->sessionId};
    }

private:
    // Only fills the cache that the settings card lists; the result and any error are dropped.
    static QCoro::Task<> fillCache() {
        (void)co_await KorvixLANDiscovery::shared().discover(false);
    }
};

} // namespace

LANHostDiscovery& LANHostDiscovery::shared() {
    static SharedLANHostDiscovery discovery;
    return discovery;
}
