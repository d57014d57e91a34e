/*
 * Sends a fixed probe datagram several times from one socket to a target, by default the broadcast
 * address, and collects replies that parse as Korvix announcements until the budget runs out.
 * collect binds the socket, sends the first probe at once and schedules the rest by interval, and
 * the last send turns on receiving, which reads both queued and later datagrams. At the deadline
 * collect reads what remains, stops receiving, closes the socket and returns the candidates keyed
 * by sender address. Replies that arrive before the last probe is sent wait in the socket until
 * then.
 */
#include "discovery/UDPKorvixDiscoveryProber.h"

#include "discovery/DiscoveryLogging.h"
#include "platform/Clock.h"
#include "platform/DecimalText.h"

#include "protocol/Utf8Text.h"
#include <QNetworkDatagram>
#include <QPointer>
#include <QUdpSocket>
#include <chrono>
#include <cmath>

UDPKorvixDiscoveryProber::Target UDPKorvixDiscoveryProber::broadcastTarget() {
    return Target{QHostAddress(QHostAddress::Broadcast), 18081};
}

std::optional<UDPKorvixDiscoveryProber::Target>
UDPKorvixDiscoveryProber::loopbackTarget(const QString& portText) {
    // The length is checked first so toUInt never sees more than five digits; "99999" passes this
    // check and is rejected below, and so is "0".
    if (portText.size() > 5 || !isDecimalDigits(portText)) {
        return std::nullopt;
    }
    const uint port = portText.toUInt();
    if (port == 0 || port > 65535) {
        return std::nullopt;
    }
    return Target{QHostAddress(QHostAddress::LocalHost), quint16(port)};
}

const QByteArray& UDPKorvixDiscoveryProber::udpProbePayload() {
    static const QByteArray payload = QByteArrayLiteral("QJX1KORVIX_PROBE\n");
    return payload;
}

UDPKorvixDiscoveryProber::UDPKorvixDiscoveryProber(Target target, QObject* parent)
    : QObject(parent), m_target(std::move(target)) {}

UDPKorvixDiscoveryProber::~UDPKorvixDiscoveryProber() = default;

QCoro::Task<QList<KorvixDiscoveryCandidate>> UDPKorvixDiscoveryProber::collect(double budget) {
    // Parented to the prober, so it is deleted along with it.
    m_socket = new QUdpSocket(this);
    // Bound to any free local port on IPv4 only, so only IPv4 replies reach it.
    if (!m_socket->bind(QHostAddress(QHostAddress::AnyIPv4), 0)) {
        // The socket cannot be used at all: nothing to wait for.
        co_return QList<KorvixDiscoveryCandidate>{};
    }
    // The socket is ready at once. The probes are scheduled from this moment, like the deadline.
    sendProbe(0);
    // Example: with a count of 3 and an interval of 200 ms, probes leave at 0, 200 and 400 ms
    // after binding.
    for (int index = 1; index < probeCount; ++index) {
        sendProbeAfter(index, index * probeIntervalMs);
    }
    const QPointer<UDPKorvixDiscoveryProber> self(this);
    // Uses the same clock as the scheduled sends; any send that falls due after this point finds
    // the socket closed.
    co_await Clock::shared()->sleep(std::chrono::milliseconds(std::llround(budget * 1000)));
    // The prober may have been deleted while sleeping; in that case nothing of it is touched.
    if (!self) {
        co_return QList<KorvixDiscoveryCandidate>{};
    }
    readReplies(); // what arrived before the deadline counts, read or not
    // Cleared before closing, so a readyRead delivered afterwards reads nothing.
    m_receiving = false;
    m_socket->close();
    co_return m_candidatesByHost.values();
}

QCoro::Task<> UDPKorvixDiscoveryProber::sendProbeAfter(int index, qint64 ms) {
    const QPointer<UDPKorvixDiscoveryProber> self(this);
    // If the prober is gone by then, the send is skipped.
    co_await Clock::shared()->sleep(std::chrono::milliseconds(ms));
    if (!self) {
        co_return;
    }
    sendProbe(index);
}

