#include "discovery/AvahiQtPoll.h"

#include <avahi-common/timeval.h>

#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <limits>

// Avahi's watch and timeout handles are ours to define. Each is a QObject owned by the poll, so
// whatever Avahi never frees goes with the poll. A handle freed by Avahi, possibly from inside
// its own callback, is disarmed at once and deleted once control is back in the event loop.
struct AvahiWatch : QObject {
    AvahiWatch(QObject* owner, int fd, AvahiWatchCallback callback, void* userdata)
        : QObject(owner), fd(fd), callback(callback), userdata(userdata),
          read(fd, QSocketNotifier::Read, this), write(fd, QSocketNotifier::Write, this) {
        QObject::connect(&read, &QSocketNotifier::activated, this,
                         [this] { fire(AVAHI_WATCH_IN); });
        QObject::connect(&write, &QSocketNotifier::activated, this,
                         [this] { fire(AVAHI_WATCH_OUT); });
    }

    void setEvents(AvahiWatchEvent events) {
        read.setEnabled(callback &&
                        (events & (AVAHI_WATCH_IN | AVAHI_WATCH_HUP | AVAHI_WATCH_ERR)));
        write.setEnabled(callback && (events & AVAHI_WATCH_OUT));
    }

    void fire(AvahiWatchEvent event) {
        if (!callback) {
            return;
        }
        happened = event;
        // The callback may free this watch; nothing here touches it afterwards.
        callback(this, fd, event, userdata);
    }

    void release() {
        callback = nullptr;
        read.setEnabled(false);
        write.setEnabled(false);
        deleteLater();
    }

    const int fd;
    AvahiWatchCallback callback;
    void* const userdata;
    AvahiWatchEvent happened = AvahiWatchEvent(0);
    QSocketNotifier read;
    QSocketNotifier write;
};

struct AvahiTimeout : QObject {
    AvahiTimeout(QObject* owner, AvahiTimeoutCallback callback, void* userdata)
        : QObject(owner), callback(callback), userdata(userdata) {
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, this, [this] {
            if (this->callback) {
                this->callback(this, this->userdata); // may free or re-arm this timeout
            }
        });
    }

    // Avahi gives an absolute time of day; none disarms the timeout.
    void arm(const struct timeval* tv) {
        if (!tv || !callback) {
            timer.stop();
            return;
        }
        const AvahiUsec untilUs = -avahi_age(tv);
        const qint64 ms = std::max<qint64>(0, (untilUs + 999) / 1000);
        timer.start(static_cast<int>(std::min<qint64>(ms, std::numeric_limits<int>::max())));
    }

    void release() {
        callback = nullptr;
        timer.stop();
        deleteLater();
    }

    AvahiTimeoutCallback callback;
    void* const userdata;
    QTimer timer;
};

namespace {

AvahiQtPoll* pollOf(const AvahiPoll* api) {
    return static_cast<AvahiQtPoll*>(api->userdata);
}

AvahiWatch* watchNew(const AvahiPoll* api, int fd, AvahiWatchEvent events,
                     AvahiWatchCallback callback, void* userdata) {
    auto* watch = new AvahiWatch(pollOf(api), fd, callback, userdata);
    watch->setEvents(events);
    return watch;
}

void watchUpdate(AvahiWatch* watch, AvahiWatchEvent events) {
    watch->setEvents(events);
}

AvahiWatchEvent watchGetEvents(AvahiWatch* watch) {
    return watch->happened;
}

void watchFree(AvahiWatch* watch) {
    watch->release();
}

AvahiTimeout* timeoutNew(const AvahiPoll* api, const struct timeval* tv,
                         AvahiTimeoutCallback callback, void* userdata) {
    auto* timeout = new AvahiTimeout(pollOf(api), callback, userdata);
    timeout->arm(tv);
    return timeout;
}

void timeoutUpdate(AvahiTimeout* timeout, const struct timeval* tv) {
    timeout->arm(tv);
}

void timeoutFree(AvahiTimeout* timeout) {
    timeout->release();
}

} // namespace

AvahiQtPoll::AvahiQtPoll(QObject* parent) : QObject(parent) {
    m_api.userdata = this;
    m_api.watch_new = watchNew;
    m_api.watch_update = watchUpdate;
    m_api.watch_get_events = watchGetEvents;
    m_api.watch_free = watchFree;
    m_api.timeout_new = timeoutNew;
    m_api.timeout_update = timeoutUpdate;
    m_api.timeout_free = timeoutFree;
}

AvahiQtPoll::~AvahiQtPoll() = default;
