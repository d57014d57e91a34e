#include "service/NetworkPath.h"

#include <QNetworkInformation>
#include <QStringList>
#include <QTimer>

NetworkPathMonitor::~NetworkPathMonitor() = default;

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

void SystemNetworkPathMonitor::start() {
    if (m_started) {
        return;
    }
    m_started = true;
    if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend()) {
        return;
    }
    QNetworkInformation* information = QNetworkInformation::instance();
    connect(information, &QNetworkInformation::reachabilityChanged, this,
            &SystemNetworkPathMonitor::report);
    connect(information, &QNetworkInformation::transportMediumChanged, this,
            &SystemNetworkPathMonitor::report);
    connect(information, &QNetworkInformation::isMeteredChanged, this,
            &SystemNetworkPathMonitor::report);
    // The first report, as a path monitor gives it once started.
    QTimer::singleShot(0, this, &SystemNetworkPathMonitor::report);
}

NetworkPath SystemNetworkPathMonitor::currentPath() const {
    NetworkPath path;
    const QNetworkInformation* information = QNetworkInformation::instance();
    if (!information) {
        return path;
    }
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
    case QNetworkInformation::TransportMedium::Bluetooth:
        path.usesOther = true;
        break;
    case QNetworkInformation::TransportMedium::Unknown:
        break;
    }
    path.isExpensive = information->isMetered();
    return path;
}

void SystemNetworkPathMonitor::report() {
    emit pathUpdated(currentPath());
}
