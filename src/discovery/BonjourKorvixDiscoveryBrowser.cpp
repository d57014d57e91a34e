#include "discovery/BonjourKorvixDiscoveryBrowser.h"

#include "platform/Clock.h"

#include "protocol/Utf8Text.h"
#include <QCoroSignal>
#include <QPointer>
#include <chrono>
#include <cmath>

namespace {

// The value of `key` in a DNS-SD TXT record: the first string "key=value" names it. A bare
// "key", a missing key and a value that is not UTF-8 all count as absent.
std::optional<QString> txtValue(const QList<QByteArray>& record, const QByteArray& key) {
    for (const QByteArray& entry : record) {
        const qsizetype equals = entry.indexOf('=');
        const QByteArray entryKey = equals < 0 ? entry : entry.left(equals);
        if (entryKey != key) {
            continue;
        }
        if (equals < 0) {
            return std::nullopt;
        }
        return strictUtf8(entry.mid(equals + 1));
    }
    return std::nullopt;
}

} // namespace

BonjourKorvixDiscoveryBrowser::BonjourKorvixDiscoveryBrowser(
    double budget, std::unique_ptr<BonjourServiceBrowser> browser, QObject* parent)
    : QObject(parent), m_budget(budget), m_browser(std::move(browser)) {
    connect(m_browser.get(), &BonjourServiceBrowser::serviceFound, this,
            &BonjourKorvixDiscoveryBrowser::onServiceFound);
    connect(m_browser.get(), &BonjourServiceBrowser::serviceRemoved, this,
            &BonjourKorvixDiscoveryBrowser::onServiceRemoved);
    connect(m_browser.get(), &BonjourServiceBrowser::searchFailed, this,
            &BonjourKorvixDiscoveryBrowser::finish);
    connect(m_browser.get(), &BonjourServiceBrowser::serviceResolved, this,
            &BonjourKorvixDiscoveryBrowser::onServiceResolved);
    connect(m_browser.get(), &BonjourServiceBrowser::resolveFailed, this,
            &BonjourKorvixDiscoveryBrowser::onResolveFailed);
}

BonjourKorvixDiscoveryBrowser::~BonjourKorvixDiscoveryBrowser() {
    m_browser->stop();
}

QCoro::Task<QList<KorvixDiscoveryCandidate>> BonjourKorvixDiscoveryBrowser::collect() {
    start();
    if (!m_finished) {
        co_await qCoro(this, &BonjourKorvixDiscoveryBrowser::finished);
    }
    // A copy: QCoro's co_return moves from a named member.
    co_return QList<KorvixDiscoveryCandidate>(m_candidates);
}

void BonjourKorvixDiscoveryBrowser::start() {
    // The deadline is set first: a browse that fails to start finishes before startBrowse
    // returns, and the deadline then finds nothing left to do.
    finishAfter(std::llround(m_budget * 1000));
    m_browser->startBrowse(serviceType, serviceDomain);
}

QCoro::Task<> BonjourKorvixDiscoveryBrowser::finishAfter(qint64 ms) {
    const QPointer<BonjourKorvixDiscoveryBrowser> self(this);
    co_await Clock::shared()->sleep(std::chrono::milliseconds(ms));
    if (!self) {
        co_return;
    }
    finish();
}

void BonjourKorvixDiscoveryBrowser::finish() {
    m_browser->stop();
    m_resolving.clear();
    if (m_finished) {
        return;
    }
    m_finished = true;
    emit finished();
}

void BonjourKorvixDiscoveryBrowser::onServiceFound(const QString& name) {
    if (m_finished) {
        return;
    }
    if (m_resolving.contains(name)) {
        m_browser->cancelResolve(name); // a service of that name again: resolve it afresh
    }
    const quint64 attempt = ++m_nextAttempt;
    m_resolving.insert(name, attempt);
    abandonResolveAfter(name, attempt, resolveTimeoutMs);
    m_browser->resolve(name);
}

QCoro::Task<> BonjourKorvixDiscoveryBrowser::abandonResolveAfter(QString name, quint64 attempt,
                                                                 qint64 ms) {
    const QPointer<BonjourKorvixDiscoveryBrowser> self(this);
    co_await Clock::shared()->sleep(std::chrono::milliseconds(ms));
    if (!self) {
        co_return;
    }
    if (m_resolving.value(name) == attempt) {
        m_resolving.remove(name);
        m_browser->cancelResolve(name);
    }
}

void BonjourKorvixDiscoveryBrowser::onServiceRemoved(const QString& name) {
    // A service that goes while it resolves is not waited for: a late answer must not bring it
    // back.
    if (m_resolving.remove(name) > 0) {
        m_browser->cancelResolve(name);
    }
    m_candidates.removeIf([&](const KorvixDiscoveryCandidate& c) { return c.displayName == name; });
}

void BonjourKorvixDiscoveryBrowser::onServiceResolved(const BonjourResolvedService& service) {
    if (!m_resolving.contains(service.name)) {
        return; // given up, or never asked for
    }
    m_resolving.remove(service.name);
    const std::optional<KorvixDiscoveryCandidate> found = candidate(service);
    if (!found) {
        return;
    }
    const QString id = found->id();
    for (const KorvixDiscoveryCandidate& c : std::as_const(m_candidates)) {
        if (c.id() == id) {
            return; // the first service to resolve to a host and port keeps it
        }
    }
    m_candidates.append(*found);
}

void BonjourKorvixDiscoveryBrowser::onResolveFailed(const QString& name) {
    m_resolving.remove(name);
}

std::optional<KorvixDiscoveryCandidate>
BonjourKorvixDiscoveryBrowser::candidate(const BonjourResolvedService& service) {
    QString host;
    if (const auto ipv4 = firstIPv4Address(service.addresses)) {
        host = *ipv4;
    } else if (service.hostName) {
        host = *service.hostName;
    } else {
        host = service.name;
    }
    if (host.isEmpty() || service.port <= 0 || service.port > 65535) {
        return std::nullopt;
    }
    KorvixDiscoveryCandidate c;
    c.displayName = txtValue(service.txtRecord, "display_name").value_or(service.name);
    c.host = host;
    c.port = static_cast<quint16>(service.port);
    c.sessionId = txtValue(service.txtRecord, "session_id").value_or(QString());
    c.apiVersion = txtValue(service.txtRecord, "api_version").value_or(QString());
    c.source = KorvixDiscoverySource::bonjour;
    return c;
}

std::optional<QString>
BonjourKorvixDiscoveryBrowser::firstIPv4Address(const QList<QHostAddress>& addresses) {
    for (const QHostAddress& address : addresses) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol) {
            return address.toString();
        }
    }
    return std::nullopt;
}
