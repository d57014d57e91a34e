#pragma once

// Stand-ins for Korvix hosts and the DNS-SD browser, shared by the discovery tests. Every
// socket here is on loopback.

#include "discovery/BonjourServiceBrowser.h"
#include "discovery/HTTPKorvixDiscoveryProber.h"
#include "discovery/UDPKorvixDiscoveryProber.h"

#include "HttpResponder.h"
#include "KorvixPaths.h"

#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>
#include <functional>

// Stands in for Korvix hosts on loopback: listens on 127.0.0.1 and answers each probe through
// `answer`, which may send from other loopback addresses, as other hosts on the LAN would.
class UdpResponder : public QObject {
public:
    QList<QByteArray> probes;
    // Called with the probe's index and where it came from.
    std::function<void(int, const QHostAddress&, quint16)> answer;

    UdpResponder() {
        if (!m_socket.bind(QHostAddress::LocalHost, 0)) {
            qFatal("responder cannot bind: %s", qPrintable(m_socket.errorString()));
        }
        connect(&m_socket, &QUdpSocket::readyRead, this, [this] {
            while (m_socket.hasPendingDatagrams()) {
                const QNetworkDatagram d = m_socket.receiveDatagram();
                probes << d.data();
                if (answer) {
                    answer(int(probes.size()) - 1, d.senderAddress(), quint16(d.senderPort()));
                }
            }
        });
    }
    UDPKorvixDiscoveryProber::Target target() const {
        return {QHostAddress::LocalHost, m_socket.localPort()};
    }
    // A socket that sends from `address`, another loopback address standing for another host.
    QUdpSocket* hostAt(const QString& address) {
        auto* socket = new QUdpSocket(this);
        if (!socket->bind(QHostAddress(address), 0)) {
            delete socket;
            return nullptr;
        }
        return socket;
    }

private:
    QUdpSocket m_socket;
};

// A Korvix stand-in on 127.0.0.1 whose discovery path answers with one status and body. Its
// replies can be held back until the test lets them through (`setHolding`).
class DiscoveryHttpResponder : public HttpResponder {
public:
    DiscoveryHttpResponder(int status, const QByteArray& body) {
        if (!listen()) {
            qFatal("responder cannot listen");
        }
        setReply(QString::fromLatin1(korvixpath::discover), Reply::json(body, status));
    }
    HTTPKorvixDiscoveryProber::Endpoint endpoint() const {
        return {QStringLiteral("127.0.0.1"), port()};
    }
};

// A DNS-SD browser that reports what the test tells it to, and records what it was asked. The
// services in `advertised` are found and resolved on their own, from the event loop.
class FakeBonjourServiceBrowser final : public BonjourServiceBrowser {
public:
    bool failsToStart = false;
    QList<BonjourResolvedService> advertised;
    QStringList browsed; // "type in domain"
    QStringList resolves;
    QStringList cancelled;
    int stops = 0;

    void startBrowse(const QString& type, const QString& domain) override {
        browsed << type + " in " + domain;
        if (failsToStart) {
            emit searchFailed(QStringLiteral("no daemon"));
            return;
        }
        for (const BonjourResolvedService& service : std::as_const(advertised)) {
            QTimer::singleShot(0, this, [this, name = service.name] { emit serviceFound(name); });
        }
    }
    void stop() override { ++stops; }
    void resolve(const QString& name) override {
        resolves << name;
        for (const BonjourResolvedService& service : std::as_const(advertised)) {
            if (service.name == name) {
                QTimer::singleShot(0, this, [this, service] { emit serviceResolved(service); });
            }
        }
    }
    void cancelResolve(const QString& name) override { cancelled << name; }
};
