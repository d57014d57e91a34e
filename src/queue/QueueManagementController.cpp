/*
 * Runs the queue board: one lane model per phase, filled from the store's participants and ordered
 * by the queue rules, with helpers for presentation, recovery, drags and the cooldown countdown
 * wired to it. Writes to followed participants schedule one deferred lane rebuild; a status
 * revision runs reconciliation, the lanes, presentation adoption and timer sync in that order.
 * Moves and deletions change the store, save, reach Korvix when the participant has a device id,
 * and rebuild the lanes. Each lane asks this controller for its cards' edit, presentation and drag
 * flags, so those flags must be refreshed whenever that state changes.
 */
#include "queue/QueueManagementController.h"

#include "participants/ParticipantDeletion.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "store/Answers.h"
#include "store/Participant.h"
#include "store/UuidText.h"

#include <QMetaObject>
#include <algorithm>

using namespace std::chrono_literals;

QueueManagementController::QueueManagementController(QObject* parent) : ScreenController(parent) {
    // The board runs reconciliation itself from handleStatusRevision, which skips it while the
    // board is hidden or the questionnaire shows.
    m_reconciliation.setFollowsStatusRevisions(false);
    for (const Phase phase : phase::allCases) {
        m_lanes.at(std::size_t(phase)) = new QueueLaneModel(
            phase,
            [this](const Participant& participant) {
                // Read live on each call: offboarding or explicitly edited cards are in edit mode,
                // the presentation timer's participant pulses, and the shown drag hides its card.
                return QueueLaneModel::CardFlags{
                    .isEditing = isEditingCard(participant),
                    .isPresenting = m_presentation.participantId() == participant.id(),
                    .isDragged = m_drags.shownParticipantId() == participant.id(),
                };
            },
            this);
    }
    // Made after the lanes because it is given the cooldown lane.
    m_countdown = new CooldownCountdown(lane(Phase::cooldown), this);
    connect(m_countdown, &CooldownCountdown::changed, this,
            &QueueManagementController::countdownChanged);
    updateLaneButtons();
    // The presenting flag and the presenting button both depend on the timer's participant id, so
    // both are recomputed.
    connect(&m_presentation, &PresentationTimer::changed, this, [this] {
        emit presentationChanged();
        refreshCardFlags();
        updateLaneButtons();
    });
    connect(&m_drags, &CardDrags::shownChanged, this, [this] {
        refreshCardFlags();
        emit dragChanged();
    });
    connect(&m_drags, &CardDrags::locationChanged, this,
            &QueueManagementController::dragLocationChanged);
    // The resting button is enabled only while no recovery request runs, and the countdown follows
    // the requests too.
    connect(&m_recovery, &RecoveryTimer::requestsChanged, this, [this] {
        updateLaneButtons();
        updateCountdown();
    });
}

QueueManagementController::~QueueManagementController() = default;

void QueueManagementController::updateCountdown() {
    m_countdown->update();
}

// The new service, or none, goes to every helper before the signals are connected.
void QueueManagementController::korvixServiceReplaced() {
    KorvixServiceInterface* service = m_service;
    m_reconciliation.setKorvixService(service);
    m_presentation.setKorvixService(service);
    m_recovery.setKorvixService(service);
    if (service) {
        connect(service, &KorvixServiceInterface::connectionStateChanged, this,
                &QueueManagementController::connectionStateChanged);
        connect(service, &KorvixServiceInterface::statusRevisionChanged, this,
                &QueueManagementController::handleStatusRevision);
        // Each error property separately, without a first call: a new error is shown, a change
        // to none leaves the banner alone.
        connect(service, &KorvixServiceInterface::lastStageMoveErrorChanged, this,
                [this] { showServiceError(m_service->lastStageMoveError()); });
        connect(service, &KorvixServiceInterface::lastSubmissionErrorChanged, this,
                [this] { showServiceError(m_service->lastSubmissionError()); });
    }
    // Emitted even without a service, so QML reads the default state.
    emit connectionStateChanged();
}

ConnectionStateValue QueueManagementController::connectionState() const {
    return m_service ? ConnectionStateValue(m_service->connectionState()) : ConnectionStateValue();
}

// A new context refetches the participants at once rather than waiting for a write.
void QueueManagementController::modelContextReplaced() {
    m_reconciliation.setModelContext(m_context);
    m_presentation.setModelContext(m_context);
    m_recovery.setModelContext(m_context);
    updateLanes();
}

