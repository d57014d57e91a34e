#pragma once

#include "participants/ConnectionStateValue.h"
#include "participants/ParticipantDeletion.h"
#include "participants/ReconciliationDriver.h"
#include "participants/ScreenController.h"
#include "platform/OutsideText.h"
#include "protocol/KorvixStatusMessage.h"
#include "protocol/KorvixTimerState.h"
#include "protocol/ParticipantReference.h"
#include "protocol/QuestionnaireSlot.h"
#include "queue/CardDrags.h"
#include "queue/CooldownCountdown.h"
#include "queue/QueueLaneModel.h"
#include "queue/QueueRules.h"
#include "queue/StageMoveSync.h"
#include "service/KorvixServiceInterface.h"
#include "store/ModelContext.h"
#include "store/Participant.h"
#include "store/Phase.h"
#include "store/PhaseTimerStore.h"
#include "workflows/PresentationTimer.h"
#include "workflows/RecoveryTimer.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QtQml/qqmlregistration.h>
#include <array>
#include <memory>
#include <optional>

class Answers;

// The queue board: every stored participant in five lanes, one per phase, and everything a
// researcher does there. It keeps the lanes in order (worked out once per change, never per
// frame), the edit and drag state of the cards, the delete confirmation, the error banner, the
// status sheet's participant, the questionnaire shown in place of the board, and the buttons of
// the presentation and recovery timers, which their own workflow objects run. While the board is
// shown it mirrors Korvix's status into the store on appearance and on every status revision.
//
// Work it starts (stage-move syncs, the confirm request, markers, recovery requests, deletions)
// runs to its end when the board goes away: it checks the board and the participant again after
// every suspension. Timers run on the shared Clock. Main thread only.
class QueueManagementController : public ScreenController {
    Q_OBJECT
    QML_ELEMENT
    // The five lanes (QueueLaneModel), onboarding first.
    Q_PROPERTY(QList<QObject*> lanes READ laneObjects CONSTANT)
    Q_PROPERTY(
        ConnectionStateValue connectionState READ connectionState NOTIFY connectionStateChanged)

    // Drag and drop. A move of the pointer announces the location alone, so that only the
    // preview's position is worked out again on each move.
    Q_PROPERTY(QObject* draggedParticipant READ draggedParticipant NOTIFY dragChanged)
    Q_PROPERTY(bool showsDragPreview READ showsDragPreview NOTIFY dragChanged)
    Q_PROPERTY(QPointF dragLocation READ dragLocationValue NOTIFY dragLocationChanged)

    // The delete confirmation.
    Q_PROPERTY(bool showAlert READ showAlert NOTIFY showAlertChanged)
    Q_PROPERTY(QString deleteAlertTitle READ deleteAlertTitle NOTIFY showAlertChanged)
    Q_PROPERTY(QString deleteAlertMessage READ deleteAlertMessage CONSTANT)

    // The error banner; empty while none is shown.
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY errorMessageChanged)

    // The lane buttons and the cooldown countdown.
    Q_PROPERTY(bool showsPresentingButton READ showsPresentingButton NOTIFY laneButtonsChanged)
    Q_PROPERTY(bool canStartPresenting READ canStartPresenting NOTIFY laneButtonsChanged)
    Q_PROPERTY(QString presentingButtonText READ presentingButtonText NOTIFY laneButtonsChanged)
    Q_PROPERTY(QString presentingButtonSymbol READ presentingButtonSymbol NOTIFY laneButtonsChanged)
    Q_PROPERTY(bool showsRestingButton READ showsRestingButton NOTIFY laneButtonsChanged)
    Q_PROPERTY(bool canStartResting READ canStartResting NOTIFY laneButtonsChanged)
    Q_PROPERTY(QString restingButtonText READ restingButtonText NOTIFY laneButtonsChanged)
    Q_PROPERTY(QString restingButtonSymbol READ restingButtonSymbol NOTIFY laneButtonsChanged)
    Q_PROPERTY(bool showsCooldownCountdown READ showsCooldownCountdown NOTIFY countdownChanged)
    Q_PROPERTY(bool isCooldownTimerRunning READ isCooldownTimerRunning NOTIFY countdownChanged)
    Q_PROPERTY(QString cooldownCountdownText READ cooldownCountdownText NOTIFY countdownChanged)

    // The presentation timer.
    Q_PROPERTY(
        Participant* presentingParticipant READ presentingParticipant NOTIFY presentationChanged)
    Q_PROPERTY(QString presentationStatusMessage READ presentationStatusMessageText NOTIFY
                   presentationChanged)

    // The status sheet and the questionnaire in place of the board.
    Q_PROPERTY(bool showStatusView READ showStatusView NOTIFY statusViewChanged)
    Q_PROPERTY(QObject* statusParticipant READ statusParticipant NOTIFY statusViewChanged)
    Q_PROPERTY(QString statusParticipantName READ statusParticipantName NOTIFY statusViewChanged)
    Q_PROPERTY(QObject* activeQuestionnaireParticipant READ activeQuestionnaireParticipant NOTIFY
                   questionnaireChanged)
    Q_PROPERTY(QString activeQuestionnaireSlot READ activeQuestionnaireSlotText NOTIFY
                   questionnaireChanged)
    Q_PROPERTY(bool showsQuestionnaire READ showsQuestionnaire NOTIFY questionnaireChanged)

