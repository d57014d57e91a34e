/*
 * Keeps one link to a Korvix host: it checks the configured hosts in turn, adopts the first that
 * passes the health, discovery and contract checks, and schedules backoff retries after failures,
 * some of them through a host found on the LAN. Coroutine work carries the generation it started
 * under and stops once isCurrent rejects it. After a suspension it also checks a QPointer to the
 * link. m_connectTask and m_reconnectTask hold the handles of the running attempt and the pending
 * retry so that abandon can cancel them. Network path reports reach handlePathUpdate, which
 * restarts or abandons the connection.
 */
#include "service/KorvixLink.h"

#include "platform/Clock.h"
#include "platform/RandomSource.h"
#include "protocol/HealthResponse.h"
#include "protocol/KorvixClient.h"
#include "protocol/KorvixHostConfig.h"
#include "service/KorvixHttp.h"
#include "service/LANHostDiscovery.h"
#include "service/RequestIds.h"
#include "service/ServiceLogging.h"

#include <algorithm>

namespace {

const QString networkUnavailableText = QStringLiteral("network unavailable");

// Sorting makes the logged lists independent of the order in which features or endpoints arrived;
// an empty list yields an empty string, which the contract check reads as nothing wrong.
QString sortedJoined(QStringList names) {
    std::sort(names.begin(), names.end());
    return names.join(QStringLiteral(", "));
}

} // namespace

KorvixLink::KorvixLink(Parts parts, QObject* parent)
    : QObject(parent), m_network(parts.network), m_clock(parts.clock), m_random(parts.random),
      m_discovery(parts.discovery), m_requestIds(parts.requestIds),
      m_pathMonitor(parts.pathMonitor), m_activeHost(configuredPrimaryHost()) {
    // The link becomes the monitor's parent, so the monitor is deleted with it; m_pathMonitor is a
    // QPointer and reads null if the monitor goes earlier.
    m_pathMonitor->setParent(this);
}

KorvixLink::~KorvixLink() = default;

std::optional<QUrl> KorvixLink::baseURL(const QString& host) {
    return korvixBaseURL(host, configuredKorvixPort());
}

std::optional<QUrl> KorvixLink::webSocketURL(const QString& host, const QString& path) {
    std::optional<QUrl> url = baseURL(host);
    if (!url) {
        return std::nullopt;
    }
    // Only the scheme and the path change; host and port stay those of the base URL.
    url->setScheme(QStringLiteral("ws"));
    url->setPath(path);
    return url;
}

void KorvixLink::setState(const ConnectionState& state) {
    // Equal states are ignored, so listeners see stateChanged only on a real change.
    if (m_state == state) {
        return;
    }
    m_state = state;
    emit stateChanged();
}

QStringList KorvixLink::orderedHosts(const QStringList& hosts) const {
    // For hosts a, b, c with b active, first is 1 and the result is b, c, a; a host not in the
    // list leaves the configured order.
    const qsizetype first = hosts.indexOf(m_activeHost);
    if (first < 0) {
        return hosts;
    }
    return hosts.mid(first) + hosts.mid(0, first);
}

bool KorvixLink::isNetworkAvailable() const {
    // Before the monitor has started or sent its first report there is nothing to go by, so
    // attempts are allowed.
    if (!m_pathMonitorStarted || !m_pathMonitor || !m_lastPathSignature) {
        return true;
    }
    return m_pathMonitor->currentPath().status == NetworkPath::Status::satisfied;
}

void KorvixLink::start() {
    if (m_state.kind() != ConnectionState::Kind::disconnected) {
        return;
    }
    startPathMonitor();
    cancelTask(m_reconnectTask);
    cancelTask(m_connectTask);
    // The new generation makes leftover work of any earlier connection stale before the new
    // attempt begins.
    const quint64 generation = ++m_generation;
    setState(ConnectionState::connecting());
    startConnectAttempt(generation);
    // Only fills the cache that the settings card lists; the LAN fallback searches afresh.
    m_discovery->warmUp();
}

void KorvixLink::stop() {
    if (m_state.kind() == ConnectionState::Kind::disconnected) {
        return;
    }
    abandon(ConnectionState::disconnected());
}

void KorvixLink::resetAndReconnect() {
    // Host and API version are reset before abandon, which leaves the state disconnected so that
    // start() passes its guard and connects anew.
    m_activeHost = configuredPrimaryHost();
    m_negotiatedAPIVersion = QStringLiteral("v1");
    abandon(ConnectionState::disconnected());
    start();
}

