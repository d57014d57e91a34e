// The service's lifecycle and its connection to a host: requests and their headers, request ids,
// the contract check, API version negotiation, host order and generation fencing.

#include "ServiceHarness.h"
#include "StatusFixtures.h"
#include "platform/AppSettings.h"
#include "protocol/KorvixHostConfig.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

// Names of the headers that start with X-, in the order the request carried them, so a comparison
// checks both which were sent and their order.
QList<QByteArray> korvixHeaders(const RecordedRequest& request) {
    QList<QByteArray> names;
    for (const QByteArray& name : request.headerNames()) {
        if (name.startsWith("X-")) {
            names.append(name);
        }
    }
    return names;
}

QString requestId(const RecordedRequest& request) {
    return QString::fromLatin1(request.header("X-Request-Id"));
}

} // namespace

class TestServiceConnection : public QObject {
    Q_OBJECT
private slots:
    // Follows one start from disconnected to connected, then checks each request the peer
    // recorded.
    void connectsWithTheRequestsAndHeadersOfTheProtocol() {
        ServiceHarness h;
        QCOMPARE(h.service->connectionState(), ConnectionState::disconnected());
        h.service->start();
        QCOMPARE(h.state(), ConnectionState::Kind::connecting);
        QVERIFY(h.waitForStreams(1));
        // An authoritative status means the status poll has answered.
        QTRY_VERIFY(h.service->hasAuthoritativeStatus());
        // The poll alone does not connect: a frame must come from the stream.
        QCOMPARE(h.state(), ConnectionState::Kind::connecting);
        // A status frame stamped at the harness clock's present time is what moves the state to
        // connected.
        h.peer.sendStatus(statusAt(h.clock.nowMs()));
        QTRY_COMPARE(h.state(), ConnectionState::Kind::connected);

        const QList<RecordedRequest> requests = h.peer.requests();
        // Health comes first and discovery second. The next three are the two stream openings and
        // the poll, in any order, so they are gathered in a set.
        QVERIFY(requests.size() >= 5);
        QCOMPARE(requests[0].path, QStringLiteral("/health"));
        QCOMPARE(requests[0].method, QByteArray("GET"));
        QVERIFY(korvixHeaders(requests[0]).isEmpty());
        QCOMPARE(requests[1].path, QStringLiteral("/v1/control/discover"));
        QCOMPARE(korvixHeaders(requests[1]), (QList<QByteArray>{"X-Source", "X-Request-Id"}));
        QCOMPARE(requests[1].header("X-Source"), QByteArray("ipad_stage"));
        QSet<QString> rest;
        for (qsizetype i = 2; i < 5; ++i) {
            rest.insert(requests[i].path);
        }
        QCOMPARE(rest, (QSet<QString>{"/v1/stream", "/v1/control/status", "/v1/recording/stream"}));

        const RecordedRequest poll = h.peer.requests("/v1/control/status").first();
        // The poll adds the negotiated API version between the source and the request id.
        QCOMPARE(korvixHeaders(poll),
                 (QList<QByteArray>{"X-Source", "X-Korvix-API-Version", "X-Request-Id"}));
        QCOMPARE(poll.header("X-Korvix-API-Version"), QByteArray("v1.1"));
        for (const QString& stream :
             {QStringLiteral("/v1/stream"), QStringLiteral("/v1/recording/stream")}) {
            const RecordedRequest opening = h.peer.requests(stream).first();
            // Both streams open as upgrades and carry none of the X- headers.
            QVERIFY(opening.upgrade);
            QVERIFY(korvixHeaders(opening).isEmpty());
        }

        // Request ids: the clock's time, then the service's counter, both in hexadecimal.
        const QString time = QString::number(h.clock.nowMs(), 16);
        // The harness clock stands still, so both ids share one time part: discovery gets counter
        // 1 and the first poll counter 2.
        QCOMPARE(requestId(requests[1]), QStringLiteral("qov-%1-1").arg(time));
        QCOMPARE(requestId(poll), QStringLiteral("qov-%1-2").arg(time));
        QCOMPARE(h.service->activeHost(), h.peer.host());
        QCOMPARE(h.service->reconnectAttempts(), 0);
        // One discovery warm-up for the one start.
        QCOMPARE(h.discovery.warmUps, 1);
    }

