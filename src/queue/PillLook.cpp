/*
 * Turns a pill's few action flags into its look, then into a map QML reads. Each factory chooses
 * the text and either a symbol or the spinner, then colour names and opacities. Whether the pill
 * takes taps depends on the pill: start always does, stop follows canStop, resend is off while
 * resending, and send answers needs canSend and no send running.
 */
#include "queue/PillLook.h"

// The keys match the field names, so QML reads the same names as the C++ struct.
QVariantMap PillLook::toVariant() const {
    return {
        {QStringLiteral("text"), text},
        {QStringLiteral("symbol"), symbol},
        {QStringLiteral("showsSpinner"), showsSpinner},
        {QStringLiteral("foreground"), foreground},
        {QStringLiteral("fill"), fill},
        {QStringLiteral("fillOpacity"), fillOpacity},
        {QStringLiteral("outline"), outline},
        {QStringLiteral("outlineOpacity"), outlineOpacity},
        {QStringLiteral("isEnabled"), isEnabled},
    };
}

PillLook PillLook::start(bool isStarting, bool lastStartFailed, bool canStart) {
    PillLook look;
    if (isStarting) {
        look.text = QStringLiteral("Starting");
        look.showsSpinner = true;
    } else if (lastStartFailed) {
        look.text = QStringLiteral("Retry");
        look.symbol = QStringLiteral("arrow.clockwise.circle");
    } else {
        look.text = QStringLiteral("Start");
        look.symbol = QStringLiteral("record.circle");
    }
    // A failed last start outranks canStart: (false, true, true) shows "Retry" in orange even
    // though a start could go; only without a failure does canStart choose blue over secondary.
    look.foreground = lastStartFailed ? QStringLiteral("orange")
                      : canStart      ? QStringLiteral("blue")
                                      : QStringLiteral("secondary");
    // The fill checks isStarting first, so a retry in progress, (true, true, true), shows
    // "Starting" on a grey 0.12 fill while its text colour and outline stay orange.
    if (isStarting) {
        look.fill = QStringLiteral("gray");
        look.fillOpacity = 0.12;
    } else if (lastStartFailed) {
        look.fill = QStringLiteral("orange");
        look.fillOpacity = 0.15;
    } else {
        look.fill = canStart ? QStringLiteral("blue") : QStringLiteral("gray");
        look.fillOpacity = 0.12;
    }
    // The outline follows failure, then canStart, and ignores isStarting: a start running with
    // canStart true keeps its blue outline.
    if (lastStartFailed) {
        look.outline = QStringLiteral("orange");
        look.outlineOpacity = 0.35;
    } else if (canStart) {
        look.outline = QStringLiteral("blue");
        look.outlineOpacity = 0.35;
    } else {
        look.outline = QStringLiteral("gray");
        look.outlineOpacity = 0.25;
    }
    // Tappable even when it looks inactive: the action's own guard ignores a second tap, and a
    // start without a connection fails into "Retry".
    look.isEnabled = true;
    return look;
}

PillLook PillLook::stop(bool isStopping, bool canStop) {
    PillLook look;
    // The spinner and text follow isStopping, but every colour and the enabled state follow
    // canStop alone, so a stop in progress with canStop true stays red and enabled.
    if (isStopping) {
        look.text = QStringLiteral("Stopping");
        look.showsSpinner = true;
    } else {
        look.text = QStringLiteral("Stop");
        look.symbol = QStringLiteral("stop.circle");
    }
    look.foreground = canStop ? QStringLiteral("red") : QStringLiteral("secondary");
    look.fill = canStop ? QStringLiteral("red") : QStringLiteral("gray");
    look.fillOpacity = canStop ? 0.1 : 0.12;
    look.outline = canStop ? QStringLiteral("red") : QStringLiteral("gray");
    look.outlineOpacity = canStop ? 0.3 : 0.25;
    look.isEnabled = canStop;
    return look;
}

PillLook PillLook::resend(bool isResending) {
    PillLook look;
    // The resend pill is blue in both states; only the text, spinner and enabled state change, and
    // it is off while a resend runs.
    if (isResending) {
        look.text = QStringLiteral("Retrying");
        look.showsSpinner = true;
    } else {
        look.text = QStringLiteral("Retry");
        look.symbol = QStringLiteral("arrow.clockwise.circle");
    }
    look.foreground = QStringLiteral("blue");
    look.fill = QStringLiteral("blue");
    look.fillOpacity = 0.12;
    look.outline = QStringLiteral("blue");
    look.outlineOpacity = 0.3;
    look.isEnabled = !isResending;
    return look;
}

PillLook PillLook::sendAnswers(bool isSending, bool canSend) {
    PillLook look;
    if (isSending) {
        look.text = QStringLiteral("Sending");
        look.showsSpinner = true;
    } else {
        look.text = QStringLiteral("Send answers");
        look.symbol = QStringLiteral("paperplane.fill");
    }
    look.foreground = canSend ? QStringLiteral("blue") : QStringLiteral("secondary");
    look.fill = canSend ? QStringLiteral("blue") : QStringLiteral("gray");
    look.fillOpacity = 0.12;
    look.outline = canSend ? QStringLiteral("blue") : QStringLiteral("gray");
    look.outlineOpacity = canSend ? 0.3 : 0.25;
    // Both conditions are needed: canSend true while sending still gives a disabled blue pill
    // showing the spinner.
    look.isEnabled = canSend && !isSending;
    return look;
}