void KorvixLink::abandon(const ConnectionState& next) {
    ++m_generation; // fences off every piece of work of the connection left behind
    cancelTask(m_connectTask);
    cancelTask(m_reconnectTask);
    emit connectionClosing(1001);
    emit connectionAbandoned();
    setState(next);
}

void KorvixLink::startConnectAttempt(quint64 generation) {
    // The handle is in place before the attempt runs, so that an attempt that ends at once
    // clears it rather than leaving it behind.
    const TaskHandle task;
    m_connectTask = task;
    connectToConfiguredHosts(generation, task);
}

void KorvixLink::endConnectAttempt(quint64 generation, const TaskHandle& task) {
    // Both tests keep a stale attempt, or one replaced by a newer attempt of the same generation,
    // from clearing the handle of the attempt that runs now.
    if (isCurrent(generation) && m_connectTask == task) {
        m_connectTask.reset();
    }
}

QCoro::Task<> KorvixLink::connectToConfiguredHosts(quint64 generation, TaskHandle task) {
    const QPointer<KorvixLink> self(this);
    if (!isCurrent(generation)) {
        co_return;
    }
    // Without a usable path the attempt ends in the error state without calling fail, so no retry
    // is scheduled; the path watcher restarts the link once a path returns.
    if (!isNetworkAvailable()) {
        setState(ConnectionState::error(networkUnavailableText));
        endConnectAttempt(generation, task);
        co_return;
    }
    const QStringList hosts = configuredKorvixHosts();
    if (hosts.isEmpty()) {
        // Having no hosts is handled like any other failure and gets a backoff retry, though never
        // a LAN search.
        fail(DisconnectCause::noHostsConfigured, generation);
        endConnectAttempt(generation, task);
        co_return;
    }
    for (const QString& host : orderedHosts(hosts)) {
        if (!isCurrent(generation)) {
            co_return;
        }
        if (m_pathMonitorStarted && m_lastPathSignature && !isNetworkAvailable()) {
            // The path went away during the attempt. A retry runs in the disconnected state,
            // in which the path watcher only notes reports; left there, nothing would restart
            // the link when the path returns. The error state lets the watcher do it.
            if (m_state.kind() == ConnectionState::Kind::disconnected) {
                setState(ConnectionState::error(networkUnavailableText));
            }
            endConnectAttempt(generation, task);
            co_return;
        }
        // Each host is checked fully before the next is tried; the link may be deleted during the
        // check, hence the QPointer test right after it.
        const std::optional<KorvixDiscovery> discovery =
            co_await checkHost(host, HostOrigin::configured, task);
        if (!self) {
            co_return;
        }
        if (!discovery) {
            continue;
        }
        if (!isCurrent(generation)) {
            co_return;
        }
        // The first passing host wins, and the remaining hosts are not checked.
        adopt(host, *discovery, generation);
        endConnectAttempt(generation, task);
        co_return;
    }
    if (!isCurrent(generation)) {
        co_return;
    }
    // Reached only when every host failed its check in this generation, the one cause that can
    // lead to a LAN search on retry.
    fail(DisconnectCause::healthCheckFailedOnEveryHost, generation);
    endConnectAttempt(generation, task);
}

