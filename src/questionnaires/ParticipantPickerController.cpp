/*
 * Runs the participant picker screen. It owns a list model with its rows, a reconciliation driver
 * that only the picker runs, and QPointers to the chosen participant, the one in the runner or on
 * the completion screen, and the one awaiting delete confirmation. Appearances and status
 * revisions reconcile the store with Korvix and then reload the list; each reload lets go of held
 * participants that are now marked deleted. After each suspension, coroutines check a shared gone
 * flag or a QPointer to the picker. A counter of appearances stops stale appear tasks, and a set
 * of ids keeps a deletion from starting twice.
 */
#include "questionnaires/ParticipantPickerController.h"

#include "participants/ParticipantDeletion.h"
#include "platform/OutsideText.h"

#include <QMetaObject>

ParticipantPickerController::ParticipantPickerController(QObject* parent)
    : ScreenController(parent), m_participants(new ParticipantListModel(this)),
      m_rows(new ParticipantPickerRows(m_participants, this)) {
    // Revisions reach the picker through handleStatusRevision instead, which reconciles only while
    // the list is shown.
    m_reconciliation.setFollowsStatusRevisions(false);
}

// Tasks hold their own copy of this shared flag, so they still see it after the picker is
// destroyed and stop without touching it.
ParticipantPickerController::~ParticipantPickerController() {
    *m_isGone = true;
}

void ParticipantPickerController::korvixServiceReplaced() {
    m_reconciliation.setKorvixService(m_service);
    // With a null service, reconciliation runs without one and no revision signal is connected.
    if (m_service) {
        connect(m_service, &KorvixServiceInterface::statusRevisionChanged, this,
                &ParticipantPickerController::handleStatusRevision);
    }
}

void ParticipantPickerController::modelContextReplaced() {
    m_reconciliation.setModelContext(m_context);
    m_participants->setModelContext(m_context);
}

void ParticipantPickerController::setHandsOverSelection(bool handsOver) {
    if (handsOver != m_handsOverSelection) {
        m_handsOverSelection = handsOver;
        emit handsOverSelectionChanged();
    }
}

// --- The list and the choice ---

void ParticipantPickerController::appear() {
    // A second appear without a disappear starts no second task.
    if (m_isShown) {
        return;
    }
    m_isShown = true;
    if (showsList()) {
        // The incremented counter is the task's ticket. A later disappear, questionnaire start or
        // reappearance bumps the counter, and the task then drops its result.
        runAppearTask(++m_appearance);
    }
}

void ParticipantPickerController::disappear() {
    m_isShown = false;
    // A running appear task stops after its await even if the screen shows again first, because
    // that appear takes a newer number.
    ++m_appearance;
}

QCoro::Task<> ParticipantPickerController::runAppearTask(quint64 appearance) {
    // Copied before the first suspension: the flag outlives the picker, and the service pointer is
    // checked again after the await.
    const std::shared_ptr<bool> isGone = m_isGone;
    const QPointer<KorvixServiceInterface> service = m_service;
    if (!service) {
        co_return;
    }
    // A fresh status first; without one the status at hand, else the next revision.
    const std::optional<KorvixStatusMessage> fresh = co_await service->requestStatusRefresh();
    // *isGone is tested first, so m_appearance and followsStatus are read only while the picker
    // still exists.
    if (*isGone || appearance != m_appearance || !followsStatus()) {
        co_return; // the list has gone meanwhile
    }
    if (fresh) {
        reconcileParticipants(*fresh);
    } else if (service && service->currentStatus()) {
        reconcileParticipants(*service->currentStatus());
    } else {
        refreshFromStore();
    }
}

void ParticipantPickerController::handleStatusRevision() {
    // Reconciles only while the list is on screen; the store refresh below is scheduled either
    // way.
    if (followsStatus() && m_service && m_service->currentStatus()) {
        reconcileParticipants(*m_service->currentStatus());
    }
    // The root screen reconciles every revision too, whatever is shown, and may run after this:
    // the picker looks at the store again once both have.
    scheduleStoreRefresh();
}

