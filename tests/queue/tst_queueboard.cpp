// The queue board's controller on the real store in a temporary folder and the service double, on
// the manual clock: lanes, moves and their sync, deletion, the presentation and recovery timers,
// the banner, and what the board forgets of participants a reconciliation removes.
#include "KorvixServiceDouble.h"
#include "ManualClock.h"
#include "StatusFixtures.h"
#include "TestEnvironment.h"
#include "queue/QueueLaneModel.h"
#include "queue/QueueManagementController.h"
#include "store/Answers.h"
#include "store/ModelContainer.h"
#include "store/Participant.h"
#include "store/UuidText.h"

#include <QtTest>
#include <map>

using namespace std::chrono_literals;
using OptionalPhase = std::optional<Phase>;
using OptionalPosition = std::optional<qint64>;
using OptionalText = std::optional<QString>;

// Registering Phase lets it be a data-table column and a `QFETCH` type.
Q_DECLARE_METATYPE(Phase)

namespace {

// An HTTP 500 error used as the service's stored refusal; the board's banner is checked against
// its `bannerMessage`.
KorvixError refusal() {
    return KorvixError::httpError(500, QStringLiteral("boom"));
}

} // namespace

class TestQueueBoard : public QObject {
    Q_OBJECT

private slots:
    // A lane takes a new order row by row (never by a reset, which would send a scrolled lane
    // back to its start and make every card anew): the rows end in the new order, and a row
    // that stays keeps its index object through the change.
    void laneChangesRowByRow_data() {
        // Each letter is one participant, and a letter in both strings is the same object, so rows
        // that stay can be tracked across the change.
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("one leaves") << "abcde"
                                    << "abde";
        QTest::newRow("one joins") << "abde"
                                   << "abcde";
        QTest::newRow("moved to the front") << "abcde"
                                            << "dabce";
        QTest::newRow("moved to the back") << "abcde"
                                           << "bcdea";
        // Reversed order with one participant leaving and x and y joining. x is the one card in
        // edit mode, so a joining row must carry its flag.
        QTest::newRow("reversed, one leaves, two join") << "abcde"
                                                        << "xedcyb";
        // Emptied and filled cover removing every row and inserting into an empty lane.
        QTest::newRow("emptied") << "abc"
                                 << "";
        QTest::newRow("filled") << ""
                                << "abc";
    }
    void laneChangesRowByRow() {
        QFETCH(QString, before);
        QFETCH(QString, after);
        // One participant per letter, owned here and never stored, so both lists point at the same
        // objects.
        std::map<QChar, std::unique_ptr<Participant>> people;
        // Builds a lane list from a string, creating a participant the first time its letter
        // appears.
        const auto listOf = [&people](const QString& names) {
            QList<Participant*> list;
            for (const QChar name : names) {
                auto& person = people[name];
                if (!person) {
                    person = std::make_unique<Participant>(QUuid::createUuid(), QString(name),
                                                           Participant::blue(), std::nullopt);
                }
                list.append(person.get());
            }
            return list;
        };
        const QList<Participant*> first = listOf(before);
        const QList<Participant*> second = listOf(after);
        // The flag callback puts only the participant named x into edit mode.
        QueueLaneModel lane(Phase::onboarding, [](const Participant& participant) {
            return QueueLaneModel::CardFlags{.isEditing = participant.name() == "x"};
        });
        lane.setParticipants(first);
        // Persistent indexes follow their rows through inserts, moves and removals, but a reset
        // would invalidate them. So each stayer's index shows whether its row was moved rather
        // than rebuilt.
        QHash<Participant*, QPersistentModelIndex> kept;
        for (int row = 0; row < lane.rowCount(); ++row) {
            kept.insert(first.at(row), QPersistentModelIndex(lane.index(row)));
        }
        QSignalSpy resets(&lane, &QAbstractItemModel::modelReset);
        // `setParticipants` reports true because the order changed.
        QVERIFY(lane.setParticipants(second));
        // No reset is allowed, even for emptying or filling.
        QCOMPARE(resets.count(), 0);
        QCOMPARE(lane.rowCount(), second.size());
        for (int row = 0; row < lane.rowCount(); ++row) {
            const QModelIndex index = lane.index(row);
            QCOMPARE(index.data(QueueLaneModel::ParticipantRole).value<Participant*>(),
                     second.at(row));
            // Each row's edit flag comes from the callback.
            QCOMPARE(index.data(QueueLaneModel::IsEditingRole).toBool(),
                     second.at(row)->name() == "x");
            // A participant that stayed must have its old index now pointing at its new row.
            if (kept.contains(second.at(row))) {
                QCOMPARE(kept.value(second.at(row)).row(), row);
            }
        }
        // Setting the same list again reports no change.
        QVERIFY(!lane.setParticipants(second));
    }

    // The same environment, clock, store and timers as the picker's tests. Unheld calls for stage
    // moves, wearer clearing, main confirmation and presentation markers answer yes, while the
    // recovery timer and status refresh answers stay unset.
    void init() {
        m_environment = std::make_unique<TestEnvironment>();
        m_clock = std::make_unique<SharedManualClock>();
        auto opened = ModelContainer::open();
        QVERIFY2(opened.container, qPrintable(opened.error));
        m_container = std::move(opened.container);
        m_timers = std::make_unique<PhaseTimerStore>(m_clock.get());
        m_service = std::make_unique<KorvixServiceDouble>();
        m_service->stageMove.answer = true;
        m_service->wearerClearing.answer = true;
        m_service->mainConfirmation.answer = true;
        m_service->presentationMarker.answer = true;
        m_board = std::make_unique<QueueManagementController>();
        m_board->setKorvixService(m_service.get());
        m_board->setModelContext(&context());
        m_board->setPhaseTimerStore(m_timers.get());
    }
    // After the board goes and held calls are released, the manual clock is advanced an hour at a
    // time while anything still sleeps on it. This lets pending timers finish before the service,
    // timers and store are destroyed; the 100-round cap ends the loop even if sleepers keep
    // re-arming.
    void cleanup() {
        m_board.reset();
        m_service->releaseHeld();
        for (int round = 0; round < 100 && m_clock->sleeperCount() > 0; ++round) {
            m_clock->advance(1h);
        }
        m_service.reset();
        m_timers.reset();
        m_container.reset();
        m_clock.reset();
        m_environment.reset();
    }

    // Each lane holds its phase's participants in lane order; a change of phase or position
    // reaches the lanes on the next turn of the event loop, once.
    void lanesFollowTheStore() {
        // Positions 3, 1 and none in one lane: the lane orders by position, so 1 comes before 3,
        // and no position comes last.
        Participant* carol = add(QStringLiteral("Carol"), Phase::anticipation, {}, 3);
        Participant* alan = add(QStringLiteral("alan"), Phase::anticipation, {}, 1);
        Participant* bea = add(QStringLiteral("Bea"), Phase::anticipation, {}, std::nullopt);
        Participant* dan = add(QStringLiteral("Dan"), Phase::offboarding, {}, 1);
        // The first fill is explicit; later changes reach the lanes by themselves.
        m_board->updateLanes();
        QCOMPARE(m_board->participants(Phase::anticipation),
                 (QList<Participant*>{alan, carol, bea}));
        QCOMPARE(m_board->participants(Phase::offboarding), QList<Participant*>{dan});
        QVERIFY(m_board->participants(Phase::onboarding).isEmpty());
        // Offboarding cards are always in edit mode.
        QVERIFY(m_board->isEditing(dan));
        QVERIFY(!m_board->isEditing(alan));

        QSignalSpy updated(m_board.get(), &QueueManagementController::lanesUpdated);
        // Two unsaved changes, one of position and one of phase.
        bea->setQueuePosition(0);
        carol->setPhase(Phase::cooldown);
        // Nothing is applied within the setters.
        QCOMPARE(updated.count(), 0);
        // Both changes arrive in one update on a later event-loop turn.
        QTRY_COMPARE(updated.count(), 1);
        // Position 0 now puts it ahead of position 1.
        QCOMPARE(m_board->participants(Phase::anticipation), (QList<Participant*>{bea, alan}));
        QCOMPARE(m_board->participants(Phase::cooldown), QList<Participant*>{carol});
    }

