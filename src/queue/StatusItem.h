#pragma once

#include "protocol/QuestionnaireSlot.h"
#include "queue/PillLook.h"

#include <QString>
#include <QVariantMap>
#include <optional>

// How a row of the status sheet judges what it shows: fine, not known, wrong, or done but with
// something left to do about it.
enum class StatusState { good, unknown, bad, warning };

namespace statusState {
// "checkmark.circle.fill", "questionmark.circle.fill", "xmark.circle.fill" or
// "exclamationmark.triangle.fill".
QString symbol(StatusState state);
// "green", "orange", "red" or "orange".
QString colorName(StatusState state);
} // namespace statusState

// The "Send answers" pill of a row about answers Korvix has not taken.
struct SendAnswersButton {
    QuestionnaireSlot slot = QuestionnaireSlot::q1;
    PillLook look{};

    bool operator==(const SendAnswersButton&) const = default;
    // What assistive technology calls it: "Send answers of Questionnaire 1".
    QString accessibleName() const;
};

// One row of the status sheet's device or participant list. The title is its identity in its
// list; the detail follows it in parentheses; `detail2` is a red second line.
struct StatusItem {
    QString title{};
    std::optional<QString> detail{};
    StatusState state = StatusState::unknown;
    bool isMuted = false;
    bool showsStartRecordingButton = false;
    bool showsStopRecordingButton = false;
    bool showsResendStudyInfoButton = false;
    std::optional<QString> detail2{};
    std::optional<SendAnswersButton> sendAnswersButton{};

    bool operator==(const StatusItem&) const = default;

    // For the row view: every field, the state as its symbol and colour name, absent texts as
    // empty ones; the send pill as `showsSendAnswersButton`, `answersSlot` ("q1"; empty without
    // one), `sendAnswersPill` (a look, a plain one without) and `sendAnswersName`.
    QVariantMap toVariant() const;
};
