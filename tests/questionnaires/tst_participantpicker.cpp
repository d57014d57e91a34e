// The participant picker's controller on the real store in a temporary folder and the service
// double: its rows and texts, "Next" to the slot due or the completion screen, the reconciliation
// while the list is shown, deletion with and without a device, and what it lets go of when a
// reconciliation deletes a participant it holds.
#include "KorvixServiceDouble.h"
#include "ManualClock.h"
#include "StatusFixtures.h"
#include "TestEnvironment.h"
#include "participants/ReconciliationDriver.h"
#include "platform/OutsideText.h"
#include "questionnaires/ParticipantPickerController.h"
#include "store/Answers.h"
#include "store/ModelContainer.h"
#include "store/Participant.h"
#include "store/UuidText.h"

#include <QSignalSpy>
#include <QtTest>
#include <array>

using OptionalNumber = std::optional<qint64>;
using OptionalText = std::optional<QString>;

// Registering Phase lets it be a column of the data tables and be fetched with `QFETCH`.
Q_DECLARE_METATYPE(Phase)

class TestParticipantPicker : public QObject {
    Q_OBJECT

private slots:
    // The environment is made before the store is opened, and the timer store takes the shared
    // clock, so everything built here shares one clock and one store. The picker is built last
    // because it needs the service, the context and the timers.
    void init() {
        m_environment = std::make_unique<TestEnvironment>();
        m_clock = std::make_unique<SharedManualClock>();
        auto opened = ModelContainer::open();
        QVERIFY2(opened.container, qPrintable(opened.error));
        m_container = std::move(opened.container);
        m_timers = std::make_unique<PhaseTimerStore>(m_clock.get());
        m_service = std::make_unique<KorvixServiceDouble>();
        // Unheld wearer clearings answer yes unless a test sets otherwise.
        m_service->wearerClearing.answer = true;
        m_picker = makePicker();
    }
    // Teardown runs in reverse. The picker goes first so nothing it holds points at a service,
    // timer store or context that is already gone, and held service calls are released while the
    // double still exists.
    void cleanup() {
        m_picker.reset();
        m_service->releaseHeld();
        m_service.reset();
        m_timers.reset();
        m_container.reset();
        m_clock.reset();
        m_environment.reset();
    }

