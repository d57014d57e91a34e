#pragma once

#include "protocol/ParticipantReference.h"
#include "protocol/RecordingAvailability.h"
#include "protocol/RecordingStartResult.h"
#include "service/KorvixServiceInterface.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

#include <QCoroTask>

// What a recording start or stop came to.
struct RecordingOutcome {
    enum class Kind {
        // Korvix took the command.
        done,
        // The device was recording already; no start went out.
        alreadyRecording,
        // Korvix's availability refused the start; nothing went out.
        notReady,
        // The command failed, or there was no service to send it.
        failed,
    };

    Kind kind = Kind::failed;
    // True for a start, false for a stop.
    bool start = false;
    // Korvix's answer, when a command went out.
    std::optional<RecordingStartResult> result{};
    // The text to show for a refused start or a failure; empty otherwise.
    QString failureMessage{};

    bool succeeded() const { return kind == Kind::done || kind == Kind::alreadyRecording; }
};

// Starting and stopping a device's recording through Korvix, for every screen that offers it
// (the intake's ending, the status sheet, the settings card's device cards): the availability
// lookup, the command, and the one judgement of Korvix's answer.
//
// Each action takes the service it will use when it starts and never touches this object after
// its first suspension, so a screen may go away while its command is under way. Main thread only.
class DeviceRecording : public QObject {
    Q_OBJECT
public:
    static inline const QString notReadyMessage =
        QStringLiteral("Korvix isn't ready for recording on this device yet.");

    explicit DeviceRecording(QObject* parent = nullptr);

    KorvixServiceInterface* korvixService() const { return m_service; }
    void setKorvixService(KorvixServiceInterface* service) { m_service = service; }

    // Korvix's recording availability for the device and participant; none without a service.
    QCoro::Task<std::optional<RecordingAvailability>>
    refreshAvailability(std::optional<qint64> deviceId, ParticipantReference participant);
    // Sends the start, and judges the answer.
    QCoro::Task<RecordingOutcome> start(qint64 deviceId);
    // Sends the stop, and judges the answer.
    QCoro::Task<RecordingOutcome> stop(qint64 deviceId);
    // Looks the availability up first: a device that records already counts as started, and a
    // start Korvix would refuse is not sent (its blocking message is the failure).
    QCoro::Task<RecordingOutcome> startWhenAvailable(qint64 deviceId,
                                                     ParticipantReference participant);

private:
    static QCoro::Task<RecordingOutcome> send(QPointer<KorvixServiceInterface> service,
                                              qint64 deviceId, bool start);

    QPointer<KorvixServiceInterface> m_service;
};