void QueueManagementController::phaseTimerStoreReplaced() {
    m_reconciliation.setPhaseTimerStore(m_timers);
    m_countdown->setPhaseTimerStore(m_timers);
    m_recovery.setPhaseTimerStore(m_timers);
    // New end times move the countdown; it is also updated straight away for the new store.
    if (m_timers) {
        connect(m_timers, &PhaseTimerStore::endTimesByPhaseAndParticipantChanged, this,
                &QueueManagementController::updateCountdown);
    }
    updateCountdown();
}

QList<QueueLaneModel*> QueueManagementController::lanes() const {
    return {m_lanes.cbegin(), m_lanes.cend()};
}

bool QueueManagementController::isEditing(Participant* participant) const {
    // A null participant is never in edit mode.
    return participant && isEditingCard(*participant);
}

bool QueueManagementController::isEditingCard(const Participant& participant) const {
    // Offboarding cards stay in edit mode whatever the id set holds, so endEditing cannot take
    // them out.
    return participant.phase() == Phase::offboarding ||
           m_explicitlyEditingParticipantIDs.contains(participant.id());
}

// Searches only the participants of the last lane rebuild; no id or an id not on the board gives
// nullptr.
Participant* QueueManagementController::findParticipant(const std::optional<QUuid>& id) const {
    if (!id) {
        return nullptr;
    }
    const auto found = std::ranges::find_if(
        m_participants, [&id](const Participant* participant) { return participant->id() == *id; });
    return found != m_participants.cend() ? *found : nullptr;
}

void QueueManagementController::save() {
    if (m_context) {
        m_context->save(); // a failed save is dropped: the changes stay for a later one
    }
}

// --- Lanes ---

void QueueManagementController::follow(Participant* participant) {
    // The set keeps a participant from being connected twice, which would fire each slot twice per
    // write.
    if (m_followed.contains(participant)) {
        return;
    }
    m_followed.insert(participant);
    // What decides a card's lane and place: the lanes follow on the next turn of the loop, once
    // for however many writes a pass made.
    for (const auto signal : {&Participant::currentPhaseChanged, &Participant::queuePositionChanged,
                              &Participant::nameChanged}) {
        // Phase, position and name feed the lane and its order; these writes only schedule a
        // rebuild.
        connect(participant, signal, this, &QueueManagementController::scheduleLaneUpdate);
    }
    // What decides the lane buttons.
    for (const auto signal :
         {&Participant::presentationStartedAtMsChanged,
          &Participant::recoveryTimerStartedAtMsChanged, &Participant::idChanged}) {
        // The buttons are cheap to recompute, so these update immediately.
        connect(participant, signal, this, &QueueManagementController::updateLaneButtons);
    }
}

// Two flags coalesce: three writes in one pass queue one call, and if updateLanes runs before the
// queued call (as moveParticipant does), it clears the dirty flag and the queued call does
// nothing.
void QueueManagementController::scheduleLaneUpdate() {
    m_lanesDirty = true;
    if (m_laneUpdateScheduled) {
        return;
    }
    m_laneUpdateScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_laneUpdateScheduled = false;
            if (m_lanesDirty) {
                updateLanes();
            }
        },
        Qt::QueuedConnection);
}

void QueueManagementController::updateLanes() {
    // Cleared first, so a write made after this point schedules a fresh rebuild.
    m_lanesDirty = false;
    const QList<Participant*> current =
        m_context ? m_context->fetchAll<Participant>() : QList<Participant*>();
    // Participants gone from the store, whoever removed them, take their board state with them.
    // Deleted records stay valid objects while their context lives.
    const QSet<Participant*> currentSet(current.cbegin(), current.cend());
    // Keeps the previous list to find who left; m_participants already holds the new one for the
    // helpers called below.
    const QList<Participant*> previous = std::exchange(m_participants, current);
    for (Participant* participant : previous) {
        if (!currentSet.contains(participant)) {
            forgetBoardState(participant);
            m_followed.remove(participant);
            // Dropping the connections together with the followed entry lets the participant be
            // followed afresh if it returns.
            disconnect(participant, nullptr, this, nullptr);
        }
    }
    // Before the lanes change: a gesture whose card leaves its lane ends here, not in the card's
    // cell, which the change takes away.
    m_drags.cancelThoseThatLeftTheirLane(current);
    // Indexed by phase value, so each phase must fall within these five slots.
    std::array<QList<Participant*>, 5> byPhase;
    for (Participant* participant : current) {
        // A no-op for participants already followed; new ones get their signals connected here.
        follow(participant);
        byPhase.at(std::size_t(participant->phase())).append(participant);
    }
    for (const Phase phase : phase::allCases) {
        QList<Participant*>& members = byPhase.at(std::size_t(phase));
        // Stable, so participants the rules rank equal keep the store's fetch order.
        std::stable_sort(members.begin(), members.end(),
                         [](const Participant* a, const Participant* b) {
                             return queueRules::comesBefore(*a, *b);
                         });
        lane(phase)->setParticipants(members);
    }
    // Existing rows may need new flags, the first cards decide the buttons and the cooldown lane
    // drives the countdown, so all three follow the lanes.
    refreshCardFlags();
    updateLaneButtons();
    updateCountdown();
    emit lanesUpdated();
}

