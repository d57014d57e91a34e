#pragma once

#include "discovery/BonjourServiceBrowser.h"
#include "discovery/KorvixDiscoveryCandidate.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <memory>
#include <optional>

// Browses for Korvix's DNS-SD service for a budget of time, resolves every service it sees and
// gives one candidate per host and port. One browser per search; call `collect()` once.
class BonjourKorvixDiscoveryBrowser : public QObject {
    Q_OBJECT
public:
    // Korvix announces itself as "_zub7-korvix._tcp.local"; the DNS-SD browser takes the
    // domain on its own.
    static inline const QString serviceType = QStringLiteral("_zub7-korvix._tcp");
    static inline const QString serviceDomain = QStringLiteral("local");
    static constexpr qint64 resolveTimeoutMs = 2000;

    BonjourKorvixDiscoveryBrowser(double budget, std::unique_ptr<BonjourServiceBrowser> browser,
                                  QObject* parent = nullptr);
    ~BonjourKorvixDiscoveryBrowser() override;

    // The candidates found when the budget has run out, or at once when browsing cannot start.
    QCoro::Task<QList<KorvixDiscoveryCandidate>> collect();

    // The candidate for a resolved service: no usable host or a port of 0 or less gives none.
    static std::optional<KorvixDiscoveryCandidate> candidate(const BonjourResolvedService& service);
    // The first IPv4 address in dotted decimal; IPv6 addresses are never used.
    static std::optional<QString> firstIPv4Address(const QList<QHostAddress>& addresses);

signals:
    void finished();

private:
    void start();
    void finish();
    void onServiceFound(const QString& name);
    void onServiceRemoved(const QString& name);
    void onServiceResolved(const BonjourResolvedService& service);
    void onResolveFailed(const QString& name);
    QCoro::Task<> finishAfter(qint64 ms);
    QCoro::Task<> abandonResolveAfter(QString name, quint64 attempt, qint64 ms);

    const double m_budget;
    const std::unique_ptr<BonjourServiceBrowser> m_browser;
    QList<KorvixDiscoveryCandidate> m_candidates;
    QHash<QString, quint64> m_resolving; // name -> attempt still waiting for its answer
    quint64 m_nextAttempt = 0;
    bool m_finished = false;
};
