#pragma once

#include "discovery/BonjourServiceBrowser.h"
#include "discovery/HTTPKorvixDiscoveryProber.h"
#include "discovery/KorvixDiscoveryTransport.h"
#include "discovery/UDPKorvixDiscoveryProber.h"

#include <QNetworkAccessManager>
#include <functional>
#include <memory>
#include <optional>

// The real sources: a fresh browser or prober per call, each awaited on the main thread.
class LiveKorvixDiscoveryTransport final : public KorvixDiscoveryTransport {
public:
    // What the app uses by default; tests point the sources elsewhere.
    struct Options {
        // Makes the DNS-SD browser of one search (the Avahi one unless set).
        std::function<std::unique_ptr<BonjourServiceBrowser>()> makeBonjourBrowser;
        UDPKorvixDiscoveryProber::Target udpTarget = UDPKorvixDiscoveryProber::broadcastTarget();
        // The hosts the HTTP probe asks; read from the configuration at each search unless set.
        std::optional<QList<HTTPKorvixDiscoveryProber::Endpoint>> httpEndpoints;
    };

    LiveKorvixDiscoveryTransport();
    explicit LiveKorvixDiscoveryTransport(Options options);
    ~LiveKorvixDiscoveryTransport() override;

    QCoro::Task<QList<KorvixDiscoveryCandidate>> browseBonjour(double budget) override;
    QCoro::Task<QList<KorvixDiscoveryCandidate>> probeUDP(double budget) override;
    QCoro::Task<QList<KorvixDiscoveryCandidate>> probeHTTP(double budget) override;

private:
    Options m_options;
    QNetworkAccessManager m_session;
};
