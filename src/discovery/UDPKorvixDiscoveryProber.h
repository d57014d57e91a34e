#pragma once

#include "discovery/KorvixDiscoveryCandidate.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <optional>

class QUdpSocket;

// Broadcasts Korvix's probe datagram a few times and collects the hosts that answer, one
// candidate per answering address, for a budget of time.
class UDPKorvixDiscoveryProber : public QObject {
    Q_OBJECT
public:
    // Where the probe goes: the IPv4 limited-broadcast address, port 18081, in the app.
    struct Target {
        QHostAddress address;
        quint16 port = 0;
    };
    static Target broadcastTarget();
    // The probe's target on this machine: 127.0.0.1 at the port `portText` names (decimal digits,
    // 1 to 65535); nothing for anything else. Lets a developer find a simulated host without
    // sending anything onto the LAN.
    static std::optional<Target> loopbackTarget(const QString& portText);

    static constexpr int probeCount = 3;
    static constexpr qint64 probeIntervalMs = 500;
    // "QJX1KORVIX_PROBE" and a line feed.
    static const QByteArray& udpProbePayload();

    explicit UDPKorvixDiscoveryProber(Target target = broadcastTarget(), QObject* parent = nullptr);
    ~UDPKorvixDiscoveryProber() override;

    // Sends the probes, 0.5 s apart, listens once the last is out, and gives the latest valid
    // reply of each answering host when the budget is over; in no particular order. Call once.
    QCoro::Task<QList<KorvixDiscoveryCandidate>> collect(double budget);

    // A reply "ZUB7-KORVIX <port> <session id…>" from `host`; anything else gives nothing.
    static std::optional<KorvixDiscoveryCandidate> parseReply(const QByteArray& body,
                                                              const QString& host);

private:
    QCoro::Task<> sendProbeAfter(int index, qint64 ms);
    void sendProbe(int index);
    void startReceiving();
    void readReplies();

    const Target m_target;
    QUdpSocket* m_socket = nullptr;
    QHash<QString, KorvixDiscoveryCandidate> m_candidatesByHost;
    bool m_receiving = false;
};
