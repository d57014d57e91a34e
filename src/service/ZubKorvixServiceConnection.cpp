// Finding a Korvix host that answers and keeps the contract, and coming back after failures:
// the connect attempt, the reconnection with backoff and the LAN fallback, and the network path.

#include "service/ZubKorvixService.h"

#include "platform/Clock.h"
#include "platform/RandomSource.h"
#include "protocol/HealthResponse.h"
#include "protocol/KorvixClient.h"
#include "protocol/KorvixHostConfig.h"
#include "service/KorvixHttp.h"
#include "service/LANHostDiscovery.h"
#include "service/ServiceLogging.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace {

// Finds a Korvix host that passes a health check, a discovery fetch and a feature and endpoint
// contract, and recovers after failures. `startConnectTask` runs `connect`, which tries each
// configured host in turn and hands the first that passes to `adoptHost`. Failures go to
// `handleDisconnect`, which sets the error state and schedules at most one `reconnectAfter` with
// capped exponential backoff and jitter. From the second all-hosts failure on, that retry first
// tries a LAN candidate. A generation number travels through every step, and each step rechecks it
// and a `QPointer` after each await, so work from a superseded attempt, or after the service is
// gone, stops there.
QString sortedJoined(QStringList names) {
    // Names arrive by value, so sorting changes only the copy; the sorted order keeps the log text
    // the same whatever order the inputs came in.
    std::sort(names.begin(), names.end());
    return names.join(QStringLiteral(", "));
}

} // namespace

void ZubKorvixService::startConnectTask(quint64 generation) {
    // The handle is in place before the attempt runs, so that an attempt that ends at once
    // clears it rather than leaving it behind.
    const TaskHandle task;
    m_connectionTask = task;
    connect(generation, task);
}

void ZubKorvixService::clearConnectionTask(quint64 generation, const TaskHandle& task) {
    // Both checks are needed: a stale attempt, or one whose handle was replaced, must not clear
    // the handle of a newer attempt.
    if (isCurrent(generation) && m_connectionTask == task) {
        m_connectionTask.reset();
    }
}

QCoro::Task<> ZubKorvixService::connect(quint64 generation, TaskHandle task) {
    QPointer<ZubKorvixService> self(this);
    if (!isCurrent(generation)) {
        co_return;
    }
    if (!isNetworkAvailable()) {
        // Only the state is set; no reconnect is scheduled here, unlike the two failures below
        // that go through `handleDisconnect`.
        setConnectionState(ConnectionState::error(QStringLiteral("network unavailable")));
        clearConnectionTask(generation, task);
        co_return;
    }
    const QStringList hosts = configuredKorvixHosts();
    if (hosts.isEmpty()) {
        // Goes through `handleDisconnect`, so a retry with backoff is scheduled even with an empty
        // host list.
        handleDisconnect(DisconnectCause::noHostsConfigured, generation);
        clearConnectionTask(generation, task);
        co_return;
    }
    for (const QString& host : orderedHosts(hosts)) {
        if (!isCurrent(generation)) {
            co_return;
        }
        if (m_pathMonitorStarted && m_lastPathSignature && !isNetworkAvailable()) {
            // The path went away during the attempt. A retry runs in the disconnected state,
            // in which the path watcher only notes reports; left there, nothing would restart
            // the service when the path returns. The error state lets the watcher do it.
            if (m_connectionState.kind() == ConnectionState::Kind::disconnected) {
                setConnectionState(ConnectionState::error(QStringLiteral("network unavailable")));
            }
            clearConnectionTask(generation, task);
            co_return;
        }
        const bool healthy = co_await checkHealth(host, task);
        if (!self) {
            co_return;
        }
        if (!healthy) {
            qCCritical(lcService).noquote()
                << QStringLiteral("health check failed for host=%1").arg(host);
            // A failing host only moves the loop on to the next one; the first host that passes
            // all three checks wins.
            continue;
        }
        const RequestResult<KorvixDiscovery> discovery = co_await fetchDiscovery(host, task);
        if (!self) {
            co_return;
        }
        if (!discovery) {
            qCCritical(lcService).noquote()
                << QStringLiteral("discovery failed for host=%1 error=%2")
                       .arg(host, discovery.error().logDescription());
            continue;
        }
        const ContractFindings findings = checkContract(discovery.value());
        if (!findings.passed()) {
            qCCritical(lcService).noquote()
                << QStringLiteral("Korvix host=%1 failed discovery contract "
                                  "features=%2 endpoints=%3")
                       .arg(host, findings.missingFeatures, findings.mismatchedEndpoints);
            continue;
        }
        // The awaits above may have let a newer generation start, and a stale attempt must not
        // adopt its host.
        if (!isCurrent(generation)) {
            co_return;
        }
        adoptHost(host, discovery.value(), generation);
        clearConnectionTask(generation, task);
        co_return;
    }
    if (!isCurrent(generation)) {
        co_return;
    }
    // Reached when each host failed one of the three checks; this cause is what enables LAN
    // auto-discovery on later retries.
    handleDisconnect(DisconnectCause::healthCheckFailedOnEveryHost, generation);
    clearConnectionTask(generation, task);
}

