/*
 * Provides the scaffolding around the service under test. It includes a fake LAN discovery that
 * can hold searches until released, and a log capture that keeps the service category's lines. A
 * peer harness points the app settings at a local fake peer, and the service and link harnesses
 * wire the fake clock, random, path monitor and discovery into the object under test. A test
 * builds a harness, starts the service, and waits on counts of streams, requests or clock
 * sleepers. On destruction the clock is drained and deferred deletions run.
 */
#include "ServiceHarness.h"

#include "StatusFixtures.h"
#include "platform/AppSettings.h"
#include "protocol/KorvixHostConfig.h"
#include "service/ServiceLogging.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTest>

// Counts every search. While holdsSearches is set, each search parks on its own Completion until
// release, and then returns the answer as it stands at that moment, not as it stood at the call.
QCoro::Task<std::optional<DiscoveredKorvixHost>> FakeLANDiscovery::discoverBestCandidate() {
    ++searches;
    if (holdsSearches) {
        Completion<bool> held;
        m_held.append(held);
        co_await held;
    }
    co_return answer;
}

void FakeLANDiscovery::release() {
    // The list is swapped out before resuming, so a search started again from within a resume
    // parks in the fresh list rather than the one being iterated.
    const QList<Completion<bool>> held = std::exchange(m_held, {});
    for (const Completion<bool>& search : held) {
        search.resume(true);
    }
}

LogCapture* LogCapture::s_current = nullptr;

// s_current points at the newest capture, which handle writes to; the destructor restores the
// earlier handler and clears s_current.
LogCapture::LogCapture() {
    s_current = this;
    m_previous = qInstallMessageHandler(&LogCapture::handle);
    // The service's debug lines are off by default; the tests read them too.
    QLoggingCategory::setFilterRules(QStringLiteral("com.zub.korvix.vantaline.*.debug=true"));
}

LogCapture::~LogCapture() {
    QLoggingCategory::setFilterRules({});
    qInstallMessageHandler(m_previous);
    s_current = nullptr;
}

QStringList LogCapture::matching(const QString& text) const {
    return m_lines.filter(text);
}

// Service-category lines are stored and are printed only when VANTALINE_TEST_LOG is set; messages
// of every other category go on to the previous handler.
void LogCapture::handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (s_current && context.category &&
        QByteArrayView(context.category) == QByteArrayView(lcService().categoryName())) {
        s_current->m_lines.append(message);
        if (qEnvironmentVariableIsSet("VANTALINE_TEST_LOG")) {
            s_current->m_previous(type, context, message);
        }
        return;
    }
    if (s_current && s_current->m_previous) {
        s_current->m_previous(type, context, message);
    }
}

// Private values are hidden in log output. Both the primary and the fallback host point at the one
// local peer until addFallbackPeer moves the fallback.
PeerHarness::PeerHarness() {
    Log::setRevealsPrivateValues(false);
    if (!peer.listen()) {
        qFatal("the fake Korvix peer cannot listen");
    }
    AppSettings::setValue(korvixConfigKey::primaryHost, peer.host());
    AppSettings::setValue(korvixConfigKey::fallbackHost, peer.host());
    AppSettings::setValue(korvixConfigKey::port, int(peer.port()));
}

PeerHarness::~PeerHarness() {
    // The clock is drained first so that coroutines sleeping on fake time wake and finish. A zero
    // wait plus delivery of deferred deletes then frees the objects they scheduled for deletion.
    drainClock();
    settle(0);
}

FakeKorvixPeer& PeerHarness::addFallbackPeer() {
    fallback = std::make_unique<FakeKorvixPeer>();
    // The fallback uses the same port on a second loopback address, so only the host differs
    // between the two peers.
    if (!fallback->listen(QHostAddress(QStringLiteral("127.0.0.2")), peer.port())) {
        qFatal("the fallback peer cannot listen on 127.0.0.2");
    }
    AppSettings::setValue(korvixConfigKey::fallbackHost, fallback->host());
    return *fallback;
}

