#pragma once

// What every service test stands on: the fake Korvix peer on loopback, a manual clock, a
// predictable random source, a network path and a LAN discovery that the test drives, a log
// that the test can read, and the service (or its link alone) built on all of them.

#include "FakeKorvixPeer.h"
#include "ManualClock.h"
#include "StartedTask.h"
#include "TestEnvironment.h"
#include "platform/RandomSource.h"
#include "service/Completion.h"
#include "service/KorvixLink.h"
#include "service/LANHostDiscovery.h"
#include "service/NetworkPath.h"
#include "service/RequestIds.h"
#include "service/ZubKorvixService.h"

#include <QCoroTask>
#include <QList>
#include <QNetworkAccessManager>
#include <QString>
#include <QStringList>
#include <QtMessageHandler>
#include <memory>
#include <optional>

// Jitter at a fixed point of its range: 0 gives the lower end, 1 the upper end.
class FixedRandom final : public RandomSource {
public:
    double fraction = 0.5;
    QList<std::pair<double, double>> ranges; // every range asked for

    double uniform(double lower, double upper) override {
        ranges.append({lower, upper});
        return lower + fraction * (upper - lower);
    }
};

class FakePathMonitor final : public NetworkPathMonitor {
    Q_OBJECT
public:
    using NetworkPathMonitor::NetworkPathMonitor;

    int startCount = 0;

    void start() override { ++startCount; }
    NetworkPath currentPath() const override { return m_path; }
    // The monitor reports a path (the service hears it at once).
    void report(const NetworkPath& path) {
        m_path = path;
        emit pathUpdated(path);
    }

    static NetworkPath wifi() {
        NetworkPath path;
        path.usesWifi = true;
        return path;
    }
    static NetworkPath lost() {
        NetworkPath path;
        path.status = NetworkPath::Status::unsatisfied;
        return path;
    }

private:
    NetworkPath m_path;
};

// A LAN discovery whose answer the test sets; a search can be held until the test releases it.
class FakeLANDiscovery final : public LANHostDiscovery {
public:
    ~FakeLANDiscovery() override { release(); }

    int warmUps = 0;
    int searches = 0;
    std::optional<DiscoveredKorvixHost> answer;
    bool holdsSearches = false;

    void warmUp() override { ++warmUps; }
    QCoro::Task<std::optional<DiscoveredKorvixHost>> discoverBestCandidate() override;
    // Ends every held search with the current answer.
    void release();
    int heldSearches() const { return int(m_held.size()); }

private:
    QList<Completion<bool>> m_held;
};

// The service's log lines, as written, while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const { return m_lines; }
    // Lines that contain `text`.
    QStringList matching(const QString& text) const;
    int count(const QString& text) const { return int(matching(text).size()); }
    void clear() { m_lines.clear(); }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message);
    static LogCapture* s_current;
    QtMessageHandler m_previous = nullptr;
    QStringList m_lines;
};

// What the tests of the service and of its link stand on: the fake Korvix peer on 127.0.0.1,
// configured as both hosts (one host to try), and the fakes the service is built on.
class PeerHarness {
public:
    PeerHarness();
    virtual ~PeerHarness();
    PeerHarness(const PeerHarness&) = delete;
    PeerHarness& operator=(const PeerHarness&) = delete;

    TestEnvironment env;
    ManualClock clock;
    ScopedClock scopedClock{&clock};
    FixedRandom random;
    FakeLANDiscovery discovery;
    LogCapture log;
    FakeKorvixPeer peer;
    FakePathMonitor* path = nullptr; // owned by what it is given to

    // A second host on 127.0.0.2 at the same port, configured as the fallback host.
    FakeKorvixPeer& addFallbackPeer();
    std::unique_ptr<FakeKorvixPeer> fallback;

    // Waits until the peer has received `count` requests for `path`.
    bool waitForRequests(const QString& path, int count, FakeKorvixPeer* on = nullptr);
    bool waitForStreams(int count, FakeKorvixPeer* on = nullptr);
    // Lets pending network events run for a short real time.
    static void settle(int milliseconds = 50);
    // Runs every sleeper to its end, so that no coroutine outlives the test.
    void drainClock();
};

class ServiceHarness : public PeerHarness {
public:
    ServiceHarness();
    ~ServiceHarness() override;

    std::unique_ptr<ZubKorvixService> service;
    // The reader of what the service receives that the next `rebuildService` builds on (one
    // the test can hold, outliving the harness), or none for the service's own.
    DocumentReader* reader = nullptr;

    // Makes a new service (after the settings changed, say).
    void rebuildService();
    // Starts the service and waits until it is connected: the poll has been accepted and the
    // test's status frame read from the stream.
    bool startConnected(const Json& frame = Json());
    bool waitUntilConnected(const Json& frame = Json()) { return waitUntilConnected(peer, frame); }
    bool waitUntilConnected(FakeKorvixPeer& host, const Json& frame = Json());
    ConnectionState::Kind state() const { return service->connectionState().kind(); }
    // Sleepers on the clock beside the service's own (its poll, its ping, the deadlines of its
    // earlier requests).
    int sleepers() const { return clock.sleeperCount(); }
    // Waits until an operation started when the clock had `before` sleepers is waiting for its
    // acknowledgement: the deadline of its request and its wait both sleep on the clock then.
    bool waitUntilAwaitingAck(int before);
};

// The link alone, on the same fakes: what it asked of its holder is recorded.
class LinkHarness : public PeerHarness {
public:
    LinkHarness();
    ~LinkHarness() override;

    QNetworkAccessManager network;
    RequestIds requestIds{&clock};
    std::unique_ptr<KorvixLink> link;
    // The generations of the hosts adopted, and the close codes asked for, in order.
    QList<quint64> adoptions;
    QList<int> closings;
    int abandonments = 0;

    ConnectionState::Kind state() const { return link->state().kind(); }
};

// The status document used by most tests: one device, at the given time.
Json statusAt(qint64 tsMs, qint64 deviceId = 7);
