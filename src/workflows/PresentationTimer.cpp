/*
 * Times one presentation at a time and keeps Korvix told about it. `start` records the
 * participant's start, saves, arms a Clock sleep and then asks Korvix to confirm; `adopt` takes
 * over a presentation a Korvix status reports. Each armed sleep gets a fresh shared cancel flag:
 * `runTimer` sets the previous run's flag and `cancel` sets and drops the current one, so a run
 * that wakes afterwards does nothing more. `m_shouldSendEndMarker` and `m_localParticipant` mark
 * an end marker that is still owed; `sendOwedEndMarker` sends it once and clears both. The
 * coroutines take the timer and the service as QPointer and their data by value, so they can run
 * on after the timer is gone.
 */
#include "workflows/PresentationTimer.h"

#include "platform/Clock.h"
#include "store/Phase.h"

#include <algorithm>

PresentationTimer::PresentationTimer(QObject* parent) : QObject(parent) {}

void PresentationTimer::save() {
    if (m_context) {
        m_context->save(); // a failed save is dropped: the changes stay for a later one
    }
}

// `participant` must be non-null. A start is refused while this timer holds any participant, or
// when this participant already has a start time.
QCoro::Task<PresentationTimer::StartResult> PresentationTimer::start(Participant* participant) {
    if (m_participantId || participant->presentationStartedAtMs()) {
        co_return StartResult::alreadyPresenting;
    }
    const std::optional<qint64> deviceId = participant->deviceID();
    if (!deviceId) {
        m_statusMessage = QStringLiteral("No device assigned");
        emit changed();
        co_return StartResult::noDevice;
    }
    const ParticipantReference reference{participant->displayCode(), participant->participantCode(),
                                         participant->name()};
    // The end is 120 s after the start. For example, a start at 10 000 ms ends at 130 000 ms.
    const qint64 start = Clock::shared()->nowMs();
    const qint64 end = start + durationSeconds * 1000;
    participant->setPresentationStartedAtMs(start);
    // The start is saved before the first suspension, so the store holds it even if the app ends
    // during the confirmation.
    save();

    // The clock is read again after the save, so time spent saving shortens the wait. If the save
    // took 30 ms, the run sleeps 119 970 ms; the wait is clamped at 0.
    const qint64 now = Clock::shared()->nowMs();
    m_participantId = participant->id();
    m_deviceId = *deviceId;
    m_endsAtMs = end;
    m_shouldSendEndMarker = true;
    m_statusMessage = QStringLiteral("Presentation timer started");
    m_localParticipant = reference;
    // The run carries its own copy of the reference, so the end marker can still go out after this
    // timer is destroyed.
    runTimer(Run{.remainingMs = std::max<qint64>(0, end - now),
                 .deviceId = *deviceId,
                 .endMarkerFor = reference});
    emit changed();

    // After the `co_await`, both `this` and the participant may be gone. Guarded pointers and the
    // copied id are checked instead.
    const QPointer<PresentationTimer> self(this);
    const QPointer<KorvixServiceInterface> service = m_service;
    const QPointer<ModelContext> context = m_context;
    const QPointer<Participant> guarded(participant);
    const QUuid id = participant->id();
    bool confirmed = false;
    if (service) {
        confirmed = co_await service->confirmMain(*deviceId, reference, durationSeconds);
    }
    if (confirmed) {
        co_return StartResult::confirmed;
    }
    // The timer is cancelled only if it still times this participant, and the cancel also stops
    // the run's end marker. A presentation adopted in the meantime is left alone.
    if (self && self->m_participantId == id) {
        self->cancel(QStringLiteral("Presentation could not be started"));
    }
    // The start is cleared only if it is still the value set above; any start set since then is
    // kept.
    if (guarded && !guarded->isDeleted() && guarded->presentationStartedAtMs() == start) {
        guarded->setPresentationStartedAtMs(std::nullopt);
    }
    if (context) {
        context->save();
    }
    if (self) {
        emit self->changed();
    }
    co_return StartResult::refused;
}

// At most one run acts: the previous run's flag is set before the new one starts. The returned
// task is not awaited.
void PresentationTimer::runTimer(Run run) {
    if (m_runCancelled) {
        *m_runCancelled = true;
    }
    m_runCancelled = std::make_shared<bool>(false);
    runTimerTask(this, m_service, std::move(run), m_runCancelled);
}

QCoro::Task<> PresentationTimer::runTimerTask(QPointer<PresentationTimer> self,
                                              QPointer<KorvixServiceInterface> service, Run run,
                                              std::shared_ptr<bool> cancelled) {
    co_await Clock::shared()->sleep(std::chrono::milliseconds(run.remainingMs));
    if (*cancelled) {
        co_return;
    }
    // The end marker goes also when the board has gone meanwhile: only it tells Korvix that the
    // presentation this tablet started is over.
    if (run.endMarkerFor && service) {
        co_await service->sendPresentationMarker(PresentationMarkerEvent::presentationEnded,
                                                 run.deviceId, *run.endMarkerFor, durationSeconds,
                                                 durationSeconds);
    }
    // The marker's `await` may outlast the timer or a cancel, so both are checked again.
    if (!self || *cancelled) {
        co_return;
    }
    // The timer is cancelled only while it still holds this run's device.
    if (self->m_deviceId == run.deviceId) {
        self->cancel(QStringLiteral("Presentation ended"));
    }
}