bool PeerHarness::waitForRequests(const QString& path, int count, FakeKorvixPeer* on) {
    FakeKorvixPeer* host = on ? on : &peer;
    return QTest::qWaitFor([&] { return host->requests(path).size() >= count; });
}

bool PeerHarness::waitForStreams(int count, FakeKorvixPeer* on) {
    FakeKorvixPeer* host = on ? on : &peer;
    return QTest::qWaitFor([&] { return host->streamCount(korvixpath::statusStream) >= count; });
}

void PeerHarness::settle(int milliseconds) {
    QTest::qWait(milliseconds);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void PeerHarness::drainClock() {
    // Advances one hour per round while anything sleeps, capped at 1000 rounds so that a sleeper
    // which keeps rescheduling cannot loop forever.
    for (int round = 0; round < 1000 && clock.sleeperCount() > 0; ++round) {
        clock.advance(std::chrono::hours(1));
    }
}

ServiceHarness::ServiceHarness() {
    rebuildService();
}

ServiceHarness::~ServiceHarness() {
    service.reset();
}

void ServiceHarness::rebuildService() {
    // The old service is destroyed before the new path monitor and service are made; path keeps
    // the raw pointer so tests can drive the monitor.
    service.reset();
    path = new FakePathMonitor;
    ZubKorvixService::Dependencies dependencies;
    dependencies.clock = &clock;
    dependencies.random = &random;
    dependencies.pathMonitor = path;
    dependencies.discovery = &discovery;
    dependencies.reader = reader;
    service = std::make_unique<ZubKorvixService>(dependencies);
}

bool ServiceHarness::startConnected(const Json& frame) {
    service->start();
    return waitUntilConnected(frame);
}

bool ServiceHarness::waitUntilConnected(FakeKorvixPeer& host, const Json& frame) {
    if (!QTest::qWaitFor([&] {
            return host.streamCount(korvixpath::statusStream) >= 1 &&
                   host.streamCount(korvixpath::recordingStream) >= 1 &&
                   service->hasAuthoritativeStatus();
        })) {
        return false;
    }
    // A stream that is closing may still be counted for a moment: send until one is heard. A
    // frame heard by the live stream (its line is written as it arrives) is then read off the
    // event loop and taken: wait for that, so that no second frame is still on its way.
    for (int round = 0; round < 50; ++round) {
        const int heard = log.count(QStringLiteral("WS <- "));
        // A null frame means a status built for the current fake time, with one default device.
        host.sendStatus(frame.is_null() ? statusAt(clock.nowMs()) : frame);
        if (QTest::qWaitFor([&] { return log.count(QStringLiteral("WS <- ")) > heard; }, 100)) {
            return QTest::qWaitFor([&] { return state() == ConnectionState::Kind::connected; });
        }
    }
    return false;
}

bool ServiceHarness::waitUntilAwaitingAck(int before) {
    // Compares for equality rather than at least, so before must be the sleeper count read just
    // before the request.
    return QTest::qWaitFor([&] { return clock.sleeperCount() == before + 2; });
}

// Records every adoption generation, close code and abandonment the link signals, for tests to
// inspect afterwards.
LinkHarness::LinkHarness() {
    path = new FakePathMonitor;
    link = std::make_unique<KorvixLink>(
        KorvixLink::Parts{&network, &clock, &random, &discovery, path, &requestIds});
    QObject::connect(link.get(), &KorvixLink::hostAdopted,
                     [this](quint64 generation) { adoptions.append(generation); });
    QObject::connect(link.get(), &KorvixLink::connectionClosing,
                     [this](int code) { closings.append(code); });
    QObject::connect(link.get(), &KorvixLink::connectionAbandoned, [this] { ++abandonments; });
}

LinkHarness::~LinkHarness() {
    link.reset();
}

// A minimal status: the timestamp and a single device with a default recording status are the only
// fields set.
Json statusAt(qint64 tsMs, qint64 deviceId) {
    StatusFixture status;
    status.tsMs = tsMs;
    DeviceFixture device;
    device.deviceId = deviceId;
    device.recordingStatus = RecordingFixture{};
    status.devices = {device};
    return status.toJson();
}