void ParticipantPickerController::scheduleStoreRefresh() {
    // Several revisions in one event-loop turn schedule a single refresh. The flag clears when the
    // refresh runs, so a later revision schedules again.
    if (m_storeRefreshScheduled) {
        return;
    }
    m_storeRefreshScheduled = true;
    // Queued, so the refresh runs after the signal's other handlers have returned. With this as
    // the context object, the call is dropped if the picker is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_storeRefreshScheduled = false;
            refreshFromStore();
        },
        Qt::QueuedConnection);
}

void ParticipantPickerController::reconcileParticipants(const KorvixStatusMessage& status) {
    m_reconciliation.reconcileParticipants(status);
    refreshFromStore();
}

void ParticipantPickerController::refreshFromStore() {
    m_participants->reload();
    // A null QPointer counts as not gone here; only a live participant marked deleted is let go
    // of.
    const auto isGone = [](const QPointer<Participant>& participant) {
        return participant && participant->isDeleted();
    };
    // A gone participant in the runner or on the completion screen resets everything. Otherwise
    // only a gone choice is cleared.
    if (isGone(m_activeQuestionnaireParticipant)) {
        resetSelection();
    } else if (isGone(m_selectedParticipant)) {
        setSelectedParticipant(nullptr);
    }
    if (isGone(m_participantToDelete)) {
        setParticipantToDelete(nullptr);
    }
}

void ParticipantPickerController::setSelectedParticipant(Participant* participant) {
    if (participant == m_selectedParticipant) {
        return;
    }
    m_selectedParticipant = participant;
    // The rows mark the chosen row by id, and an empty id clears the mark.
    m_rows->setSelectedID(participant ? std::optional(participant->id()) : std::nullopt);
    emit selectionChanged();
}

void ParticipantPickerController::selectParticipant(Participant* participant) {
    // A latest completed number of 3 can still be chosen; 4 or more cannot.
    if (!participant || participant->isDeleted() ||
        participant->latestCompletedQuestionnaireNumber() > 3) {
        return;
    }
    setSelectedParticipant(participant);
}

void ParticipantPickerController::startSelectedQuestionnaire() {
    Participant* participant = m_selectedParticipant;
    if (!participant || participant->isDeleted()) {
        return;
    }
    // Handing over leaves the picker's state as it was: no runner opens and the choice stays.
    if (m_handsOverSelection) {
        emit participantHandedOver(participant);
        return;
    }
    // With no pending slot, showsCompletion becomes true in place of showsRunner.
    m_activeQuestionnaireSlot = participant->pendingQuestionnaireSlot();
    m_activeQuestionnaireParticipant = participant;
    // Any appear task in flight ends, and followsStatus is false from here on.
    ++m_appearance; // the list's work ends with it
    emit activeQuestionnaireChanged();
}

void ParticipantPickerController::resetSelection() {
    // Taken before clearing, because showsList turns true once the active participant is cleared.
    const bool leavesQuestionnaire = !showsList();
    m_activeQuestionnaireParticipant = nullptr;
    m_activeQuestionnaireSlot.reset();
    setSelectedParticipant(nullptr);
    if (leavesQuestionnaire) {
        emit activeQuestionnaireChanged();
        m_participants->reload();
        // The returning list reconciles again through a fresh appear task, but only while the
        // screen is shown.
        if (m_isShown) {
            runAppearTask(++m_appearance);
        }
    }
}

void ParticipantPickerController::leaveQuestionnaire() {
    // Queued, so resetSelection runs only after the calling signal has returned, and not while the
    // runner is still inside it.
    QMetaObject::invokeMethod(this, &ParticipantPickerController::resetSelection,
                              Qt::QueuedConnection);
}

QString ParticipantPickerController::activeQuestionnaireSlotText() const {
    return m_activeQuestionnaireSlot ? questionnaireSlot::rawValue(*m_activeQuestionnaireSlot)
                                     : QString();
}

QString ParticipantPickerController::completionTitle() const {
    // More than 3 completed gives the final title; after questionnaire 2, for example, the phase
    // title shows.
    if (m_activeQuestionnaireParticipant && !m_activeQuestionnaireParticipant->isDeleted() &&
        m_activeQuestionnaireParticipant->latestCompletedQuestionnaireNumber() > 3) {
        return QStringLiteral("All questionnaires completed!");
    }
    return QStringLiteral("All questionnaires for this phase are done!");
}