    // Each row gives one participant's stored fields and what its row and "Next" must show. With a
    // device or a code, `latest` is the slot the host reported; otherwise that many answer sets
    // are attached, as `add` does.
    void rows_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<OptionalText>("code");
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<OptionalNumber>("device");
        QTest::addColumn<int>("latest");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("progressText");
        QTest::addColumn<QString>("slotDue");
        QTest::addColumn<QString>("completionTitle");
        // Shown as the completion title whenever "Next" finds no slot due in the participant's
        // phase.
        const QString phaseDone = QStringLiteral("All questionnaires for this phase are done!");
        // Onboarding with nothing done has q1 due, so the row names it and "Next" opens the runner
        // on q1.
        QTest::newRow("onboarding, nothing done")
            << "Ada" << OptionalText("P-1") << Phase::onboarding << OptionalNumber(3) << 0
            << "Ada (P-1)"
            << "Next: Questionnaire 1"
            << "q1"
            << "";
        // No name shows as "Unknown" and no code as "?". With neither device nor code, the one
        // done questionnaire comes from an answer set, and q2 is due in anticipation.
        QTest::newRow("anticipation after q1, no device: by the answer sets")
            << "" << OptionalText() << Phase::anticipation << OptionalNumber() << 1 << "Unknown (?)"
            << "Next: Questionnaire 2"
            << "q2"
            << "";
        // An empty code still counts as a code, so the title shows "()" rather than "?", and no
        // slot is due after q3 in cooldown.
        QTest::newRow("cooldown after q3, empty code")
            << "Bo" << OptionalText("") << Phase::cooldown << OptionalNumber(4) << 3 << "Bo ()"
            << "3 of 4 questionnaires done"
            << "" << phaseDone;
        QTest::newRow("onboarding after q1")
            << "Cy" << OptionalText("C") << Phase::onboarding << OptionalNumber(5) << 1 << "Cy (C)"
            << "1 of 4 questionnaires done"
            << "" << phaseDone;
        QTest::newRow("presentation")
            << "Di" << OptionalText() << Phase::presentation << OptionalNumber(6) << 2 << "Di (?)"
            << "2 of 4 questionnaires done"
            << "" << phaseDone;
        // Offboarding with nothing done and no device has no slot due, so the row counts 0 of 4
        // instead of naming a next questionnaire.
        QTest::newRow("offboarding, nothing done")
            << "Ed" << OptionalText() << Phase::offboarding << OptionalNumber() << 0 << "Ed (?)"
            << "0 of 4 questionnaires done"
            << "" << phaseDone;
    }
    // Each participant's row, and where "Next" leads from it.
    void rows() {
        QFETCH(QString, name);
        QFETCH(OptionalText, code);
        QFETCH(Phase, phase);
        QFETCH(OptionalNumber, device);
        QFETCH(int, latest);
        QFETCH(QString, title);
        QFETCH(QString, progressText);
        QFETCH(QString, slotDue);
        QFETCH(QString, completionTitle);
        // The participant under test is added first and is expected at row 0, with the extra
        // onboarding participant at row 1.
        Participant* p = add(name, phase, device, code, latest);
        add(QStringLiteral("Other"), Phase::onboarding);
        // Adding saves to the store, but the rows are only rebuilt from it here.
        m_picker->refreshFromStore();

        QCOMPARE(rowCount(), 2);
        QCOMPARE(role(0, "participant").value<Participant*>(), p);
        QCOMPARE(role(0, "title").toString(), title);
        QCOMPARE(role(0, "doneCount").toInt(), latest);
        QCOMPARE(role(0, "isAllDone").toBool(), false);
        QCOMPARE(role(0, "progressText").toString(), progressText);
        // Nothing is chosen before a selection, so "Next" is off.
        QCOMPARE(role(0, "isSelected").toBool(), false);
        QVERIFY(!m_picker->canStart());

        m_picker->selectParticipant(p);
        QCOMPARE(m_picker->selectedParticipant(), p);
        QVERIFY(role(0, "isSelected").toBool());
        // Selection marks only the chosen row.
        QVERIFY(!role(1, "isSelected").toBool());
        m_picker->startSelectedQuestionnaire();
        QCOMPARE(m_picker->activeQuestionnaireParticipant(), p);
        QCOMPARE(m_picker->activeQuestionnaireSlotText(), slotDue);
        // A due slot opens the runner on it, and no slot due opens the completion screen instead;
        // either way the list is no longer shown.
        QCOMPARE(m_picker->showsRunner(), !slotDue.isEmpty());
        QCOMPARE(m_picker->showsCompletion(), slotDue.isEmpty());
        QVERIFY(!m_picker->showsList());
        if (slotDue.isEmpty()) {
            // The completion title is only checked when the completion screen is what opened.
            QCOMPARE(m_picker->completionTitle(), completionTitle);
        }
        // The runner's exit or the completion screen's "Back": the list, nothing chosen.
        m_picker->resetSelection();
        QVERIFY(m_picker->showsList());
        QCOMPARE(m_picker->selectedParticipant(), nullptr);
        QVERIFY(!m_picker->canStart());
        QVERIFY(!role(0, "isSelected").toBool());
    }

    // Done questionnaires whose answers Korvix has not taken are named on the row, in its
    // accessible text too; the count of done ones stays.
    void notSentRows_data() {
        // The not-sent text names each flagged slot: one slot in the singular, two joined by "and"
        // in the plural. Progress text ignores the flags, so cooldown after q2 still names q3 as
        // next.
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<int>("latest");
        QTest::addColumn<QList<int>>("unsent");
        QTest::addColumn<QString>("progressText");
        QTest::addColumn<QString>("notSentText");
        QTest::newRow("all sent") << Phase::onboarding << 1 << QList<int>{}
                                  << "1 of 4 questionnaires done"
                                  << "";
        QTest::newRow("q1 not sent")
            << Phase::onboarding << 1 << QList<int>{1} << "1 of 4 questionnaires done"
            << "Questionnaire 1 not sent to Korvix";
        QTest::newRow("q2 not sent, q3 due")
            << Phase::cooldown << 2 << QList<int>{2} << "Next: Questionnaire 3"
            << "Questionnaire 2 not sent to Korvix";
        QTest::newRow("q1 and q3 not sent")
            << Phase::offboarding << 3 << QList<int>{1, 3} << "3 of 4 questionnaires done"
            << "Questionnaires 1 and 3 not sent to Korvix";
    }
    void notSentRows() {
        QFETCH(Phase, phase);
        QFETCH(int, latest);
        QFETCH(QList<int>, unsent);
        QFETCH(QString, progressText);
        QFETCH(QString, notSentText);
        // With device 3 and a code, the done count comes from the reported slot, so the answer
        // sets attached below only carry the not-sent flags.
        Participant* cleo = add(QStringLiteral("Cleo"), phase, 3, QStringLiteral("P-3"), latest);
        // Pointers to the first three setters, picked by slot number minus one. The table's
        // `latest` never exceeds 3, so `at()` stays in range.
        const std::array setters{&Participant::setQuestionnaire1, &Participant::setQuestionnaire2,
                                 &Participant::setQuestionnaire3};
        for (int slot = 1; slot <= latest; ++slot) {
            auto* set = new Answers(QUuid::createUuid(), {});
            // A slot is flagged exactly when the row lists it.
            set->setNotSentToKorvix(unsent.contains(slot));
            (cleo->*setters.at(slot - 1))(set);
        }
        // Saved before the refresh so the rows read the flags from the store.
        QVERIFY(context().save().ok());
        m_picker->refreshFromStore();
        QCOMPARE(role(0, "doneCount").toInt(), latest);
        QCOMPARE(role(0, "progressText").toString(), progressText);
        QCOMPARE(role(0, "notSentText").toString(), notSentText);

        // Sent at last (from the runner's ending or the status sheet): the row redraws without.
        QSignalSpy rowChanges(m_picker->rowModel(), &QAbstractItemModel::dataChanged);
        for (Answers* set :
             {cleo->questionnaire1(), cleo->questionnaire2(), cleo->questionnaire3()}) {
            // Slots with no answer set or no flag are left untouched, so a row with nothing unsent
            // changes no flag.
            if (set && set->notSentToKorvix()) {
                set->setNotSentToKorvix(false);
            }
        }
        // The row redraws without a refresh exactly when some flag flipped; with nothing unsent no
        // `dataChanged` comes at all.
        QCOMPARE(rowChanges.isEmpty(), unsent.isEmpty());
        // No save happens before this check, so the row follows the flag on the answer set itself.
        QCOMPARE(role(0, "notSentText").toString(), QString());
        QCOMPARE(role(0, "progressText").toString(), progressText);
    }

    // Answers handed to Korvix and not taken, then the app ended: a picker on the store opened
    // anew still names them.
    void notSentAfterARestart() {
        // One answer set flagged not sent is saved, then the store is closed and reopened.
        Participant* cleo =
            add(QStringLiteral("Cleo"), Phase::onboarding, 3, QStringLiteral("P-3"), 1);
        auto* set = new Answers(QUuid::createUuid(), {});
        set->setNotSentToKorvix(true);
        cleo->setQuestionnaire1(set);
        QVERIFY(context().save().ok());
        // The picker is dropped before the container so it does not outlive the context it was
        // given.
        m_picker.reset();
        m_container.reset();
        auto opened = ModelContainer::open();
        QVERIFY2(opened.container, qPrintable(opened.error));
        m_container = std::move(opened.container);
        // The new picker is wired to the reopened container's context, so the flag it shows can
        // only have come from the stored record.
        m_picker = makePicker();
        m_picker->refreshFromStore();
        QCOMPARE(rowCount(), 1);
        QCOMPARE(role(0, "progressText").toString(), QStringLiteral("1 of 4 questionnaires done"));
        QCOMPARE(role(0, "notSentText").toString(),
                 QStringLiteral("Questionnaire 1 not sent to Korvix"));
    }

    // A participant with all four done is dimmed and cannot be chosen; one chosen before its
    // last questionnaire was reported gets "All questionnaires completed!".
    void allDone() {
        // Only answer sets on the tablet count a fourth questionnaire.
        Participant* ada = add(QStringLiteral("Ada"), Phase::offboarding, {}, {}, 4);
        // The first participant has four answer sets and so is all done; the second has three.
        Participant* bo = add(QStringLiteral("Bo"), Phase::cooldown, {}, {}, 3);
        m_picker->refreshFromStore();
        QVERIFY(role(0, "isAllDone").toBool());
        QCOMPARE(role(0, "doneCount").toInt(), 4);
        QCOMPARE(role(0, "progressText").toString(), QStringLiteral("All questionnaires done"));
        // Choosing a participant with all four done is ignored.
        m_picker->selectParticipant(ada);
        QCOMPARE(m_picker->selectedParticipant(), nullptr);

        m_picker->selectParticipant(bo);
        // The spy starts after the choice, so the only change it can see is the fourth answer set
        // arriving.
        QSignalSpy rowChanges(m_picker->rowModel(), &QAbstractItemModel::dataChanged);
        // The fourth answer set is neither saved nor followed by a refresh, yet the row redraws.
        bo->setQuestionnaire4(new Answers(QUuid::createUuid(), {}));
        QVERIFY(!rowChanges.isEmpty()); // the row redraws with its new progress
        QVERIFY(role(1, "isAllDone").toBool());
        // The choice made before the last questionnaire counted survives the row becoming all
        // done.
        QCOMPARE(m_picker->selectedParticipant(), bo);
        m_picker->startSelectedQuestionnaire();
        QVERIFY(m_picker->showsCompletion());
        // This title differs from the per-phase "done" text because every questionnaire is done,
        // not just the phase's.
        QCOMPARE(m_picker->completionTitle(), QStringLiteral("All questionnaires completed!"));
    }

    // An empty store: no rows, "Next" disabled and doing nothing; choosing another row moves
    // the choice.
    void choosing() {
        QCOMPARE(rowCount(), 0);
        // With no rows and nothing chosen, "Next" does nothing and the list stays.
        m_picker->startSelectedQuestionnaire();
        QVERIFY(m_picker->showsList());
        Participant* ada = add(QStringLiteral("Ada"), Phase::onboarding);
        Participant* bo = add(QStringLiteral("Bo"), Phase::onboarding);
        m_picker->refreshFromStore();
        m_picker->selectParticipant(ada);
        m_picker->selectParticipant(bo);
        // Choosing the chosen participant again keeps it chosen rather than toggling it off.
        m_picker->selectParticipant(bo);
        QCOMPARE(m_picker->selectedParticipant(), bo);
        // The first participant is row 0, and only the second is marked.
        QCOMPARE(QList<bool>({role(0, "isSelected").toBool(), role(1, "isSelected").toBool()}),
                 QList<bool>({false, true}));
    }

    // A caller that takes the choice itself gets it from "Next"; the list stays.
    void handsTheChoiceOver() {
        Participant* ada = add(QStringLiteral("Ada"), Phase::onboarding);
        m_picker->refreshFromStore();
        // With hand-over on, "Next" emits `participantHandedOver` with the chosen participant and
        // opens neither the runner nor the completion screen.
        m_picker->setHandsOverSelection(true);
        QSignalSpy handedOver(m_picker.get(), &ParticipantPickerController::participantHandedOver);
        m_picker->selectParticipant(ada);
        m_picker->startSelectedQuestionnaire();
        QCOMPARE(handedOver.size(), 1);
        // The signal's first argument carries the participant pointer.
        QCOMPARE(handedOver.first().first().value<Participant*>(), ada);
        QVERIFY(m_picker->showsList());
        QCOMPARE(m_picker->selectedParticipant(), ada);
    }

    // Three sources for the reconciled wearers: a refresh that answers with its own status; no
    // refresh answer but a status already published; or neither, in which case the store keeps its
    // stored participant.
    void appearance_data() {
        QTest::addColumn<bool>("refreshAnswers");
        QTest::addColumn<bool>("hasCurrentStatus");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("a fresh status") << true << true << QStringList{"Fresh"};
        QTest::newRow("no fresh status: the current one") << false << true << QStringList{"Held"};
        QTest::newRow("neither: nothing until a revision") << false << false << QStringList{"Old"};
    }
    // On screen, the list asks for a fresh status and reconciles it, else the status at hand.
    void appearance() {
        QFETCH(bool, refreshAnswers);
        QFETCH(bool, hasCurrentStatus);
        QFETCH(QStringList, names);
        // The stored participant that any reconciled status replaces.
        add(QStringLiteral("Old"), Phase::onboarding);
        if (hasCurrentStatus) {
            // Published before the picker appears, this is the status at hand that a refresh
            // without its own answer falls back to.
            m_service->publishStatus(statusWithWearers(m_clock->nowMs(), {{2, "Held"}}));
        }
        if (refreshAnswers) {
            m_service->statusRefresh.answer =
                KorvixStatusMessage::fromJson(statusWithWearers(m_clock->nowMs(), {{1, "Fresh"}}));
        }
        // The refresh stays unanswered, so the store can be checked before any reconciliation.
        m_service->statusRefresh.holds = true;
        m_picker->appear();
        // Appearing asks for exactly one refresh and changes nothing until it answers.
        QCOMPARE(m_service->statusRefresh.calls.size(), 1);
        QCOMPARE(this->names(), QStringList{"Old"});
        // `resume` hands the pending refresh the row's answer, which is unset when the row has
        // none.
        QVERIFY(m_service->statusRefresh.resume(m_service->statusRefresh.answer));
        // Both the store and the rows now hold the winning status's wearers in place of the stored
        // participant.
        QCOMPARE(this->names(), names);
        QCOMPARE(rowNames(), names);
        // While the list is shown, each later revision is reconciled at once, so only the new
        // wearer is left.
        m_service->publishStatus(statusWithWearers(m_clock->nowMs(), {{5, "Next"}}));
        QCOMPARE(this->names(), QStringList{"Next"});
        QCOMPARE(rowNames(), QStringList{"Next"});
    }

    // While a questionnaire stands in the list's place the picker reconciles nothing; back on the
    // list it asks for a fresh status again. A list gone before the refresh answers does nothing.
    void reconcilesOnlyWhileTheListIsShown() {
        Participant* ada = add(QStringLiteral("Ada"), Phase::onboarding, 1);
        // The first refresh is not held, so it answers at once.
        m_picker->appear();
        QCOMPARE(m_service->statusRefresh.calls.size(), 1);
        m_picker->selectParticipant(ada);
        m_picker->startSelectedQuestionnaire();
        QVERIFY(m_picker->showsRunner());
        // From here the next refresh stays unanswered.
        m_service->statusRefresh.holds = true;
        // Leaving the runner for the list asks for a fresh status again.
        m_picker->resetSelection();
        QCOMPARE(m_service->statusRefresh.calls.size(), 2);
        // The runner is opened again before that refresh answers, so the list it was asked for is
        // gone.
        m_picker->selectParticipant(ada);
        m_picker->startSelectedQuestionnaire();
        QVERIFY(m_picker->showsRunner());
        // The refresh of the list that has gone answers now: nothing happens.
        QVERIFY(m_service->statusRefresh.resume(KorvixStatusMessage::fromJson(
            statusWithWearers(m_clock->nowMs(), {{1, "Ada"}, {3, "Late"}}))));
        QCOMPARE(names(), QStringList{"Ada"});
        // A revision published while the runner is shown is not reconciled either.
        m_service->publishStatus(statusWithWearers(m_clock->nowMs(), {{1, "Ada"}, {2, "Bo"}}));
        QCOMPARE(names(), QStringList{"Ada"});
        // Nothing published while the runner is shown leads to a new refresh.
        QCOMPARE(m_service->statusRefresh.calls.size(), 2);
        m_service->statusRefresh.holds = false;
        // Back on the list, refreshes answer at once. No refresh answer is set in this test, so
        // the status last published, the one naming the second participant, is reconciled.
        m_picker->resetSelection();
        QCOMPARE(m_service->statusRefresh.calls.size(), 3);
        QCOMPARE(names(), (QStringList{"Ada", "Bo"}));
        QCOMPARE(rowNames(), (QStringList{"Ada", "Bo"}));
    }

    // Each row has the picker hold the same participant in a different way before the
    // reconciliation deletes it.
    void lettingGo_data() {
        QTest::addColumn<QString>("held");
        QTest::newRow("chosen") << "chosen";
        QTest::newRow("in the runner") << "runner";
        QTest::newRow("on the completion screen") << "completion";
        QTest::newRow("awaiting the delete confirmation") << "confirmation";
    }
    // A participant the picker holds that the root screen's reconciliation deletes is let go of,
    // whatever the picker shows.
    void lettingGo() {
        QFETCH(QString, held);
        ReconciliationDriver rootScreen; // follows every revision, as the root screen's does
        // Wired to the same service, context and timers as the picker, so its reconciliation acts
        // on the store the picker shows.
        rootScreen.setKorvixService(m_service.get());
        rootScreen.setModelContext(&context());
        rootScreen.setPhaseTimerStore(m_timers.get());
        // With no device and nothing done, the presentation-phase participant lands on the
        // completion screen when started, and the onboarding one lands on the runner with q1.
        Participant* ada = add(QStringLiteral("Ada"),
                               held == "completion" ? Phase::presentation : Phase::onboarding);
        // The list must be on screen for the picker to take part in the revision below.
        m_picker->appear();
        if (held == "confirmation") {
            // Holds it as the participant awaiting delete confirmation instead of as the choice.
            m_picker->requestDelete(ada);
            QVERIFY(m_picker->showsDeleteConfirmation());
        } else {
            m_picker->selectParticipant(ada);
        }
        if (held == "runner" || held == "completion") {
            m_picker->startSelectedQuestionnaire();
            // The runner row and the completion row differ only in which screen started.
            QCOMPARE(m_picker->showsRunner(), held == "runner");
        }
        // Counting starts only after the setup, so only the letting go is counted.
        QSignalSpy showChanges(m_picker.get(),
                               &ParticipantPickerController::activeQuestionnaireChanged);
        // A status with only a timestamp names no wearer, so the reconciliation deletes the
        // participant.
        m_service->publishStatus(StatusFixture{.tsMs = m_clock->nowMs()}.toJson());
        QVERIFY(ada->isDeleted());
        // `QTRY` waits through event-loop turns, because the return to the list need not happen
        // within the publish call.
        QTRY_VERIFY(m_picker->showsList());
        QCOMPARE(m_picker->selectedParticipant(), nullptr);
        QCOMPARE(m_picker->activeQuestionnaireParticipant(), nullptr);
        QVERIFY(!m_picker->showsDeleteConfirmation());
        QCOMPARE(rowCount(), 0);
        // The active questionnaire changes once, and only when a runner or completion screen was
        // open to be left.
        QCOMPARE(showChanges.size(), held == "runner" || held == "completion" ? 1 : 0);
        // Nothing acts on it any more.
        m_picker->confirmDelete();
        m_picker->startSelectedQuestionnaire();
        QVERIFY(m_picker->showsList());
        // Confirming the dropped deletion sends no wearer clearing.
        QVERIFY(m_service->wearerClearing.calls.isEmpty());
    }

    // An error text appears only when the clearing fails, and then the participant is kept.
    void deletion_data() {
        QTest::addColumn<OptionalNumber>("device");
        QTest::addColumn<bool>("korvixClears");
        QTest::addColumn<bool>("isDeleted");
        QTest::addColumn<OptionalText>("error");
        QTest::newRow("no device") << OptionalNumber() << false << true << OptionalText();
        QTest::newRow("Korvix clears the wearer")
            << OptionalNumber(4) << true << true << OptionalText();
        QTest::newRow("Korvix refuses or cannot be reached")
            << OptionalNumber(4) << false << false
            << OptionalText("Could not remove this participant from Korvix. The local "
                            "participant was kept.");
    }
    // The confirmed deletion: at once without a device, else once Korvix has cleared the
    // wearer. Its answer sets are unlinked and stay in the store (answers whose upload failed
    // exist nowhere else), and its phase timers are left to the reconciliation's timer sync. A
    // second confirmation meanwhile does nothing.
    void deletion() {
        QFETCH(OptionalNumber, device);
        QFETCH(bool, korvixClears);
        QFETCH(bool, isDeleted);
        QFETCH(OptionalText, error);
        // With a device, `latest` 1 is a reported slot and no answer set exists yet. Without one,
        // `add` already attached an answer set, so the lines below guarantee one in both rows.
        Participant* ada = add(QStringLiteral("Ada"), Phase::anticipation, device, {}, 1);
        // A queue position, to check that it is cleared before the participant goes.
        ada->setQueuePosition(2);
        Answers* answers = ada->questionnaire1();
        if (!answers) {
            answers = new Answers(QUuid::createUuid(), {});
            ada->setQuestionnaire1(answers);
        }
        // A running anticipation timer, to check that deletion leaves it alone.
        m_timers->startTimer(ada, Phase::anticipation, m_clock->nowMs(), true);
        // Everything is saved first, so any unsaved change at the end would have come from the
        // deletion.
        QVERIFY(context().save().ok());
        m_picker->refreshFromStore();
        m_picker->selectParticipant(ada);
        // The clearing call stays unanswered until resumed, so the in-between state can be
        // checked.
        m_service->wearerClearing.holds = true;

        m_picker->requestDelete(ada);
        QCOMPARE(m_picker->deleteConfirmationTitle(), QStringLiteral("Delete \"Ada?\""));
        // Confirming closes the dialog and drops the choice at once, before the service answers.
        m_picker->confirmDelete();
        QVERIFY(!m_picker->showsDeleteConfirmation());
        QCOMPARE(m_picker->selectedParticipant(), nullptr);
        QVERIFY(!m_picker->canStart());
        // A second request and confirmation while the first is pending adds no clearing call.
        m_picker->requestDelete(ada);
        m_picker->confirmDelete();
        QVERIFY(!m_picker->showsDeleteConfirmation());
        // One clearing call is made with a device and none without, since a participant without a
        // device is deleted locally at once.
        QCOMPARE(m_service->wearerClearing.calls.size(), device ? 1 : 0);
        if (device) {
            QCOMPARE(m_service->wearerClearing.calls.first(), *device);
            // While the clearing is pending, the participant is marked deleting by its id and its
            // row stays.
            QVERIFY(m_picker->isDeleting(ada->id()));
            QCOMPARE(rowCount(), 1);
            QVERIFY(m_service->wearerClearing.resume(korvixClears));
        }
        QVERIFY(!m_picker->isDeleting(ada->id()));
        QCOMPARE(ada->isDeleted(), isDeleted);
        // The answer set survives and is the only one in the store.
        QVERIFY(!answers->isDeleted());
        QCOMPARE(context().fetchAll<Answers>(), QList<Answers*>{answers});
        QVERIFY(m_timers->endTimesByPhaseAndParticipant()[Phase::anticipation].contains(ada->id()));
        // Whatever the outcome, the picker leaves no unsaved change.
        QVERIFY(!context().hasChanges());
        QCOMPARE(rowCount(), isDeleted ? 0 : 1);
        // Empty on success, the refusal text otherwise.
        QCOMPARE(m_picker->deletionErrorMessage(), error);
        if (isDeleted) {
            // Cleared before it went.
            QCOMPARE(ada->deviceID(), OptionalNumber());
            // Its queue position and answer link are cleared too before deletion.
            QCOMPARE(ada->queuePosition(), OptionalNumber());
            QCOMPARE(ada->questionnaire1(), nullptr);
        } else {
            // A refusal leaves the device and the answer link as they were.
            QCOMPARE(ada->deviceID(), device);
            QCOMPARE(ada->questionnaire1(), answers);
            // Dismissing the error hides it.
            m_picker->dismissDeletionError();
            QVERIFY(!m_picker->showsDeletionError());
        }
    }

    // A reconciliation deletes the participant while Korvix is asked: it is not deleted twice,
    // its answer sets stay, and the picker gone meanwhile does not matter.
    void deletionOutlivesThePickerAndAReconciliation() {
        // Device 4 makes the deletion wait on the service.
        Participant* ada = add(QStringLiteral("Ada"), Phase::onboarding, 4);
        auto* answers = new Answers(QUuid::createUuid(), {});
        ada->setQuestionnaire2(answers);
        QVERIFY(context().save().ok());
        // The list is shown, so the revision below is reconciled.
        m_picker->appear();
        m_service->wearerClearing.holds = true;
        m_picker->requestDelete(ada);
        m_picker->confirmDelete();
        // This status names no wearer, so the reconciliation deletes the participant while the
        // clearing is still pending.
        m_service->publishStatus(StatusFixture{.tsMs = m_clock->nowMs()}.toJson());
        QVERIFY(ada->isDeleted());
        // The reconciliation unlinks the answer set but does not delete it.
        QVERIFY(!answers->isDeleted());
        // Deleting it again now does nothing.
        m_picker->deleteParticipant(ada);
        // The earlier request is still the only clearing call.
        QCOMPARE(m_service->wearerClearing.calls.size(), 1);
        // The picker is destroyed before the clearing answers.
        m_picker.reset();
        // The late success deletes neither the participant again nor its answer set, and leaves
        // nothing unsaved.
        QVERIFY(m_service->wearerClearing.resume(true));
        QVERIFY(!answers->isDeleted());
        QCOMPARE(context().fetchAll<Answers>(), QList<Answers*>{answers});
        QVERIFY(!context().hasChanges());
    }

    // A host's megabyte of name and of code: a row's title and the delete question get as much
    // of each as they can show, the code still after the name; the record keeps both whole.
    void hugeNameAndCodeAreCut() {
        // A million characters each, far beyond what a row or dialog shows.
        const QString name(1'000'000, u'n');
        const QString code(1'000'000, u'c');
        Participant* p = add(name, Phase::onboarding, 3, code);
        m_picker->refreshFromStore();
        // Each part is cut on its own to `maxShownCharacters`, so the code still follows the name
        // instead of being pushed out by a long name.
        const QString shownName(outsideText::maxShownCharacters, u'n');
        const QString shownCode(outsideText::maxShownCharacters, u'c');
        QCOMPARE(role(0, "title").toString(), shownName + " (" + shownCode + ")");
        m_picker->requestDelete(p);
        // The delete question shows only the cut name.
        QCOMPARE(m_picker->deleteConfirmationTitle(), "Delete \"" + shownName + "?\"");
        // The cut happens only in what is shown.
        QCOMPARE(p->name(), name);
        QCOMPARE(p->participantCode(), code);
    }