void UDPKorvixDiscoveryProber::sendProbe(int index) {
    if (m_socket->state() != QAbstractSocket::BoundState) {
        return; // the deadline has passed
    }
    // A negative result is logged and otherwise ignored; the remaining probes still go out.
    const qint64 sent = m_socket->writeDatagram(udpProbePayload(), m_target.address, m_target.port);
    if (sent < 0) {
        qCDebug(lcDiscovery).noquote()
            << QStringLiteral("udp probe send failed: %1").arg(m_socket->errorString());
    }
    // If the budget ends before the last probe is due, receiving never starts, and collect's final
    // read finds nothing.
    if (index == probeCount - 1) {
        startReceiving(); // whether or not the last send went out
    }
}

void UDPKorvixDiscoveryProber::startReceiving() {
    m_receiving = true;
    connect(m_socket, &QUdpSocket::readyRead, this, &UDPKorvixDiscoveryProber::readReplies);
    // Replies may be waiting already; the socket does not announce those again.
    readReplies();
}

void UDPKorvixDiscoveryProber::readReplies() {
    // Checked on each round: a receive error clears it and ends the loop.
    while (m_receiving && m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket->receiveDatagram();
        // An invalid datagram means the receive failed; reading stops for good, and the replies
        // already collected stand.
        if (!datagram.isValid()) {
            qCDebug(lcDiscovery).noquote()
                << QStringLiteral("udp probe receive failed: %1").arg(m_socket->errorString());
            m_receiving = false;
            disconnect(m_socket, &QUdpSocket::readyRead, this,
                       &UDPKorvixDiscoveryProber::readReplies);
            return;
        }
        // Each reply names the host that sent it. The probe went to the broadcast address, so
        // the address it was sent to says nothing about who answered.
        QHostAddress sender = datagram.senderAddress();
        bool isIPv4 = false;
        const quint32 ipv4 = sender.toIPv4Address(&isIPv4);
        if (isIPv4) {
            sender = QHostAddress(ipv4); // also unwraps an IPv4-mapped IPv6 address
        }
        // A null sender cannot name a host, so its reply is dropped.
        if (sender.isNull()) {
            continue;
        }
        if (auto candidate = parseReply(datagram.data(), sender.toString())) {
            m_candidatesByHost.insert(candidate->host, *candidate);
        }
    }
}

std::optional<KorvixDiscoveryCandidate> UDPKorvixDiscoveryProber::parseReply(const QByteArray& body,
                                                                             const QString& host) {
    // Bytes that are not valid UTF-8 reject the whole reply.
    const std::optional<QString> decoded = strictUtf8(body);
    if (!decoded) {
        return std::nullopt;
    }
    const QString& text = *decoded;
    if (!text.startsWith(QLatin1String("ZUB7-KORVIX"))) {
        return std::nullopt;
    }
    const QString trimmedHost = host.trimmed();
    if (trimmedHost.isEmpty()) {
        return std::nullopt;
    }
    // Split on spaces with empty pieces dropped, so runs of spaces act as one; pieces[0] is the
    // tag word, pieces[1] the port, and the rest the session id.
    const QStringList pieces = text.split(u' ', Qt::SkipEmptyParts);
    // A reply with no session text is rejected.
    if (pieces.size() < 3) {
        return std::nullopt;
    }

    // The port: digits only, after an optional '+', at most 65535.
    QStringView port = pieces[1];
    if (port.startsWith(u'+')) {
        port = port.mid(1);
    }
    if (port.isEmpty()) {
        return std::nullopt;
    }
    quint32 value = 0;
    // A port of zero passes: both "0" and "+0" give port 0.
    for (const QChar ch : port) {
        if (ch < u'0' || ch > u'9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<quint32>(ch.unicode() - u'0');
        // Checked after every digit, so a long digit string stops before it can overflow; "65536"
        // is rejected at its last digit.
        if (value > 65535) {
            return std::nullopt;
        }
    }

    KorvixDiscoveryCandidate candidate;
    candidate.host = trimmedHost;
    candidate.port = static_cast<quint16>(value);
    // Example: "ZUB7-KORVIX +8080 desk one\n" gives port 8080 and session "desk one", with the
    // trailing newline trimmed.
    candidate.sessionId = pieces.sliced(2).join(u' ').trimmed();
    candidate.source = KorvixDiscoverySource::udpProbe;
    return candidate;
}