    // A long press puts a card into edit mode; a tap on the board ends it for every card but
    // the offboarding ones.
    void editMode() {
        Participant* ada = add(QStringLiteral("Ada"), Phase::onboarding);
        Participant* dan = add(QStringLiteral("Dan"), Phase::offboarding);
        m_board->updateLanes();
        QueueLaneModel* onboarding = m_board->lane(Phase::onboarding);
        // Each edit-flag change is one `dataChanged` on the lane.
        QSignalSpy flags(onboarding, &QAbstractItemModel::dataChanged);
        m_board->beginEditing(ada);
        QVERIFY(m_board->isEditing(ada));
        QCOMPARE(flags.count(), 1);
        QCOMPARE(onboarding->data(onboarding->index(0), QueueLaneModel::IsEditingRole), true);
        // Ending edit mode clears the onboarding card with one more `dataChanged` and leaves the
        // offboarding card editing.
        m_board->endEditing();
        QVERIFY(!m_board->isEditing(ada));
        QVERIFY(m_board->isEditing(dan));
        QCOMPARE(flags.count(), 2);
        m_board->endEditing(); // an empty set is left alone
        QCOMPARE(flags.count(), 2);
    }

    // The new position is one past the highest other position in the target lane, or 1 in an empty
    // lane: others at 2 and 7 give 8, others at 1 and 2 give 3. A card already at that position in
    // its own lane is left alone and nothing is sent. Any other change is sent, protected only
    // when the phase changes.
    void moveAndSync_data() {
        QTest::addColumn<Phase>("from");
        QTest::addColumn<OptionalPosition>("ownPosition");
        QTest::addColumn<QList<OptionalPosition>>("othersInTarget");
        QTest::addColumn<Phase>("to");
        QTest::addColumn<qint64>("newPosition");
        QTest::addColumn<bool>("isSent");
        QTest::addColumn<bool>("isProtected");
        QTest::newRow("into an empty lane")
            << Phase::onboarding << OptionalPosition(4) << QList<OptionalPosition>{}
            << Phase::anticipation << 1LL << true << true;
        QTest::newRow("after others at 2 and 7")
            << Phase::onboarding << OptionalPosition(9) << QList<OptionalPosition>{2, 7}
            << Phase::anticipation << 8LL << true << true;
        QTest::newRow("back into its own lane, already last")
            << Phase::anticipation << OptionalPosition(3) << QList<OptionalPosition>{1, 2}
            << Phase::anticipation << 3LL << false << false;
        // Position 5 with others at 1 and 2 becomes 3, which is a change, so it is sent, but
        // unprotected since the lane stays the same.
        QTest::newRow("own lane, last with a gap below")
            << Phase::anticipation << OptionalPosition(5) << QList<OptionalPosition>{1, 2}
            << Phase::anticipation << 3LL << true << false;
        // Having no position and getting 1 counts as a change.
        QTest::newRow("own lane without a position")
            << Phase::anticipation << OptionalPosition() << QList<OptionalPosition>{}
            << Phase::anticipation << 1LL << true << false;
    }
    // A drop moves the participant at once; with a device Korvix is told the stage and the new
    // position, protected when the phase changed; nothing is sent when nothing changed.
    void moveAndSync() {
        QFETCH(Phase, from);
        QFETCH(OptionalPosition, ownPosition);
        QFETCH(QList<OptionalPosition>, othersInTarget);
        QFETCH(Phase, to);
        QFETCH(qint64, newPosition);
        QFETCH(bool, isSent);
        QFETCH(bool, isProtected);
        // The others have no device, so only the moved participant's calls reach the service.
        for (const OptionalPosition& position : othersInTarget) {
            add(QStringLiteral("Other"), to, {}, position);
        }
        // Device 7 and code P-1, so the move is sent and its reference can be checked.
        Participant* ada = add(QStringLiteral("Ada"), from, 7, ownPosition, QStringLiteral("P-1"));
        m_board->updateLanes();

        // The preview shows while dragging over the target lane.
        m_board->updateDrag(ada, 300, dropY(to));
        QVERIFY(m_board->showsDragPreview());
        // Dropping at the target lane's centre on a board of full height moves the card there.
        m_board->endDrag(ada, dropY(to), boardHeight);
        QVERIFY(!m_board->showsDragPreview());
        QCOMPARE(ada->phase(), to);
        QCOMPARE(ada->queuePosition(), OptionalPosition(newPosition));
        // The move is saved at once, without waiting for the service.
        QVERIFY(!context().hasChanges());
        QCOMPARE(m_service->stageMove.calls.size(), isSent ? 1 : 0);
        QCOMPARE(m_service->protectionCalls.size(), isProtected ? 1 : 0);
        if (isSent) {
            const auto& call = m_service->stageMove.calls.first();
            QCOMPARE(call.deviceId, 7);
            QCOMPARE(call.to, to);
            QCOMPARE(call.queuePosition, OptionalPosition(newPosition));
            // The code fills the first two reference fields and the name the third.
            QCOMPARE(call.participant,
                     (ParticipantReference{QStringLiteral("P-1"), QStringLiteral("P-1"),
                                           QStringLiteral("Ada")}));
            // The accepted move is followed by a refresh.
            QCOMPARE(m_service->statusRefresh.calls.size(), 1);
        }
    }

    // A participant without a device moves locally only; a drop outside the board moves nothing.
    void movesWithoutKorvix() {
        Participant* ada = add(QStringLiteral("Ada"), Phase::onboarding);
        m_board->updateLanes();
        // With no device the card moves locally, and no stage move is sent.
        m_board->endDrag(ada, dropY(Phase::cooldown), boardHeight);
        QCOMPARE(ada->phase(), Phase::cooldown);
        QVERIFY(m_service->stageMove.calls.isEmpty());

        // One pixel below the board counts as outside.
        m_board->updateDrag(ada, 10, boardHeight + 1);
        m_board->endDrag(ada, boardHeight + 1, boardHeight);
        QCOMPARE(ada->phase(), Phase::cooldown);
        // A drop outside still ends the preview.
        QVERIFY(!m_board->showsDragPreview());
        m_board->endDrag(ada, 10, 0); // a board of no height
        QCOMPARE(ada->phase(), Phase::cooldown);
    }

    // Moving into anticipation starts its timer, moving out clears it.
    void movesCarryTheAnticipationTimer() {
        Participant* ada = add(QStringLiteral("Ada"), Phase::onboarding);
        m_board->updateLanes();
        m_board->endDrag(ada, dropY(Phase::anticipation), boardHeight);
        // The anticipation timer ends 120000 ms, two minutes, after the move by the manual clock.
        QCOMPARE(m_timers->endTimesByPhaseAndParticipant()[Phase::anticipation].value(ada->id()),
                 m_clock->nowMs() + 120000);
        m_board->endDrag(ada, dropY(Phase::presentation), boardHeight);
        // Leaving for presentation removes the entry rather than leaving an ended one behind.
        QVERIFY(
            !m_timers->endTimesByPhaseAndParticipant()[Phase::anticipation].contains(ada->id()));
    }

