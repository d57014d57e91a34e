#include "service/LANHostDiscovery.h"

LANHostDiscovery::~LANHostDiscovery() = default;

namespace {

// Until the LAN discovery is part of the build, the app finds no hosts on its own.
class NoLANHostDiscovery final : public LANHostDiscovery {
public:
    void warmUp() override {}
    QCoro::Task<std::optional<DiscoveredKorvixHost>> discoverBestCandidate() override {
        co_return std::nullopt;
    }
};

} // namespace

LANHostDiscovery& LANHostDiscovery::shared() {
    static NoLANHostDiscovery discovery;
    return discovery;
}
