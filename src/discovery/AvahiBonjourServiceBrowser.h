#pragma once

#include "discovery/AvahiQtPoll.h"
#include "discovery/BonjourServiceBrowser.h"

#include <QHash>
#include <QString>
#include <memory>

struct AvahiClient;
struct AvahiServiceBrowser;

// DNS-SD through the Avahi daemon, on Qt's event loop. Each object opens its own connection to
// the daemon when it starts browsing. Without a daemon (no D-Bus, no avahi-daemon) the browse
// fails at once, with one log line.
class AvahiBonjourServiceBrowser final : public BonjourServiceBrowser {
    Q_OBJECT
public:
    explicit AvahiBonjourServiceBrowser(QObject* parent = nullptr);
    ~AvahiBonjourServiceBrowser() override;

    void startBrowse(const QString& type, const QString& domain) override;
    void stop() override;
    void resolve(const QString& name) override;
    void cancelResolve(const QString& name) override;

private:
    struct Resolve;
    struct Callbacks;
    void answerLater(Resolve* resolve);
    void emitLater(void (BonjourServiceBrowser::*signal)(const QString&), const QString& name);

    AvahiQtPoll m_poll;
    AvahiClient* m_client = nullptr;
    AvahiServiceBrowser* m_serviceBrowser = nullptr;
    QByteArray m_type;
    QByteArray m_domain;
    // Avahi reports a service once per interface and protocol; it is found with the first
    // sighting and removed with the last.
    QHash<QString, int> m_sightings;
    QHash<QString, std::shared_ptr<Resolve>> m_resolves;
    bool m_stopped = false;
};
