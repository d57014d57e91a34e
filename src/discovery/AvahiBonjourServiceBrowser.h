#pragma once

#include "discovery/BonjourServiceBrowser.h"

#include <QSet>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>

class AvahiBrowseConnection;

// DNS-SD through the Avahi daemon. Each object opens its own connection to the daemon when it
// starts browsing. The client library waits on the daemon over the system bus at every call, so
// the connection lives on the app's Bonjour thread and this object only hands it the calls and
// passes on what it reports; nothing here waits. Without a daemon (no D-Bus, no avahi-daemon) the
// browse fails soon after it starts, and so does one whose daemon has not answered by the
// deadline; either with one log line.
class AvahiBonjourServiceBrowser final : public BonjourServiceBrowser {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultAnswerDeadline{2000};

    explicit AvahiBonjourServiceBrowser(
        std::chrono::milliseconds answerDeadline = defaultAnswerDeadline,
        QObject* parent = nullptr);
    ~AvahiBonjourServiceBrowser() override;

    void startBrowse(const QString& type, const QString& domain) override;
    void stop() override;
    void resolve(const QString& name) override;
    void cancelResolve(const QString& name) override;

private:
    // Reports the failure once; one that kept the browse from starting is also logged.
    void fail(const QString& reason, bool atStart);
    void releaseConnection();
    void answer(const QString& name, const std::function<void()>& report);
    // Runs `call` with the connection on the Bonjour thread.
    void post(std::function<void(AvahiBrowseConnection*)> call);

    AvahiBrowseConnection* m_connection = nullptr; // on the Bonjour thread; deleted there
    QTimer m_deadline;
    QSet<QString> m_resolving; // asked for, neither answered nor cancelled
    bool m_started = false;
    bool m_browsing = false;
    bool m_failed = false;
    bool m_stopped = false;
};
