// The control channel on its own: the readiness gate, the POST with its headers in order, the
// time-out on the manual clock, and replies read into bodies or errors.

#include "ControlTesting.h"
#include "FakeKorvixPeer.h"
#include "ManualClock.h"
#include "TestEnvironment.h"
#include "platform/AppSettings.h"
#include "protocol/DeviceNoteBody.h"
#include "protocol/KorvixHostConfig.h"
#include "service/KorvixControlChannel.h"

#include <QNetworkAccessManager>
#include <QtTest>
#include <memory>

using namespace std::chrono_literals;

namespace {

// The one route every post here targets; the test reads requests to it back from the fake peer.
const QString notesPath = QStringLiteral("/v1/control/devices/7/notes");

// Result slot shared by the test and the keep coroutine, so the outcome outlives the
// fire-and-forget task.
struct Post {
    bool done = false;
    std::optional<RequestResult<QByteArray>> result;
};

// Awaits the post and records its result. The shared pointer keeps the slot alive as long as the
// coroutine runs, even after the test lets go of it.
QCoro::Task<> keep(QCoro::Task<RequestResult<QByteArray>> task, std::shared_ptr<Post> post) {
    post->result = co_await std::move(task);
    post->done = true;
}

// A note body that always encodes, for tests where its content does not matter.
DeviceNoteBody note() {
    DeviceNoteBody body;
    body.text = QStringLiteral("electrode loose");
    return body;
}

} // namespace

// Registers the value types used as QTest data columns.
Q_DECLARE_METATYPE(ConnectionState)
Q_DECLARE_METATYPE(FakeReply)
Q_DECLARE_METATYPE(std::optional<KorvixError>)

class TestControlChannel : public QObject {
    Q_OBJECT
private slots:
    // Each test function gets a fresh environment, clock, peer, network and channel. The port
    // setting points the channel at the listening fake peer, so it is written before the channel
    // is built or any post is made.
    void init() {
        env = std::make_unique<TestEnvironment>();
        clock = std::make_unique<ManualClock>();
        peer = std::make_unique<FakeKorvixPeer>();
        QVERIFY(peer->listen());
        AppSettings::setValue(korvixConfigKey::port, int(peer->port()));
        network = std::make_unique<QNetworkAccessManager>();
        channel = std::make_unique<KorvixControlChannel>(network.get(), clock.get());
    }
    // The order matters. Channel and network go first so no new request starts. The clock then
    // advances an hour at a time, for at most 100 rounds, until no sleeper remains, letting each
    // pending time-out finish while the peer and clock still exist.
    void cleanup() {
        channel.reset();
        network.reset();
        for (int round = 0; round < 100 && clock->sleeperCount() > 0; ++round) {
            clock->advance(1h);
        }
        peer.reset();
        clock.reset();
        env.reset();
    }

    // The gate opens only when the state is connected and both flags are true. Every other state
    // keeps it closed whatever the flags say.
    void opensOnlyWhenInStepWithKorvix_data() {
        QTest::addColumn<ConnectionState>("state");
        QTest::addColumn<bool>("authoritative");
        QTest::addColumn<bool>("live");
        QTest::addColumn<bool>("ready");
        QTest::newRow("connected, both") << ConnectionState::connected() << true << true << true;
        QTest::newRow("connected, status seen only through the poll")
            << ConnectionState::connected() << true << false << false;
        QTest::newRow("connected, no status accepted")
            << ConnectionState::connected() << false << true << false;
        QTest::newRow("connecting") << ConnectionState::connecting() << true << true << false;
        QTest::newRow("disconnected") << ConnectionState::disconnected() << true << true << false;
        QTest::newRow("error") << ConnectionState::error("any") << true << true << false;
    }
    void opensOnlyWhenInStepWithKorvix() {
        QFETCH(ConnectionState, state);
        QFETCH(bool, authoritative);
        QFETCH(bool, live);
        QFETCH(bool, ready);
        QCOMPARE(KorvixControlChannel::isReady(state, authoritative, live), ready);
    }

    // A closed gate ends the post synchronously with notReady. The 50 ms real wait gives a stray
    // request time to reach the peer, so the empty request list shows nothing was sent.
    void aClosedGateSendsNothing() {
        auto post = start(ControlRoute{false, peer->host(), QStringLiteral("v1")}, note());
        QVERIFY(post->done); // at once
        QCOMPARE(post->result->error().korvixError(), KorvixError::notReady());
        QTest::qWait(50);
        QVERIFY(peer->requests(notesPath).isEmpty());
    }

    // Header names are compared in the order they were sent. The API version comes from the route,
    // and the request id comes from the post call. The body must equal the compact dump of its own
    // parsed JSON, so it carries no extra whitespace.
    void postsCompactJsonWithTheHeadersInOrder() {
        auto post = start(ControlRoute{true, peer->host(), QStringLiteral("v1.1")}, note());
        QTRY_VERIFY(post->done);
        QVERIFY(post->result->ok());
        const RecordedRequest request = peer->requests(notesPath).first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(controlHeaderNames(request),
                 QStringList({"Content-Type", "X-Source", "X-Korvix-API-Version", "X-Request-Id"}));
        QCOMPARE(request.header("X-Korvix-API-Version"), QByteArray("v1.1"));
        QCOMPARE(request.header("X-Request-Id"), QByteArray("qov-1-1"));
        QCOMPARE(request.body, QByteArray::fromStdString(request.json().dump()));
    }

