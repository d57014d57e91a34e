/*
 * Reads the system's network path through one shared source object that lives on a worker thread,
 * and hands it to any number of monitors. Starting a monitor connects it, queued, to the source's
 * `answered` and `reported` signals, starts its deadline, and then queues `reportCurrent` on the
 * source. The source loads the backend on its first call and emits `answered`, which stops the
 * deadline of each connected monitor. When a backend is available, the source then reads the path
 * and emits `reported`, which each monitor stores and passes on. `pathSignature` turns a path into
 * a text key so that two reports can be compared.
 */
#include "service/NetworkPath.h"

#include "platform/WorkerThreads.h"
#include "service/ServiceLogging.h"

#include <QNetworkInformation>
#include <QStringList>

NetworkPathMonitor::~NetworkPathMonitor() = default;

namespace {

// QNetworkInformation, loaded and read on the app's network-path thread, where it stays: its
// backend talks to NetworkManager over the system bus, with calls that wait for the answer, and
// hears its signals through that thread's event loop. One for the whole app, as the backend is.
class SystemPathSource final : public QObject {
    Q_OBJECT
public:
    static SystemPathSource* shared() {
        // Made once, however many monitors ask, and moved to the worker thread before anyone can
        // queue a call on it; nothing deletes it.
        static SystemPathSource* source = [] {
            auto* made = new SystemPathSource;
            made->moveToThread(
                workerThread(QStringLiteral("com.zub.korvix.vantaline.network-path")));
            return made;
        }();
        return source;
    }

    // On the source's thread: loads the backend the first time, then reports the current path
    // to every monitor (those that had it already see the same path again).
    void reportCurrent() {
        // Set before the load is tried, so a failed load is never retried: later calls then only
        // emit `answered`.
        if (!m_loaded) {
            m_loaded = true;
            // `instance()` is checked first so that a backend already loaded elsewhere in the
            // process is reused rather than loaded again.
            m_available =
                QNetworkInformation::instance() || QNetworkInformation::loadDefaultBackend();
            if (m_available) {
                QNetworkInformation* information = QNetworkInformation::instance();
                // These connections sit inside the first-call branch, so each is made once. Every
                // change re-reads the whole path rather than just the one value that changed.
                connect(information, &QNetworkInformation::reachabilityChanged, this,
                        &SystemPathSource::report);
                connect(information, &QNetworkInformation::transportMediumChanged, this,
                        &SystemPathSource::report);
                connect(information, &QNetworkInformation::isMeteredChanged, this,
                        &SystemPathSource::report);
            }
        }
        // Emitted even without a backend, so monitors stop their deadline. In that case no report
        // follows, and a monitor keeps its default path, which is satisfied.
        emit answered();
        if (m_available) {
            report();
        }
    }

signals:
    // The backend has loaded, or there is none.
    void answered();
    void reported(const NetworkPath& path);

private:
    void report() { emit reported(readPath()); }

    // Only reached when `m_available` is true, so `instance()` is not null here.
    static NetworkPath readPath() {
        NetworkPath path;
        const QNetworkInformation* information = QNetworkInformation::instance();
        // Korvix lives on the local network, so a path that reaches only the LAN is usable.
        path.status = information->reachability() == QNetworkInformation::Reachability::Disconnected
                          ? NetworkPath::Status::unsatisfied
                          : NetworkPath::Status::satisfied;
        switch (information->transportMedium()) {
        case QNetworkInformation::TransportMedium::WiFi:
            path.usesWifi = true;
            break;
        case QNetworkInformation::TransportMedium::Ethernet:
            path.usesEthernet = true;
            break;
        case QNetworkInformation::TransportMedium::Cellular:
            path.usesCellular = true;
            break;
        // Bluetooth is counted as other, and Unknown sets no flag. `isConstrained` is never set
        // here, so it stays false.
        case QNetworkInformation::TransportMedium::Bluetooth:
            path.usesOther = true;
            break;
        case QNetworkInformation::TransportMedium::Unknown:
            break;
        }
        path.isExpensive = information->isMetered();
        return path;
    }

    bool m_loaded = false;
    bool m_available = false;
};

} // namespace

// For example, a satisfied Wi-Fi path that is not metered gives
// "satisfied|wifi|expensive=false|constrained=false". A path with no interface flags gives an
// empty middle field: "satisfied||expensive=false|constrained=false".
QString pathSignature(const NetworkPath& path) {
    QString status;
    switch (path.status) {
    case NetworkPath::Status::satisfied:
        status = QStringLiteral("satisfied");
        break;
    case NetworkPath::Status::unsatisfied:
        status = QStringLiteral("unsatisfied");
        break;
    case NetworkPath::Status::requiresConnection:
        status = QStringLiteral("requires-connection");
        break;
    case NetworkPath::Status::unknown:
        status = QStringLiteral("unknown");
        break;
    }
    QStringList interfaces;
    if (path.usesWifi) {
        interfaces << QStringLiteral("wifi");
    }
    if (path.usesEthernet) {
        interfaces << QStringLiteral("ethernet");
    }
    if (path.usesCellular) {
        interfaces << QStringLiteral("cellular");
    }
    if (path.usesOther) {
        interfaces << QStringLiteral("other");
    }
    const auto flag = [](bool value) {
        return value ? QStringLiteral("true") : QStringLiteral("false");
    };
    return status + u'|' + interfaces.join(u',') + QStringLiteral("|expensive=") +
           flag(path.isExpensive) + QStringLiteral("|constrained=") + flag(path.isConstrained);
}

SystemNetworkPathMonitor::SystemNetworkPathMonitor(std::chrono::milliseconds answerDeadline,
                                                   QObject* parent)
    : NetworkPathMonitor(parent) {
    m_deadline.setSingleShot(true);
    m_deadline.setInterval(answerDeadline);
    // Single-shot, so this logs at most once per start, and only if `answered` has not arrived
    // first. `m_path` is left as it was.
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        qCInfo(lcService).noquote()
            << "notice:"
            << QStringLiteral("network path unknown: the system's network service did not "
                              "answer within %1 ms")
                   .arg(m_deadline.interval());
    });
}

void SystemNetworkPathMonitor::start() {
    // A second start would connect the monitor to the source again, so each report would arrive
    // twice.
    if (m_started) {
        return;
    }
    m_started = true;
    SystemPathSource* source = SystemPathSource::shared();
    // Both signals are emitted on the source's thread. Queued with `this` as context, they run on
    // the monitor's thread. They are connected before `reportCurrent` is queued, so the first
    // answer cannot be missed.
    connect(
        source, &SystemPathSource::answered, this, [this] { m_deadline.stop(); },
        Qt::QueuedConnection);
    connect(source, &SystemPathSource::reported, this, &SystemNetworkPathMonitor::take,
            Qt::QueuedConnection);
    m_deadline.start();
    QMetaObject::invokeMethod(source, &SystemPathSource::reportCurrent, Qt::QueuedConnection);
}

// Stores and emits even when the path equals the last one, since `reportCurrent` repeats the
// current path to monitors that already had it.
void SystemNetworkPathMonitor::take(const NetworkPath& path) {
    m_path = path;
    emit pathUpdated(path);
}

#include "NetworkPath.moc"
