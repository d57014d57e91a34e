#pragma once

#include <QObject>
#include <QString>

// The device's network as the path watcher last saw it.
struct NetworkPath {
    enum class Status { satisfied, unsatisfied, requiresConnection, unknown };

    Status status = Status::satisfied;
    bool usesWifi = false;
    bool usesEthernet = false;
    bool usesCellular = false;
    bool usesOther = false;
    bool isExpensive = false;
    bool isConstrained = false;

    bool operator==(const NetworkPath&) const = default;
};

// "<status>|<interfaces>|expensive=<flag>|constrained=<flag>": two reports with equal signatures
// are the same network.
QString pathSignature(const NetworkPath& path);

// Watches the device's network path. Once started it reports the current path soon after, and
// again whenever the path may have changed. Tests replace it to lose and regain the network.
class NetworkPathMonitor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~NetworkPathMonitor() override;

    virtual void start() = 0;
    virtual NetworkPath currentPath() const = 0;

signals:
    void pathUpdated(const NetworkPath& path);
};

// The system's path, through QNetworkInformation. Without a backend (no NetworkManager, as in
// containers and CI) it never reports, and the network counts as available; an unknown
// reachability also counts as a usable path, since the app could not connect otherwise.
class SystemNetworkPathMonitor final : public NetworkPathMonitor {
    Q_OBJECT
public:
    using NetworkPathMonitor::NetworkPathMonitor;

    void start() override;
    NetworkPath currentPath() const override;

private:
    void report();
    bool m_started = false;
};
