#include "discovery/AvahiBonjourServiceBrowser.h"

#include "discovery/AvahiBrowseConnection.h"
#include "discovery/DiscoveryLogging.h"
#include "platform/WorkerThreads.h"

#include <QThread>

namespace {

// One thread for every browser's connection: a connection that waits on a daemon that does not
// answer holds up only those behind it, which have given up by then and are never opened.
QThread* bonjourThread() {
    return workerThread(QStringLiteral("com.zub.korvix.vantaline.bonjour"));
}

} // namespace

AvahiBonjourServiceBrowser::AvahiBonjourServiceBrowser(std::chrono::milliseconds answerDeadline,
                                                       QObject* parent)
    : BonjourServiceBrowser(parent) {
    m_deadline.setSingleShot(true);
    m_deadline.setInterval(answerDeadline);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        // Given up from the event loop, as every other report: the receivers of searchFailed
        // may delete this browser.
        QMetaObject::invokeMethod(
            this,
            [this] {
                releaseConnection(); // if it ever answers, nobody listens any more
                fail(QStringLiteral("the Avahi daemon did not answer within %1 ms")
                         .arg(m_deadline.interval()),
                     true);
            },
            Qt::QueuedConnection);
    });
}

AvahiBonjourServiceBrowser::~AvahiBonjourServiceBrowser() {
    stop();
}

void AvahiBonjourServiceBrowser::startBrowse(const QString& type, const QString& domain) {
    if (m_started || m_stopped) {
        return;
    }
    m_started = true;
    m_connection = new AvahiBrowseConnection;
    m_connection->moveToThread(bonjourThread());
    // Queued: the connection's signals come from its thread, and they reach this object only
    // while it lives.
    const auto queued = Qt::QueuedConnection;
    connect(
        m_connection, &AvahiBrowseConnection::browsing, this,
        [this] {
            m_browsing = true;
            m_deadline.stop();
        },
        queued);
    connect(
        m_connection, &AvahiBrowseConnection::startFailed, this,
        [this](const QString& reason) { fail(reason, true); }, queued);
    connect(
        m_connection, &AvahiBrowseConnection::failed, this,
        [this](const QString& reason) { fail(reason, !m_browsing); }, queued);
    connect(
        m_connection, &AvahiBrowseConnection::serviceFound, this,
        [this](const QString& name) {
            if (!m_stopped) {
                emit serviceFound(name);
            }
        },
        queued);
    connect(
        m_connection, &AvahiBrowseConnection::serviceRemoved, this,
        [this](const QString& name) {
            if (!m_stopped) {
                emit serviceRemoved(name);
            }
        },
        queued);
    connect(
        m_connection, &AvahiBrowseConnection::serviceResolved, this,
        [this](const BonjourResolvedService& service) {
            answer(service.name, [this, service] { emit serviceResolved(service); });
        },
        queued);
    connect(
        m_connection, &AvahiBrowseConnection::resolveFailed, this,
        [this](const QString& name) { answer(name, [this, name] { emit resolveFailed(name); }); },
        queued);

    m_deadline.start();
    post([type = type.toUtf8(), domain = domain.toUtf8()](AvahiBrowseConnection* connection) {
        connection->open(type, domain);
    });
}

void AvahiBonjourServiceBrowser::stop() {
    m_stopped = true;
    m_resolving.clear();
    releaseConnection();
}

void AvahiBonjourServiceBrowser::releaseConnection() {
    m_deadline.stop();
    if (m_connection) {
        m_connection->abandon();
        disconnect(m_connection, nullptr, this, nullptr);
        m_connection->deleteLater(); // on its thread, once it is done with what it was doing
        m_connection = nullptr;
    }
}

void AvahiBonjourServiceBrowser::resolve(const QString& name) {
    if (m_stopped || !m_connection) {
        return;
    }
    m_resolving.insert(name);
    post([name](AvahiBrowseConnection* connection) { connection->resolve(name); });
}

void AvahiBonjourServiceBrowser::cancelResolve(const QString& name) {
    if (m_resolving.remove(name)) {
        post([name](AvahiBrowseConnection* connection) { connection->cancelResolve(name); });
    }
}

void AvahiBonjourServiceBrowser::fail(const QString& reason, bool atStart) {
    if (m_stopped || m_failed) {
        return;
    }
    m_failed = true;
    m_deadline.stop();
    if (atStart) {
        qCInfo(lcDiscovery).noquote()
            << "notice:" << QStringLiteral("bonjour browsing unavailable: %1").arg(reason);
    }
    emit searchFailed(reason); // last: its receivers may stop or delete this browser
}

void AvahiBonjourServiceBrowser::answer(const QString& name, const std::function<void()>& report) {
    if (!m_stopped && m_resolving.remove(name)) {
        report();
    }
}

void AvahiBonjourServiceBrowser::post(std::function<void(AvahiBrowseConnection*)> call) {
    if (!m_connection) {
        return;
    }
    // The connection lives until this object lets it go, so the call always finds it.
    AvahiBrowseConnection* connection = m_connection;
    QMetaObject::invokeMethod(
        connection, [connection, call = std::move(call)] { call(connection); },
        Qt::QueuedConnection);
}
