/*
 * Answers discovery probes on a bound UDP socket: on readyRead, readDatagrams drains every pending
 * datagram, counts those that are not the probe, and sends each scripted reply back to a probe's
 * sender before emitting probeReceived. Replies can be changed between probes.
 */
#include "UdpProbeResponder.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

QByteArray UdpProbeResponder::probePayload() {
    return QByteArrayLiteral("QJX1KORVIX_PROBE\n");
}

QByteArray UdpProbeResponder::reply(quint16 apiPort, const QString& sessionId) {
    return "ZUB7-KORVIX " + QByteArray::number(apiPort) + ' ' + sessionId.toUtf8() + '\n';
}

UdpProbeResponder::UdpProbeResponder(QObject* parent)
    : QObject(parent), m_socket(new QUdpSocket(this)),
      m_replies({reply(18080, QStringLiteral("fake-session"))}) {
    connect(m_socket, &QUdpSocket::readyRead, this, &UdpProbeResponder::readDatagrams);
}

bool UdpProbeResponder::listen(const QHostAddress& address, quint16 port) {
    // Port 0 lets the system choose; port() then reports the chosen one.
    return m_socket->bind(address, port);
}

quint16 UdpProbeResponder::port() const {
    return m_socket->localPort();
}
QHostAddress UdpProbeResponder::address() const {
    return m_socket->localAddress();
}

void UdpProbeResponder::readDatagrams() {
    while (m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket->receiveDatagram();
        // The whole datagram must equal the probe, so one with extra bytes or without the line
        // feed is ignored.
        if (datagram.data() != probePayload()) {
            ++m_ignored;
            continue;
        }
        ++m_probes;
        // With no replies scripted, a probe is still counted and still signalled.
        for (const QByteArray& answer : m_replies) {
            m_socket->writeDatagram(answer, datagram.senderAddress(),
                                    quint16(datagram.senderPort()));
        }
        emit probeReceived(datagram.senderAddress(), quint16(datagram.senderPort()));
    }
}
