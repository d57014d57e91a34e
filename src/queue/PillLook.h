#pragma once

#include <QString>
#include <QVariantMap>

// How one of the status sheet's pill buttons looks: colours by name ("orange", "blue", "red",
// "gray", "secondary").
struct PillLook {
    QString text{};
    QString symbol{}; // empty while the spinner shows
    bool showsSpinner = false;
    QString foreground{};
    QString fill{};
    double fillOpacity = 0;
    QString outline{};
    double outlineOpacity = 0;
    bool isEnabled = true;

    bool operator==(const PillLook&) const = default;
    QVariantMap toVariant() const;

    // The recording's start pill: "Start", "Starting" with the spinner, or "Retry" after a failed
    // start; blue while a start can go, grey when it cannot.
    static PillLook start(bool isStarting, bool lastStartFailed, bool canStart);
    // The recording's stop pill: red and enabled only while a stop can go.
    static PillLook stop(bool isStopping, bool canStop);
    // The study-info resend pill.
    static PillLook resend(bool isResending);
    // The pill that sends stored answers Korvix has not taken: "Send answers", "Sending" with
    // the spinner; blue while they can go (the participant has a device), grey and off when not.
    static PillLook sendAnswers(bool isSending, bool canSend);
};