private:
    // One wiring for both `init` and the reopened store, so every picker sees the same service and
    // timers.
    std::unique_ptr<ParticipantPickerController> makePicker() {
        auto picker = std::make_unique<ParticipantPickerController>();
        picker->setKorvixService(m_service.get());
        picker->setModelContext(&context());
        picker->setPhaseTimerStore(m_timers.get());
        return picker;
    }

    // Always the current container's main context, which after a reopen is the new one.
    ModelContext& context() { return *m_container->mainContext(); }

    // A participant with `latest` questionnaires done: by Korvix's report when it has a device
    // or a code, else by its answer sets.
    Participant* add(const QString& name, Phase phase, OptionalNumber device = {},
                     OptionalText code = {}, int latest = 0) {
        // Every participant made here is blue, and the last constructor argument is left empty.
        auto* p = new Participant(QUuid::createUuid(), name, Participant::blue(), std::nullopt);
        p->setPhase(phase);
        p->setDeviceID(device);
        p->setParticipantCode(code);
        // An empty code still has a value, so it counts as a code here. Latest 3 stores the raw
        // slot "q3", and latest 0 stores none.
        if (device || code) {
            if (latest > 0) {
                p->setLatestKorvixQuestionnaireSlotRaw(QStringLiteral("q%1").arg(latest));
            }
        } else {
            // Otherwise `latest` answer sets fill slots from 1 upward; `at()` limits `latest` to
            // 4.
            const std::array setters{
                &Participant::setQuestionnaire1, &Participant::setQuestionnaire2,
                &Participant::setQuestionnaire3, &Participant::setQuestionnaire4};
            for (int slot = 1; slot <= latest; ++slot) {
                (p->*setters.at(slot - 1))(new Answers(QUuid::createUuid(), {}));
            }
        }
        // Inserted and saved at once, so the picker only has to refresh to see it.
        context().insert(p);
        // `qFatal` is used because `QVERIFY` returns void and cannot be used in a helper that
        // returns a pointer.
        if (!context().save().ok()) {
            qFatal("cannot save");
        }
        return p;
    }

    int rowCount() const { return m_picker->rowModel()->rowCount(); }

    // Roles are looked up by their name through `roleNames()`. An unknown name gives role 0,
    // `Qt::DisplayRole`, since `key()` returns a default value when nothing matches.
    QVariant role(int row, const QByteArray& name) const {
        const QAbstractItemModel* model = m_picker->rowModel();
        return model->data(model->index(row, 0), model->roleNames().key(name));
    }

    // Sorted so comparisons ignore row order.
    QStringList rowNames() const {
        QStringList result;
        for (int row = 0; row < rowCount(); ++row) {
            result.append(role(row, "name").toString());
        }
        result.sort();
        return result;
    }

    // Names of the stored participants, sorted for the same reason.
    QStringList names() {
        QStringList result;
        for (Participant* p : context().fetchAll<Participant>()) {
            result.append(p->name());
        }
        result.sort();
        return result;
    }

    // Declared in the order `init` builds them; `cleanup` resets them in reverse.
    std::unique_ptr<TestEnvironment> m_environment;
    std::unique_ptr<SharedManualClock> m_clock;
    std::unique_ptr<ModelContainer> m_container;
    std::unique_ptr<PhaseTimerStore> m_timers;
    std::unique_ptr<KorvixServiceDouble> m_service;
    std::unique_ptr<ParticipantPickerController> m_picker;
};

QTEST_GUILESS_MAIN(TestParticipantPicker)
#include "tst_participantpicker.moc"
