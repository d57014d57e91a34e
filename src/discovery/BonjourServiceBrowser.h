#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

// A service that answered a resolve: where it lives and what its TXT record says.
struct BonjourResolvedService {
    QString name;                    // the service's instance name
    std::optional<QString> hostName; // the target host as DNS-SD reports it ("korvix.local")
    int port = 0;
    QList<QHostAddress> addresses; // may be empty, may hold IPv6 addresses only
    QList<QByteArray> txtRecord;   // the TXT strings, each "key=value" or a bare "key"
};

// The platform's DNS-SD browser: browses one service type and resolves the services it sees.
// Everything is reported through the signals, on the thread that made the object. The live one
// talks to the Avahi daemon; tests use a fake that reports what they tell it to.
class BonjourServiceBrowser : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~BonjourServiceBrowser() override;

    // Starts browsing for `type` ("_zub7-korvix._tcp") in `domain` ("local"). A browse that
    // cannot start is reported by `searchFailed`, possibly before this returns.
    virtual void startBrowse(const QString& type, const QString& domain) = 0;
    // Stops browsing and every resolve; nothing is reported afterwards.
    virtual void stop() = 0;
    // Looks up the address, port and TXT record of a service reported by `serviceFound`. The
    // answer is `serviceResolved` or `resolveFailed`; an answer may also never come.
    virtual void resolve(const QString& name) = 0;
    // Gives up a resolve; its answer is not reported.
    virtual void cancelResolve(const QString& name) = 0;

signals:
    void serviceFound(const QString& name);
    void serviceRemoved(const QString& name);
    void searchFailed(const QString& reason);
    void serviceResolved(const BonjourResolvedService& service);
    void resolveFailed(const QString& name);
};