    // An Encoded with no bytes and an error text stands for a body that failed to encode. The gate
    // is checked first, so a closed gate still reports notReady. Only an open gate surfaces the
    // encoding error, and neither case sends a request.
    void aBodyThatCannotBeWrittenFailsAfterTheGate() {
        const Encoded unwritable{std::nullopt, QStringLiteral("not a number")};
        auto closed = startEncoded(ControlRoute{false, peer->host(), "v1"}, unwritable);
        QCOMPARE(closed->result->error().korvixError(), KorvixError::notReady());
        auto open = startEncoded(ControlRoute{true, peer->host(), "v1"}, unwritable);
        QVERIFY(open->done);
        QCOMPARE(open->result->error().kind(), RequestError::Kind::encoding);
        QTest::qWait(50);
        QVERIFY(peer->requests().isEmpty());
    }

    // The peer never answers, and the time-out runs on the manual clock. At 4999 ms the post is
    // still open; the last millisecond ends it with a transport error carrying the timed-out text.
    void endsAtTheRequestTimeOut() {
        peer->setReply(notesPath, FakeReply::hang());
        auto post = start(ControlRoute{true, peer->host(), "v1"}, note());
        QTRY_COMPARE(peer->requests(notesPath).size(), 1);
        clock->advance(4999ms);
        QTest::qWait(50);
        QVERIFY(!post->done);
        clock->advance(1ms);
        QTRY_VERIFY(post->done);
        QCOMPARE(post->result->error().kind(), RequestError::Kind::transport);
        QCOMPARE(post->result->error().localizedDescription(),
                 QStringLiteral("The request timed out."));
    }

    // A 200 reply gives the body bytes. Other statuses, 407 included, become an httpError that
    // carries the status and the reply text.
    void readsRepliesIntoBodiesOrErrors_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<std::optional<KorvixError>>("error");
        QTest::newRow("200") << FakeReply::raw(200, "fine") << std::optional<KorvixError>();
        QTest::newRow("500") << FakeReply::raw(500, "boom")
                             << std::optional(KorvixError::httpError(500, "boom"));
        QTest::newRow("407") << FakeReply::raw(407, "proxy?")
                             << std::optional(KorvixError::httpError(407, "proxy?"));
    }
    // Rows with no expected error must succeed with the body; the others must fail with exactly
    // that Korvix error.
    void readsRepliesIntoBodiesOrErrors() {
        QFETCH(FakeReply, reply);
        QFETCH(std::optional<KorvixError>, error);
        peer->setReply(notesPath, reply);
        auto post = start(ControlRoute{true, peer->host(), "v1"}, note());
        QTRY_VERIFY(post->done);
        QCOMPARE(post->result->ok(), !error);
        if (error) {
            QCOMPARE(post->result->error().korvixError(), error);
        } else {
            QCOMPARE(post->result->value(), QByteArray("fine"));
        }
    }

    // For a Korvix envelope, failureDetail shows the warning's code. With no such code it shows
    // "unknown". In both Korvix cases the message becomes <private>. A transport error shows its
    // own text.
    void failureDetailsKeepKorvixsMessagePrivate() {
        const KorvixError envelope = KorvixError::fromHTTPResponse(
            409, "{\"command\":\"wearer\",\"error\":\"conflict\",\"message\":\"Refused\","
                 "\"warnings\":[{\"code\":\"device_busy\",\"message\":\"Device 7 is busy\"}]}");
        QCOMPARE(KorvixControlChannel::failureDetail(RequestError::korvix(envelope)),
                 QStringLiteral("code=device_busy message=<private>"));
        QCOMPARE(KorvixControlChannel::failureDetail(
                     RequestError::korvix(KorvixError::httpError(500, "boom"))),
                 QStringLiteral("code=unknown message=<private>"));
        QCOMPARE(KorvixControlChannel::failureDetail(RequestError::transport("reset")),
                 QStringLiteral("error=reset"));
    }

private:
    std::shared_ptr<Post> start(const ControlRoute& route, const DeviceNoteBody& body) {
        return startEncoded(route, encodeBody(body));
    }
    // Fixes the clock at 1 ms so every post starts at the same time. It then starts keep without
    // awaiting it: the post runs to its first suspension, and the returned slot fills in later.
    // Every post uses the same request id.
    std::shared_ptr<Post> startEncoded(const ControlRoute& route, const Encoded& body) {
        clock->setNowMs(1);
        auto post = std::make_shared<Post>();
        keep(channel->post(route, notesPath, body, QStringLiteral("qov-1-1")), post);
        return post;
    }

    // Held by unique pointers so that init and cleanup control the order of creation and
    // destruction.
    std::unique_ptr<TestEnvironment> env;
    std::unique_ptr<ManualClock> clock;
    std::unique_ptr<FakeKorvixPeer> peer;
    std::unique_ptr<QNetworkAccessManager> network;
    std::unique_ptr<KorvixControlChannel> channel;
};

QTEST_GUILESS_MAIN(TestControlChannel)
#include "tst_controlchannel.moc"
