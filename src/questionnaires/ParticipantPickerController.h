#pragma once

#include "participants/ParticipantListModel.h"
#include "participants/ReconciliationDriver.h"
#include "participants/ScreenController.h"
#include "protocol/KorvixStatusMessage.h"
#include "protocol/QuestionnaireSlot.h"
#include "questionnaires/ParticipantPickerRows.h"
#include "service/KorvixServiceInterface.h"
#include "store/ModelContext.h"
#include "store/Participant.h"
#include "store/PhaseTimerStore.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

// The participant picker, handed to a participant: the list of every stored participant with its
// questionnaire progress, the one the participant chose, and, after "Next", the runner for the
// questionnaire due in its phase or the completion screen when none is due. While the list is on
// screen it mirrors Korvix's status into the store (when it comes on screen, after a fresh status,
// and on every status revision). A researcher deletes a participant from the list after a
// confirmation; one with a device leaves Korvix first and stays when Korvix refuses.
//
// A participant the picker holds (chosen, in the runner or on the completion screen, or awaiting
// the delete confirmation) that is deleted by whatever means is let go of: the selection clears,
// the runner or the completion screen gives way to the list, the confirmation closes. Deletions
// run to their end when the picker goes away. Main thread only.
class ParticipantPickerController : public ScreenController {
    Q_OBJECT
    QML_ELEMENT
    // When set, "Next" hands the chosen participant over (`participantHandedOver`) instead of
    // opening its questionnaire.
    Q_PROPERTY(bool handsOverSelection READ handsOverSelection WRITE setHandsOverSelection NOTIFY
                   handsOverSelectionChanged)
    // The rows (ParticipantPickerRows).
    Q_PROPERTY(QObject* rows READ rows CONSTANT)

    Q_PROPERTY(Participant* selectedParticipant READ selectedParticipant NOTIFY selectionChanged)
    Q_PROPERTY(bool canStart READ canStart NOTIFY selectionChanged)
    Q_PROPERTY(Participant* activeQuestionnaireParticipant READ activeQuestionnaireParticipant
                   NOTIFY activeQuestionnaireChanged)
    // The slot's raw text ("q1" …); empty on the completion screen and on the list.
    Q_PROPERTY(QString activeQuestionnaireSlot READ activeQuestionnaireSlotText NOTIFY
                   activeQuestionnaireChanged)
    Q_PROPERTY(bool showsRunner READ showsRunner NOTIFY activeQuestionnaireChanged)
    Q_PROPERTY(bool showsCompletion READ showsCompletion NOTIFY activeQuestionnaireChanged)
    Q_PROPERTY(bool showsList READ showsList NOTIFY activeQuestionnaireChanged)
    Q_PROPERTY(QString completionTitle READ completionTitle NOTIFY activeQuestionnaireChanged)

    Q_PROPERTY(
        bool showsDeleteConfirmation READ showsDeleteConfirmation NOTIFY participantToDeleteChanged)
    Q_PROPERTY(QString deleteConfirmationTitle READ deleteConfirmationTitle NOTIFY
                   participantToDeleteChanged)
    Q_PROPERTY(bool showsDeletionError READ showsDeletionError NOTIFY deletionErrorMessageChanged)
    Q_PROPERTY(QString deletionErrorText READ deletionErrorText NOTIFY deletionErrorMessageChanged)

public:
    explicit ParticipantPickerController(QObject* parent = nullptr);
    ~ParticipantPickerController() override;

    bool handsOverSelection() const { return m_handsOverSelection; }
    void setHandsOverSelection(bool handsOver);

    ParticipantPickerRows* rows() const { return m_rows; }
    QAbstractItemModel* rowModel() const { return m_rows; }

    // --- The list and the choice ---
    // The picker's screen came on screen or went away. While it is shown and no questionnaire
    // stands in the list's place, the list keeps the store in line with Korvix.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear();
    bool showsList() const { return !m_activeQuestionnaireParticipant; }
    // A row was tapped: it becomes the choice unless all its questionnaires are done.
    Q_INVOKABLE void selectParticipant(Participant* participant);
    Participant* selectedParticipant() const { return m_selectedParticipant; }
    bool canStart() const { return m_selectedParticipant != nullptr; }
    // "Next": the runner for the slot due, or the completion screen when none is; hands the
    // choice over instead when the picker does that. Nothing without a choice.
    Q_INVOKABLE void startSelectedQuestionnaire();
    // Back to the list with nothing chosen: the runner's exit and the completion screen's "Back".
    Q_INVOKABLE void resetSelection();
    // The runner's exit: back to the list once the runner's own signal has run its course (the
    // runner goes with the list's return).
    Q_INVOKABLE void leaveQuestionnaire();

