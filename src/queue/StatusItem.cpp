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
    }
    return {};
}

QString colorName(StatusState state) {
    switch (state) {
    case StatusState::good:
        return QStringLiteral("green");
    case StatusState::unknown:
        return QStringLiteral("orange");
    case StatusState::bad:
        return QStringLiteral("red");
    }
    return {};
}

} // namespace statusState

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
    };
}