void QueueManagementController::refreshCardFlags() {
    for (QueueLaneModel* each : m_lanes) {
        each->refreshFlags();
    }
}

void QueueManagementController::updateLaneButtons() {
    LaneButton presenting;
    if (Participant* first = lane(Phase::presentation)->firstParticipant()) {
        // Disabled while any presentation runs or the first card already has a start time: with
        // another participant presenting, other is true and the button is off.
        const std::optional<QUuid> presentingId = m_presentation.participantId();
        const bool isThis = presentingId == first->id();
        const bool other = presentingId.has_value() && !isThis;
        const bool started = first->presentationStartedAtMs().has_value();
        presenting = {true, !(isThis || other || started),
                      queueRules::presentingButtonContent(isThis, started)};
    }
    LaneButton resting;
    if (Participant* first = lane(Phase::cooldown)->firstParticipant()) {
        // The resting button is off while its recovery request runs or once the first card's
        // recovery timer has started.
        const bool requesting = m_recovery.isRequesting(first->id());
        const bool started = first->recoveryTimerStartedAtMs().has_value();
        resting = {true, !requesting && !started,
                   queueRules::restingButtonContent(requesting, started)};
    }
    // Emitted only when either button changed.
    if (presenting != m_presentingButton || resting != m_restingButton) {
        m_presentingButton = presenting;
        m_restingButton = resting;
        emit laneButtonsChanged();
    }
}

// --- Appearance and reconciliation ---

void QueueManagementController::appear() {
    m_isShown = true;
    // Showing the board runs the full status pass, so a revision missed while hidden is caught up.
    refreshBoardFromStatus();
    m_countdown->setTicks(true);
}

void QueueManagementController::disappear() {
    m_isShown = false;
    m_countdown->setTicks(false);
    // Hiding ends every gesture and clears the presentation's status message.
    m_drags.cancelAll();
    m_presentation.clearStatusMessage();
}

void QueueManagementController::handleStatusRevision() {
    // Not while the questionnaire stands in the board's place: the board runs its pass again
    // when it comes back.
    if (m_isShown && !showsQuestionnaire()) {
        refreshBoardFromStatus();
    }
}

void QueueManagementController::refreshBoardFromStatus() {
    // The store's shared pass, then the lanes: the participants it deleted leave the board's
    // state there, before the presentation is matched against the participants it left.
    const KorvixStatusMessage* status =
        m_service && m_service->currentStatus() ? &*m_service->currentStatus() : nullptr;
    // Without a current status, the lanes, timers and countdown are still brought up to date; only
    // reconciliation and presentation adoption are skipped.
    if (status) {
        m_reconciliation.reconcileParticipants(*status);
    }
    updateLanes();
    if (status) {
        syncPresentationFromStatus(*status);
    }
    if (m_timers) {
        // Only the anticipation and cooldown timers are synced here.
        m_timers->syncTimers(Phase::anticipation, m_participants);
        m_timers->syncTimers(Phase::cooldown, m_participants);
    }
    updateCountdown();
}

