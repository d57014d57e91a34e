#pragma once

#include <QString>

// The ids of the intake's own questions (slot q0), which the runner and the intake treat apart
// from the document's other questions.
namespace intakeQuestion {

inline const QString device = QStringLiteral("intake_device");
inline const QString participantId = QStringLiteral("intake_participant_id");
inline const QString nickname = QStringLiteral("intake_nickname");
inline const QString electrodeDistance = QStringLiteral("intake_electrode_distance_cm");
inline const QString photoConsent = QStringLiteral("intake_photo_consent");
inline const QString emojiChoice = QStringLiteral("intake_emoji_choice");
inline const QString photoCapture = QStringLiteral("intake_photo_capture");

} // namespace intakeQuestion