QCoro::Task<std::optional<KorvixDiscovery>> KorvixLink::checkHost(QString host, HostOrigin origin,
                                                                  TaskHandle task) {
    const QPointer<KorvixLink> self(this);
    const bool configured = origin == HostOrigin::configured;
    const bool healthy = co_await checkHealth(host, task);
    if (!self) {
        co_return std::nullopt;
    }
    if (!healthy) {
        qCCritical(lcService).noquote()
            << (configured ? QStringLiteral("health check failed for host=%1")
                           : QStringLiteral("auto-discovered host=%1 failed health check"))
                   .arg(Log::bounded(host));
        co_return std::nullopt;
    }
    std::optional<QUrl> url = baseURL(host);
    // Starts out as an invalid-response error, so a host from which no URL can be made goes down
    // the discovery-failure path.
    RequestResult<KorvixDiscovery> discovery = RequestError::korvix(KorvixError::invalidResponse());
    if (url) {
        url->setPath(QStringLiteral("/v1/control/discover"));
        HttpHeaders headers;
        // Each discovery request carries the source header and a fresh request id.
        headers.append({QByteArray(korvixSourceHeader), QByteArray(korvixSource)});
        headers.append({QByteArrayLiteral("X-Request-Id"), m_requestIds->next().toUtf8()});
        discovery = co_await getDocument<KorvixDiscovery>(m_network, m_clock, *url,
                                                          std::move(headers), task);
        if (!self) {
            co_return std::nullopt;
        }
    }
    if (!discovery) {
        qCCritical(lcService).noquote()
            << (configured
                    ? QStringLiteral("discovery failed for host=%1 error=%2")
                    : QStringLiteral("discovery failed for auto-discovered host=%1 error=%2"))
                   .arg(Log::bounded(host), discovery.error().logDescription());
        co_return std::nullopt;
    }
    QStringList missing;
    for (const QString& feature : requiredKorvixFeatures()) {
        // A document without a feature list counts every required feature as missing.
        if (!discovery.value().features || !discovery.value().features->contains(feature)) {
            missing.append(feature);
        }
    }
    const QString missingFeatures = sortedJoined(missing);
    const QString mismatchedEndpoints =
        sortedJoined(discovery.value().mismatchedEndpoints().values());
    if (!missingFeatures.isEmpty() || !mismatchedEndpoints.isEmpty()) {
        // Only configured hosts log the missing features and mismatched endpoints; an
        // auto-discovered host logs just that it failed.
        if (configured) {
            qCCritical(lcService).noquote()
                << QStringLiteral("Korvix host=%1 failed discovery contract "
                                  "features=%2 endpoints=%3")
                       .arg(Log::bounded(host), missingFeatures, Log::bounded(mismatchedEndpoints));
        } else {
            qCCritical(lcService).noquote()
                << QStringLiteral("auto-discovered host=%1 failed contract")
                       .arg(Log::bounded(host));
        }
        co_return std::nullopt;
    }
    co_return discovery.takeValue();
}

QCoro::Task<bool> KorvixLink::checkHealth(QString host, TaskHandle task) {
    std::optional<QUrl> url = baseURL(host);
    if (!url) {
        co_return false;
    }
    url->setPath(QStringLiteral("/health"));
    // Touches nothing of the link once sent.
    const HttpHeaders noHeaders;
    const HttpExchange reply = co_await performHttpGet(m_network, m_clock, *url, noHeaders, task);
    // Only a reply without a transport error and with exactly status 200 counts; an absent status
    // compares unequal to 200, and other 2xx codes fail as well.
    if (reply.transportError || reply.status != 200) {
        co_return false;
    }
    const Decoded<HealthResponse> health = decodeJson<HealthResponse>(reply.body);
    // The body must decode as a HealthResponse that reports ok; an unreadable body counts as
    // unhealthy.
    co_return health.ok() && health.value().ok;
}

// The host passed: it becomes the one in use and gets the streams.
void KorvixLink::adopt(const QString& host, const KorvixDiscovery& discovery, quint64 generation) {
    m_activeHost = host;
    const bool offersV11 = discovery.supportedAPIVersions &&
                           discovery.supportedAPIVersions->contains(QStringLiteral("v1.1"));
    // Any other version list, or none at all, leaves the link on v1.
    m_negotiatedAPIVersion = offersV11 ? QStringLiteral("v1.1") : QStringLiteral("v1");
    // The backoff goes back to its first step only once the stream delivers.
    m_reconnectTask.reset(); // dropped, not cancelled
    emit hostAdopted(generation);
}

void KorvixLink::fail(DisconnectCause cause, quint64 generation) {
    // Failures reported by stale work are dropped.
    if (!isCurrent(generation)) {
        return;
    }
    emit connectionClosing(1001);
    setState(ConnectionState::error(disconnectCauseText(cause)));
    // With a retry already pending, the state still shows the new cause, but no second retry is
    // scheduled.
    if (m_reconnectTask) {
        return;
    }
    const double delay = m_backoff.nextDelaySeconds(*m_random);
    const qint64 attempt = m_backoff.attempts();
    // Attempts are read after the delay is drawn, so a LAN search joins the retry only from
    // attempt 2 on, and only when every host failed.
    const bool searchLAN = cause == DisconnectCause::healthCheckFailedOnEveryHost && attempt > 1;
    qCInfo(lcService).noquote()
        << "notice:"
        << QStringLiteral("disconnected from %1; cause=%2 retry attempt=%3 delay=%4s "
                          "auto-discover=%5")
               .arg(Log::bounded(m_activeHost), disconnectCauseText(cause),
                    QString::number(attempt), QString::asprintf("%f", delay),
                    searchLAN ? QStringLiteral("true") : QStringLiteral("false"));
    const TaskHandle task;
    m_reconnectTask = task;
    // The retry carries the failing generation, so an abandon before it fires turns it into a
    // no-op.
    reconnectAfter(task, delay, generation, searchLAN);
}

