#pragma once

#include "protocol/KorvixDevice.h"
#include "protocol/RecordingAvailability.h"
#include "queue/StatusItem.h"
#include "store/Participant.h"

#include <QList>
#include <QString>
#include <QVariantList>
#include <array>
#include <optional>

// The status sheet's two lists of rows, judged from what the sheet knows at one moment: the
// participant, the device Korvix reports for them, the recording availability in effect, and the
// last study-info resend. A value made afresh for every read, so a row never lags behind the
// status it was judged from.
struct StatusChecklist {
    // The participant shown; none gives the rows of an empty sheet.
    const Participant* participant = nullptr;
    // The participant's device as Korvix's current status lists it; none when it is not listed.
    std::optional<KorvixDevice> device{};
    // The stored availability once there is one, else the live one.
    RecordingAvailability availability{};
    // Whether the first availability lookup is still under way, with no answer stored yet.
    bool isCheckingRecording = false;
    // The red line under the study-info row after a failed resend.
    std::optional<QString> studyInfoResendError{};
    // By slot number: the questionnaires whose stored answers the sheet is sending to Korvix
    // now, and those whose last send from the sheet did not get them there.
    std::array<bool, 4> isSendingAnswers{};
    std::array<bool, 4> answersSendFailed{};

    static inline const QString noDeviceToSendMessage =
        QStringLiteral("No device is assigned to send them with.");
    static inline const QString stillNotSentMessage =
        QStringLiteral("Still not sent to Korvix. Try again.");

    // Recording, study info, "Online", "Sending data", electrodes.
    QList<StatusItem> deviceStatusItems() const;
    // The phase, the questionnaire progress, then one row per questionnaire whose answers Korvix
    // has not taken.
    QList<StatusItem> participantStatusItems() const;

    StatusItem recordingStatusItem() const;
    StatusItem studyInfoStatusItem() const;
    // Whether the device reports itself online; none without a recording status.
    std::optional<bool> isDeviceOnline() const;
    StatusState onlineState() const;
    StatusState sendingDataState() const;
    StatusItem electrodeStatusItem() const;
    // The done count; a warning while Korvix has not taken answers of a done questionnaire.
    StatusItem questionnaireStatusItem() const;
    // "Questionnaire <n> not sent to Korvix" with its "Send answers" pill, and a red line that
    // says why it cannot go (no device) or that the last send failed.
    QList<StatusItem> notSentItems() const;
    // The resend is offered only for a participant with a device, a positive distance, a name and
    // a study code.
    bool canResendStudyInfo() const;

    // The rows as the row view reads them.
    static QVariantList toVariants(const QList<StatusItem>& items);
};