void QueueManagementController::forgetBoardState(Participant* participant) {
    const QUuid id = participant->id();
    // Clears every piece of board state keyed by the participant: its gesture, explicit edit mode,
    // presentation and status sheet.
    m_drags.cancelOf(id);
    m_explicitlyEditingParticipantIDs.remove(id);
    // The device is compared first: another participant of the presenting device ends the
    // presentation too.
    const std::optional<qint64> presentingDevice = m_presentation.deviceId();
    // With device 7 presenting, removing any participant with device 7 cancels the presentation,
    // even if another participant of it was presenting.
    const bool presentsOnItsDevice =
        presentingDevice.has_value() && presentingDevice == participant->deviceID();
    if (presentsOnItsDevice || m_presentation.participantId() == id) {
        cancelPresentationTimer(std::nullopt);
    }
    // The sheet closes when its participant leaves the board.
    if (m_statusParticipant == participant) {
        m_statusParticipant = nullptr;
        m_showStatusView = false;
        emit statusViewChanged();
    }
}

// --- Edit mode ---

void QueueManagementController::beginEditing(Participant* participant) {
    // A null or already-edited participant changes nothing and announces nothing.
    if (!participant || m_explicitlyEditingParticipantIDs.contains(participant->id())) {
        return;
    }
    m_explicitlyEditingParticipantIDs.insert(participant->id());
    refreshCardFlags();
}

void QueueManagementController::endEditing() {
    // Nothing to end means no flag refresh.
    if (m_explicitlyEditingParticipantIDs.isEmpty()) {
        return;
    }
    m_explicitlyEditingParticipantIDs.clear();
    refreshCardFlags();
}

// --- Drag and drop ---

Participant* QueueManagementController::draggedParticipant() const {
    return findParticipant(m_drags.shownParticipantId());
}

bool QueueManagementController::showsDragPreview() const {
    // The preview needs both a shown drag on a board participant and a known location.
    return draggedParticipant() != nullptr && dragLocation().has_value();
}

int QueueManagementController::beginCardDrag(Participant* participant, qreal x, qreal y) {
    // Only participants on the board can start a gesture; anyone else gets 0 and no gesture.
    const bool isOnTheBoard = participant && m_participants.contains(participant);
    return isOnTheBoard ? m_drags.begin(*participant, QPointF(x, y)) : 0;
}

void QueueManagementController::moveCardDrag(int gesture, qreal x, qreal y) {
    m_drags.move(gesture, QPointF(x, y));
}

void QueueManagementController::dropCardDrag(int gesture, qreal x, qreal y, qreal boardHeight) {
    // A move happens only when the drag helper reports a drop with a target phase.
    if (const auto drop = m_drags.drop(gesture, QPointF(x, y), boardHeight, m_participants)) {
        moveParticipant(drop->participant, drop->to);
    }
}

void QueueManagementController::updateDrag(Participant* participant, qreal x, qreal y) {
    // Continues the participant's own gesture if it has one, otherwise starts one at this point.
    const std::optional<int> gesture =
        participant ? m_drags.gestureOf(participant->id()) : std::nullopt;
    if (gesture) {
        moveCardDrag(*gesture, x, y);
    } else {
        beginCardDrag(participant, x, y);
    }
}

void QueueManagementController::endDrag(Participant* participant, qreal y, qreal boardHeight) {
    if (!participant) {
        return;
    }
    // The gesture ends first; the target phase comes from the drop height, and a deleted
    // participant is not moved.
    m_drags.cancelOf(participant->id());
    const std::optional<Phase> to = queueRules::dropPhase(y, boardHeight);
    if (to && !participant->isDeleted()) {
        moveParticipant(participant, *to);
    }
}

void QueueManagementController::moveParticipant(Participant* participant, Phase to) {
    const Phase previousPhase = participant->phase();
    const std::optional<qint64> previousPosition = participant->queuePosition();
    // Computed before the writes below, so the rules see the participant in its old phase and
    // place.
    const qint64 newPosition = queueRules::nextQueuePosition(to, participant, m_participants);

    participant->setPhase(to);
    participant->setQueuePosition(newPosition);
    if (m_timers) {
        m_timers->handlePhaseChange(participant, previousPhase, to);
    }
    // Leaving the presentation lane ends this participant's presentation.
    if (to != Phase::presentation && m_presentation.participantId() == participant->id()) {
        cancelPresentationTimer(std::nullopt);
    }
    const bool phaseChanged = previousPhase != to;
    // A drop back onto the same phase and place sends nothing to Korvix, but still saves and
    // rebuilds the lanes.
    if (phaseChanged || previousPosition != newPosition) {
        if (const std::optional<qint64> deviceId = participant->deviceID()) {
            // Only a phase change is protected; a reorder within a phase only syncs.
            if (phaseChanged && m_service) {
                m_service->protectLocalStageMove(*deviceId, to);
            }
            syncStageMove(StageMove{*deviceId, to, newPosition, previousPhase, previousPosition},
                          participant);
        } else {
            // Without a device id the move stays local and is only logged.
            Log::developer(QStringLiteral("cannot sync move for %1: no deviceID learned yet")
                               .arg(Log::privateValue(participant->name())));
        }
    }
    // Rebuilt at once rather than through the queued update, so the card lands before the next
    // frame.
    save();
    updateLanes();
}