QCoro::Task<> KorvixLink::reconnectAfter(TaskHandle task, double delaySeconds, quint64 generation,
                                         bool searchLAN) {
    const QPointer<KorvixLink> self(this);
    co_await m_clock->sleep(ReconnectBackoff::asDuration(delaySeconds));
    // After the sleep the link may be gone, the retry cancelled by abandon, or the generation
    // replaced; any of these ends the retry.
    if (!self || task.isCancelled() || !isCurrent(generation)) {
        co_return;
    }
    m_reconnectTask.reset(); // the next failure may schedule a new reconnect
    if (!isNetworkAvailable()) {
        // Parked until the path watcher sees a usable path again.
        setState(ConnectionState::error(networkUnavailableText));
        co_return;
    }
    if (searchLAN) {
        const bool connected = co_await connectToHostOnLAN(generation);
        if (!self) {
            co_return;
        }
        if (connected) {
            // The LAN host was adopted outside a connect attempt, so any leftover attempt handle
            // is cleared and hasConnectAttempt reads false.
            m_connectTask.reset();
            co_return;
        }
        if (!isCurrent(generation)) {
            co_return;
        }
    }
    // The retry goes through startConnectAttempt rather than start(), which would begin a new
    // generation.
    setState(ConnectionState::disconnected());
    // The retry keeps the generation of the failure.
    startConnectAttempt(generation);
}

QCoro::Task<bool> KorvixLink::connectToHostOnLAN(quint64 generation) {
    const QPointer<KorvixLink> self(this);
    const std::optional<DiscoveredKorvixHost> candidate =
        co_await m_discovery->discoverBestCandidate();
    // No candidate, or a link deleted during the search, means no LAN connection; the caller then
    // retries the configured hosts.
    if (!self || !candidate) {
        co_return false;
    }
    qCInfo(lcService).noquote() << "notice:"
                                << QStringLiteral(
                                       "auto-discovery picked host=%1 port=%2 session=%3")
                                       .arg(Log::bounded(candidate->host))
                                       .arg(candidate->port)
                                       .arg(Log::bounded(candidate->sessionId));
    // The connection may have been abandoned or the path lost during the search, so both are
    // tested before any request is sent.
    if (!isCurrent(generation) || !isNetworkAvailable()) {
        co_return false;
    }
    // Like every request of the service, the checks go to the configured port; the
    // candidate's own port is only logged.
    const TaskHandle task;
    // Its handle is held nowhere else, so abandon cannot cancel this check; the generation test
    // after it keeps a stale result from being adopted.
    const std::optional<KorvixDiscovery> discovery =
        co_await checkHost(candidate->host, HostOrigin::discoveredOnLAN, task);
    if (!self || !discovery || !isCurrent(generation)) {
        co_return false;
    }
    adopt(candidate->host, *discovery, generation);
    co_return true;
}

void KorvixLink::startPathMonitor() {
    // Runs at most once per link, and a monitor that is already deleted is never started.
    if (m_pathMonitorStarted || !m_pathMonitor) {
        return;
    }
    m_pathMonitorStarted = true;
    // With the link as context, the connection ends when the link is destroyed.
    QObject::connect(m_pathMonitor, &NetworkPathMonitor::pathUpdated, this,
                     &KorvixLink::handlePathUpdate);
    m_pathMonitor->start();
}

void KorvixLink::handlePathUpdate(const NetworkPath& path) {
    // exchange stores the new signature and hands back the old one; an unchanged signature is a
    // repeated report of the same path.
    const std::optional<QString> previous = std::exchange(m_lastPathSignature, pathSignature(path));
    if (!previous || *previous == *m_lastPathSignature) {
        return; // the first report only sets the baseline
    }
    // A stopped link only records reports and stays stopped.
    if (m_state.kind() == ConnectionState::Kind::disconnected) {
        return;
    }
    if (path.status == NetworkPath::Status::satisfied) {
        // A usable new path starts over from the primary host under a new generation, including
        // from the error state that a lost path left behind.
        resetAndReconnect();
        return;
    }
    // Any other path ends the connection and shows it as unavailable until a usable path is
    // reported.
    abandon(ConnectionState::error(networkUnavailableText));
}