    // A refused move is undone (a position of none restored as none), its protection dropped
    // and the status refreshed; the reason is the service's error in the banner.
    void refusedMoveIsReverted() {
        // Device 7 so the move is sent, and no position, to check that none is restored as none.
        Participant* ada = add(QStringLiteral("Ada"), Phase::onboarding, 7, std::nullopt);
        m_board->updateLanes();
        m_service->stageMove.holds = true;
        // The move shows locally at once, and its anticipation phase is protected for device 7
        // while the call is pending.
        m_board->endDrag(ada, dropY(Phase::anticipation), boardHeight);
        QCOMPARE(ada->phase(), Phase::anticipation);
        QCOMPARE(m_service->protectedPhases.value(7), Phase::anticipation);
        // Both stored errors are set to the refusal before the answer, so the banner has the
        // service's error to show.
        m_service->setLastStageMoveError(refusal());
        m_service->setLastSubmissionError(refusal());
        QVERIFY(m_service->stageMove.resume(false));
        // The refusal restores the phase and the absent position, drops the protection and the new
        // anticipation timer, asks for one refresh and saves.
        QCOMPARE(ada->phase(), Phase::onboarding);
        QCOMPARE(ada->queuePosition(), OptionalPosition());
        QVERIFY(!m_service->protectedPhases.contains(7));
        QVERIFY(
            !m_timers->endTimesByPhaseAndParticipant()[Phase::anticipation].contains(ada->id()));
        QCOMPARE(m_service->statusRefresh.calls.size(), 1);
        QCOMPARE(m_board->errorMessage(), OptionalText(refusal().bannerMessage()));
        QVERIFY(!context().hasChanges());
        // The lanes reflect the undo too.
        QCOMPARE(m_board->participants(Phase::onboarding), QList<Participant*>{ada});
    }

    // A refusal that arrives after a later move of the same card leaves the card where the
    // later move put it, and that move keeps its protection.
    void refusalOfAnEarlierMoveKeepsTheLaterOne() {
        Participant* ada = add(QStringLiteral("Ada"), Phase::onboarding, 7, std::nullopt);
        m_board->updateLanes();
        m_service->stageMove.holds = true;
        // Two moves, both left pending; the protection follows the later one.
        m_board->endDrag(ada, dropY(Phase::anticipation), boardHeight);
        m_board->endDrag(ada, dropY(Phase::presentation), boardHeight);
        QCOMPARE(m_service->protectedPhases.value(7), Phase::presentation);
        // One refusal arrives while the later move is still pending, and the card and the later
        // protection stay.
        QVERIFY(m_service->stageMove.resume(false));
        QCOMPARE(ada->phase(), Phase::presentation);
        QCOMPARE(m_service->protectedPhases.value(7), Phase::presentation);
        // The remaining answer, a success, leaves the card where it is.
        QVERIFY(m_service->stageMove.resume(true));
        QCOMPARE(ada->phase(), Phase::presentation);
    }

    // For each cause, where the card lands after leaving its lane: a host status moves it to
    // cooldown, another writer moves it to offboarding (waited for or not), and a refused move is
    // undone.
    void dragEndsWhenItsCardLeavesItsLane_data() {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<Phase>("landsIn");
        QTest::newRow("a status from Korvix") << "status" << Phase::cooldown;
        // The root screen's move at the end of the recovery timer, say.
        QTest::newRow("another writer") << "writer" << Phase::offboarding;
        // Here the release comes before the lanes have followed the change.
        QTest::newRow("another writer, dropped before the lanes follow")
            << "writer, drop at once" << Phase::offboarding;
        // The card, held in presentation by a pending move, goes back to anticipation when that
        // move is refused.
        QTest::newRow("a refused move undone") << "refusal" << Phase::anticipation;
    }
    // A card whose participant leaves the lane it was picked up in while it is dragged: the
    // drag ends then (the card's cell in that lane goes, and its handler with it), the card shows
    // in its new lane, and the release that still comes drops nothing.
    void dragEndsWhenItsCardLeavesItsLane() {
        QFETCH(QString, cause);
        QFETCH(Phase, landsIn);
        // Device 6, position 1, in anticipation.
        Participant* ada = add(QStringLiteral("Ada"), Phase::anticipation, 6, 1);
        // Shown, so published statuses are reconciled.
        m_board->appear();
        // A status that agrees with the local record, so nothing moves yet.
        m_service->publishStatus(statusOf({}, {hostOf(ada, Phase::anticipation)}));
        if (cause == "refusal") {
            // Moved to the active lane; Korvix has not answered yet when the card is picked up
            // there again.
            m_service->stageMove.holds = true;
            // The pending move leaves it in presentation, where it is picked up.
            m_board->endDrag(ada, dropY(Phase::presentation), boardHeight);
        }
        const Phase pickedUpIn = ada->phase();
        // A gesture id of 0 would mean nothing was picked up.
        const int gesture = m_board->beginCardDrag(ada, 300, dropY(pickedUpIn));
        QVERIFY(gesture != 0);
        // A move within the same lane, enough to count as dragging.
        m_board->moveCardDrag(gesture, 300, dropY(pickedUpIn) + 10);
        QCOMPARE(m_board->draggedParticipant(), ada);
        QVERIFY(m_board->showsDragPreview());
        // Counted now, so the held move of the refusal row does not count against the release.
        const qsizetype movesBefore = m_service->stageMove.calls.size();

        if (cause == "status") {
            // The host reports the participant in cooldown.
            m_service->publishStatus(statusOf({}, {hostOf(ada, Phase::cooldown)}));
        } else if (cause == "refusal") {
            QVERIFY(m_service->stageMove.resume(false));
        } else {
            // A local write and save outside the board.
            ada->setPhase(Phase::offboarding);
            QVERIFY(context().save().ok());
            if (cause == "writer") {
                // Waits until the lanes show the new phase.
                QTRY_COMPARE(m_board->participants(Phase::offboarding), QList<Participant*>{ada});
            }
        }
        QCOMPARE(ada->phase(), landsIn);
        // In the drop-at-once row the lanes have not followed yet, so the drag state is not
        // checked before the release.
        if (cause != "writer, drop at once") {
            QVERIFY(!m_board->showsDragPreview());
            QCOMPARE(m_board->draggedParticipant(), nullptr);
            // In the new lane the card appears undragged.
            QueueLaneModel* lane = m_board->lane(landsIn);
            QCOMPARE(lane->participants(), QList<Participant*>{ada});
            QCOMPARE(lane->data(lane->index(0), QueueLaneModel::IsDraggedRole), false);
        }

        // The release over onboarding, which would otherwise be a move, changes nothing and sends
        // nothing.
        m_board->dropCardDrag(gesture, 300, dropY(Phase::onboarding), boardHeight);
        QCOMPARE(ada->phase(), landsIn);
        QCOMPARE(m_service->stageMove.calls.size(), movesBefore);
        QVERIFY(!m_board->showsDragPreview());
        // In every row the lanes end with the card in its new lane.
        QTRY_COMPARE(m_board->participants(landsIn), QList<Participant*>{ada});
    }

