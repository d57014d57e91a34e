#pragma once

#include "FakeKorvixPeer.h"

#include <QObject>
#include <QString>
#include <QThread>
#include <functional>

// The fake Korvix peer on a thread of its own, listening on 127.0.0.1 with a port the system
// picks, so that what it does to send (building and writing large frames and replies) does not
// weigh on the event loop of the app under test. The peer is made, used and destroyed on that
// thread only: through `run` and `post`.
class ThreadedKorvixPeer {
public:
    ThreadedKorvixPeer();
    ~ThreadedKorvixPeer();
    ThreadedKorvixPeer(const ThreadedKorvixPeer&) = delete;
    ThreadedKorvixPeer& operator=(const ThreadedKorvixPeer&) = delete;

    bool isListening() const { return m_port != 0; }
    QString host() const { return m_host; }
    quint16 port() const { return m_port; }

    // Runs `action` on the peer's thread and waits until it has run.
    void run(const std::function<void(FakeKorvixPeer&)>& action);
    // Hands `action` to the peer's thread and returns at once.
    void post(std::function<void(FakeKorvixPeer&)> action);

private:
    QThread m_thread;
    // Lives on the peer's thread; what is handed over runs in its name.
    QObject* m_onThread = nullptr;
    FakeKorvixPeer* m_peer = nullptr;
    QString m_host;
    quint16 m_port = 0;
};