    void requestIdsCountAcrossConnectionsAndMilliseconds() {
        ServiceHarness h;
        const QRegularExpression format(QStringLiteral("^qov-[0-9a-f]+-[0-9a-f]+$"));
        const QString first = h.service->nextRequestId();
        const QString second = h.service->nextRequestId();
        QVERIFY(format.match(first).hasMatch());
        QCOMPARE(first, QStringLiteral("qov-%1-1").arg(h.clock.nowMs(), 0, 16));
        QCOMPARE(second, QStringLiteral("qov-%1-2").arg(h.clock.nowMs(), 0, 16));
        // With the clock moved and two ids already drawn, the next id reads qov-abcdef-3. The time
        // part is read at each call in lower-case hexadecimal, while the counter keeps counting.
        h.clock.setNowMs(0xabcdef);
        // Neither a reset nor a stop starts the counter again.
        h.service->resetAndReconnect();
        h.service->stop();
        QCOMPARE(h.service->nextRequestId(), QStringLiteral("qov-abcdef-3"));
    }

    // Each row gives supported_api_versions as a string list, or as an invalid QVariant when the
    // key is missing, and the version the service must pick.
    void negotiatesTheApiVersion_data() {
        QTest::addColumn<QVariant>("versions"); // a list, or nothing for an absent key
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("v1 and v1.1") << QVariant(QStringList{"v1", "v1.1"}) << QByteArray("v1.1");
        QTest::newRow("v1 only") << QVariant(QStringList{"v1"}) << QByteArray("v1");
        // Matching is exact and case-sensitive: neither v1.10 nor V1.1 counts as v1.1, so the
        // service falls back to v1.
        QTest::newRow("v1.10 is not v1.1")
            << QVariant(QStringList{"v1.10", "V1.1"}) << QByteArray("v1");
        QTest::newRow("no list") << QVariant() << QByteArray("v1");
    }
    void negotiatesTheApiVersion() {
        QFETCH(QVariant, versions);
        QFETCH(QByteArray, expected);
        ServiceHarness h;
        Json document = discoveryDocumentFixture();
        document["api_version"] = "v1.1"; // the document's own version plays no part
        document.erase("supported_api_versions");
        if (versions.isValid()) {
            Json list = Json::array();
            for (const QString& v : versions.toStringList()) {
                list.push_back(v.toStdString());
            }
            document["supported_api_versions"] = list;
        }
        h.peer.setDiscoveryDocument(document);
        QVERIFY(h.startConnected());
        // The negotiated version is both reported and sent on the first status poll.
        QCOMPARE(h.service->negotiatedAPIVersion(), QString::fromLatin1(expected));
        QCOMPARE(h.peer.requests("/v1/control/status").first().header("X-Korvix-API-Version"),
                 expected);
    }