    // Two cards dragged at once (two fingers): each drops at its own point, and the preview
    // follows the one moved last until it too is let go.
    void twoDragsDropAtTheirOwnPoints() {
        // No devices, so drops move the cards locally only.
        Participant* ada = add(QStringLiteral("Ada"), Phase::onboarding, std::nullopt, 1);
        Participant* bo = add(QStringLiteral("Bo"), Phase::onboarding, std::nullopt, 2);
        m_board->updateLanes();
        const int adaDrag = m_board->beginCardDrag(ada, 100, dropY(Phase::onboarding));
        const int boDrag = m_board->beginCardDrag(bo, 300, dropY(Phase::onboarding));
        // Each gesture gets its own id.
        QVERIFY(adaDrag != boDrag);
        m_board->moveCardDrag(adaDrag, 100, dropY(Phase::anticipation));
        m_board->moveCardDrag(boDrag, 300, dropY(Phase::cooldown));
        // The preview and its location follow the gesture moved last.
        QCOMPARE(m_board->draggedParticipant(), bo);
        QCOMPARE(m_board->dragLocation(), std::optional(QPointF(300, dropY(Phase::cooldown))));

        // Dropping one gesture moves only its card; the other card is still dragged and previewed.
        m_board->dropCardDrag(adaDrag, 100, dropY(Phase::anticipation), boardHeight);
        QCOMPARE(ada->phase(), Phase::anticipation);
        QCOMPARE(bo->phase(), Phase::onboarding);
        QCOMPARE(m_board->draggedParticipant(), bo);
        m_board->dropCardDrag(boDrag, 300, dropY(Phase::cooldown), boardHeight);
        QCOMPARE(bo->phase(), Phase::cooldown);
        // The preview ends with the last gesture.
        QVERIFY(!m_board->showsDragPreview());
        // A gesture that has ended drops nothing again.
        m_board->dropCardDrag(adaDrag, 100, dropY(Phase::offboarding), boardHeight);
        QCOMPARE(ada->phase(), Phase::anticipation);
    }

    // Only an offboarding participant gets the stop-recording title; no participant, onboarding
    // and cooldown share the plain one.
    void deleteAlertTitles_data() {
        QTest::addColumn<OptionalPhase>("phase");
        QTest::addColumn<QString>("title");
        const QString plain = QStringLiteral("Are you sure you want to delete this participant?");
        QTest::newRow("no participant") << OptionalPhase() << plain;
        QTest::newRow("onboarding") << OptionalPhase(Phase::onboarding) << plain;
        QTest::newRow("cooldown") << OptionalPhase(Phase::cooldown) << plain;
        QTest::newRow("offboarding")
            << OptionalPhase(Phase::offboarding)
            << QStringLiteral("Are you sure you want to stop recording and remove this "
                              "participant from the queue?");
    }
    void deleteAlertTitles() {
        QFETCH(OptionalPhase, phase);
        QFETCH(QString, title);
        // Without a phase no delete is requested, so the title is the one shown with nothing
        // pending.
        if (phase) {
            m_board->requestDelete(add(QStringLiteral("Ada"), *phase));
            QVERIFY(m_board->showAlert());
        }
        QCOMPARE(m_board->deleteAlertTitle(), title);
        // The message is static and the same for every row.
        QCOMPARE(QueueManagementController::deleteAlertMessage(),
                 QStringLiteral("If you confirm, this participant and any answers stored only on "
                                "this tablet will be deleted."));
    }

    // "Cancel" only closes the alert.
    void cancelledDeletionChangesNothing() {
        // Device 3, so a confirmed deletion would have called the service.
        Participant* ada = add(QStringLiteral("Ada"), Phase::onboarding, 3);
        m_board->updateLanes();
        m_board->beginEditing(ada);
        m_board->requestDelete(ada);
        m_board->cancelDeleteAlert();
        QVERIFY(!m_board->showAlert());
        // Cancelling keeps the participant as the one to be deleted and keeps its edit mode.
        QCOMPARE(m_board->participantToBeDeleted(), ada);
        QVERIFY(m_board->isEditing(ada));
        QVERIFY(m_service->wearerClearing.calls.isEmpty());
        QCOMPARE(names(), QStringList{"Ada"});
    }

    // The device column reuses the optional number type of positions.
    void deletion_data() {
        QTest::addColumn<OptionalPosition>("device");
        QTest::addColumn<bool>("korvixAccepts");
        QTest::addColumn<bool>("isDeleted");
        QTest::addColumn<QString>("banner");
        QTest::newRow("no device") << OptionalPosition() << false << true << "";
        QTest::newRow("Korvix accepts") << OptionalPosition(4) << true << true << "";
        QTest::newRow("Korvix refuses")
            << OptionalPosition(4) << false << false
            << "Couldn't remove the participant from Korvix. Kept the local copy.";
    }
    // "Confirm": a participant without a device goes at once, one with a device once Korvix has
    // cleared its wearer; its answer sets go with it. A refusal keeps it and says so.
    void deletion() {
        QFETCH(OptionalPosition, device);
        QFETCH(bool, korvixAccepts);
        QFETCH(bool, isDeleted);
        QFETCH(QString, banner);
        // A device per row, position 2, an anticipation timer and one saved answer set, to check
        // what goes with the participant.
        Participant* ada = add(QStringLiteral("Ada"), Phase::anticipation, device, 2);
        m_timers->startTimer(ada, Phase::anticipation, m_clock->nowMs(), true);
        auto* answers = new Answers(QUuid::createUuid(), {});
        ada->setQuestionnaire1(answers);
        QVERIFY(context().save().ok());
        m_board->updateLanes();
        m_board->beginEditing(ada);
        // The clearing stays unanswered until resumed.
        m_service->wearerClearing.holds = true;

        m_board->requestDelete(ada);
        // Confirming closes the alert and ends edit mode at once.
        m_board->confirmDeleteAlert();
        QVERIFY(!m_board->showAlert());
        QVERIFY(!m_board->isEditing(ada));
        // A second confirmation while Korvix is asked does nothing.
        m_board->confirmDelete(ada);
        // One clearing call with a device, none without.
        QCOMPARE(m_service->wearerClearing.calls.size(), device ? 1 : 0);
        if (device) {
            QCOMPARE(m_service->wearerClearing.calls.first(), *device);
            // While pending, the participant is marked deleting by id and is still stored.
            QVERIFY(m_board->isDeleting(ada->id()));
            QCOMPARE(names(), QStringList{"Ada"});
            QVERIFY(m_service->wearerClearing.resume(korvixAccepts));
        }
        QVERIFY(!m_board->isDeleting(ada->id()));
        QCOMPARE(ada->isDeleted(), isDeleted);
        // The answer set shares the participant's fate: deleted with it, kept with it on a
        // refusal.
        QCOMPARE(answers->isDeleted(), isDeleted);
        QCOMPARE(context().fetchAll<Answers>().size(), isDeleted ? 0 : 1);
        // The text is empty when there is nothing to show.
        QCOMPARE(m_board->errorMessageText(), banner);
        QVERIFY(!context().hasChanges());
        QCOMPARE(m_board->participants(Phase::anticipation).size(), isDeleted ? 0 : 1);
        // The anticipation timer entry goes only with a deletion.
        QCOMPARE(m_timers->endTimesByPhaseAndParticipant()[Phase::anticipation].contains(ada->id()),
                 !isDeleted);
        // A refresh follows only an accepted clearing.
        QCOMPARE(m_service->statusRefresh.calls.size(), device && korvixAccepts ? 1 : 0);
    }

