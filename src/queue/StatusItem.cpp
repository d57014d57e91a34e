/*
 * Maps each StatusState to the symbol name and colour name the row view draws, gives the send pill
 * its accessible name, and flattens a StatusItem into the string-keyed map that view reads.
 */
#include "queue/StatusItem.h"

namespace statusState {

QString symbol(StatusState state) {
    switch (state) {
    case StatusState::good:
        return QStringLiteral("checkmark.circle.fill");
    case StatusState::unknown:
        return QStringLiteral("questionmark.circle.fill");
    case StatusState::bad:
        return QStringLiteral("xmark.circle.fill");
    case StatusState::warning:
        return QStringLiteral("exclamationmark.triangle.fill");
    }
    // Reached only for a value outside the four enumerators, giving an empty string.
    return {};
}

QString colorName(StatusState state) {
    switch (state) {
    case StatusState::good:
        return QStringLiteral("green");
    case StatusState::unknown:
    // Unknown and warning share orange; only their symbols tell them apart.
    case StatusState::warning:
        return QStringLiteral("orange");
    case StatusState::bad:
        return QStringLiteral("red");
    }
    return {};
}

} // namespace statusState

QString SendAnswersButton::accessibleName() const {
    return QStringLiteral("Send answers of ") + questionnaireSlot::title(slot);
}

// Every key is present in every map: absent optionals become empty strings, and a row without a
// send pill still carries a plain PillLook, an empty slot and an empty name.
QVariantMap StatusItem::toVariant() const {
    return {
        {QStringLiteral("title"), title},
        {QStringLiteral("detail"), detail.value_or(QString())},
        {QStringLiteral("symbol"), statusState::symbol(state)},
        {QStringLiteral("colorName"), statusState::colorName(state)},
        {QStringLiteral("isMuted"), isMuted},
        {QStringLiteral("showsStartRecordingButton"), showsStartRecordingButton},
        {QStringLiteral("showsStopRecordingButton"), showsStopRecordingButton},
        {QStringLiteral("showsResendStudyInfoButton"), showsResendStudyInfoButton},
        {QStringLiteral("detail2"), detail2.value_or(QString())},
        {QStringLiteral("showsSendAnswersButton"), sendAnswersButton.has_value()},
        {QStringLiteral("answersSlot"),
         sendAnswersButton ? questionnaireSlot::rawValue(sendAnswersButton->slot) : QString()},
        {QStringLiteral("sendAnswersPill"),
         sendAnswersButton ? sendAnswersButton->look.toVariant() : PillLook{}.toVariant()},
        {QStringLiteral("sendAnswersName"),
         sendAnswersButton ? sendAnswersButton->accessibleName() : QString()},
    };
}
