/*
 * Creates a fresh DNS-SD browser, UDP prober or HTTP prober for each call and awaits its
 * collection; one network access manager is shared by the HTTP probes. The options fall back to
 * the Avahi browser when no browser factory is set, and to the configured endpoints when no
 * endpoints are given.
 */
#include "discovery/LiveKorvixDiscoveryTransport.h"

#include "discovery/AvahiBonjourServiceBrowser.h"
#include "discovery/BonjourKorvixDiscoveryBrowser.h"

LiveKorvixDiscoveryTransport::LiveKorvixDiscoveryTransport()
    : LiveKorvixDiscoveryTransport(Options{}) {}

LiveKorvixDiscoveryTransport::LiveKorvixDiscoveryTransport(Options options)
    : m_options(std::move(options)) {
    // An empty std::function means unset; it is filled here so browseBonjour can call it without a
    // check.
    if (!m_options.makeBonjourBrowser) {
        m_options.makeBonjourBrowser = [] {
            return std::make_unique<AvahiBonjourServiceBrowser>();
        };
    }
}

LiveKorvixDiscoveryTransport::~LiveKorvixDiscoveryTransport() = default;

QCoro::Task<QList<KorvixDiscoveryCandidate>>
LiveKorvixDiscoveryTransport::browseBonjour(double budget) {
    BonjourKorvixDiscoveryBrowser browser(budget, m_options.makeBonjourBrowser());
    co_return co_await browser.collect();
}

QCoro::Task<QList<KorvixDiscoveryCandidate>> LiveKorvixDiscoveryTransport::probeUDP(double budget) {
    UDPKorvixDiscoveryProber prober(m_options.udpTarget);
    co_return co_await prober.collect(budget);
}

QCoro::Task<QList<KorvixDiscoveryCandidate>>
LiveKorvixDiscoveryTransport::probeHTTP(double budget) {
    HTTPKorvixDiscoveryProber prober(
        &m_session, m_options.httpEndpoints ? *m_options.httpEndpoints
                                            : HTTPKorvixDiscoveryProber::configuredEndpoints());
    co_return co_await prober.collect(budget);
}
