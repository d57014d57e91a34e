/*
 * Runs one LAN search at a time over a transport and hands its result to every caller that asks in
 * the meantime. discover serves a fresh, non-empty cache first, otherwise joins the in-flight
 * Search, and otherwise starts one. runSearch drives collectCandidates in the background, stores
 * either the merged and ranked lists or an exception's text in the shared Search, then ends it,
 * which resumes every waiter. Only the caller that started a search clears m_inFlight and, on
 * success, caches the merged list; a cache hit is ranked again, so it follows the current
 * configuration.
 */
#include "discovery/KorvixLANDiscovery.h"

#include "discovery/DiscoveryLogging.h"
#include "discovery/LiveKorvixDiscoveryTransport.h"
#include "platform/Clock.h"
#include "protocol/KorvixHostConfig.h"

#include <QHash>
#include <QPointer>
#include <algorithm>
#include <coroutine>
#include <exception>
#include <vector>

// One running search, shared by its starter and every caller that joins it. The callers wait on
// it directly; it resumes them, in the order they began waiting, once the search has ended.
struct KorvixLANDiscovery::Search {
    // Set once by end; a caller that arrives afterwards does not suspend at all.
    bool done = false;
    Collected collected;
    std::optional<QString> error;
    // Handles of suspended callers; end resumes each one once.
    std::vector<std::coroutine_handle<>> waiters;

    struct Wait {
        Search* search;
        bool await_ready() const noexcept { return search->done; }
        void await_suspend(std::coroutine_handle<> handle) { search->waiters.push_back(handle); }
        void await_resume() const noexcept {}
    };
    Wait wait() { return Wait{this}; }

    void end() {
        done = true;
        // Moved to a local first, so the loop never walks the member while resumed callers run.
        const auto resumed = std::exchange(waiters, {});
        for (const auto handle : resumed) {
            handle.resume();
        }
    }
};

KorvixLANDiscovery::KorvixLANDiscovery(std::shared_ptr<KorvixDiscoveryTransport> transport,
                                       QObject* parent)
    : QObject(parent), m_transport(std::move(transport)) {}

KorvixLANDiscovery::~KorvixLANDiscovery() = default;

KorvixLANDiscovery& KorvixLANDiscovery::shared() {
    // Made with new and never deleted, so it outlives every caller; it is built on the first call.
    static KorvixLANDiscovery* instance =
        new KorvixLANDiscovery(std::make_shared<LiveKorvixDiscoveryTransport>());
    return *instance;
}

QCoro::Task<KorvixDiscoveryOutcome> KorvixLANDiscovery::discover(bool forceRefresh) {
    Clock* clock = Clock::shared();
    const qint64 now = clock->monotonicMs();
    // No cache time means not fresh. Example: cached at 10 000 ms and now 39 999 ms gives 29 999 <
    // 30 000, so fresh; at 40 000 ms it is stale.
    const bool fresh = m_cachedAtMs && now - *m_cachedAtMs < cacheLifetimeMs;
    // An empty cache is never served, so a search that found nothing is tried again on the next
    // call.
    if (!forceRefresh && fresh && !m_cachedCandidates.isEmpty()) {
        co_return KorvixDiscoveryOutcome{rankForConfiguredHosts(m_cachedCandidates), {}};
    }

    // A forced call also joins a running search rather than starting a second one.
    if (m_inFlight) {
        // Join the running search; it is its starter's to record.
        const std::shared_ptr<Search> search = m_inFlight;
        co_await search->wait();
        if (search->error) {
            co_return KorvixDiscoveryOutcome{{}, search->error};
        }
        co_return KorvixDiscoveryOutcome{search->collected.ranked, {}};
    }

    const auto search = std::make_shared<Search>();
    m_inFlight = search;
    // Detects deletion of this object during the search; the local shared_ptr keeps the Search
    // itself alive.
    const QPointer<KorvixLANDiscovery> self(this);
    // Not awaited here: it runs on its own, its shared_ptr parameters keep the transport and the
    // Search alive, and it ends the Search when it finishes.
    runSearch(m_transport, search);
    // If runSearch finished without suspending, done is already set and this does not suspend.
    co_await search->wait();
    // State is recorded only if the object still exists and this Search is still the one in
    // flight.
    if (self && m_inFlight == search) {
        m_inFlight.reset();
        if (!search->error) {
            // The merged list is cached unranked; ranking is applied again on each read.
            m_cachedCandidates = search->collected.merged;
            m_cachedAtMs = Clock::shared()->monotonicMs();
        }
    }
    if (search->error) {
        co_return KorvixDiscoveryOutcome{{}, search->error};
    }
    co_return KorvixDiscoveryOutcome{search->collected.ranked, {}};
}

QCoro::Task<std::optional<KorvixDiscoveryCandidate>> KorvixLANDiscovery::discoverBestCandidate() {
    // Always forced, so a cached list is never its answer; it can still join a running search.
    const KorvixDiscoveryOutcome outcome = co_await discover(true);
    if (!outcome.ok()) {
        qCCritical(lcDiscovery).noquote()
            << QStringLiteral("auto-discovery failed: %1").arg(Log::bounded(*outcome.error));
        co_return std::nullopt;
    }
    if (outcome.candidates.isEmpty()) {
        co_return std::nullopt;
    }
    // The first candidate is the best one: ranking puts configured hosts first, then higher source
    // priority.
    co_return outcome.candidates.first();
}

QCoro::Task<> KorvixLANDiscovery::runSearch(std::shared_ptr<KorvixDiscoveryTransport> transport,
                                            std::shared_ptr<Search> search) {
    // Any std::exception from a source becomes the Search's error; exceptions of other types are
    // not caught here.
    try {
        search->collected = co_await collectCandidates(std::move(transport));
    } catch (const std::exception& e) {
        search->error = QString::fromUtf8(e.what());
    }
    // Reached after success and after a caught exception alike, so waiters are resumed in both
    // cases.
    search->end();
}