    Participant* activeQuestionnaireParticipant() const { return m_activeQuestionnaireParticipant; }
    std::optional<QuestionnaireSlot> activeQuestionnaireSlot() const {
        return m_activeQuestionnaireSlot;
    }
    QString activeQuestionnaireSlotText() const;
    bool showsRunner() const {
        return m_activeQuestionnaireParticipant && m_activeQuestionnaireSlot;
    }
    bool showsCompletion() const {
        return m_activeQuestionnaireParticipant && !m_activeQuestionnaireSlot;
    }
    QString completionTitle() const;

    // --- Reconciliation ---
    // One pass of the store's shared reconciliation with a status, then the list follows.
    void reconcileParticipants(const KorvixStatusMessage& status);

    // --- Deletion ---
    // The row's "Delete": asks for confirmation.
    Q_INVOKABLE void requestDelete(Participant* participant);
    // The confirmation's "Delete" and "Cancel" (or any other way it closes); both close it.
    Q_INVOKABLE void confirmDelete();
    Q_INVOKABLE void cancelDelete();
    // The confirmed deletion of a participant.
    void deleteParticipant(Participant* participant);
    Participant* participantToDelete() const { return m_participantToDelete; }
    bool showsDeleteConfirmation() const { return m_participantToDelete != nullptr; }
    QString deleteConfirmationTitle() const;
    bool isDeleting(const QUuid& id) const { return m_deletingParticipantIDs.contains(id); }
    std::optional<QString> deletionErrorMessage() const { return m_deletionErrorMessage; }
    bool showsDeletionError() const { return m_deletionErrorMessage.has_value(); }
    QString deletionErrorText() const;
    // The error alert's "OK", or any other way it closes.
    Q_INVOKABLE void dismissDeletionError();

    // Brings the rows in line with the store and lets go of held participants that are gone.
    void refreshFromStore();

signals:
    void handsOverSelectionChanged();
    void selectionChanged();
    void activeQuestionnaireChanged();
    void participantToDeleteChanged();
    void deletionErrorMessageChanged();
    // "Next" while the picker hands its choice over.
    void participantHandedOver(Participant* participant);

private:
    void korvixServiceReplaced() override;
    void modelContextReplaced() override;
    void phaseTimerStoreReplaced() override { m_reconciliation.setPhaseTimerStore(m_timers); }
    bool followsStatus() const { return m_isShown && showsList(); }
    void setSelectedParticipant(Participant* participant);
    void setParticipantToDelete(Participant* participant);
    void setDeletionErrorMessage(const std::optional<QString>& message);
    void handleStatusRevision();
    void scheduleStoreRefresh();
    QCoro::Task<> runAppearTask(quint64 appearance);
    QCoro::Task<> removeFromKorvix(QPointer<Participant> participant, qint64 deviceId);

    // The store's shared reconciliation pass, run by the picker itself.
    ReconciliationDriver m_reconciliation;
    ParticipantListModel* m_participants = nullptr;
    ParticipantPickerRows* m_rows = nullptr;
    bool m_handsOverSelection = false;
    bool m_isShown = false;
    // Counts the list's appearances: an appear task whose list has gone since does nothing.
    quint64 m_appearance = 0;
    bool m_storeRefreshScheduled = false;

    QPointer<Participant> m_selectedParticipant;
    QPointer<Participant> m_activeQuestionnaireParticipant;
    std::optional<QuestionnaireSlot> m_activeQuestionnaireSlot;
    QPointer<Participant> m_participantToDelete;
    std::optional<QString> m_deletionErrorMessage;
    QSet<QUuid> m_deletingParticipantIDs;
    // Read by the picker's tasks after every suspension; set when the picker goes away.
    std::shared_ptr<bool> m_isGone = std::make_shared<bool>(false);
};