void QueueManagementController::syncStageMove(const StageMove& move, Participant* participant) {
    // The sync callback may run after the board is gone; the guarded pointer makes it return then.
    const QPointer<QueueManagementController> board(this);
    stageMoveSync::sync(m_service, move, participant, m_timers, m_context,
                        [board, move](Participant* undone) {
                            if (!board) {
                                return;
                            }
                            // When the move did not start in presentation and this participant is
                            // presenting, its presentation is cancelled, then the lanes are
                            // rebuilt.
                            if (move.previousPhase != Phase::presentation &&
                                board->m_presentation.participantId() == undone->id()) {
                                board->cancelPresentationTimer(std::nullopt);
                            }
                            board->updateLanes();
                        });
}

// --- Deletion ---

void QueueManagementController::requestDelete(Participant* participant) {
    if (!participant) {
        return;
    }
    // Only remembered here; the deletion waits for confirmDeleteAlert.
    m_participantToBeDeleted = participant;
    m_showAlert = true;
    emit showAlertChanged();
}

QString QueueManagementController::deleteAlertTitle() const {
    // An offboarding card gets the title that mentions stopping the recording.
    if (m_participantToBeDeleted && m_participantToBeDeleted->phase() == Phase::offboarding) {
        return QStringLiteral(
            "Are you sure you want to stop recording and remove this participant from the queue?");
    }
    return QStringLiteral("Are you sure you want to delete this participant?");
}

QString QueueManagementController::deleteAlertMessage() {
    return QStringLiteral(
        "If you confirm, this participant and any answers stored only on this tablet will be "
        "deleted.");
}

void QueueManagementController::confirmDeleteAlert() {
    m_showAlert = false;
    emit showAlertChanged();
    // The participant may have been removed while the alert stood open, so a deleted record is not
    // deleted again.
    if (m_participantToBeDeleted && !m_participantToBeDeleted->isDeleted()) {
        confirmDelete(m_participantToBeDeleted);
    }
}

void QueueManagementController::cancelDeleteAlert() {
    m_showAlert = false;
    emit showAlertChanged();
}

void QueueManagementController::confirmDelete(Participant* participant) {
    const QUuid id = participant->id();
    // The id set stops a second deletion while one through Korvix is still running.
    if (m_deletingParticipantIDs.contains(id)) {
        return;
    }
    m_deletingParticipantIDs.insert(id);
    m_drags.cancelOf(id);
    if (m_explicitlyEditingParticipantIDs.remove(id)) {
        refreshCardFlags();
    }
    // The answer sets go with the participant: the alert promises that answers kept only on the
    // tablet are deleted.
    const participantDeletion::Along along{participantDeletion::answerSetsOf(*participant),
                                           m_timers};
    const std::optional<qint64> deviceId = participant->deviceID();
    // Without a device id the deletion is local and finishes here, so the id leaves the set at
    // once.
    if (!deviceId) {
        m_deletingParticipantIDs.remove(id);
        participantDeletion::deleteLocally(participant, m_context, along);
        endPresentationOf(id);
        updateLanes();
        return;
    }
    removeParticipantFromKorvix(participant, *deviceId, along);
}

QCoro::Task<> QueueManagementController::removeParticipantFromKorvix(
    QPointer<Participant> participant, qint64 deviceId, participantDeletion::Along along) {
    const QPointer<QueueManagementController> board(this);
    const QPointer<KorvixServiceInterface> service = m_service;
    // The id is read before the await, because the participant may be destroyed while Korvix
    // answers.
    const QUuid id = participant ? participant->id() : QUuid();
    QCoro::Task<bool> deletion = participantDeletion::deleteThroughKorvix(
        service, deviceId, participant, m_context, std::move(along));
    const bool deleted = co_await deletion;
    // Every use of the board after the await checks the guard, as the board may be gone by then.
    if (board) {
        board->m_deletingParticipantIDs.remove(id);
    }
    // On failure the local record stays and only the banner tells the user.
    if (!deleted) {
        if (board) {
            board->setErrorMessage(QStringLiteral(
                "Couldn't remove the participant from Korvix. Kept the local copy."));
        }
        co_return;
    }
    if (board) {
        board->endPresentationOf(id);
        board->updateLanes();
    }
    // After a deletion the status is asked for again, so the board follows what Korvix now holds.
    if (service) {
        co_await service->requestStatusRefresh();
    }
}

