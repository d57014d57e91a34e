/*
 * Builds the status sheet's rows from the fields of one StatusChecklist value. deviceStatusItems
 * and participantStatusItems each put together a fixed sequence of single-row builders, and the
 * participant list then appends one row per unsent questionnaire. Every builder reads only the
 * struct's fields and the participant they point at, so the same fields always yield the same
 * rows. isDeviceOnline feeds both the Online and Sending data states, and toVariants turns the
 * finished rows into the maps the row view reads.
 */
#include "queue/StatusChecklist.h"

#include "protocol/QuestionnaireSlot.h"
#include "store/Phase.h"
#include "workflows/QuestionnaireSubmission.h"

#include <algorithm>

QList<StatusItem> StatusChecklist::deviceStatusItems() const {
    // Five rows in a fixed order; the Online and Sending data rows carry only a state, with no
    // detail.
    return {recordingStatusItem(), studyInfoStatusItem(),
            StatusItem{.title = QStringLiteral("Online"), .state = onlineState()},
            StatusItem{.title = QStringLiteral("Sending data"), .state = sendingDataState()},
            electrodeStatusItem()};
}

QList<StatusItem> StatusChecklist::participantStatusItems() const {
    // Without a participant the phase row still appears, titled for onboarding and marked good;
    // the questionnaire row is then a default StatusItem, and no not-sent rows follow.
    const Phase phase = participant ? participant->phase() : Phase::onboarding;
    return QList<StatusItem>{StatusItem{.title = phase::title(phase), .state = StatusState::good},
                             questionnaireStatusItem()} +
           notSentItems();
}

StatusItem StatusChecklist::recordingStatusItem() const {
    // Checking takes precedence: while the first lookup runs, the row is muted and unknown even if
    // the availability already says recording.
    if (isCheckingRecording) {
        return StatusItem{.title = QStringLiteral("Checking recording"),
                          .state = StatusState::unknown,
                          .isMuted = true};
    }
    if (availability.isRecording) {
        return StatusItem{.title = QStringLiteral("Recording"),
                          .state = StatusState::good,
                          .showsStopRecordingButton = true};
    }
    // Both remaining branches show the start button; only the title and the blocking detail
    // differ.
    if (availability.canStartRecording) {
        return StatusItem{.title = QStringLiteral("Not currently recording"),
                          .state = StatusState::bad,
                          .showsStartRecordingButton = true};
    }
    return StatusItem{.title = QStringLiteral("Recording not possible"),
                      .detail = availability.blockingMessage,
                      .state = StatusState::bad,
                      .showsStartRecordingButton = true};
}

StatusItem StatusChecklist::studyInfoStatusItem() const {
    StatusItem item;
    // Three outcomes: no readiness yet gives a muted unknown row; verified and able to record
    // gives good; anything else takes its title from the readiness status label.
    if (!availability.studyInfoReadiness) {
        item = StatusItem{.title = QStringLiteral("Study Info verification"),
                          .detail = QStringLiteral("Unknown"),
                          .state = StatusState::unknown,
                          .isMuted = true};
    } else if (const KorvixStudyInfoReadiness& readiness = *availability.studyInfoReadiness;
               readiness.provisioningStatus == QLatin1String("verified") &&
               readiness.canStartRecording) {
        // Good once study info itself is verified, but muted, with a detail naming another
        // blocker, while the overall availability still cannot start recording.
        item = StatusItem{
            .title = QStringLiteral("Study Info verified"),
            .detail = availability.canStartRecording
                          ? QStringLiteral("Ready for recording")
                          : QStringLiteral("Study info OK; another prerequisite is blocking"),
            .state = StatusState::good,
            .isMuted = !availability.canStartRecording};
    } else {
        // Example: a readiness whose status is "failed" becomes a bad row, and any other
        // unverified status an unknown one; the blocking message is preferred over the last error
        // as detail.
        item =
            StatusItem{.title = QStringLiteral("Study Info ") + readiness.statusLabel().toLower(),
                       .detail = readiness.blockingMessage ? readiness.blockingMessage
                                                           : readiness.lastErrorMessage,
                       .state = readiness.provisioningStatus == QLatin1String("failed")
                                    ? StatusState::bad
                                    : StatusState::unknown};
    }
    // Set after the branches, so the resend button and the resend error line can appear with any
    // of the three outcomes.
    item.showsResendStudyInfoButton = canResendStudyInfo();
    item.detail2 = studyInfoResendError;
    return item;
}

std::optional<bool> StatusChecklist::isDeviceOnline() const {
    // Three-valued: no device or no recording status gives none, which onlineState and
    // sendingDataState do not count as online.
    if (!device || !device->recordingStatus) {
        return std::nullopt;
    }
    // A stale status counts as offline whatever its text says.
    if (device->recordingStatus->stale) {
        return false;
    }
    // A case-insensitive substring match, so a status text such as "Online" or "ONLINE" counts.
    return device->recordingStatus->status.contains(QLatin1String("online"), Qt::CaseInsensitive);
}