    // Rows name one change to the discovery document. They also give the missing features and
    // endpoints the log line must list, comma-separated in alphabetical order, or empty when none
    // of that kind is missing.
    void refusesAHostThatBreaksTheContract_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("features");
        QTest::addColumn<QString>("endpoints");
        const QString allFeatures = QStringLiteral(
            "control_participants_authoritative, live_device_filtering, multi_occupancy_phases, "
            "participant_questionnaire_progress, recording_firmware_dispatch");
        QTest::newRow("no features") << "features" << allFeatures << "";
        QTest::newRow("one feature missing") << "one feature"
                                             << "recording_firmware_dispatch"
                                             << "";
        QTest::newRow("no endpoints") << "endpoints"
                                      << ""
                                      << "command, discover, recording_stream, status, stream";
        // An endpoint at another path is logged as missing, just like an absent one.
        QTest::newRow("stream path differs") << "stream path"
                                             << ""
                                             << "stream";
    }
    void refusesAHostThatBreaksTheContract() {
        QFETCH(QString, change);
        QFETCH(QString, features);
        QFETCH(QString, endpoints);
        ServiceHarness h;
        Json document = discoveryDocumentFixture();
        if (change == "features") {
            document.erase("features");
        } else if (change == "one feature") {
            Json kept = Json::array();
            for (const Json& f : document["features"]) {
                if (f != "recording_firmware_dispatch") {
                    kept.push_back(f);
                }
            }
            document["features"] = kept;
        } else if (change == "endpoints") {
            document.erase("endpoints");
        } else {
            document["endpoints"]["stream"] = "/v2/stream";
        }
        h.peer.setDiscoveryDocument(document);
        h.service->start();
        // A broken contract counts as a failed host, and with only one host the error reads as
        // every host failing.
        QTRY_COMPARE(h.service->connectionState(),
                     ConnectionState::error("health check failed on every host"));
        QCOMPARE(h.log.count(QStringLiteral("Korvix host=%1 failed discovery contract features=%2 "
                                            "endpoints=%3")
                                 .arg(h.peer.host(), features, endpoints)),
                 1);
        // Neither stream is opened.
        QCOMPARE(h.peer.streamCount(korvixpath::statusStream), 0);
        QVERIFY(h.peer.requests("/v1/stream").isEmpty());
    }

    // A 204 with no body, a JSON array, ok false and a 500 with ok true all fail, so a healthy
    // host needs all of these right. A reply that never comes fails after five seconds.
    void refusesAnUnhealthyHost_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("hangs");
        QTest::newRow("204") << 204 << QByteArray() << false;
        QTest::newRow("200 not a health document") << 200 << QByteArray("[1]") << false;
        QTest::newRow("ok false") << 200 << QByteArray("{\"ok\":false}") << false;
        QTest::newRow("500 with ok true") << 500 << QByteArray("{\"ok\":true}") << false;
        QTest::newRow("no answer within 5 s") << 0 << QByteArray() << true;
    }
    void refusesAnUnhealthyHost() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, hangs);
        ServiceHarness h;
        h.peer.setReply("/health", hangs ? FakeReply::hang()
                                         : FakeReply::raw(status, body, "application/json"));
        h.service->start();
        QVERIFY(h.waitForRequests("/health", 1));
        // On the harness clock the health check gives up at exactly five seconds: one millisecond
        // short of that it is still connecting.
        if (hangs) {
            h.clock.advance(4999ms);
            ServiceHarness::settle();
            QCOMPARE(h.state(), ConnectionState::Kind::connecting);
            h.clock.advance(1ms);
        }
        QTRY_COMPARE(h.service->connectionState(),
                     ConnectionState::error("health check failed on every host"));
        QCOMPARE(h.log.count(QStringLiteral("health check failed for host=%1").arg(h.peer.host())),
                 1);
        // A failed health check ends that host before discovery.
        QVERIFY(h.peer.requests("/v1/control/discover").isEmpty());
    }

    void discoveryFailuresAreLoggedWithoutTheHostsReply_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("logged");
        QTest::newRow("503 text") << 503 << QByteArray("Ada Lovelace is busy")
                                  << "error=HTTP 503 <private>";
        QTest::newRow("unreadable document")
            << 200 << QByteArray("{\"features\": 5, \"name\": \"Ada Lovelace\"}")
            << "error=unreadable reply <private>";
    }
    // The line ends with the error kind and <private> in place of the body, and no log line holds
    // any word of the reply.
    void discoveryFailuresAreLoggedWithoutTheHostsReply() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, logged);
        ServiceHarness h;
        h.peer.setReply("/v1/control/discover", FakeReply::raw(status, body, "application/json"));
        h.service->start();
        QTRY_COMPARE(h.state(), ConnectionState::Kind::error);
        const QStringList lines =
            h.log.matching(QStringLiteral("discovery failed for host=%1 ").arg(h.peer.host()));
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().endsWith(logged), qPrintable(lines.first()));
        QVERIFY(!h.log.lines().join(u'\n').contains(QStringLiteral("Ada")));
    }

    // Discovery takes a 203 the same as a 200.
    void acceptsADiscoveryDocumentWithAnyStatusOf2xx() {
        ServiceHarness h;
        h.peer.setReply(
            "/v1/control/discover",
            FakeReply::raw(203, fixtureBytes(discoveryDocumentFixture()), "application/json"));
        QVERIFY(h.startConnected());
    }

    // The primary answers health with 503, so the service moves on to the fallback peer. Only the
    // fallback receives discovery.
    void triesTheHostInUseFirstThenTheOther() {
        ServiceHarness h;
        FakeKorvixPeer& b = h.addFallbackPeer();
        h.peer.setReply("/health", FakeReply::raw(503, "{}", "application/json"));
        h.service->start();
        QVERIFY(h.waitUntilConnected(b));
        QCOMPARE(h.service->activeHost(), b.host());
        QCOMPARE(h.peer.requests("/health").size(), 1);
        QVERIFY(h.peer.requests("/v1/control/discover").isEmpty());

        // Back from the background: B, the host in use, is tried first; A is not needed.
        h.service->stop();
        h.peer.clearRequests();
        b.clearRequests();
        h.service->start();
        // After a stop, start goes straight to the host in use, and the primary peer sees no
        // request.
        QVERIFY(h.waitForRequests("/v1/control/discover", 1, &b));
        QVERIFY(h.peer.requests().isEmpty());

        // Reset goes back to the configured primary host.
        h.service->resetAndReconnect();
        // The active host is already the primary when reset returns, before any request is made.
        QCOMPARE(h.service->activeHost(), h.peer.host());
        QVERIFY(h.waitForRequests("/health", 1));
    }

    // A second start while connecting changes neither the generation nor the warm-up or
    // path-watcher counts. Only one health check is sent.
    void startActsOnlyWhenDisconnected() {
        ServiceHarness h;
        h.service->start();
        const quint64 generation = h.service->connectionGeneration();
        h.service->start();
        QCOMPARE(h.service->connectionGeneration(), generation);
        QCOMPARE(h.discovery.warmUps, 1);
        QCOMPARE(h.path->startCount, 1);
        QVERIFY(h.waitUntilConnected());
        QCOMPARE(h.peer.requests("/health").size(), 1);

        // A stop leaves the path watcher running; the next start does not make another.
        h.service->stop();
        h.service->start();
        QCOMPARE(h.path->startCount, 1);
        // Each start from disconnected warms up discovery again.
        QCOMPARE(h.discovery.warmUps, 2);
    }

    // After connecting, the status revision is at least 2. Stop keeps the current status and its
    // revision, but clears the authoritative and live flags and the last accepted timestamp.
    void stopKeepsTheLastStatusAndForgetsTheConnection() {
        ServiceHarness h;
        QVERIFY(h.startConnected());
        const qint64 revision = h.service->statusRevision();
        QVERIFY(revision >= 2);
        h.service->stop();
        QVERIFY(h.service->hasCurrentStatus());
        QCOMPARE(h.service->statusRevision(), revision);
        QVERIFY(!h.service->hasAuthoritativeStatus());
        QVERIFY(!h.service->hasLiveStatusSnapshot());
        QVERIFY(!h.service->lastAcceptedStatusTimestampMs());
        // Both streams are closed with "going away".
        QTRY_COMPARE(h.peer.streamClosures().size(), 2);
        for (const StreamClosure& closure : h.peer.streamClosures()) {
            // 1001 is the WebSocket close code for going away. The compare above retries because
            // the closures arrive after stop returns.
            QCOMPARE(closure.appCloseCode, std::optional<int>(1001));
        }
    }

    // On a service never started, reset advances the generation by two and is connecting at once.
    // It uses the configured primary host, with the version back at v1 until discovery answers.
    void resetAndReconnectStartsAgainFromThePrimaryHost() {
        ServiceHarness h;
        const quint64 generation = h.service->connectionGeneration();
        h.service->resetAndReconnect();
        QCOMPARE(h.service->connectionGeneration(), generation + 2);
        QCOMPARE(h.state(), ConnectionState::Kind::connecting);
        QCOMPARE(h.service->activeHost(), configuredPrimaryHost());
        QCOMPARE(h.service->negotiatedAPIVersion(), QStringLiteral("v1"));
        QVERIFY(h.waitUntilConnected());
    }

    void publishedPropertiesNotifyOnlyOnChange() {
        ServiceHarness h;
        QVERIFY(h.startConnected());
        QSignalSpy stageError(h.service.get(), &ZubKorvixService::lastStageMoveErrorChanged);
        QSignalSpy submissionError(h.service.get(), &ZubKorvixService::lastSubmissionErrorChanged);
        ZubKorvixService& s = *h.service;
        const QString stagePath = korvixpath::deviceControlPath(7, QStringLiteral("stage"));
        const QString wearerPath = korvixpath::deviceControlPath(7, QStringLiteral("wearer"));
        // Starts the task and waits for it to finish. The result says whether it finished before
        // the wait ran out, not what the task returned.
        const auto run = [](QCoro::Task<bool> task) {
            auto outcome = startTask(std::move(task));
            return QTest::qWaitFor([&] { return outcome->done; });
        };

        // A refused stage move writes both errors; the same refusal again changes nothing.
        h.peer.setReply(stagePath, FakeReply::raw(409, "busy"));
        // The first 409 sets both errors, one signal each. The same 409 again emits nothing, and a
        // 409 with another body emits the stage error again.
        QVERIFY(run(s.moveStage(7, Phase::cooldown)));
        QCOMPARE(s.lastStageMoveError(), KorvixError::httpError(409, "busy"));
        QVERIFY(run(s.moveStage(7, Phase::cooldown)));
        QCOMPARE(stageError.size(), 1);
        QCOMPARE(submissionError.size(), 1);
        h.peer.setReply(stagePath, FakeReply::raw(409, "other"));
        QVERIFY(run(s.moveStage(7, Phase::cooldown)));
        QCOMPARE(stageError.size(), 2);
        QCOMPARE(s.lastStageMoveErrorMessage(),
                 KorvixError::httpError(409, "other").bannerMessage());

        // A wearer update that Korvix takes clears both, once.
        h.peer.setAcknowledgesControls(true);
        WearerUpdate update;
        update.deviceId = 7;
        update.participantCode = QStringLiteral("P");
        // Both updates are sent, as the request count shows. Only the first changes the stage
        // error, taking its signal count from 2 to 3.
        for (int round = 0; round < 2; ++round) {
            auto updated = startTask(s.updateWearer(update));
            QTRY_VERIFY(updated->done);
            QVERIFY(updated->value.didSucceed);
        }
        QCOMPARE(stageError.size(), 3);
        QVERIFY(s.lastStageMoveErrorMessage().isEmpty());
        QCOMPARE(h.peer.requests(wearerPath).size(), 2);

        // Refused before sending, twice: one change.
        const qsizetype before = submissionError.size();
        // After stop, clearing the wearer is refused as not ready before any request is made, and
        // two refusals change the submission error once.
        h.service->stop();
        QVERIFY(run(s.clearWearer(7)));
        QVERIFY(run(s.clearWearer(7)));
        QCOMPARE(submissionError.size(), before + 1);
        QCOMPARE(s.property("lastSubmissionErrorMessage").toString(),
                 KorvixError::notReady().bannerMessage());
    }

    // The primary fails its health check with no fallback, so the state changes twice, to
    // connecting and then to error.
    void theConnectionStateIsPublishedWithItsKindAndText() {
        ServiceHarness h;
        QSignalSpy state(h.service.get(), &ZubKorvixService::connectionStateChanged);
        h.peer.setReply("/health", FakeReply::raw(503, "{}", "application/json"));
        h.service->start();
        QTRY_COMPARE(h.state(), ConnectionState::Kind::error);
        // Connecting, then the error: each once.
        QCOMPARE(state.size(), 2);
        // The error is also published as the Error kind and as its text.
        QCOMPARE(h.service->connectionStateKind(), ZubKorvixService::ConnectionStateKind::Error);
        QCOMPARE(h.service->property("connectionErrorText").toString(),
                 QStringLiteral("health check failed on every host"));
    }
};

QTEST_GUILESS_MAIN(TestServiceConnection)
#include "tst_serviceconnection.moc"
