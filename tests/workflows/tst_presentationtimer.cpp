// The presentation and recovery timers alone, on the manual clock and the service double: how a
// start ends, the one end marker (also after the timer object has gone), adoption of a
// presentation Korvix reports, and the recovery timer's request and its result.
#include "KorvixServiceDouble.h"
#include "ManualClock.h"
#include "StartedTask.h"
#include "StatusFixtures.h"
#include "workflows/PresentationTimer.h"
#include "workflows/RecoveryTimer.h"

#include <QtTest>
#include <memory>

using namespace std::chrono_literals;
using OptionalText = std::optional<QString>;
using OptionalMs = std::optional<qint64>;
using StartResult = PresentationTimer::StartResult;
using RecoveryResult = RecoveryTimer::StartResult;

// Registers both result enums with QMetaType so that QTest data columns and QFETCH can carry them
// as values.
Q_DECLARE_METATYPE(PresentationTimer::StartResult)
Q_DECLARE_METATYPE(RecoveryTimer::StartResult)

namespace {

// Each call creates a participant with a fresh UUID, so two calls never share an id, and the
// caller owns it. The phase and the optional device vary between rows; the name and code are
// fixed.
std::unique_ptr<Participant> participant(Phase phase, std::optional<qint64> deviceId) {
    auto p = std::make_unique<Participant>(QUuid::createUuid(), QStringLiteral("Ada"),
                                           Participant::blue(), std::nullopt);
    p->setPhase(phase);
    p->setDeviceID(deviceId);
    p->setParticipantCode(QStringLiteral("P-6"));
    return p;
}

} // namespace

class TestPresentationTimer : public QObject {
    Q_OBJECT

private slots:
    // This runs before every test function and every data row, so each row gets its own clock, its
    // own service double and a timer wired to that service.
    void init() {
        m_clock = std::make_unique<SharedManualClock>();
        m_service = std::make_unique<KorvixServiceDouble>();
        m_timer = std::make_unique<PresentationTimer>();
        m_timer->setKorvixService(m_service.get());
    }
    // The timer is dropped before anything else. Held service calls are then released, and the
    // clock is advanced an hour at a time, for at most ten rounds, while anything still sleeps on
    // it. This lets waiting work finish while the service and clock it uses still exist; they are
    // destroyed only afterwards.
    void cleanup() {
        m_timer.reset();
        m_service->releaseHeld();
        for (int round = 0; round < 10 && m_clock->sleeperCount() > 0; ++round) {
            m_clock->advance(1h);
        }
        m_service.reset();
        m_clock.reset();
    }

    // Each row sets four inputs: a service, a device, a start already recorded, and Korvix's
    // answer. It names three expectations: the result, the status message, and whether the
    // participant still has a start time. "no service" ends refused with the same message as a
    // Korvix refusal, but no request is made.
    void start_data() {
        QTest::addColumn<bool>("hasService");
        QTest::addColumn<bool>("hasDevice");
        QTest::addColumn<bool>("startedBefore");
        QTest::addColumn<bool>("korvixConfirms");
        QTest::addColumn<StartResult>("result");
        QTest::addColumn<OptionalText>("message");
        QTest::addColumn<bool>("keepsItsStart");
        QTest::newRow("confirmed") << true << true << false << true << StartResult::confirmed
                                   << OptionalText("Presentation timer started") << true;
        QTest::newRow("refused") << true << true << false << false << StartResult::refused
                                 << OptionalText("Presentation could not be started") << false;
        QTest::newRow("no device") << true << false << false << true << StartResult::noDevice
                                   << OptionalText("No device assigned") << false;
        QTest::newRow("no service") << false << true << false << true << StartResult::refused
                                    << OptionalText("Presentation could not be started") << false;
        QTest::newRow("presented before")
            << true << true << true << true << StartResult::alreadyPresenting << OptionalText()
            << true;
    }
    void start() {
        QFETCH(bool, hasService);
        QFETCH(bool, hasDevice);
        QFETCH(bool, startedBefore);
        QFETCH(bool, korvixConfirms);
        QFETCH(StartResult, result);
        QFETCH(OptionalText, message);
        QFETCH(bool, keepsItsStart);
        auto ada = participant(Phase::presentation, hasDevice ? OptionalMs(6) : OptionalMs());
        if (startedBefore) {
            // A start recorded one second ago marks the participant as already presenting. The
            // "presented before" row expects that to end with no message and no request, while the
            // earlier start is kept.
            ada->setPresentationStartedAtMs(m_clock->nowMs() - 1000);
        }
        m_service->mainConfirmation.answer = korvixConfirms;
        if (!hasService) {
            m_timer->setKorvixService(nullptr);
        }
        // The task is checked for completion right away because the double answers at once unless
        // it is told to hold.
        auto outcome = startTask(m_timer->start(ada.get()));
        QVERIFY(outcome->done);
        QCOMPARE(outcome->value, result);
        QCOMPARE(m_timer->statusMessage(), message);
        QCOMPARE(ada->presentationStartedAtMs().has_value(), keepsItsStart);
        // Only a confirmed start leaves the timer bound to the participant and owing an end
        // marker. Every other result leaves neither.
        const bool runs = result == StartResult::confirmed;
        QCOMPARE(m_timer->participantId().has_value(), runs);
        QCOMPARE(m_timer->shouldSendEndMarker(), runs);
        // Korvix is asked only when a service exists and the start reached the request. The
        // noDevice and alreadyPresenting rows stop before asking. The "no service" row is refused
        // with zero calls.
        const bool asked =
            hasService && (result == StartResult::confirmed || result == StartResult::refused);
        QCOMPARE(m_service->mainConfirmation.calls.size(), asked ? 1 : 0);
    }

