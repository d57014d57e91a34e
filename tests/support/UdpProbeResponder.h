#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>

class QUdpSocket;

// Plays a Korvix host's answer to the LAN discovery probe, on loopback: every datagram that is
// exactly the probe is answered with the scripted reply datagrams, sent back to its sender.
// Other datagrams are counted and ignored.
class UdpProbeResponder : public QObject {
    Q_OBJECT
public:
    // The probe a Korvix host answers: "QJX1KORVIX_PROBE" and a line feed.
    static QByteArray probePayload();
    // A reply as Korvix writes it: "ZUB7-KORVIX <api port> <session id>" and a line feed.
    static QByteArray reply(quint16 apiPort, const QString& sessionId);

    explicit UdpProbeResponder(QObject* parent = nullptr);

    bool listen(const QHostAddress& address = QHostAddress(QHostAddress::LocalHost),
                quint16 port = 0);
    quint16 port() const;
    QHostAddress address() const;

    // The datagrams sent back for each probe, in order; an empty list keeps the responder silent.
    void setReplies(QList<QByteArray> replies) { m_replies = std::move(replies); }
    void setReply(const QByteArray& reply) { m_replies = {reply}; }

    int probeCount() const { return m_probes; }
    int ignoredCount() const { return m_ignored; }

signals:
    void probeReceived(const QHostAddress& sender, quint16 senderPort);

private:
    void readDatagrams();

    QUdpSocket* m_socket;
    QList<QByteArray> m_replies;
    int m_probes = 0;
    int m_ignored = 0;
};
