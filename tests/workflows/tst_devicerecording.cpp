// Recording start and stop through Korvix: the one judgement of Korvix's answer, the availability
// check before an intake's start, no service, and a command that outlives its workflow object.
#include "KorvixServiceDouble.h"
#include "StartedTask.h"
#include "workflows/DeviceRecording.h"

#include <QtTest>
#include <memory>

using OptionalText = std::optional<QString>;
using Kind = RecordingOutcome::Kind;

// Lets Kind serve as a QTest column type and be read with QFETCH.
Q_DECLARE_METATYPE(RecordingOutcome::Kind)

namespace {

// The participant reference handed to startWhenAvailable; the tests check that the availability
// refresh receives it unchanged.
const ParticipantReference ada{QStringLiteral("33333333-3333-4333-8333-333333333333"),
                               QStringLiteral("P-1"), QStringLiteral("Ada")};

} // namespace

class TestDeviceRecording : public QObject {
    Q_OBJECT

private slots:
    // Each test function and row gets a fresh double and workflow, so recorded calls and scripted
    // answers never carry over.
    void init() {
        m_service = std::make_unique<KorvixServiceDouble>();
        m_recording = std::make_unique<DeviceRecording>();
        m_recording->setKorvixService(m_service.get());
    }
    // The workflow goes first; releaseHeld then lets any command still waiting on a held answer
    // finish while the double exists.
    void cleanup() {
        m_recording.reset();
        m_service->releaseHeld();
        m_service.reset();
    }

    // Korvix's answer to a start or a stop, judged once for every screen.
    void judgesTheAnswer_data() {
        QTest::addColumn<bool>("start");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("status");
        QTest::addColumn<OptionalText>("error");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("failureMessage");
        // Acceptance alone does not decide: "pending" still counts as done, while
        // "intent_recorded_device_disagreed" fails with a fixed message even when accepted.
        QTest::newRow("start confirmed")
            << true << true << "confirmed" << OptionalText() << Kind::done << "";
        QTest::newRow("start pending")
            << true << true << "pending" << OptionalText() << Kind::done << "";
        QTest::newRow("start, device disagreed")
            << true << true << "intent_recorded_device_disagreed" << OptionalText() << Kind::failed
            << "Korvix sent the command, but the device did not confirm it";
        // An error text fails an accepted answer, and the text becomes the failure message.
        QTest::newRow("start accepted with an error")
            << true << true << "confirmed" << OptionalText("odd") << Kind::failed << "odd";
        QTest::newRow("start refused")
            << true << false << "failed" << OptionalText("Korvix said no") << Kind::failed
            << "Korvix said no";
        // A refusal without an error text falls back to "Start requested; waiting for device".
        QTest::newRow("start not accepted, no error")
            << true << false << "pending" << OptionalText() << Kind::failed
            << "Start requested; waiting for device";
        QTest::newRow("stop confirmed")
            << false << true << "confirmed" << OptionalText() << Kind::done << "";
        QTest::newRow("stop refused")
            << false << false << "failed" << OptionalText("no") << Kind::failed << "no";
        QTest::newRow("stop, device disagreed")
            << false << true << "intent_recorded_device_disagreed" << OptionalText() << Kind::failed
            << "Korvix sent the command, but the device did not confirm it";
    }
    void judgesTheAnswer() {
        QFETCH(bool, start);
        QFETCH(bool, accepted);
        QFETCH(QString, status);
        QFETCH(OptionalText, error);
        QFETCH(Kind, kind);
        QFETCH(QString, failureMessage);
        // Scripts what the double answers for the next recording call; the fourth field is left
        // unset.
        m_service->recording.answer = {accepted, start, status, std::nullopt, error};
        auto run = startTask(start ? m_recording->start(4) : m_recording->stop(4));
        // The double answers at once, so the task must already be finished right after it starts.
        QVERIFY(run->done);
        QCOMPARE(run->value.kind, kind);
        QCOMPARE(run->value.succeeded(), kind == Kind::done);
        QCOMPARE(run->value.start, start);
        QCOMPARE(run->value.failureMessage, failureMessage);
        // The result is kept even on failure, with the status exactly as Korvix sent it.
        QCOMPARE(run->value.result->status, status);
        // Start and stop are both one recording call for device 4; only its recording flag tells
        // them apart.
        QCOMPARE(m_service->recording.calls.size(), 1);
        QCOMPARE(m_service->recording.calls.first().deviceId, 4);
        QCOMPARE(m_service->recording.calls.first().recording, start);
    }