StatusState StatusChecklist::onlineState() const {
    if (!device) {
        return StatusState::unknown;
    }
    // Only a device missing from the status gives unknown; a listed device without a recording
    // status is bad, since none is not true.
    return isDeviceOnline() == true ? StatusState::good : StatusState::bad;
}

StatusState StatusChecklist::sendingDataState() const {
    if (!device) {
        return StatusState::unknown;
    }
    // Offline, stale or unknown online state rules out sending before any data signal is looked
    // at.
    if (isDeviceOnline() != true) {
        return StatusState::bad;
    }
    // Any one signal is enough: a quality reading, a heart rate, or the status saying it is
    // acquiring.
    const bool sends = device->quality || device->hrBpm ||
                       (device->recordingStatus && device->recordingStatus->acquiring);
    return sends ? StatusState::good : StatusState::bad;
}

StatusItem StatusChecklist::electrodeStatusItem() const {
    // Muted unless the device is acquiring, whichever quality band follows.
    const bool isMuted = !(device && device->recordingStatus && device->recordingStatus->acquiring);
    if (!device || !device->quality) {
        return StatusItem{.title = QStringLiteral("Electrode status"),
                          .detail = QStringLiteral("Unknown"),
                          .state = StatusState::unknown,
                          .isMuted = isMuted};
    }
    const qint64 quality = *device->quality;
    const QString detail = QStringLiteral("%1% signal").arg(quality);
    // Bands: 75 and above is good, 45 to 74 unknown, below 45 bad; e.g. 60 gives "Weak back
    // electrode signal" with detail "60% signal".
    if (quality >= 75) {
        return StatusItem{.title = QStringLiteral("Back electrode connected"),
                          .detail = detail,
                          .state = StatusState::good,
                          .isMuted = isMuted};
    }
    if (quality >= 45) {
        return StatusItem{.title = QStringLiteral("Weak back electrode signal"),
                          .detail = detail,
                          .state = StatusState::unknown,
                          .isMuted = isMuted};
    }
    return StatusItem{.title = QStringLiteral("Back electrode disconnected"),
                      .detail = detail,
                      .state = StatusState::bad,
                      .isMuted = isMuted};
}

StatusItem StatusChecklist::questionnaireStatusItem() const {
    if (!participant) {
        return {};
    }
    // A questionnaire in progress replaces the done count entirely.
    if (const std::optional<QuestionnaireSlot> slot =
            questionnaireSlot::fromLoose(participant->activeKorvixQuestionnaireSlotRaw())) {
        return StatusItem{.title =
                              questionnaireSlot::title(*slot) + QStringLiteral(" in process..."),
                          .state = StatusState::unknown};
    }
    // Clamped to 0–4 so the "n/4" text never shows a count outside that range.
    const int done = std::clamp(participant->latestCompletedQuestionnaireNumber(), 0, 4);
    return StatusItem{.title = QStringLiteral("%1/4 questionnaires done").arg(done),
                      .state = participant->unsentQuestionnaireSlots().isEmpty()
                                   ? StatusState::good
                                   : StatusState::warning};
}

QList<StatusItem> StatusChecklist::notSentItems() const {
    QList<StatusItem> items;
    if (!participant) {
        return items;
    }
    const bool hasDevice = participant->deviceID().has_value();
    // One row per unsent slot, in the order the participant lists them; the slot number indexes
    // the two four-entry flag arrays.
    for (const QuestionnaireSlot slot : participant->unsentQuestionnaireSlots()) {
        const auto number = std::size_t(questionnaireSlot::number(slot));
        std::optional<QString> why;
        // No device takes precedence over a failed send: the red line then says why nothing can
        // go, and the failed flag is not shown.
        if (!hasDevice) {
            why = noDeviceToSendMessage;
        } else if (answersSendFailed.at(number)) {
            why = stillNotSentMessage;
        }
        items.append(StatusItem{
            .title = QuestionnaireSubmission::notSentText({slot}),
            .state = StatusState::warning,
            .detail2 = why,
            .sendAnswersButton =
                SendAnswersButton{slot,
                                  PillLook::sendAnswers(isSendingAnswers.at(number), hasDevice)},
        });
    }
    return items;
}

bool StatusChecklist::canResendStudyInfo() const {
    if (!participant) {
        return false;
    }
    const std::optional<qint64> deviceId = participant->deviceID();
    const std::optional<double> distance = participant->electrodeDistanceCm();
    // All four must hold: a device id of at least 1, a distance above zero, a name not blank after
    // trimming, and a participant code.
    return deviceId && *deviceId >= 1 && distance && *distance > 0 &&
           !participant->name().trimmed().isEmpty() &&
           participant->givenParticipantCode().has_value();
}

QVariantList StatusChecklist::toVariants(const QList<StatusItem>& items) {
    QVariantList values;
    for (const StatusItem& item : items) {
        values.append(item.toVariant());
    }
    return values;
}
