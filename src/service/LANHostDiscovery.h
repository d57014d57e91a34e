#pragma once

#include <QCoroTask>
#include <QString>
#include <QtGlobal>
#include <optional>

// A Korvix host found on the local network: what the service needs of a discovery candidate.
struct DiscoveredKorvixHost {
    QString host;
    quint16 port = 0;
    QString sessionId;
};

// The service's view of LAN discovery: warming the shared cache when it starts, and one fresh
// search for the best host when reconnecting keeps failing. Tests give the service a fake.
class LANHostDiscovery {
public:
    virtual ~LANHostDiscovery();

    // Starts a search that only fills the discovery cache; its result and errors are dropped.
    virtual void warmUp() = 0;
    // A fresh search; the best host, or nothing when none was found or the search failed.
    virtual QCoro::Task<std::optional<DiscoveredKorvixHost>> discoverBestCandidate() = 0;

    // The app's discovery (the shared LAN discovery), for services that are given none.
    static LANHostDiscovery& shared();
};

class KorvixLANDiscovery;

// The service's view of one LAN discovery: the app's shared one, or one that a test builds over
// sources of its own.
class KorvixLANHostDiscovery final : public LANHostDiscovery {
public:
    explicit KorvixLANHostDiscovery(KorvixLANDiscovery& discovery) : m_discovery(discovery) {}

    void warmUp() override;
    QCoro::Task<std::optional<DiscoveredKorvixHost>> discoverBestCandidate() override;

private:
    KorvixLANDiscovery& m_discovery;
};
