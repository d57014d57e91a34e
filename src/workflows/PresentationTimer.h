#pragma once

#include "protocol/KorvixStatusMessage.h"
#include "protocol/ParticipantReference.h"
#include "service/KorvixServiceInterface.h"
#include "store/ModelContext.h"
#include "store/Participant.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <memory>
#include <optional>

// The one presentation the queue board times: started on this tablet (which then owes Korvix the
// end marker, sent once, also when the board has gone by then) or adopted from a presentation
// Korvix reports, and cancelled when its participant leaves the lane (ended, with the marker it
// owes, when its participant is deleted). `changed` follows every
// change of what it holds. Timers run on the shared Clock. Main thread only.
class PresentationTimer : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 durationSeconds = 120;

    // How a start ended.
    enum class StartResult {
        // Korvix confirmed the presentation; the timer runs.
        confirmed,
        // Korvix did not: the timer stopped and the participant's start was cleared.
        refused,
        // A presentation is timed already, or the participant's has been.
        alreadyPresenting,
        // The participant has no device to present on.
        noDevice,
    };

    // A presentation Korvix reports for a participant of the presentation lane.
    struct Reported {
        Participant* participant = nullptr;
        qint64 deviceId = 0;
        qint64 endsMs = 0;
        qint64 durationSeconds = 0;
        bool operator==(const Reported&) const = default;
    };

    // Going away does not stop a running timer: one started here still sends its end marker.
    explicit PresentationTimer(QObject* parent = nullptr);

    void setKorvixService(KorvixServiceInterface* service) { m_service = service; }
    void setModelContext(ModelContext* context) { m_context = context; }

    std::optional<QUuid> participantId() const { return m_participantId; }
    std::optional<qint64> deviceId() const { return m_deviceId; }
    std::optional<qint64> endsAtMs() const { return m_endsAtMs; }
    bool shouldSendEndMarker() const { return m_shouldSendEndMarker; }
    std::optional<QString> statusMessage() const { return m_statusMessage; }

    // Times the participant's presentation here and asks Korvix to confirm it. The timer runs
    // (and `changed` has been sent) before the first suspension.
    QCoro::Task<StartResult> start(Participant* participant);
    // Follows the presentation a status reports among `participants`: adopts it, replaces one
    // timed here on another device (sending that one's end marker now), or ends one that has
    // passed.
    void adopt(const KorvixStatusMessage& status, const QList<Participant*>& participants);
    // The presentation Korvix reports for one of `participants` in the presentation lane.
    static std::optional<Reported> reported(const KorvixStatusMessage& status,
                                            const QList<Participant*>& participants);
    // Stops the timer without an end marker, leaving `statusMessage`.
    void cancel(const std::optional<QString>& statusMessage);
    // Stops the timer now because its participant is gone: a presentation started here sends
    // its end marker at once (once, with the time it ran), since its timer no longer will.
    void endNow(const std::optional<QString>& statusMessage);
    void clearStatusMessage();

signals:
    void changed();

private:
    // What a running timer does when it ends.
    struct Run {
        qint64 remainingMs = 0;
        qint64 deviceId = 0;
        // Set for a presentation started here, which owes Korvix its end marker.
        std::optional<ParticipantReference> endMarkerFor;
    };

    void runTimer(Run run);
    // Sends the end marker a presentation started here still owes, with the time it ran until
    // now; afterwards none is owed.
    void sendOwedEndMarker();
    static QCoro::Task<> runTimerTask(QPointer<PresentationTimer> self,
                                      QPointer<KorvixServiceInterface> service, Run run,
                                      std::shared_ptr<bool> cancelled);
    static QCoro::Task<> sendEndMarker(QPointer<KorvixServiceInterface> service, qint64 deviceId,
                                       ParticipantReference participant, qint64 elapsedSeconds);
    void save();

    QPointer<KorvixServiceInterface> m_service;
    QPointer<ModelContext> m_context;
    std::optional<QUuid> m_participantId;
    std::optional<qint64> m_deviceId;
    std::optional<qint64> m_endsAtMs;
    bool m_shouldSendEndMarker = false;
    std::optional<QString> m_statusMessage;
    // Who the end marker of the presentation started here names, while it is owed.
    std::optional<ParticipantReference> m_localParticipant;
    std::shared_ptr<bool> m_runCancelled; // the running timer's cancel flag; null when none runs
};
