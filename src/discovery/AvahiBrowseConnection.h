#pragma once

#include "discovery/BonjourServiceBrowser.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <atomic>
#include <memory>

class AvahiQtPoll;
struct AvahiClient;
struct AvahiServiceBrowser;

// One connection to the Avahi daemon, with the browse and the resolves made through it. Every
// call of the Avahi client library waits on the daemon over the system bus, so this object lives
// on the app's Bonjour thread (see AvahiBonjourServiceBrowser): its methods are called there, its
// poll runs there, and what it learns goes out through its signals, which are queued to the
// browser on the GUI thread. Deleted on that thread (deleteLater), it frees everything it made.
class AvahiBrowseConnection final : public QObject {
    Q_OBJECT
public:
    AvahiBrowseConnection();
    ~AvahiBrowseConnection() override;

    // Connects to the daemon and starts browsing; `browsing` or `startFailed` tells how it went.
    // Does nothing once abandoned.
    void open(const QByteArray& type, const QByteArray& domain);
    void resolve(const QString& name);
    void cancelResolve(const QString& name);

    // From any thread: a connection not opened yet is never opened (its turn may come long
    // after the browser gave up, behind a call that waited on the daemon).
    void abandon() { m_abandoned = true; }

signals:
    void browsing();
    void startFailed(const QString& reason);
    // The daemon went away or the browse broke after it started.
    void failed(const QString& reason);
    void serviceFound(const QString& name);
    void serviceRemoved(const QString& name);
    void serviceResolved(const BonjourResolvedService& service);
    void resolveFailed(const QString& name);

private:
    struct Resolve;
    struct Callbacks;
    void answerLater(Resolve* resolve);

    std::atomic<bool> m_abandoned = false;
    std::unique_ptr<AvahiQtPoll> m_poll;
    AvahiClient* m_client = nullptr;
    AvahiServiceBrowser* m_serviceBrowser = nullptr;
    QByteArray m_type;
    QByteArray m_domain;
    // Avahi reports a service once per interface and protocol; it is found with the first
    // sighting and removed with the last.
    QHash<QString, int> m_sightings;
    QHash<QString, std::shared_ptr<Resolve>> m_resolves;
};
