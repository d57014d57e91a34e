// Notes about a device, Korvix's recovery timer, and the presentation's start command and its
// timeline markers.

#include "service/ZubKorvixService.h"

#include "protocol/DeviceNoteBody.h"
#include "protocol/ExternalMarkerBody.h"
#include "protocol/KorvixCommandBody.h"
#include "protocol/TimerStartBody.h"
#include "service/ServiceLogging.h"

#include <algorithm>
#include <limits>

namespace {

// Sent as the timer source in both the presentation start value and every marker value, so Korvix
// sees one name for this app's timing.
const QString timerSource = QStringLiteral("vantaline_app");
// The phase reported by confirmMain and by every presentation marker; neither call looks at the
// device's actual phase.
const QString activePhase = QStringLiteral("active");

} // namespace

// Whitespace-only text is refused with false before a request id is taken. Otherwise the trimmed
// text goes out, and the result is whatever postSubmission reports after the short acknowledgement
// wait.
QCoro::Task<bool> ZubKorvixService::sendNote(qint64 deviceId, QString text,
                                             std::optional<TextMap> value) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        co_return false;
    }
    // For device 42 this yields /v1/control/devices/42/notes.
    const QString path = QStringLiteral("/v1/control/devices/%1/notes").arg(deviceId);
    const QString requestId = nextRequestId();
    DeviceNoteBody body;
    body.text = trimmed;
    body.value = std::move(value);

    co_return co_await postSubmission(path, body, requestId,
                                      QStringLiteral("note FAILED request=%1 device=%2 ")
                                          .arg(requestId, QString::number(deviceId)),
                                      shortControlAckWait,
                                      QStringLiteral("status refresh after note"));
}

// Returns the timer Korvix sends back, or nullopt when the request fails or the reply cannot be
// decoded; both failures are only logged, so callers cannot tell them apart.
QCoro::Task<std::optional<KorvixTimerState>> ZubKorvixService::startRecoveryTimer(qint64 seconds) {
    // At least a second; a length too large for milliseconds is held at the largest one.
    constexpr qint64 maxSeconds = std::numeric_limits<qint64>::max() / 1000;
    TimerStartBody body;
    // Clamped before multiplying, so the product cannot overflow: 0 or -5 seconds become 1000 ms,
    // and 90 seconds become 90000 ms.
    body.durationMs = std::clamp<qint64>(seconds, 1, maxSeconds) * 1000;
    const QString requestId = nextRequestId();

    // No acknowledgement is awaited and no error property is written: the timer start
    // answers with the timer itself.
    const RequestResult<QByteArray> reply =
        co_await postJSON(QStringLiteral("/v1/timer/start"), body, requestId);
    if (!reply) {
        // Korvix's reply, when the description quotes it, stays private.
        qCCritical(lcService).noquote() << QStringLiteral("recovery timer start FAILED error=") +
                                               reply.error().logDescription();
        co_return std::nullopt;
    }
    // Logged before decoding, so a reply that then fails to decode still appears in the log.
    qCInfo(lcService).noquote() << QStringLiteral("recovery timer start response=") +
                                       Log::privateValue(
                                           KorvixControlChannel::replyText(reply.value()));
    Decoded<KorvixTimerState> timer = decodeJson<KorvixTimerState>(reply.value());
    // A body that arrived but does not decode is reported as an unreadable-reply error, under the
    // same log prefix as a transport failure.
    if (!timer) {
        qCCritical(lcService).noquote()
            << QStringLiteral("recovery timer start FAILED error=") +
                   RequestError::unreadable(timer.error()).logDescription();
        co_return std::nullopt;
    }
    co_return std::move(timer).value();
}

// Announces the presentation start through the generic command endpoint, naming main as both the
// activated and the confirmed stage. It waits the full controlAckWait rather than the short wait
// that notes and markers use, and returns postSubmission's result.
QCoro::Task<bool> ZubKorvixService::confirmMain(qint64 deviceId, ParticipantReference participant,
                                                qint64 durationSeconds) {
    KorvixCommandBody body;
    body.command = QStringLiteral("confirm_main");
    body.deviceId = deviceId;
    PresentationActivationValue value;
    value.event = QStringLiteral("presentation_started");
    // The participant was taken by value, so its fields are moved into the value rather than
    // copied.
    value.participantId = std::move(participant.participantId);
    value.participantCode = std::move(participant.participantCode);
    value.participantName = std::move(participant.participantName);
    value.deviceId = deviceId;
    value.phase = activePhase;
    value.durationSeconds = durationSeconds;
    value.timerSource = timerSource;
    value.stageActivation = QStringLiteral("main");
    value.stageConfirmation = QStringLiteral("main");
    body.value = std::move(value);
    const QString requestId = nextRequestId();

    co_return co_await postSubmission(QStringLiteral("/v1/control/command"), body, requestId,
                                      QStringLiteral("confirm_main FAILED request=%1 device=%2 ")
                                          .arg(requestId, QString::number(deviceId)),
                                      controlAckWait,
                                      QStringLiteral("status refresh after confirm_main"));
}

// The event's word serves as both the marker label and the value's event name, and the marker code
// comes from the same event. Unlike notes and confirm_main, no refresh label is passed to
// postSubmission.
QCoro::Task<bool> ZubKorvixService::sendPresentationMarker(PresentationMarkerEvent event,
                                                           qint64 deviceId,
                                                           ParticipantReference participant,
                                                           std::optional<qint64> durationSeconds,
                                                           std::optional<qint64> elapsedSeconds) {
    const QString label = presentationMarkerEvent::word(event);
    ExternalMarkerBody body;
    body.markerCode = presentationMarkerEvent::markerCode(event);
    body.label = label;
    body.deviceId = deviceId;
    body.phase = activePhase;
    // Copied here, before the name is moved into the value below; swapping these steps would send
    // a moved-from name.
    body.participant = participant.participantName;
    body.value.event = label;
    body.value.participantId = std::move(participant.participantId);
    body.value.participantCode = std::move(participant.participantCode);
    body.value.participantName = std::move(participant.participantName);
    body.value.deviceId = deviceId;
    body.value.phase = activePhase;
    // The optional durations pass through as given, so a marker without a known duration or
    // elapsed time carries none.
    body.value.durationSeconds = durationSeconds;
    body.value.elapsedSeconds = elapsedSeconds;
    body.value.timerSource = timerSource;
    const QString requestId = nextRequestId();

    co_return co_await postSubmission(
        QStringLiteral("/v1/markers"), body, requestId,
        QStringLiteral("presentation marker FAILED request=%1 event=%2 device=%3 ")
            .arg(requestId, label, QString::number(deviceId)),
        shortControlAckWait);
}
