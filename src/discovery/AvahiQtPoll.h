#pragma once

#include <avahi-common/watch.h>

#include <QObject>

// Runs the Avahi client library on Qt's event loop: its file-descriptor watches become
// QSocketNotifiers and its timeouts QTimers, all on the thread that made this object. Pass
// `api()` to avahi_client_new and free the client before this object goes.
class AvahiQtPoll : public QObject {
    Q_OBJECT
public:
    explicit AvahiQtPoll(QObject* parent = nullptr);
    ~AvahiQtPoll() override;

    const AvahiPoll* api() const { return &m_api; }

private:
    AvahiPoll m_api;
};