public:
    static constexpr qint64 presentationDurationSeconds = PresentationTimer::durationSeconds;

    explicit QueueManagementController(QObject* parent = nullptr);
    ~QueueManagementController() override;

    QList<QueueLaneModel*> lanes() const;
    QList<QObject*> laneObjects() const { return {m_lanes.cbegin(), m_lanes.cend()}; }
    ConnectionStateValue connectionState() const;
    QueueLaneModel* lane(Phase phase) const { return m_lanes.at(std::size_t(phase)); }
    // The ordered participants of a lane.
    QList<Participant*> participants(Phase phase) const { return lane(phase)->participants(); }
    // Every stored participant, as the board last read them.
    const QList<Participant*>& allParticipants() const { return m_participants; }
    Q_INVOKABLE bool isEditing(Participant* participant) const;

    // --- Appearance and reconciliation ---
    // The board came into view (also back from the questionnaire): reconciles the current
    // status and starts following status revisions.
    Q_INVOKABLE void appear();
    // The board went out of view: stops following revisions.
    Q_INVOKABLE void disappear();
    bool isShown() const { return m_isShown; }
    // Applies the current status (when there is one) and the presentation it reports, then
    // syncs the phase timers and brings the lanes up to date.
    void refreshBoardFromStatus();
    // Adjusts the presentation timer to a status: adopts a presentation Korvix reports, ends
    // an adopted one that has passed.
    void syncPresentationFromStatus(const KorvixStatusMessage& status);
    // Brings the lanes in line with the store now (they otherwise follow on the next turn of
    // the event loop); the board state of participants gone from the store is dropped.
    void updateLanes();

    // --- Edit mode ---
    Q_INVOKABLE void beginEditing(Participant* participant);
    Q_INVOKABLE void endEditing();

    // --- Drag and drop ---
    // A card's drag started at (x, y) of the board: returns the number of the gesture for the
    // calls that follow (0: none started). Every drag ends: by its drop, or called off when its
    // card leaves the lane it was picked up in or its participant goes.
    Q_INVOKABLE int beginCardDrag(Participant* participant, qreal x, qreal y);
    Q_INVOKABLE void moveCardDrag(int gesture, qreal x, qreal y);
    // The gesture was let go at its own point (x, y) of a board `boardHeight` high: moves its
    // participant to the lane there, if any. A gesture called off meanwhile drops nothing.
    Q_INVOKABLE void dropCardDrag(int gesture, qreal x, qreal y, qreal boardHeight);
    // For callers without a gesture of their own (tests, tools): moves the participant's drag,
    // starting one when none runs; drops the participant at height `y`, ending its drag.
    void updateDrag(Participant* participant, qreal x, qreal y);
    void endDrag(Participant* participant, qreal y, qreal boardHeight);
    Participant* draggedParticipant() const;
    bool showsDragPreview() const;
    std::optional<QPointF> dragLocation() const { return m_drags.shownLocation(); }
    QPointF dragLocationValue() const { return dragLocation().value_or(QPointF()); }
    void moveParticipant(Participant* participant, Phase to);

    // --- Deletion ---
    // The card's delete control: asks for confirmation.
    Q_INVOKABLE void requestDelete(Participant* participant);
    // The alert's buttons: both close it; "Confirm" deletes `participantToBeDeleted`.
    Q_INVOKABLE void confirmDeleteAlert();
    Q_INVOKABLE void cancelDeleteAlert();
    void confirmDelete(Participant* participant);
    bool showAlert() const { return m_showAlert; }
    Participant* participantToBeDeleted() const { return m_participantToBeDeleted; }
    QString deleteAlertTitle() const;
    static QString deleteAlertMessage();
    bool isDeleting(const QUuid& id) const { return m_deletingParticipantIDs.contains(id); }

    // --- The error banner ---
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    QString errorMessageText() const { return m_errorMessage.value_or(QString()); }
    Q_INVOKABLE void dismissErrorMessage();

    // --- Presentation timer ---
    Q_INVOKABLE void startPresentingFirst();
    void startPresenting(Participant* participant);
    void cancelPresentationTimer(const std::optional<QString>& statusMessage);
    Participant* presentingParticipant() const;
    std::optional<QUuid> presentingParticipantID() const { return m_presentation.participantId(); }
    std::optional<qint64> presentingDeviceID() const { return m_presentation.deviceId(); }
    std::optional<qint64> presentationEndsAtMs() const { return m_presentation.endsAtMs(); }
    bool presentationShouldSendEndMarker() const { return m_presentation.shouldSendEndMarker(); }
    std::optional<QString> presentationStatusMessage() const {
        return m_presentation.statusMessage();
    }
    QString presentationStatusMessageText() const {
        return presentationStatusMessage().value_or(QString());
    }

    // --- Recovery timer ---
    Q_INVOKABLE void startRestingFirst();
    void startRestingTimer(Participant* participant);
    bool isRequestingRecoveryTimer(const QUuid& id) const { return m_recovery.isRequesting(id); }

    // --- Lane buttons and countdown ---
    bool showsPresentingButton() const { return m_presentingButton.isShown; }
    bool canStartPresenting() const { return m_presentingButton.isEnabled; }
    QString presentingButtonText() const { return m_presentingButton.content.text; }
    QString presentingButtonSymbol() const { return m_presentingButton.content.symbol; }
    bool showsRestingButton() const { return m_restingButton.isShown; }
    bool canStartResting() const { return m_restingButton.isEnabled; }
    QString restingButtonText() const { return m_restingButton.content.text; }
    QString restingButtonSymbol() const { return m_restingButton.content.symbol; }
    bool showsCooldownCountdown() const { return m_countdown->isShown(); }
    bool isCooldownTimerRunning() const { return m_countdown->isRunning(); }
    QString cooldownCountdownText() const { return m_countdown->text(); }
    // Redraws the countdown for the time now; the board does it once a second.
    void updateCountdown();

    // --- Status sheet ---
    Q_INVOKABLE void openStatusView(Participant* participant);
    // The sheet closed, by any means.
    Q_INVOKABLE void statusViewDismissed();
    bool showStatusView() const { return m_showStatusView; }
    Participant* statusParticipant() const { return m_statusParticipant; }
    // The sheet's title: the name, cut to what a title shows.
    QString statusParticipantName() const {
        return m_statusParticipant ? outsideText::shownLine(m_statusParticipant->name())
                                   : QString();
    }

    // --- The questionnaire in place of the board ---
    // The status sheet's "next questionnaire": closes the sheet and shows the runner for the
    // participant and slot instead of the board.
    Q_INVOKABLE void startQuestionnaire(Participant* participant, const QString& slot);
    void startQuestionnaire(Participant* participant, QuestionnaireSlot slot);
    // The runner was left or finished: the board comes back.
    Q_INVOKABLE void exitQuestionnaire();
    Participant* activeQuestionnaireParticipant() const { return m_activeQuestionnaireParticipant; }
    std::optional<QuestionnaireSlot> activeQuestionnaireSlot() const {
        return m_activeQuestionnaireSlot;
    }
    QString activeQuestionnaireSlotText() const;
    bool showsQuestionnaire() const {
        return m_activeQuestionnaireParticipant && m_activeQuestionnaireSlot;
    }