    // The intake's start: the availability first, then a start only where Korvix allows one.
    void startsOnlyWhenAvailable_data() {
        QTest::addColumn<bool>("isRecording");
        QTest::addColumn<bool>("canStart");
        QTest::addColumn<OptionalText>("blocking");
        QTest::addColumn<bool>("answerAccepted");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<int>("starts");
        QTest::addColumn<QString>("failureMessage");
        QTest::newRow("free, started")
            << false << true << OptionalText() << true << Kind::done << 1 << "";
        // The start goes out and is refused; its error "nope" becomes the message.
        QTest::newRow("free, refused")
            << false << true << OptionalText() << false << Kind::failed << 1 << "nope";
        // isRecording wins: alreadyRecording, and no start is sent even though the scripted answer
        // would accept it.
        QTest::newRow("recording already")
            << true << false << OptionalText() << true << Kind::alreadyRecording << 0 << "";
        // Korvix's blocking reason becomes the failure message; without one, notReadyMessage is
        // used.
        QTest::newRow("blocked with a reason") << false << false << OptionalText("Fix the SD card")
                                               << true << Kind::notReady << 0 << "Fix the SD card";
        QTest::newRow("blocked without a reason")
            << false << false << OptionalText() << true << Kind::notReady << 0
            << DeviceRecording::notReadyMessage;
    }
    void startsOnlyWhenAvailable() {
        QFETCH(bool, isRecording);
        QFETCH(bool, canStart);
        QFETCH(OptionalText, blocking);
        QFETCH(bool, answerAccepted);
        QFETCH(Kind, kind);
        QFETCH(int, starts);
        QFETCH(QString, failureMessage);
        // Availability answer: recording or not, whether a start is allowed, and the blocking
        // reason.
        m_service->availabilityRefresh.answer = {isRecording, canStart, blocking, std::nullopt};
        // The start answer follows answerAccepted: false gives status "failed" with error "nope",
        // true gives "confirmed" with no error.
        m_service->recording.answer = {
            answerAccepted, true,
            answerAccepted ? QStringLiteral("confirmed") : QStringLiteral("failed"), std::nullopt,
            answerAccepted ? OptionalText() : OptionalText("nope")};
        auto run = startTask(m_recording->startWhenAvailable(4, ada));
        QVERIFY(run->done);
        QCOMPARE(run->value.kind, kind);
        QCOMPARE(run->value.failureMessage, failureMessage);
        // Availability is asked exactly once, for device 4 and ada, whatever the outcome.
        QCOMPARE(m_service->availabilityRefresh.calls.size(), 1);
        QCOMPARE(m_service->availabilityRefresh.calls.first().deviceId, std::optional<qint64>(4));
        QCOMPARE(m_service->availabilityRefresh.calls.first().participant, ada);
        // A start goes out only in rows where the availability allowed one.
        QCOMPARE(m_service->recording.calls.size(), starts);
    }

    // Without a service nothing is sent, and nothing counts as done.
    void withoutAServiceNothingGoesOut() {
        // The double stays alive, so its empty call lists prove that nothing was sent.
        m_recording->setKorvixService(nullptr);
        auto start = startTask(m_recording->start(4));
        auto stop = startTask(m_recording->stop(4));
        auto checked = startTask(m_recording->startWhenAvailable(4, ada));
        QVERIFY(start->done && stop->done && checked->done);
        QCOMPARE(start->value.kind, Kind::failed);
        QCOMPARE(stop->value.kind, Kind::failed);
        // Without a service, a stop fails with "Stop requested"; the start's message is not
        // checked.
        QCOMPARE(stop->value.failureMessage, QStringLiteral("Stop requested"));
        QCOMPARE(checked->value.kind, Kind::notReady);
        QCOMPARE(checked->value.failureMessage, DeviceRecording::notReadyMessage);
        // waitFor runs the refresh to its end; with no service it yields an empty optional.
        QVERIFY(!QCoro::waitFor(m_recording->refreshAvailability(4, ada)).has_value());
        QVERIFY(m_service->recording.calls.isEmpty());
        QVERIFY(m_service->availabilityRefresh.calls.isEmpty());
    }

    // A screen may go away with its workflow while Korvix answers: the command still ends.
    void aCommandOutlivesItsWorkflowObject() {
        // Both calls are held: the double keeps each one waiting until it is released.
        m_service->availabilityRefresh.holds = true;
        m_service->recording.holds = true;
        m_service->availabilityRefresh.answer = {false, true, std::nullopt, std::nullopt};
        m_service->recording.answer = {true, true, QStringLiteral("confirmed"), std::nullopt,
                                       std::nullopt};
        auto run = startTask(m_recording->startWhenAvailable(4, ada));
        // The workflow is destroyed while the availability answer is still held.
        m_recording.reset();
        m_service->availabilityRefresh.release();
        // One held start proves that the command went on to send it after its workflow object was
        // gone.
        QCOMPARE(m_service->recording.heldCount(), 1);
        m_service->recording.release();
        // Releasing the start answer is what completes the task, with kind done.
        QVERIFY(run->done);
        QCOMPARE(run->value.kind, Kind::done);
    }

private:
    std::unique_ptr<KorvixServiceDouble> m_service;
    std::unique_ptr<DeviceRecording> m_recording;
};

// Runs the tests with a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestDeviceRecording)
#include "tst_devicerecording.moc"