// --- The error banner ---

void QueueManagementController::setErrorMessage(const std::optional<QString>& message) {
    // Emitted only on a real change, so setting the same message twice announces nothing.
    if (message != m_errorMessage) {
        m_errorMessage = message;
        emit errorMessageChanged();
    }
}

void QueueManagementController::showServiceError(const std::optional<KorvixError>& error) {
    // No error leaves the banner as it is; only dismissErrorMessage clears it.
    if (error) {
        setErrorMessage(error->bannerMessage());
    }
}

void QueueManagementController::dismissErrorMessage() {
    setErrorMessage(std::nullopt);
}

// --- Presentation timer ---

Participant* QueueManagementController::presentingParticipant() const {
    return findParticipant(m_presentation.participantId());
}

void QueueManagementController::startPresentingFirst() {
    // An empty presentation lane makes this a no-op.
    if (Participant* first = lane(Phase::presentation)->firstParticipant()) {
        startPresenting(first);
    }
}

void QueueManagementController::startPresenting(Participant* participant) {
    m_presentation.start(participant);
}

void QueueManagementController::cancelPresentationTimer(
    const std::optional<QString>& statusMessage) {
    m_presentation.cancel(statusMessage);
}

void QueueManagementController::endPresentationOf(const QUuid& deletedId) {
    // Its timer goes with the card; a presentation started here still tells Korvix it ended.
    if (m_presentation.participantId() == deletedId) {
        // endNow rather than cancel: unlike cancelPresentationTimer, this path tells Korvix the
        // presentation ended.
        m_presentation.endNow(std::nullopt);
    }
}

void QueueManagementController::syncPresentationFromStatus(const KorvixStatusMessage& status) {
    m_presentation.adopt(status, m_participants);
}

// --- Recovery timer ---

void QueueManagementController::startRestingFirst() {
    // An empty cooldown lane makes this a no-op.
    if (Participant* first = lane(Phase::cooldown)->firstParticipant()) {
        startRestingTimer(first);
    }
}

void QueueManagementController::startRestingTimer(Participant* participant) {
    m_recovery.start(participant);
}

// --- Status sheet ---

void QueueManagementController::openStatusView(Participant* participant) {
    if (!participant) {
        return;
    }
    // Opening replaces any participant the sheet already showed.
    m_statusParticipant = participant;
    m_showStatusView = true;
    emit statusViewChanged();
}

void QueueManagementController::statusViewDismissed() {
    // Already closed means no signal.
    if (!m_showStatusView && !m_statusParticipant) {
        return;
    }
    m_showStatusView = false;
    m_statusParticipant = nullptr;
    emit statusViewChanged();
}

// --- The questionnaire in place of the board ---

void QueueManagementController::startQuestionnaire(Participant* participant, const QString& slot) {
    // An unknown slot text or a null participant starts nothing.
    if (const auto parsed = questionnaireSlot::fromRawValue(slot); participant && parsed) {
        startQuestionnaire(participant, *parsed);
    }
}

void QueueManagementController::startQuestionnaire(Participant* participant,
                                                   QuestionnaireSlot slot) {
    // The status sheet closes before the questionnaire takes the board's place.
    statusViewDismissed();
    m_activeQuestionnaireSlot = slot;
    m_activeQuestionnaireParticipant = participant;
    emit questionnaireChanged();
}

void QueueManagementController::exitQuestionnaire() {
    m_activeQuestionnaireParticipant = nullptr;
    m_activeQuestionnaireSlot.reset();
    emit questionnaireChanged();
}

QString QueueManagementController::activeQuestionnaireSlotText() const {
    // No active questionnaire gives an empty string.
    return m_activeQuestionnaireSlot ? questionnaireSlot::rawValue(*m_activeQuestionnaireSlot)
                                     : QString();
}
