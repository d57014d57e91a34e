/*
 * Turns Korvix's reply to a recording toggle into the result screens show, then judges success and
 * picks the text to display. `fromResponse` fills acceptance, direction, status and message from
 * the reply and leaves `errorMessage` unset. `succeeded` and `displayMessage` read only these
 * fields.
 */
#include "protocol/RecordingStartResult.h"

RecordingStartResult RecordingStartResult::fromResponse(const RecordingToggleResponse& response,
                                                        std::optional<bool> requested) {
    RecordingStartResult r;
    // A reply that gives no status word reads as "accepted".
    r.status = QStringLiteral("accepted");
    r.requestedRecording = requested.value_or(false);
    if (!response.state) {
        // Without a state, acceptance falls back to the reply's ok flag, and to true when that is
        // absent too. The direction stays the requested one.
        r.accepted = response.ok.value_or(true);
        return r;
    }
    const RecordingToggleState& state = *response.state;
    // The state's own flag wins over ok: e.g. ok true with accepted false gives a rejected result.
    r.accepted = state.accepted.value_or(response.ok.value_or(true));
    if (state.recording) {
        r.requestedRecording = *state.recording;
    } else if (state.intent) {
        // Any intent other than "start" counts as a stop.
        r.requestedRecording = *state.intent == u"start";
    }
    if (state.status) {
        r.status = *state.status;
    }
    r.message = state.message;
    return r;
}

bool RecordingStartResult::succeeded() const {
    // A device that disagreed counts as a failure even when Korvix accepted the command.
    return accepted && !errorMessage && status != u"intent_recorded_device_disagreed";
}

QString RecordingStartResult::displayMessage() const {
    // An error text overrides every status word.
    if (errorMessage) {
        return *errorMessage;
    }
    if (status == u"confirmed") {
        return requestedRecording ? QStringLiteral("Recording started")
                                  : QStringLiteral("Recording stopped");
    }
    if (status == u"pending") {
        return requestedRecording ? QStringLiteral("Start requested; waiting for device")
                                  : QStringLiteral("Stop requested; waiting for device");
    }
    if (status == u"transport_timeout") {
        return QStringLiteral("Recording command did not reach the gateway in time. Check Wi-Fi "
                              "and try again.");
    }
    if (status == u"blocked_storage") {
        // For a blocked start, Korvix's own message is preferred and the fixed text is only a
        // fallback.
        return message.value_or(QStringLiteral(
            "Device storage is unhealthy; fix the SD card before starting a recording."));
    }
    if (status == u"blocked_finalizing") {
        return message.value_or(QStringLiteral(
            "Device is still finalizing a previous recording; wait for it to finish."));
    }
    if (status == u"intent_recorded_device_disagreed") {
        return message.value_or(
            QStringLiteral("Korvix sent the command, but the device did not confirm it"));
    }
    // For any other status word, Korvix's message is shown when present, else a generic requested
    // text.
    if (message) {
        return *message;
    }
    return requestedRecording ? QStringLiteral("Start requested")
                              : QStringLiteral("Stop requested");
}