    // The removal outlives the board, and meets a participant that a reconciliation deleted
    // meanwhile without deleting it twice; its answer sets still go.
    void removalOutlivesTheBoard() {
        // Device 4, so the deletion waits on the service.
        Participant* ada = add(QStringLiteral("Ada"), Phase::onboarding, 4);
        auto* answers = new Answers(QUuid::createUuid(), {});
        ada->setQuestionnaire2(answers);
        QVERIFY(context().save().ok());
        m_board->updateLanes();
        m_service->wearerClearing.holds = true;
        m_board->requestDelete(ada);
        m_board->confirmDeleteAlert();
        // A status without it: the pass deletes it and unlinks its answers.
        m_board->appear();
        m_service->publishStatus(StatusFixture{.tsMs = m_clock->nowMs()}.toJson());
        QVERIFY(ada->isDeleted());
        QVERIFY(!answers->isDeleted());
        // The board is destroyed before the clearing answers.
        m_board.reset();
        QVERIFY(m_service->wearerClearing.resume(true));
        // The success still deletes the answer set, without deleting the already deleted
        // participant again, and saves.
        QVERIFY(answers->isDeleted());
        QVERIFY(context().fetchAll<Answers>().isEmpty());
        QVERIFY(!context().hasChanges());
    }

    // A presentation started here: stamped, confirmed on Korvix, timed for 120 s on the clock,
    // then one end marker and "Presented".
    void localPresentationSendsOneEndMarker() {
        // Positions 1 and 2 make the first participant the one started; both have devices.
        Participant* ada = add(QStringLiteral("Ada"), Phase::presentation, 6, 1, "P-6");
        add(QStringLiteral("Bo"), Phase::presentation, 8, 2);
        m_board->updateLanes();
        QVERIFY(m_board->showsPresentingButton());
        QCOMPARE(m_board->presentingButtonText(), QStringLiteral("Start presenting"));
        QVERIFY(m_board->canStartPresenting());
        const qint64 start = m_clock->nowMs();

        // Stamps the start from the clock, sets the end 120000 ms later, and asks for a main
        // confirmation of 120 s on device 6.
        m_board->startPresentingFirst();
        QCOMPARE(ada->presentationStartedAtMs(), OptionalPosition(start));
        QCOMPARE(m_board->presentingParticipant(), ada);
        QCOMPARE(m_board->presentationEndsAtMs(), OptionalPosition(start + 120000));
        QVERIFY(m_board->presentationShouldSendEndMarker());
        QCOMPARE(m_board->presentationStatusMessage(), OptionalText("Presentation timer started"));
        QCOMPARE(m_board->presentingButtonText(), QStringLiteral("Presenting..."));
        QVERIFY(!m_board->canStartPresenting());
        QCOMPARE(m_service->mainConfirmation.calls.size(), 1);
        QCOMPARE(m_service->mainConfirmation.calls.first().deviceId, 6);
        QCOMPARE(m_service->mainConfirmation.calls.first().durationSeconds, 120);
        QCOMPARE(m_service->mainConfirmation.calls.first().participant,
                 (ParticipantReference{"P-6", QStringLiteral("P-6"), "Ada"}));
        // A second press does nothing.
        m_board->startPresentingFirst();
        QCOMPARE(m_service->mainConfirmation.calls.size(), 1);

        // One millisecond short of the end sends nothing; the last millisecond sends the one
        // marker.
        m_clock->advance(119999ms);
        QVERIFY(m_service->presentationMarker.calls.isEmpty());
        m_clock->advance(1ms);
        QCOMPARE(m_service->presentationMarker.calls.size(), 1);
        const auto& marker = m_service->presentationMarker.calls.first();
        QCOMPARE(marker.event, PresentationMarkerEvent::presentationEnded);
        QCOMPARE(marker.deviceId, 6);
        // Both the planned and the elapsed seconds are 120.
        QCOMPARE(marker.durationSeconds, OptionalPosition(120));
        QCOMPARE(marker.elapsedSeconds, OptionalPosition(120));
        QCOMPARE(marker.participant, (ParticipantReference{"P-6", QStringLiteral("P-6"), "Ada"}));
        QCOMPARE(m_board->presentingParticipant(), nullptr);
        QCOMPARE(m_board->presentationStatusMessage(), OptionalText("Presentation ended"));
        QCOMPARE(m_board->presentingButtonText(), QStringLiteral("Presented"));
        QVERIFY(!m_board->canStartPresenting());
        // Ten more minutes send no second marker.
        m_clock->advance(10min);
        QCOMPARE(m_service->presentationMarker.calls.size(), 1);
    }

