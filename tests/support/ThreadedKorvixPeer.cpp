/*
 * Hosts a FakeKorvixPeer on its own QThread: a helper QObject moved to that thread is the target
 * of every invokeMethod, so the peer is created, used and deleted there. The constructor waits
 * until the peer listens, then keeps host and port for the test's thread to read.
 */
#include "ThreadedKorvixPeer.h"

ThreadedKorvixPeer::ThreadedKorvixPeer() {
    m_onThread = new QObject;
    m_onThread->moveToThread(&m_thread);
    m_thread.start();
    // The blocking call waits for the lambda, so host and port are set before the constructor
    // returns; if listen fails the port stays 0 and isListening reports false.
    QMetaObject::invokeMethod(
        m_onThread,
        [this] {
            m_peer = new FakeKorvixPeer;
            if (m_peer->listen()) {
                m_host = m_peer->host();
                m_port = m_peer->port();
            }
        },
        Qt::BlockingQueuedConnection);
}

ThreadedKorvixPeer::~ThreadedKorvixPeer() {
    QMetaObject::invokeMethod(
        m_onThread,
        [this] {
            delete m_peer;
            // The helper object is deleted on its own thread, before the thread is asked to quit.
            delete m_onThread;
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void ThreadedKorvixPeer::run(const std::function<void(FakeKorvixPeer&)>& action) {
    FakeKorvixPeer* peer = m_peer;
    QMetaObject::invokeMethod(
        m_onThread, [peer, &action] { action(*peer); }, Qt::BlockingQueuedConnection);
}

void ThreadedKorvixPeer::post(std::function<void(FakeKorvixPeer&)> action) {
    FakeKorvixPeer* peer = m_peer;
    // The action is moved into the lambda, since it runs after this call has returned.
    QMetaObject::invokeMethod(
        m_onThread, [peer, action = std::move(action)] { action(*peer); }, Qt::QueuedConnection);
}