// The host passed: it becomes the one in use and gets the streams.
void ZubKorvixService::adoptHost(const QString& host, const KorvixDiscovery& discovery,
                                 quint64 generation) {
    m_activeHost = host;
    // `v1.1` is chosen only when the host lists it; a missing version list falls back to `v1`.
    const bool offersV11 = discovery.supportedAPIVersions &&
                           discovery.supportedAPIVersions->contains(QStringLiteral("v1.1"));
    m_negotiatedAPIVersion = offersV11 ? QStringLiteral("v1.1") : QStringLiteral("v1");
    // Counters restart, so the next failure backs off from attempt 1, that is about one second.
    m_reconnectAttempts = 0;
    m_consecutivePollFailures = 0;
    m_reconnectTask.reset(); // dropped, not cancelled
    resetStatusTracking();
    openStatusStream(generation);
}

QCoro::Task<bool> ZubKorvixService::checkHealth(QString host, TaskHandle task) {
    std::optional<QUrl> url = baseURL(host);
    // A host that gives no valid base URL counts as unhealthy rather than as an error.
    if (!url) {
        co_return false;
    }
    url->setPath(QStringLiteral("/health"));
    const HttpExchange reply = co_await get(*url, {}, task);
    // A transport error or any status other than 200 fails; a 200 passes only if the JSON decodes
    // and its `ok` field is true.
    if (reply.transportError || reply.status != 200) {
        co_return false;
    }
    const Decoded<HealthResponse> health = decodeJson<HealthResponse>(reply.body);
    co_return health.ok() && health.value().ok;
}

QCoro::Task<RequestResult<KorvixDiscovery>> ZubKorvixService::fetchDiscovery(QString host,
                                                                             TaskHandle task) {
    std::optional<QUrl> url = baseURL(host);
    if (!url) {
        // An unusable URL is reported as an invalid Korvix response, so the caller logs it like
        // any other discovery failure.
        co_return RequestError::korvix(KorvixError::invalidResponse());
    }
    url->setPath(QStringLiteral("/v1/control/discover"));
    QList<std::pair<QByteArray, QByteArray>> headers;
    headers.append({QByteArray(korvixSourceHeader), QByteArray(korvixSource)});
    headers.append({QByteArrayLiteral("X-Request-Id"), nextRequestId().toUtf8()});
    co_return co_await getDocument<KorvixDiscovery>(*url, std::move(headers), std::move(task));
}

QCoro::Task<RequestResult<QByteArray>>
ZubKorvixService::getBody(QUrl url, QList<std::pair<QByteArray, QByteArray>> headers,
                          TaskHandle task) {
    const HttpExchange reply = co_await get(std::move(url), std::move(headers), std::move(task));
    co_return successBody(reply);
}

ZubKorvixService::ContractFindings
ZubKorvixService::checkContract(const KorvixDiscovery& discovery) {
    QStringList missing;
    for (const QString& feature : requiredKorvixFeatures()) {
        // A discovery document without a features list counts every required feature as missing.
        if (!discovery.features || !discovery.features->contains(feature)) {
            missing.append(feature);
        }
    }
    return {sortedJoined(missing), sortedJoined(discovery.mismatchedEndpoints().values())};
}

void ZubKorvixService::handleDisconnect(DisconnectCause cause, quint64 generation) {
    // Failures from a superseded generation change nothing.
    if (!isCurrent(generation)) {
        return;
    }
    // 1001 is the WebSocket close code for going away.
    closeWebSocket(1001);
    setConnectionState(ConnectionState::error(disconnectCauseText(cause)));
    // At most one reconnect is pending; further failures only update the error state.
    if (m_reconnectTask) {
        return;
    }
    const qint64 attempt = ++m_reconnectAttempts;
    // The exponent stops at attempt 5: attempts 1 to 5 give 1, 2, 4, 8 and 16 seconds, and later
    // attempts stay at 16.
    const double base = std::min(std::pow(2.0, double(std::min<qint64>(attempt, 5) - 1)), 30.0);
    const double jitter = m_random->uniform(-base / 4, base / 4);
    // Jitter is up to a quarter of the base either way, so attempt 4 waits 6 to 10 seconds; the
    // floor of one second turns attempt 1's 0.75 to 1.25 into 1 to 1.25.
    const double delay = std::max(base + jitter, 1.0);
    // The first all-hosts failure retries the configured hosts only; LAN discovery starts with the
    // second consecutive one.
    const bool autoDiscover = cause == DisconnectCause::healthCheckFailedOnEveryHost && attempt > 1;
    qCInfo(lcService).noquote()
        << "notice:"
        << QStringLiteral("disconnected from %1; cause=%2 retry attempt=%3 delay=%4s "
                          "auto-discover=%5")
               .arg(m_activeHost, disconnectCauseText(cause), QString::number(attempt),
                    QString::asprintf("%f", delay),
                    autoDiscover ? QStringLiteral("true") : QStringLiteral("false"));
    const TaskHandle task;
    // Stored before the coroutine runs, so the sleeping retry can find its handle and a later
    // failure sees a reconnect already pending.
    m_reconnectTask = task;
    reconnectAfter(task, delay, generation, autoDiscover);
}

