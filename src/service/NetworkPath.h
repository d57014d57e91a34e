#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>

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
//
// Loading the backend waits on NetworkManager over the system bus, so it is loaded, and read, on
// the app's network-path thread; each report comes back to this object's thread. When the
// backend has not answered by the deadline the monitor says so once and carries on without a
// path (a report that still comes later is used).
class SystemNetworkPathMonitor final : public NetworkPathMonitor {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultAnswerDeadline{5000};

    explicit SystemNetworkPathMonitor(
        std::chrono::milliseconds answerDeadline = defaultAnswerDeadline,
        QObject* parent = nullptr);

    void start() override;
    NetworkPath currentPath() const override { return m_path; }

private:
    void take(const NetworkPath& path);

    QTimer m_deadline;
    NetworkPath m_path;
    bool m_started = false;
};
