#pragma once

#include "discovery/KorvixDiscoveryCandidate.h"
#include "discovery/KorvixDiscoveryTransport.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

// What a search gives: the ranked candidates, or the error that ended it.
struct KorvixDiscoveryOutcome {
    QList<KorvixDiscoveryCandidate> candidates;
    std::optional<QString> error;

    bool ok() const { return !error.has_value(); }
};

// Finds Korvix hosts on the local network by running the three sources side by side, merges
// their sightings by host and port, ranks them, and keeps the result for 30 seconds. Callers
// that ask while a search runs share it. Lives on the main thread; nothing it does blocks it.
class KorvixLANDiscovery : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 cacheLifetimeMs = 30'000;
    static constexpr double sourceBudgetSeconds = 3.0;

    explicit KorvixLANDiscovery(std::shared_ptr<KorvixDiscoveryTransport> transport,
                                QObject* parent = nullptr);
    ~KorvixLANDiscovery() override;

    // The app's one instance, over the live sources; made on first use.
    static KorvixLANDiscovery& shared();

    // The ranked candidates: from the cache while it is fresh and not empty (unless
    // `forceRefresh`), else from the running search, else from a new one.
    QCoro::Task<KorvixDiscoveryOutcome> discover(bool forceRefresh);
    // The best candidate of a forced search; absent when none was found or the search failed.
    QCoro::Task<std::optional<KorvixDiscoveryCandidate>> discoverBestCandidate();

    // Runs the three sources at once and gives (merged, ranked).
    struct Collected {
        QList<KorvixDiscoveryCandidate> merged;
        QList<KorvixDiscoveryCandidate> ranked;
    };
    static QCoro::Task<Collected>
    collectCandidates(std::shared_ptr<KorvixDiscoveryTransport> transport);

    // One candidate per host and port; a Bonjour and a UDP sighting of the same one become `both`.
    static QList<KorvixDiscoveryCandidate>
    mergeCandidates(const QList<KorvixDiscoveryCandidate>& bonjour,
                    const QList<KorvixDiscoveryCandidate>& udp,
                    const QList<KorvixDiscoveryCandidate>& http);
    // Configured hosts first (without regard to case), then by source, then by session id.
    static QList<KorvixDiscoveryCandidate>
    rankCandidates(QList<KorvixDiscoveryCandidate> candidates, const QString& primaryHost,
                   const QString& fallbackHost);

private:
    struct Search;
    static QCoro::Task<> runSearch(std::shared_ptr<KorvixDiscoveryTransport> transport,
                                   std::shared_ptr<Search> search);
    static QList<KorvixDiscoveryCandidate>
    rankForConfiguredHosts(QList<KorvixDiscoveryCandidate> candidates);

    const std::shared_ptr<KorvixDiscoveryTransport> m_transport;
    QList<KorvixDiscoveryCandidate> m_cachedCandidates;
    std::optional<qint64> m_cachedAtMs; // monotonic; none: never searched
    std::shared_ptr<Search> m_inFlight;
};