QCoro::Task<> ZubKorvixService::reconnectAfter(TaskHandle task, double delaySeconds,
                                               quint64 generation, bool autoDiscover) {
    QPointer<ZubKorvixService> self(this);
    // Seconds become whole milliseconds, so 1.25 gives 1250.
    co_await m_clock->sleep(std::chrono::milliseconds(std::llround(delaySeconds * 1000)));
    if (!self || task.isCancelled() || !isCurrent(generation)) {
        co_return;
    }
    m_reconnectTask.reset(); // the next failure may schedule a new reconnect
    if (!isNetworkAvailable()) {
        // Parked until the path watcher sees a usable path again.
        setConnectionState(ConnectionState::error(QStringLiteral("network unavailable")));
        co_return;
    }
    if (autoDiscover) {
        const bool connected = co_await autoDiscoverAndConnect(generation);
        if (!self) {
            co_return;
        }
        if (connected) {
            // The LAN host was adopted without a connect task, so any stored connection handle is
            // dropped.
            m_connectionTask.reset();
            co_return;
        }
        if (!isCurrent(generation)) {
            co_return;
        }
    }
    // Reached when auto-discovery found nothing usable or was not asked for, and falls back to the
    // configured hosts.
    setConnectionState(ConnectionState::disconnected());
    // The retry keeps the generation of the failure.
    startConnectTask(generation);
}

QCoro::Task<bool> ZubKorvixService::autoDiscoverAndConnect(quint64 generation) {
    QPointer<ZubKorvixService> self(this);
    const std::optional<DiscoveredKorvixHost> candidate =
        co_await m_discovery->discoverBestCandidate();
    if (!self || !candidate) {
        co_return false;
    }
    qCInfo(lcService).noquote() << "notice:"
                                << QStringLiteral(
                                       "auto-discovery picked host=%1 port=%2 session=%3")
                                       .arg(candidate->host)
                                       .arg(candidate->port)
                                       .arg(candidate->sessionId);
    // Discovery took time, so the generation and the path are checked again before any request
    // goes out.
    if (!isCurrent(generation) || !isNetworkAvailable()) {
        co_return false;
    }
    // Like every request of the service, the checks go to the configured port; the
    // candidate's own port is only logged.
    const TaskHandle task;
    const bool healthy = co_await checkHealth(candidate->host, task);
    if (!self) {
        co_return false;
    }
    if (!healthy) {
        qCCritical(lcService).noquote()
            << QStringLiteral("auto-discovered host=%1 failed health check").arg(candidate->host);
        co_return false;
    }
    const RequestResult<KorvixDiscovery> discovery = co_await fetchDiscovery(candidate->host, task);
    if (!self) {
        co_return false;
    }
    if (!discovery) {
        qCCritical(lcService).noquote()
            << QStringLiteral("discovery failed for auto-discovered host=%1 error=%2")
                   .arg(candidate->host, discovery.error().logDescription());
        co_return false;
    }
    if (!checkContract(discovery.value()).passed()) {
        qCCritical(lcService).noquote()
            << QStringLiteral("auto-discovered host=%1 failed contract").arg(candidate->host);
        co_return false;
    }
    if (!isCurrent(generation)) {
        co_return false;
    }
    // The same adoption as a configured host: counters are reset and the status stream opens for
    // this generation.
    adoptHost(candidate->host, discovery.value(), generation);
    co_return true;
}

void ZubKorvixService::startPathMonitor() {
    // Idempotent, and a no-op when no monitor was given.
    if (m_pathMonitorStarted || !m_pathMonitor) {
        return;
    }
    m_pathMonitorStarted = true;
    QObject::connect(
        m_pathMonitor, &NetworkPathMonitor::pathUpdated, this,
        [this](const NetworkPath& path) { handlePathUpdate(path, pathSignature(path)); });
    m_pathMonitor->start();
}

void ZubKorvixService::handlePathUpdate(const NetworkPath& path, const QString& signature) {
    // The new signature is stored even when the report is ignored below, so each comparison is
    // against the latest report.
    const std::optional<QString> previous = std::exchange(m_lastPathSignature, signature);
    if (!previous || *previous == signature) {
        return; // the first report only sets the baseline
    }
    // While disconnected, reports only update the signature; a retry in progress owns the
    // connection then.
    if (m_connectionState.kind() == ConnectionState::Kind::disconnected) {
        return;
    }
    if (path.status == NetworkPath::Status::satisfied) {
        // A changed path that is usable restarts the connection on it.
        resetAndReconnect();
        return;
    }
    // An error state, unlike disconnected, lets a later usable report restart the service.
    abandonConnection(ConnectionState::error(QStringLiteral("network unavailable")));
}
