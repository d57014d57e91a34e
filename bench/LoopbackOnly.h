#pragma once

// What a benchmark of the service against the fake Korvix peer builds it on: a network that is
// always there and no LAN search, so that it only ever talks to loopback.

#include "service/LANHostDiscovery.h"
#include "service/NetworkPath.h"

class SteadyPath final : public NetworkPathMonitor {
public:
    void start() override {}
    NetworkPath currentPath() const override { return {}; }
};

class NoDiscovery final : public LANHostDiscovery {
public:
    void warmUp() override {}
    QCoro::Task<std::optional<DiscoveredKorvixHost>> discoverBestCandidate() override {
        co_return std::nullopt;
    }
};