    // The stamp is dropped only when the confirmation is refused; a move out or a removal by
    // reconciliation keeps it.
    void presentationEndsWithoutMarker_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<OptionalText>("statusMessage");
        QTest::addColumn<bool>("keepsStamp");
        QTest::newRow("moved out of the lane") << "move" << OptionalText() << true;
        QTest::newRow("confirm refused")
            << "refuse" << OptionalText("Presentation could not be started") << false;
        QTest::newRow("removed by a reconciliation") << "prune" << OptionalText() << true;
    }
    // A cancelled timer never sends its end marker.
    void presentationEndsWithoutMarker() {
        QFETCH(QString, how);
        QFETCH(OptionalText, statusMessage);
        QFETCH(bool, keepsStamp);
        Participant* ada = add(QStringLiteral("Ada"), Phase::presentation, 6, 1);
        m_board->updateLanes();
        // Shown, so the prune row's status is reconciled.
        m_board->appear();
        // The confirmation stays pending, so each cause ends a presentation still waiting on it.
        m_service->mainConfirmation.holds = true;
        m_board->startPresentingFirst();
        QVERIFY(m_board->presentingParticipant());
        if (how == "move") {
            // Moves it out to cooldown.
            m_board->endDrag(ada, dropY(Phase::cooldown), boardHeight);
        } else if (how == "refuse") {
            m_service->mainConfirmation.resume(false);
        } else {
            // A status naming no one deletes the participant.
            m_service->publishStatus(StatusFixture{.tsMs = m_clock->nowMs()}.toJson());
            QVERIFY(ada->isDeleted());
        }
        QVERIFY(!m_board->presentingParticipantID());
        QCOMPARE(m_board->presentationStatusMessage(), statusMessage);
        QCOMPARE(ada->presentationStartedAtMs().has_value(), keepsStamp);
        // Three minutes is past the 120 s end, so any timer left would have sent its marker by
        // now.
        m_clock->advance(3min);
        QVERIFY(m_service->presentationMarker.calls.isEmpty());
    }

    // Starting a participant without a device stamps nothing.
    void presentingWithoutDevice() {
        Participant* ada = add(QStringLiteral("Ada"), Phase::presentation);
        m_board->updateLanes();
        // With no device the message says so, and no stamp, confirmation or button change follows.
        m_board->startPresentingFirst();
        QCOMPARE(m_board->presentationStatusMessage(), OptionalText("No device assigned"));
        QVERIFY(!ada->presentationStartedAtMs());
        QCOMPARE(m_board->presentingButtonText(), QStringLiteral("Start presenting"));
        QVERIFY(m_service->mainConfirmation.calls.isEmpty());
    }

    // The reported presentation started 30 s ago and ends in 90 s; a main confirmation 20 s ago
    // ends in 120 − 20 = 100 s. `offsetMs` moves the clock before the status arrives, so an offset
    // equal to the remaining time means it is over and not adopted. Outside the presentation lane
    // nothing is adopted.
    void adoption_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("inPresentationLane");
        QTest::addColumn<qint64>("offsetMs");
        QTest::addColumn<bool>("isAdopted");
        QTest::addColumn<qint64>("endsInMs");
        QTest::newRow("participant presentation")
            << "participant" << true << 0LL << true << 90000LL;
        QTest::newRow("device presentation") << "device" << true << 0LL << true << 90000LL;
        QTest::newRow("main confirmed") << "confirmed" << true << 0LL << true << 100000LL;
        QTest::newRow("outside the presentation lane")
            << "participant" << false << 0LL << false << 0LL;
        QTest::newRow("presentation over") << "participant" << true << 90000LL << false << 0LL;
        QTest::newRow("confirmed over") << "confirmed" << true << 100000LL << false << 0LL;
    }
    // A presentation Korvix reports is adopted: its end, its start stamp, no end marker.
    void adoption() {
        QFETCH(QString, source);
        QFETCH(bool, inPresentationLane);
        QFETCH(qint64, offsetMs);
        QFETCH(bool, isAdopted);
        QFETCH(qint64, endsInMs);
        // Fixed before the clock moves, so the fixture times stay relative to the start.
        const qint64 now = m_clock->nowMs();
        Participant* ada = add(QStringLiteral("Ada"), Phase::presentation, 6, 1);
        const Phase phase = inPresentationLane ? Phase::presentation : Phase::cooldown;
        const PresentationFixture presentation{
            .startedMs = now - 30000, .durationSeconds = 120, .endsMs = now + 90000};
        // The host places the participant in the row's phase.
        ParticipantFixture host = hostOf(ada, phase);
        DeviceFixture device{.deviceId = 6};
        if (source == "participant") {
            host.presentation = presentation;
        } else if (source == "device") {
            device.presentation = presentation;
        } else {
            // Only a confirmation time, with no reported presentation.
            host.mainConfirmedMs = now - 20000;
        }
        m_clock->advance(std::chrono::milliseconds(offsetMs));
        m_board->appear();
        // The board appears first, so the status is reconciled.
        m_service->publishStatus(statusOf({device}, {host}));
        // The phase follows the host in every row.
        QCOMPARE(ada->phase(), phase);
        QCOMPARE(m_board->presentingParticipant(), isAdopted ? ada : nullptr);
        if (!isAdopted) {
            QVERIFY(!ada->presentationStartedAtMs());
            return;
        }
        // The end is the reported one, or the confirmation time plus 120 s.
        QCOMPARE(m_board->presentationEndsAtMs(), OptionalPosition(now + endsInMs));
        QVERIFY(!m_board->presentationShouldSendEndMarker());
        // The stamp is the end less 120 s: now − 30000 for a reported presentation, and the
        // confirmation time, now − 20000, for a confirmed one.
        QCOMPARE(ada->presentationStartedAtMs(), OptionalPosition(now + endsInMs - 120000));
        QCOMPARE(m_board->presentingButtonText(), QStringLiteral("Presenting..."));
        // At its end the adopted presentation finishes with its message and, not having started
        // here, sends no marker.
        m_clock->advance(std::chrono::milliseconds(endsInMs));
        QVERIFY(!m_board->presentingParticipant());
        QCOMPARE(m_board->presentationStatusMessage(), OptionalText("Presentation ended"));
        QVERIFY(m_service->presentationMarker.calls.isEmpty());
    }

    // A presentation reported for another participant replaces the one started here; the
    // replaced one gets its end marker then, once, with the time it ran.
    void replacedLocalPresentationGetsItsMarker() {
        const qint64 now = m_clock->nowMs();
        Participant* ada = add(QStringLiteral("Ada"), Phase::presentation, 6, 1, "P-6");
        Participant* bo = add(QStringLiteral("Bo"), Phase::presentation, 8, 2, "P-8");
        // Shown, with a status matching both participants, so reconciliation moves nothing.
        m_board->appear();
        m_service->publishStatus(
            statusOf({}, {hostOf(ada, Phase::presentation), hostOf(bo, Phase::presentation)}));
        // Position 1 makes the first participant the one started locally.
        m_board->startPresentingFirst();
        QCOMPARE(m_board->presentingParticipant(), ada);
        m_clock->advance(45s);
        ParticipantFixture boHost = hostOf(bo, Phase::presentation);
        // The other participant's reported presentation, ending 130 s after the test's start.
        boHost.presentation =
            PresentationFixture{.startedMs = now, .durationSeconds = 120, .endsMs = now + 130000};
        const Json status = statusOf({}, {hostOf(ada, Phase::presentation), boHost});
        // Adopting it replaces the local one at once.
        m_service->publishStatus(status);
        QCOMPARE(m_board->presentingParticipant(), bo);
        QVERIFY(!m_board->presentationShouldSendEndMarker());
        QCOMPARE(m_service->presentationMarker.calls.size(), 1);
        const auto& marker = m_service->presentationMarker.calls.first();
        QCOMPARE(marker.event, PresentationMarkerEvent::presentationEnded);
        QCOMPARE(marker.deviceId, 6);
        QCOMPARE(marker.participant.participantId, QStringLiteral("P-6"));
        // Elapsed is the 45 s the local presentation ran, not its planned 120.
        QCOMPARE(marker.elapsedSeconds, OptionalPosition(45));
        // Adopted again on the next revision: no second marker, none from any timer.
        m_service->publishStatus(status);
        m_clock->advance(10min);
        QCOMPARE(m_service->presentationMarker.calls.size(), 1);
        QCOMPARE(m_board->presentationStatusMessage(), OptionalText("Presentation ended"));
    }

    void deletingThePresenterSendsItsEndMarker_data() {
        QTest::addColumn<bool>("hasDevice");
        QTest::addColumn<bool>("korvixClears");
        QTest::addColumn<qint64>("elapsedSeconds");
        // The card's own device went meanwhile: deleted at once, the marker names the device
        // the presentation ran on.
        QTest::newRow("without a device any more") << false << false << 30LL;
        QTest::newRow("Korvix clears the wearer") << true << true << 30LL;
        // The participant stays, and so does its timer, which sends the marker at its end.
        QTest::newRow("Korvix refuses") << true << false << 120LL;
    }
    // Deleting the participant whose presentation was started here ends it with the one end
    // marker it owes, at once; the timer, gone with it, sends none later.
    void deletingThePresenterSendsItsEndMarker() {
        QFETCH(bool, hasDevice);
        QFETCH(bool, korvixClears);
        QFETCH(qint64, elapsedSeconds);
        Participant* ada = add(QStringLiteral("Ada"), Phase::presentation, 6, 1, "P-6");
        m_board->updateLanes();
        // Started locally, then run for 30 s.
        m_board->startPresentingFirst();
        QCOMPARE(m_board->presentingParticipant(), ada);
        m_clock->advance(30s);
        if (!hasDevice) {
            // With the device cleared and saved, the deletion needs no clearing call and goes at
            // once, yet the marker still names device 6, where the presentation ran.
            ada->setDeviceID(std::nullopt);
            QVERIFY(context().save().ok());
        }
        // Unheld, so the clearing answers at once.
        m_service->wearerClearing.answer = korvixClears;
        m_board->requestDelete(ada);
        m_board->confirmDeleteAlert();
        // Ten minutes covers the 120 s end. In the refused row the surviving timer fires then with
        // 120 elapsed; the other rows sent their marker at deletion with 30.
        m_clock->advance(10min);
        QCOMPARE(m_service->presentationMarker.calls.size(), 1);
        const auto& marker = m_service->presentationMarker.calls.first();
        QCOMPARE(marker.event, PresentationMarkerEvent::presentationEnded);
        QCOMPARE(marker.deviceId, 6);
        QCOMPARE(marker.participant, (ParticipantReference{"P-6", QStringLiteral("P-6"), "Ada"}));
        QCOMPARE(marker.durationSeconds, OptionalPosition(120));
        QCOMPARE(marker.elapsedSeconds, OptionalPosition(elapsedSeconds));
        // In every row the board no longer presents anyone.
        QVERIFY(!m_board->presentingParticipantID());
        QCOMPARE(ada->isDeleted(), !hasDevice || korvixClears);
    }

    // Only a running answer with a start time stamps the participant. A stopped timer, a missing
    // start, a failed request (no answer) or a move out before the answer all leave it unstamped.
    void recoveryTimer_data() {
        QTest::addColumn<std::optional<KorvixTimerState>>("answer");
        QTest::addColumn<bool>("movedAwayMeanwhile");
        QTest::addColumn<bool>("isStamped");
        // For the countdown of 1:55 checked later, the manual clock must read 5 s after this
        // start: 120 s less 5 s leaves 115 s.
        const qint64 startedAt = 1'700'000'000'000 - 5000;
        QTest::newRow("running") << std::optional(KorvixTimerState{startedAt, 120000, 115000, true})
                                 << false << true;
        QTest::newRow("not running")
            << std::optional(KorvixTimerState{startedAt, 120000, 0, false}) << false << false;
        QTest::newRow("no start time")
            << std::optional(KorvixTimerState{std::nullopt, 120000, 120000, true}) << false
            << false;
        QTest::newRow("failed request") << std::optional<KorvixTimerState>() << false << false;
        QTest::newRow("moved out meanwhile")
            << std::optional(KorvixTimerState{startedAt, 120000, 115000, true}) << true << false;
    }
    // "Start resting" asks Korvix for its recovery timer; a running start stamps the
    // participant for good and starts the cooldown countdown.
    void recoveryTimer() {
        QFETCH(std::optional<KorvixTimerState>, answer);
        QFETCH(bool, movedAwayMeanwhile);
        QFETCH(bool, isStamped);
        Participant* ada = add(QStringLiteral("Ada"), Phase::cooldown, 6, 1);
        m_board->updateLanes();
        QCOMPARE(m_board->cooldownCountdownText(), QStringLiteral("(timer not started)"));
        QCOMPARE(m_board->restingButtonText(), QStringLiteral("Start resting"));
        // The request stays pending.
        m_service->recoveryTimer.holds = true;
        m_board->startRestingFirst();
        // A second press while pending asks nothing more; the only call asked for 120 s.
        m_board->startRestingFirst();
        QCOMPARE(m_service->recoveryTimer.calls, QList<qint64>{120});
        QCOMPARE(m_board->restingButtonText(), QStringLiteral("Starting..."));
        QVERIFY(!m_board->canStartResting());
        if (movedAwayMeanwhile) {
            // Moved out of cooldown before the answer arrives.
            m_board->endDrag(ada, dropY(Phase::offboarding), boardHeight);
        }
        QVERIFY(m_service->recoveryTimer.resume(answer));
        // Afterwards no request is pending for it in any row.
        QVERIFY(!m_board->isRequestingRecoveryTimer(ada->id()));
        QCOMPARE(ada->recoveryTimerStartedAtMs().has_value(), isStamped);
        if (!isStamped) {
            // Still in cooldown, the button is back to its start state; after a move out the
            // button is not checked.
            if (!movedAwayMeanwhile) {
                QCOMPARE(m_board->restingButtonText(), QStringLiteral("Start resting"));
                QVERIFY(m_board->canStartResting());
            }
            return;
        }
        // The stamp is the start the answer reported.
        QCOMPARE(ada->recoveryTimerStartedAtMs(), answer->startedAtMs);
        QCOMPARE(m_board->restingButtonText(), QStringLiteral("Resting..."));
        QVERIFY(!m_board->canStartResting());
        // The stamp is saved.
        QVERIFY(!context().hasChanges());
        QCOMPARE(m_board->cooldownCountdownText(), QStringLiteral("(1:55 remaining)"));
        QVERIFY(m_board->isCooldownTimerRunning());
    }

    // Without a device nothing is asked.
    void restingWithoutDevice() {
        add(QStringLiteral("Ada"), Phase::cooldown);
        m_board->updateLanes();
        // With no device no request is made, and the button is unchanged.
        m_board->startRestingFirst();
        QVERIFY(m_service->recoveryTimer.calls.isEmpty());
        QCOMPARE(m_board->restingButtonText(), QStringLiteral("Start resting"));
    }

    // The countdown shows the earliest-ending timer of the lane and is redrawn once a second on
    // the clock, without touching the lanes.
    void countdownTicks() {
        Participant* ada = add(QStringLiteral("Ada"), Phase::cooldown, 6, 1);
        Participant* bo = add(QStringLiteral("Bo"), Phase::cooldown, 8, 2);
        // Started 60 s and 10 s ago; the first ends soonest, with 120 − 60 = 60 s left.
        ada->setRecoveryTimerStartedAtMs(m_clock->nowMs() - 60000);
        bo->setRecoveryTimerStartedAtMs(m_clock->nowMs() - 10000);
        // Appearing fills the lanes itself, so no `updateLanes` is needed.
        m_board->appear();
        QCOMPARE(m_board->cooldownCountdownText(), QStringLiteral("(1:00 remaining)"));
        QSignalSpy lanes(m_board.get(), &QueueManagementController::lanesUpdated);
        // One second later it reads 0:59; another 60 s would go below zero and shows 0:00.
        m_clock->advance(1s);
        QCOMPARE(m_board->cooldownCountdownText(), QStringLiteral("(0:59 remaining)"));
        m_clock->advance(60s);
        QCOMPARE(m_board->cooldownCountdownText(), QStringLiteral("(0:00 remaining)"));
        // The ticks redraw the text without any lane update.
        QCOMPARE(lanes.count(), 0);
        // An empty cooldown lane shows no countdown.
        ada->setPhase(Phase::offboarding);
        bo->setPhase(Phase::offboarding);
        // Updated at once instead of waiting for an event-loop turn.
        m_board->updateLanes();
        QVERIFY(!m_board->showsCooldownCountdown());
        QVERIFY(!m_board->showsRestingButton());
    }

    // The banner shows the newest error; the same error stored again is no news, a change to
    // none leaves the banner, and only its close button hides it.
    void errorBanner() {
        // The same refusal stored as both errors shows once as the banner.
        m_service->setLastStageMoveError(refusal());
        m_service->setLastSubmissionError(refusal());
        QCOMPARE(m_board->errorMessage(), OptionalText(refusal().bannerMessage()));
        m_board->dismissErrorMessage();
        QVERIFY(!m_board->errorMessage());
        // Storing the dismissed error again is not news, so the banner stays hidden.
        m_service->setLastSubmissionError(refusal());
        QVERIFY(!m_board->errorMessage());
        // Changing both errors to none shows nothing.
        m_service->setLastSubmissionError(std::nullopt);
        m_service->setLastStageMoveError(std::nullopt);
        QVERIFY(!m_board->errorMessage());
        // A different error is news and shows.
        m_service->setLastSubmissionError(KorvixError::notReady());
        QCOMPARE(m_board->errorMessage(), OptionalText(KorvixError::notReady().bannerMessage()));
        // A change back to none leaves it showing.
        m_service->setLastSubmissionError(std::nullopt);
        QCOMPARE(m_board->errorMessage(), OptionalText(KorvixError::notReady().bannerMessage()));
    }

    // A participant a reconciliation removes takes its drag, edit mode and status sheet with
    // it; another participant keeps its own.
    void reconciliationForgetsRemovedParticipants() {
        Participant* ada = add(QStringLiteral("Ada"), Phase::onboarding, 6);
        Participant* bo = add(QStringLiteral("Bo"), Phase::onboarding, 8);
        m_board->appear();
        // Both participants match the host first, so nothing is removed yet.
        m_service->publishStatus(
            statusOf({}, {hostOf(ada, Phase::onboarding), hostOf(bo, Phase::onboarding)}));
        m_board->beginEditing(ada);
        m_board->beginEditing(bo);
        // Starts a drag preview for the first participant.
        m_board->updateDrag(ada, 5, 5);
        m_board->openStatusView(ada);
        // The next status omits the first participant, so the reconciliation deletes it.
        m_service->publishStatus(statusOf({}, {hostOf(bo, Phase::onboarding)}));
        QVERIFY(ada->isDeleted());
        QVERIFY(!m_board->showsDragPreview());
        QVERIFY(!m_board->draggedParticipant());
        QVERIFY(!m_board->showStatusView());
        QVERIFY(!m_board->statusParticipant());
        // The second participant keeps its edit mode and its place in the lane.
        QVERIFY(m_board->isEditing(bo));
        QCOMPARE(m_board->participants(Phase::onboarding), QList<Participant*>{bo});
    }

    // The status sheet's questionnaire stands in the board's place; meanwhile revisions do not
    // reach the board, and once the runner is left the board applies the status again.
    void questionnaireInPlaceOfTheBoard() {
        Participant* ada = add(QStringLiteral("Ada"), Phase::anticipation, 6);
        m_board->appear();
        // First, a status agreeing with the local record.
        m_service->publishStatus(statusOf({}, {hostOf(ada, Phase::anticipation)}));
        m_board->openStatusView(ada);
        // Opening slot q2 from the status sheet closes the sheet.
        m_board->startQuestionnaire(ada, QStringLiteral("q2"));
        QVERIFY(m_board->showsQuestionnaire());
        QVERIFY(!m_board->showStatusView());
        QCOMPARE(m_board->activeQuestionnaireParticipant(), ada);
        QCOMPARE(m_board->activeQuestionnaireSlotText(), QStringLiteral("q2"));
        // Gone from the screen, the board also clears its presentation status message.
        m_board->disappear();
        QVERIFY(!m_board->presentationStatusMessage());
        // While the board is gone, a revision moving the participant to presentation is not
        // applied.
        m_service->publishStatus(statusOf({}, {hostOf(ada, Phase::presentation)}));
        QCOMPARE(ada->phase(), Phase::anticipation);
        // Exiting the runner alone does not apply it either.
        m_board->exitQuestionnaire();
        QVERIFY(!m_board->showsQuestionnaire());
        // Appearing again reconciles the status at hand, the one with presentation.
        m_board->appear();
        QCOMPARE(ada->phase(), Phase::presentation);
        QCOMPARE(m_board->participants(Phase::presentation), QList<Participant*>{ada});
    }

    // A stage move still under way when the board goes: the refusal still undoes the move.
    void stageMoveOutlivesTheBoard() {
        // Device 7 and position 2, so the move is sent and the old position can be checked.
        Participant* ada = add(QStringLiteral("Ada"), Phase::onboarding, 7, 2);
        m_board->updateLanes();
        m_service->stageMove.holds = true;
        m_board->endDrag(ada, dropY(Phase::anticipation), boardHeight);
        // The board is destroyed while the move is pending.
        m_board.reset();
        // The refusal still restores the phase and the position, and saves.
        QVERIFY(m_service->stageMove.resume(false));
        QCOMPARE(ada->phase(), Phase::onboarding);
        QCOMPARE(ada->queuePosition(), OptionalPosition(2));
        QVERIFY(!context().hasChanges());
    }

