// The queue board on the real service against the fake Korvix peer on loopback, on the manual
// clock: a card dragged from anticipation to the active lane sends its stage move under a
// protection that holds off a stale status, and is undone when Korvix refuses it; a
// presentation started on the board confirms the main stage and marks its end after 120 s. A
// host's huge name, code and emoji are stored whole and reach the cards cut.
#include "StatusFixtures.h"
#include "ThroughKorvixFixture.h"
#include "platform/OutsideText.h"
#include "queue/ParticipantCardController.h"
#include "queue/QueueManagementController.h"
#include "store/ModelContainer.h"
#include "store/Participant.h"
#include "store/UuidText.h"

#include <QtTest>

using namespace std::chrono_literals;

namespace {

const QUuid adaId = QUuid::fromString(QStringLiteral("22222222-2222-4222-8222-222222222222"));

QString text(const Json& value) {
    return QString::fromStdString(value.get<std::string>());
}

} // namespace

class TestQueueBoardThroughKorvix : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_harness = std::make_unique<ThroughKorvixFixture>();
        m_harness->peer.setAcknowledgesControls(true);
        m_board = std::make_unique<QueueManagementController>();
        m_harness->wire(*m_board);
    }
    void cleanup() {
        m_board.reset();
        m_harness.reset();
    }

    // Dragged from anticipation to the active lane: Korvix gets the stage, the participant's
    // code, name and new position; a status that still says anticipation does not pull the card
    // back while Korvix has not caught up.
    void dragSendsTheStageMove() {
        QVERIFY(startWithAda("anticipation"));
        Participant* ada = onlyParticipant();
        QCOMPARE(ada->phase(), Phase::anticipation);
        m_board->updateDrag(ada, 300, 250);
        m_board->endDrag(ada, 250, 500);
        QCOMPARE(ada->phase(), Phase::presentation);
        QCOMPARE(m_harness->service->protectedLocalStageMovesByDeviceId().value(5).phase,
                 Phase::presentation);

        const QString path = korvixpath::deviceControlPath(5, "stage");
        QVERIFY(m_harness->waitForRequests(path, 1));
        const Json body = m_harness->peer.requests(path).first().json();
        QCOMPARE(text(body["stage"]), QStringLiteral("active"));
        QCOMPARE(text(body["value"]["participant_id"]), QStringLiteral("P-017"));
        QCOMPARE(text(body["value"]["participant_code"]), QStringLiteral("P-017"));
        QCOMPARE(text(body["value"]["participant_name"]), QStringLiteral("Ada"));
        QCOMPARE(body["value"]["queue_position"].get<qint64>(), 1);

        // The stream still reports the old stage: the protected move holds.
        const qint64 revision = m_harness->service->statusRevision();
        m_harness->peer.sendStatus(adaStatus("anticipation", 1));
        QTRY_VERIFY(m_harness->service->statusRevision() > revision);
        QCOMPARE(ada->phase(), Phase::presentation);
        QCOMPARE(m_board->participants(Phase::presentation), QList<Participant*>{ada});
        // Once Korvix reports the move, the protection ends.
        m_harness->peer.sendStatus(adaStatus("active", 2));
        QTRY_VERIFY(!m_harness->service->protectedLocalStageMovesByDeviceId().contains(5));
        QCOMPARE(ada->phase(), Phase::presentation);
    }

    // Korvix refuses the move: the card goes back to anticipation, the protection is gone and
    // the banner says why.
    void refusedDragIsUndone() {
        QVERIFY(startWithAda("anticipation"));
        Participant* ada = onlyParticipant();
        const QString path = korvixpath::deviceControlPath(5, "stage");
        m_harness->peer.setReply(path, FakeReply::raw(500, "no"));
        m_board->endDrag(ada, 250, 500);
        QCOMPARE(ada->phase(), Phase::presentation);
        QTRY_COMPARE(ada->phase(), Phase::anticipation);
        QVERIFY(!m_harness->service->protectedLocalStageMovesByDeviceId().contains(5));
        QCOMPARE(m_board->errorMessageText(),
                 QStringLiteral("Korvix returned an error (500). Try again."));
        QCOMPARE(m_board->participants(Phase::anticipation), QList<Participant*>{ada});
        QVERIFY(!context().hasChanges());
    }

    // "Start presenting": the confirm command goes at once; the end marker 202 follows when the
    // 120 s have passed on the clock, once.
    void presentationRequests() {
        QVERIFY(startWithAda("active"));
        m_board->startPresentingFirst();
        QVERIFY(m_harness->waitForRequests(korvixpath::command, 1));
        const Json command = m_harness->peer.requests(korvixpath::command).first().json();
        QCOMPARE(text(command["command"]), QStringLiteral("confirm_main"));
        QVERIFY(m_harness->peer.requests(korvixpath::markers).isEmpty());

        // Second by second, so that the connection's own pings and polls keep it alive.
        for (int second = 0; second < 119; ++second) {
            m_harness->clock.advance(1s);
            PeerHarness::settle(2);
        }
        QVERIFY(m_harness->peer.requests(korvixpath::markers).isEmpty());
        QCOMPARE(m_harness->state(), ConnectionState::Kind::connected);
        m_harness->clock.advance(1s);
        QVERIFY(m_harness->waitForRequests(korvixpath::markers, 1));
        const Json marker = m_harness->peer.requests(korvixpath::markers).first().json();
        QCOMPARE(marker["marker_code"].get<qint64>(), 202);
        QCOMPARE(text(marker["label"]), QStringLiteral("presentation_ended"));
        QCOMPARE(marker["value"]["duration_seconds"].get<qint64>(), 120);
        QCOMPARE(marker["value"]["elapsed_seconds"].get<qint64>(), 120);
        QCOMPARE(text(marker["value"]["participant_id"]), QStringLiteral("P-017"));
        QTRY_COMPARE(m_board->presentingButtonText(), QStringLiteral("Presented"));
        for (int second = 0; second < 30; ++second) {
            m_harness->clock.advance(10s);
            PeerHarness::settle(2);
        }
        QCOMPARE(m_harness->peer.requests(korvixpath::markers).size(), 1);
    }

    // Anyone on the LAN can tell Korvix a wearer's name, code and emoji, at any length. The
    // status carries them to the store unchanged; the card gets what it can show: a few hundred
    // characters of the name and the code, and one emoji (the first, whole). Kept under the
    // stream's frame size, so that the status arrives on the stream as it does on the tablet.
    void hugeTextsAreStoredWholeAndShownCut() {
        const QString astronaut = QStringLiteral("\U0001F469\U0001F3FD\u200D\U0001F680");
        const QString name = QStringLiteral("Ada Park ").repeated(10'000).trimmed();
        const QString code = QStringLiteral("P-017").repeated(20'000);
        const QString emoji = astronaut.repeated(10'000);
        StatusFixture status;
        status.tsMs = m_harness->clock.nowMs();
        status.devices = {DeviceFixture{.deviceId = 5}};
        status.participants = QList<ParticipantFixture>{ParticipantFixture{
            .deviceId = 5,
            .stage = QStringLiteral("anticipation"),
            .wearer = WearerFixture{.wearerId = uppercaseUuidText(adaId),
                                    .wearerName = name,
                                    .metadata = {{"participant_code", code},
                                                 {"visual_identity", "emoji"},
                                                 {"emoji", emoji}}},
        }};
        m_harness->peer.setStatusDocument(status.toJson());
        QVERIFY(m_harness->startConnected(status.toJson()));
        m_board->appear();
        QCOMPARE(context().fetchAll<Participant>().size(), 1);

        Participant* ada = onlyParticipant();
        QCOMPARE(ada->name(), name);
        QCOMPARE(ada->participantCode(), code);
        QCOMPARE(ada->emoji(), emoji);
        QVERIFY(!context().hasChanges());
        // The store's file holds them whole as well.
        const ModelContainer::Opened reopened = ModelContainer::open();
        QVERIFY2(reopened.container, qPrintable(reopened.error));
        const QList<Participant*> stored =
            reopened.container->mainContext()->fetchAll<Participant>();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first()->emoji(), emoji);
        QCOMPARE(stored.first()->name(), name);

        ParticipantCardController card;
        card.setParticipant(m_board->participants(Phase::anticipation).value(0));
        QCOMPARE(card.participant(), ada);
        QCOMPARE(card.displayName(), name.left(outsideText::maxShownCharacters));
        QCOMPARE(card.codeText(), code.left(outsideText::maxShownCharacters));
        QCOMPARE(card.emoji(), astronaut);
        m_board->openStatusView(ada);
        QCOMPARE(m_board->statusParticipantName(), name.left(outsideText::maxShownCharacters));
    }

private:
    ModelContext& context() { return m_harness->context(); }

    Json adaStatus(const QString& stage, qint64 tick) {
        StatusFixture status;
        status.tsMs = m_harness->clock.nowMs() + tick;
        status.devices = {DeviceFixture{.deviceId = 5}};
        status.participants = QList<ParticipantFixture>{ParticipantFixture{
            .deviceId = 5,
            .stage = stage,
            .wearer = WearerFixture{.wearerId = uppercaseUuidText(adaId),
                                    .wearerName = QStringLiteral("Ada"),
                                    .metadata = {{"participant_code", "P-017"}}},
        }};
        return status.toJson();
    }

    bool startWithAda(const QString& stage) {
        const Json status = adaStatus(stage, 0);
        m_harness->peer.setStatusDocument(status);
        if (!m_harness->startConnected(status)) {
            return false;
        }
        m_board->appear();
        return context().fetchAll<Participant>().size() == 1;
    }

    Participant* onlyParticipant() { return context().fetchAll<Participant>().first(); }

    std::unique_ptr<ThroughKorvixFixture> m_harness;
    std::unique_ptr<QueueManagementController> m_board;
};

QTEST_GUILESS_MAIN(TestQueueBoardThroughKorvix)
#include "tst_queueboardthroughkorvix.moc"
