#pragma once

#include "discovery/KorvixDiscoveryCandidate.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

class QNetworkAccessManager;

// Asks a short list of likely hosts for Korvix's discovery document; every host that serves a
// readable one is a candidate.
class HTTPKorvixDiscoveryProber : public QObject {
    Q_OBJECT
public:
    struct Endpoint {
        QString host; // as configured, IPv6 brackets included
        quint16 port = 0;
        friend bool operator==(const Endpoint&, const Endpoint&) = default;
    };

    static constexpr qint64 requestTimeoutMs = 5000;
    static constexpr quint16 builtInPort = 18080;
    // The two mDNS names Korvix desks go by; the first is also the default primary host.
    static const QStringList& builtInHosts();
    // The configured primary and fallback hosts at the configured port, then the built-in
    // names at their port, without repeats.
    static QList<Endpoint> configuredEndpoints();
    // "http://<host>:<port>/v1/control/discover"; none when that is not a valid URL.
    static std::optional<QUrl> discoveryURL(const Endpoint& endpoint);

    // Sends through `session`; the endpoints are read from the configuration when made.
    explicit HTTPKorvixDiscoveryProber(QNetworkAccessManager* session,
                                       QList<Endpoint> endpoints = configuredEndpoints(),
                                       QObject* parent = nullptr);
    ~HTTPKorvixDiscoveryProber() override;

    const QList<Endpoint>& endpoints() const { return m_endpoints; }

    // Asks every endpoint at once and gives the candidates in endpoint order. Endpoints are
    // awaited in order while the budget lasts; those not reached by then count for nothing.
    QCoro::Task<QList<KorvixDiscoveryCandidate>> collect(double budget);
    // One endpoint's candidate; none on any failure.
    QCoro::Task<std::optional<KorvixDiscoveryCandidate>> probe(Endpoint endpoint);

private:
    struct Request;
    QCoro::Task<std::optional<KorvixDiscoveryCandidate>> probe(Endpoint endpoint,
                                                               std::shared_ptr<Request> request);

    QNetworkAccessManager* const m_session;
    const QList<Endpoint> m_endpoints;
};