QCoro::Task<KorvixLANDiscovery::Collected>
KorvixLANDiscovery::collectCandidates(std::shared_ptr<KorvixDiscoveryTransport> transport) {
    // All three start before any is awaited, so they run side by side.
    auto bonjourTask = transport->browseBonjour(sourceBudgetSeconds);
    auto udpTask = transport->probeUDP(sourceBudgetSeconds);
    auto httpTask = transport->probeHTTP(sourceBudgetSeconds);
    // Awaited in order, but all three are already running, so the total wait is about the longest
    // one rather than the sum.
    const QList<KorvixDiscoveryCandidate> bonjour = co_await bonjourTask;
    const QList<KorvixDiscoveryCandidate> udp = co_await udpTask;
    const QList<KorvixDiscoveryCandidate> http = co_await httpTask;

    Collected collected;
    collected.merged = mergeCandidates(bonjour, udp, http);
    collected.ranked = rankForConfiguredHosts(collected.merged);
    co_return collected;
}

QList<KorvixDiscoveryCandidate>
KorvixLANDiscovery::mergeCandidates(const QList<KorvixDiscoveryCandidate>& bonjour,
                                    const QList<KorvixDiscoveryCandidate>& udp,
                                    const QList<KorvixDiscoveryCandidate>& http) {
    QHash<QString, KorvixDiscoveryCandidate> byKey;
    QList<QString> keyOrder; // keeps the result stable from run to run
    // Keyed by id, host:port exactly as given, so "Desk.local:80" and "desk.local:80" stay
    // separate entries.
    const auto take = [&](const KorvixDiscoveryCandidate& c) {
        const QString key = c.id();
        const auto existing = byKey.find(key);
        if (existing == byKey.end()) {
            byKey.insert(key, c);
            keyOrder.append(key);
            return;
        }
        KorvixDiscoveryCandidate& e = existing.value();
        const auto has = [&](KorvixDiscoverySource s) {
            return e.source == s || c.source == s;
        };
        // Examples: a Bonjour sighting followed by a UDP one merges into both; two UDP sightings
        // keep the first; an HTTP sighting of an entry that is already both still merges its
        // non-empty fields into it.
        const bool merges =
            has(KorvixDiscoverySource::both) ||
            (has(KorvixDiscoverySource::bonjour) && has(KorvixDiscoverySource::udpProbe));
        if (!merges) {
            return; // an HTTP sighting of a known host, or the same source again
        }
        // Non-empty newer text wins; an empty value keeps what was already there.
        const auto pick = [](const QString& fresh, const QString& old) {
            return fresh.isEmpty() ? old : fresh;
        };
        e.displayName = pick(c.displayName, e.displayName);
        e.sessionId = pick(c.sessionId, e.sessionId);
        e.apiVersion = pick(c.apiVersion, e.apiVersion);
        e.source = KorvixDiscoverySource::both;
    };
    // Bonjour, then UDP, then HTTP: this order decides which sighting creates an entry and whose
    // text wins on a merge.
    for (const auto* list : {&bonjour, &udp, &http}) {
        for (const KorvixDiscoveryCandidate& c : *list) {
            take(c);
        }
    }

    QList<KorvixDiscoveryCandidate> merged;
    merged.reserve(keyOrder.size());
    for (const QString& key : keyOrder) {
        merged.append(byKey.value(key));
    }
    return merged;
}

QList<KorvixDiscoveryCandidate>
KorvixLANDiscovery::rankCandidates(QList<KorvixDiscoveryCandidate> candidates,
                                   const QString& primaryHost, const QString& fallbackHost) {
    QList<QString> preferred;
    // Configured names are trimmed and lower-cased, and blank ones are skipped, so an empty
    // fallback matches nothing; candidate hosts are only lower-cased.
    for (const QString& host : {primaryHost, fallbackHost}) {
        const QString normal = host.trimmed().toLower();
        if (!normal.isEmpty()) {
            preferred.append(normal);
        }
    }
    const auto isPreferred = [&](const KorvixDiscoveryCandidate& c) {
        return preferred.contains(c.host.toLower());
    };
    // Stable, so candidates that tie on all three keys keep their merged order.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&](const KorvixDiscoveryCandidate& a, const KorvixDiscoveryCandidate& b) {
                         const bool aPreferred = isPreferred(a);
                         const bool bPreferred = isPreferred(b);
                         // A preferred candidate goes first, and the primary and fallback hosts
                         // rank alike.
                         if (aPreferred != bPreferred) {
                             return aPreferred;
                         }
                         // Example: a both sighting (4) sorts before a Bonjour or HTTP one (2),
                         // which sorts before a UDP one (1).
                         const int aPriority = korvixDiscoverySource::rankPriority(a.source);
                         const int bPriority = korvixDiscoverySource::rankPriority(b.source);
                         if (aPriority != bPriority) {
                             return aPriority > bPriority;
                         }
                         // QString compares UTF-16 units; code points order the same way
                         // except across surrogates, so compare as UCS-4.
                         return a.sessionId.toUcs4() < b.sessionId.toUcs4();
                     });
    return candidates;
}

QList<KorvixDiscoveryCandidate>
KorvixLANDiscovery::rankForConfiguredHosts(QList<KorvixDiscoveryCandidate> candidates) {
    // Reads the configuration on each call, so a changed primary or fallback host takes effect at
    // the next ranking, whether the list is cached or new.
    return rankCandidates(std::move(candidates), configuredPrimaryHost(), configuredFallbackHost());
}