    // The timer runs before Korvix answers; the end marker goes once, when the time is up, also
    // after the timer object has gone.
    void theEndMarkerGoesOnceEvenWhenTheTimerIsGone() {
        auto ada = participant(Phase::presentation, 6);
        // Holding keeps the confirmation pending, so the timer's state can be checked before
        // Korvix answers.
        m_service->mainConfirmation.holds = true;
        auto outcome = startTask(m_timer->start(ada.get()));
        QVERIFY(!outcome->done);
        // The end time is set before the answer arrives: now plus 120 000 ms, which is two
        // minutes.
        QCOMPARE(m_timer->endsAtMs(), OptionalMs(m_clock->nowMs() + 120'000));
        QVERIFY(m_service->mainConfirmation.resume(true));
        QCOMPARE(outcome->value, StartResult::confirmed);
        // The timer object is destroyed after confirmation. The marker must still come from work
        // left waiting on the clock.
        m_timer.reset();
        // At 119 999 ms, one millisecond short of the end, there is no marker. The next
        // millisecond reaches it, and the marker reports 120 elapsed seconds for device 6.
        m_clock->advance(119'999ms);
        QVERIFY(m_service->presentationMarker.calls.isEmpty());
        m_clock->advance(1ms);
        QCOMPARE(m_service->presentationMarker.calls.size(), 1);
        const auto& marker = m_service->presentationMarker.calls.first();
        QCOMPARE(marker.event, PresentationMarkerEvent::presentationEnded);
        QCOMPARE(marker.deviceId, 6);
        QCOMPARE(marker.elapsedSeconds, OptionalMs(120));
        // Ten more minutes bring no second marker.
        m_clock->advance(10min);
        QCOMPARE(m_service->presentationMarker.calls.size(), 1);
    }

    // A cancelled timer sends nothing; an adopted presentation ends without a marker.
    void cancelledAndAdoptedTimersSendNoMarker() {
        auto ada = participant(Phase::presentation, 6);
        m_service->mainConfirmation.answer = true;
        startTask(m_timer->start(ada.get()));
        // Cancelling with no message unbinds the participant.
        m_timer->cancel(std::nullopt);
        QVERIFY(!m_timer->participantId());

        auto bo = participant(Phase::presentation, 8);
        const qint64 now = m_clock->nowMs();
        // The status reports device 8 presenting since 20 s ago, for 120 s, ending in 100 s (20 +
        // 100 = 120).
        const KorvixStatusMessage status = KorvixStatusMessage::fromJson(StatusFixture{
            .tsMs = now,
            .devices = {DeviceFixture{.deviceId = 8,
                                      .presentation = PresentationFixture{
                                          .startedMs = now - 20'000,
                                          .durationSeconds = 120,
                                          .endsMs = now + 100'000}}}}.toJson());
        // Of the two participants, only bo has device 8. Bo is the one adopted, with the start the
        // status gives and no end marker owed.
        m_timer->adopt(status, {ada.get(), bo.get()});
        QCOMPARE(m_timer->participantId(), std::optional<QUuid>(bo->id()));
        QVERIFY(!m_timer->shouldSendEndMarker());
        QCOMPARE(bo->presentationStartedAtMs(), OptionalMs(now - 20'000));
        // Advancing 100 s reaches the reported end. The timer lets go with "Presentation ended",
        // and no marker is sent for an adopted presentation.
        m_clock->advance(100s);
        QVERIFY(!m_timer->participantId());
        QCOMPARE(m_timer->statusMessage(), OptionalText("Presentation ended"));
        QVERIFY(m_service->presentationMarker.calls.isEmpty());
    }

    // Only a participant in cooldown with a device leads to a request. If Korvix then reports the
    // timer not running, the result is notStarted; the other two rows are skipped without asking.
    void recoveryTimer_data() {
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<bool>("hasDevice");
        QTest::addColumn<bool>("korvixRuns");
        QTest::addColumn<RecoveryResult>("result");
        QTest::addColumn<int>("requests");
        QTest::newRow("started") << Phase::cooldown << true << true << RecoveryResult::started << 1;
        QTest::newRow("not running")
            << Phase::cooldown << true << false << RecoveryResult::notStarted << 1;
        QTest::newRow("no device")
            << Phase::cooldown << false << true << RecoveryResult::skipped << 0;
        QTest::newRow("not in cooldown")
            << Phase::presentation << true << true << RecoveryResult::skipped << 0;
    }
    void recoveryTimer() {
        QFETCH(Phase, phase);
        QFETCH(bool, hasDevice);
        QFETCH(bool, korvixRuns);
        QFETCH(RecoveryResult, result);
        QFETCH(int, requests);
        auto ada = participant(phase, hasDevice ? OptionalMs(6) : OptionalMs());
        // The store runs on the shared clock. A started recovery timer writes the cooldown into
        // it.
        PhaseTimerStore timers(m_clock.get());
        RecoveryTimer recovery;
        recovery.setKorvixService(m_service.get());
        recovery.setPhaseTimerStore(&timers);
        // The participant records the start Korvix reports, 500 ms before now, not the local time
        // of the request.
        const qint64 startedAt = m_clock->nowMs() - 500;
        KorvixTimerState running;
        running.startedAtMs = startedAt;
        running.isRunning = korvixRuns;
        m_service->recoveryTimer.answer = running;
        // The answer is held, so the second start below happens while the first request is still
        // out.
        m_service->recoveryTimer.holds = true;
        auto outcome = startTask(recovery.start(ada.get()));
        // Only rows that actually sent a request are marked as requesting for that participant.
        QCOMPARE(recovery.isRequesting(ada->id()), requests == 1);
        // A second tap while the request runs asks nothing more.
        auto second = startTask(recovery.start(ada.get()));
        QVERIFY(second->done);
        QCOMPARE(second->value, RecoveryResult::skipped);
        // Releasing delivers the prepared answer, so the first task finishes and the participant
        // is no longer requesting.
        m_service->recoveryTimer.release();
        QVERIFY(outcome->done);
        QCOMPARE(outcome->value, result);
        QCOMPARE(m_service->recoveryTimer.calls.size(), requests);
        QVERIFY(!recovery.isRequesting(ada->id()));
        const bool started = result == RecoveryResult::started;
        // A started timer sets both the participant's start and a cooldown remaining time in the
        // store. Any other result sets neither.
        QCOMPARE(ada->recoveryTimerStartedAtMs(), started ? OptionalMs(startedAt) : OptionalMs());
        QCOMPARE(
            timers.remainingSeconds(Phase::cooldown, {ada.get()}, m_clock->nowMs()).has_value(),
            started);
    }

private:
    // All three fields are recreated by init for each row. cleanup tears them down in the order it
    // needs.
    std::unique_ptr<SharedManualClock> m_clock;
    std::unique_ptr<KorvixServiceDouble> m_service;
    std::unique_ptr<PresentationTimer> m_timer;
};

QTEST_GUILESS_MAIN(TestPresentationTimer)
#include "tst_presentationtimer.moc"