// --- Deletion ---

void ParticipantPickerController::setParticipantToDelete(Participant* participant) {
    if (participant != m_participantToDelete) {
        m_participantToDelete = participant;
        emit participantToDeleteChanged();
    }
}

void ParticipantPickerController::requestDelete(Participant* participant) {
    // A deleted participant opens no confirmation.
    if (participant && !participant->isDeleted()) {
        setParticipantToDelete(participant);
    }
}

QString ParticipantPickerController::deleteConfirmationTitle() const {
    // With no participant held the name is empty; a shown name X gives: Delete "X?"
    const QString name =
        m_participantToDelete ? outsideText::shownLine(m_participantToDelete->name()) : QString();
    return QStringLiteral("Delete \"") + name + QStringLiteral("?\"");
}

void ParticipantPickerController::confirmDelete() {
    // Copied first, because the deletion's refreshFromStore and the line below can both clear the
    // member.
    Participant* participant = m_participantToDelete;
    if (participant) {
        deleteParticipant(participant);
    }
    setParticipantToDelete(nullptr);
}

void ParticipantPickerController::cancelDelete() {
    setParticipantToDelete(nullptr);
}

void ParticipantPickerController::deleteParticipant(Participant* participant) {
    // A participant deleted already (by a reconciliation, say) is left alone.
    if (!participant || participant->isDeleted()) {
        return;
    }
    const QUuid id = participant->id();
    // A repeated request while the same participant's Korvix removal runs does nothing.
    if (m_deletingParticipantIDs.contains(id)) {
        return; // its deletion is under way
    }
    m_deletingParticipantIDs.insert(id);
    if (m_selectedParticipant == participant) {
        setSelectedParticipant(nullptr);
    }
    const std::optional<qint64> deviceId = participant->deviceID();
    // Without a device nothing involves Korvix, so the deletion is local and immediate, and the id
    // leaves the set at once.
    if (!deviceId) {
        m_deletingParticipantIDs.remove(id);
        // The answer sets stay in the store, unlinked; the phase timers stay for the
        // reconciliation's timer sync to drop.
        participantDeletion::deleteLocally(participant, m_context, std::nullopt);
        // Lets go of the participant wherever the picker still holds it.
        refreshFromStore();
        return;
    }
    // Not awaited; the id stays in the set until the task ends.
    removeFromKorvix(participant, *deviceId);
}

QCoro::Task<> ParticipantPickerController::removeFromKorvix(QPointer<Participant> participant,
                                                            qint64 deviceId) {
    // After the await only this QPointer is trusted: the picker may be destroyed while Korvix
    // answers, and the deletion still runs to its end.
    const QPointer<ParticipantPickerController> picker(this);
    // Read before suspending, while the participant pointer is still set.
    const QUuid id = participant->id();
    QCoro::Task<bool> deletion = participantDeletion::deleteThroughKorvix(
        m_service, deviceId, participant, m_context, std::nullopt);
    const bool deleted = co_await deletion;
    if (!picker) {
        co_return;
    }
    // Cleared on both outcomes, so a failed removal can be requested again.
    picker->m_deletingParticipantIDs.remove(id);
    if (!deleted) {
        picker->setDeletionErrorMessage(QStringLiteral(
            "Could not remove this participant from Korvix. The local participant was kept."));
        co_return;
    }
    picker->refreshFromStore();
}

void ParticipantPickerController::setDeletionErrorMessage(const std::optional<QString>& message) {
    // Setting the same message again emits nothing.
    if (message != m_deletionErrorMessage) {
        m_deletionErrorMessage = message;
        emit deletionErrorMessageChanged();
    }
}

QString ParticipantPickerController::deletionErrorText() const {
    // The fallback text applies only when no message is set, such as while the alert is closed.
    return m_deletionErrorMessage.value_or(QStringLiteral("The participant was kept locally."));
}

void ParticipantPickerController::dismissDeletionError() {
    setDeletionErrorMessage(std::nullopt);
}