signals:
    void connectionStateChanged();
    void dragChanged();
    void dragLocationChanged();
    void showAlertChanged();
    void errorMessageChanged();
    void laneButtonsChanged();
    void countdownChanged();
    void presentationChanged();
    void statusViewChanged();
    void questionnaireChanged();
    // The lanes were brought up to date.
    void lanesUpdated();

private:
    struct LaneButton {
        bool isShown = false;
        bool isEnabled = false;
        queueRules::ButtonContent content;
        bool operator==(const LaneButton&) const = default;
    };

    void korvixServiceReplaced() override;
    void modelContextReplaced() override;
    void phaseTimerStoreReplaced() override;
    Participant* findParticipant(const std::optional<QUuid>& id) const;
    bool isEditingCard(const Participant& participant) const;
    void scheduleLaneUpdate();
    void follow(Participant* participant);
    void forgetBoardState(Participant* participant);
    void refreshCardFlags();
    void updateLaneButtons();
    void setErrorMessage(const std::optional<QString>& message);
    void showServiceError(const std::optional<KorvixError>& error);
    void handleStatusRevision();
    void save();
    void finishDeletion(const QUuid& id, bool failed);
    // The deleted participant's presentation ends here, with the end marker it owes.
    void endPresentationOf(const QUuid& deletedId);

    // The tasks; each takes what it needs by value and checks the board after suspending.
    // Tells Korvix a move; a refusal undoes it (see StageMoveSync).
    void syncStageMove(const StageMove& move, Participant* participant);
    QCoro::Task<> removeParticipantFromKorvix(QPointer<Participant> participant, qint64 deviceId,
                                              participantDeletion::Along along);

    // The store's shared reconciliation pass, with the board's service and store.
    ReconciliationDriver m_reconciliation;
    std::array<QueueLaneModel*, 5> m_lanes{};
    QList<Participant*> m_participants;
    QSet<Participant*> m_followed;
    bool m_isShown = false;
    bool m_lanesDirty = false;
    bool m_laneUpdateScheduled = false;

    QSet<QUuid> m_explicitlyEditingParticipantIDs;
    CardDrags m_drags;
    bool m_showAlert = false;
    QPointer<Participant> m_participantToBeDeleted;
    QSet<QUuid> m_deletingParticipantIDs;
    PresentationTimer m_presentation;
    RecoveryTimer m_recovery;
    bool m_showStatusView = false;
    QPointer<Participant> m_statusParticipant;
    QPointer<Participant> m_activeQuestionnaireParticipant;
    std::optional<QuestionnaireSlot> m_activeQuestionnaireSlot;
    std::optional<QString> m_errorMessage;

    LaneButton m_presentingButton;
    LaneButton m_restingButton;
    CooldownCountdown* m_countdown = nullptr;
};