private:
    // Five lanes of 120 px on a 600 px board. `dropY` gives a phase's lane centre from its numeric
    // value n as (n + 0.5) × 120, so n = 2 gives 300.
    static constexpr double boardHeight = 600;
    static double dropY(Phase phase) { return (double(phase) + 0.5) * boardHeight / 5; }

    ModelContext& context() { return *m_container->mainContext(); }

    // Device and queue position share the optional number type, and nothing here attaches
    // questionnaires.
    Participant* add(const QString& name, Phase phase, OptionalPosition device = {},
                     OptionalPosition position = {}, OptionalText code = {}) {
        auto* p = new Participant(QUuid::createUuid(), name, Participant::blue(), std::nullopt);
        p->setPhase(phase);
        p->setDeviceID(device);
        p->setQueuePosition(position);
        p->setParticipantCode(code);
        context().insert(p);
        if (!context().save().ok()) {
            qFatal("cannot save");
        }
        return p;
    }

    // The host's participant for a local one: its device and wearer, in `phase`.
    static ParticipantFixture hostOf(const Participant* p, Phase phase) {
        // A participant without a device gets device 0. The wearer id is the uppercase UUID text
        // of the local id, with the local name and queue position, and the phase goes through
        // `korvixStage`.
        return ParticipantFixture{
            .deviceId = p->deviceID().value_or(0),
            .stage = phase::korvixStage(phase),
            .wearer = WearerFixture{.wearerId = uppercaseUuidText(p->id()),
                                    .wearerName = p->name(),
                                    .queuePosition = p->queuePosition()},
        };
    }

    // Adds a bare device for each host whose device is not already listed. The device list is
    // taken by value, so the caller's list stays as given, and the status is timestamped with the
    // clock's now.
    Json statusOf(QList<DeviceFixture> devices, QList<ParticipantFixture> participants) {
        for (const ParticipantFixture& host : participants) {
            if (std::ranges::none_of(devices, [&host](const DeviceFixture& d) {
                    return d.deviceId == host.deviceId;
                })) {
                devices.append(DeviceFixture{.deviceId = host.deviceId});
            }
        }
        return StatusFixture{
            .tsMs = m_clock->nowMs(), .devices = devices, .participants = participants}
            .toJson();
    }

    // Names of the stored participants, sorted.
    QStringList names() {
        QStringList result;
        for (Participant* p : context().fetchAll<Participant>()) {
            result.append(p->name());
        }
        result.sort();
        return result;
    }

    // `cleanup` resets these in reverse order of declaration.
    std::unique_ptr<TestEnvironment> m_environment;
    std::unique_ptr<SharedManualClock> m_clock;
    std::unique_ptr<ModelContainer> m_container;
    std::unique_ptr<PhaseTimerStore> m_timers;
    std::unique_ptr<KorvixServiceDouble> m_service;
    std::unique_ptr<QueueManagementController> m_board;
};

QTEST_GUILESS_MAIN(TestQueueBoard)
#include "tst_queueboard.moc"