// Clears every field and marks the running sleep cancelled, so that run neither sends a marker nor
// cancels again. A nullopt message clears the status. `changed` is always emitted.
void PresentationTimer::cancel(const std::optional<QString>& statusMessage) {
    m_participantId.reset();
    m_deviceId.reset();
    m_endsAtMs.reset();
    m_shouldSendEndMarker = false;
    m_localParticipant.reset();
    if (m_runCancelled) {
        *m_runCancelled = true;
        m_runCancelled.reset();
    }
    m_statusMessage = statusMessage;
    emit changed();
}

// The marker must go before `cancel`, which clears the device and participant that the marker
// needs.
void PresentationTimer::endNow(const std::optional<QString>& statusMessage) {
    sendOwedEndMarker();
    cancel(statusMessage);
}

void PresentationTimer::sendOwedEndMarker() {
    if (!m_shouldSendEndMarker || !m_localParticipant || !m_deviceId) {
        return;
    }
    const qint64 now = Clock::shared()->nowMs();
    // The start is derived from the end. With an end of 130 000 and now at 70 000, the start is 10
    // 000 and elapsed is 60 s. With no end, the start is now − 120 000, giving 120 s. Elapsed is
    // clamped to 0…120.
    const qint64 startedMs = m_endsAtMs.value_or(now) - durationSeconds * 1000;
    const qint64 elapsed = std::clamp<qint64>((now - startedMs) / 1000, 0, durationSeconds);
    sendEndMarker(m_service, *m_deviceId, *m_localParticipant, elapsed);
    // Cleared so the marker goes at most once.
    m_shouldSendEndMarker = false;
    m_localParticipant.reset();
}

// `changed` is emitted only when a message was actually cleared.
void PresentationTimer::clearStatusMessage() {
    if (m_statusMessage) {
        m_statusMessage.reset();
        emit changed();
    }
}

QCoro::Task<> PresentationTimer::sendEndMarker(QPointer<KorvixServiceInterface> service,
                                               qint64 deviceId, ParticipantReference participant,
                                               qint64 elapsedSeconds) {
    if (service) {
        co_await service->sendPresentationMarker(PresentationMarkerEvent::presentationEnded,
                                                 deviceId, std::move(participant), durationSeconds,
                                                 elapsedSeconds);
    }
}

// Participants are checked before devices, and the first match wins. A missing participant list
// counts as empty.
std::optional<PresentationTimer::Reported>
PresentationTimer::reported(const KorvixStatusMessage& status,
                            const QList<Participant*>& participants) {
    const qint64 now = Clock::shared()->nowMs();
    const auto reportedFor = [&](qint64 deviceId,
                                 const std::optional<KorvixPresentationStatus>& presentation,
                                 std::optional<qint64> mainConfirmedMs) -> std::optional<Reported> {
        const auto local = std::ranges::find_if(
            participants, [deviceId](const Participant* p) { return p->deviceID() == deviceId; });
        // Only the first participant holding that device counts, and only while it is in the
        // presentation phase.
        if (local == participants.cend() || (*local)->phase() != Phase::presentation) {
            return std::nullopt;
        }
        if (presentation && now < presentation->endsMs) {
            return Reported{*local, deviceId, presentation->endsMs, presentation->durationSeconds};
        }
        // Otherwise the end is taken as 120 s after the main confirmation. A confirmation at 50
        // 000 ms gives an end of 170 000 ms, reported while now is still below it.
        if (mainConfirmedMs) {
            const qint64 end = *mainConfirmedMs + durationSeconds * 1000;
            if (now < end) {
                return Reported{*local, deviceId, end, durationSeconds};
            }
        }
        return std::nullopt;
    };
    for (const KorvixParticipant& entry :
         status.participants.value_or(QList<KorvixParticipant>())) {
        if (auto found = reportedFor(entry.deviceId, entry.presentation, entry.mainConfirmedMs)) {
            return found;
        }
    }
    for (const KorvixDevice& entry : status.devices) {
        if (auto found = reportedFor(entry.deviceId, entry.presentation, entry.mainConfirmedMs)) {
            return found;
        }
    }
    return std::nullopt;
}

void PresentationTimer::adopt(const KorvixStatusMessage& status,
                              const QList<Participant*>& participants) {
    const std::optional<Reported> found = reported(status, participants);
    const qint64 now = Clock::shared()->nowMs();
    if (!found) {
        // Without a report, only an adopted timer whose end has passed is cancelled; a local one
        // runs out on its own.
        if (!m_shouldSendEndMarker && m_endsAtMs && now >= *m_endsAtMs) {
            cancel(QStringLiteral("Presentation ended"));
        }
        return;
    }
    if (now >= found->endsMs) {
        cancel(QStringLiteral("Presentation ended"));
        return;
    }
    if (m_deviceId == found->deviceId && m_shouldSendEndMarker) {
        return; // this tablet times its own presentation on that device
    }
    // A presentation this tablet started on another device is replaced: its timer will not send
    // the end marker any more, so it is sent now.
    sendOwedEndMarker();
    Participant* participant = found->participant;
    m_participantId = participant->id();
    m_deviceId = found->deviceId;
    m_endsAtMs = found->endsMs;
    m_shouldSendEndMarker = false;
    m_statusMessage = QStringLiteral("Presentation timer started");
    // Only a missing start is filled in, as the end minus the duration, clamped at 0. An end of
    // 200 000 with 90 s gives 110 000.
    if (!participant->presentationStartedAtMs()) {
        participant->setPresentationStartedAtMs(
            std::max<qint64>(0, found->endsMs - found->durationSeconds * 1000));
        save();
    }
    // An adopted presentation owes no end marker. `runTimer` also cancels the run it replaces.
    runTimer(Run{.remainingMs = std::max<qint64>(0, found->endsMs - now),
                 .deviceId = found->deviceId,
                 .endMarkerFor = std::nullopt});
    emit changed();
}
