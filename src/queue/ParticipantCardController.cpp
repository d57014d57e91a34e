/*
 * Turns one Participant into what its queue card shows: name, code, status badge, emoji, color and
 * a decoded picture. It follows the current participant's signals: text changes re-emit `changed`,
 * and picture changes decode the picture again. The static helpers hold the text rules, and the
 * accessors apply them to the current participant or, with none, to empty values.
 */
#include "queue/ParticipantCardController.h"

#include "platform/OutsideText.h"
#include "protocol/StudyInfoProvisioningStatus.h"
#include "store/DecodedPictures.h"
#include "store/Participant.h"

ParticipantCardController::ParticipantCardController(QObject* parent) : QObject(parent) {
    // A large picture comes later than its card.
    connect(&decodedPictures::arrivals(), &decodedPictures::Arrivals::decoded, this,
            &ParticipantCardController::decodePicture);
}

void ParticipantCardController::setParticipant(Participant* participant) {
    // Setting the same participant again changes no connections and emits nothing.
    if (participant == m_participant) {
        return;
    }
    if (m_participant) {
        // Cuts every connection from the old participant to this, so its later signals do not
        // reach this card.
        disconnect(m_participant, nullptr, this, nullptr);
    }
    m_participant = participant;
    if (participant) {
        for (const auto signal : {&Participant::nameChanged, &Participant::participantCodeChanged,
                                  &Participant::studyInfoReadinessProvisioningStatusRawChanged,
                                  &Participant::emojiChanged, &Participant::colorChanged}) {
            // Each of these only re-announces `changed`, since every text accessor reads the
            // participant afresh.
            connect(participant, signal, this, &ParticipantCardController::changed);
        }
        connect(participant, &Participant::pictureDataChanged, this,
                &ParticipantCardController::decodePicture);
    }
    // Also runs for no participant, which clears the picture.
    decodePicture();
    emit changed();
}

void ParticipantCardController::decodePicture() {
    // At a view's size, and shared with every other view of the same picture.
    const QImage decoded =
        m_participant
            ? decodedPictures::forView(m_participant->pictureData().value_or(QByteArray()))
            : QImage();
    // Every write announces itself: only a new picture is news.
    if (decoded.cacheKey() == m_picture.cacheKey()) {
        return;
    }
    m_picture = decoded;
    emit pictureChanged();
}

QString ParticipantCardController::displayName(const QString& name) {
    // For example, an empty name gives "?".
    return name.isEmpty() ? QStringLiteral("?") : outsideText::shownLine(name);
}

QString ParticipantCardController::codeText(const std::optional<QString>& participantCode) {
    // A blank code is no code either.
    return participantCode && !participantCode->trimmed().isEmpty()
               ? outsideText::shownLine(*participantCode)
               : QStringLiteral("unknown id");
}

std::optional<ParticipantCardController::Badge>
ParticipantCardController::badge(const std::optional<QString>& provisioningStatusRaw) {
    const auto status = studyInfoProvisioningStatus::fromRawText(provisioningStatusRaw);
    // No status, or text fromRawText does not read, gives no badge.
    if (!status) {
        return std::nullopt;
    }
    switch (*status) {
    case StudyInfoProvisioningStatus::incomplete:
        return Badge{QStringLiteral("Incomplete"), QStringLiteral("red")};
    case StudyInfoProvisioningStatus::completeUnassigned:
        return Badge{QStringLiteral("No device"), QStringLiteral("gray")};
    case StudyInfoProvisioningStatus::readyToSend:
        return Badge{QStringLiteral("Ready"), QStringLiteral("blue")};
    case StudyInfoProvisioningStatus::sending:
        return Badge{QStringLiteral("Sending"), QStringLiteral("blue")};
    case StudyInfoProvisioningStatus::verified:
        return Badge{QStringLiteral("Verified"), QStringLiteral("green")};
    case StudyInfoProvisioningStatus::stale:
        return Badge{QStringLiteral("Stale"), QStringLiteral("orange")};
    case StudyInfoProvisioningStatus::failed:
        return Badge{QStringLiteral("Failed"), QStringLiteral("red")};
    }
    // Reached only for a value outside the listed cases.
    return std::nullopt;
}

QString ParticipantCardController::displayName() const {
    return displayName(m_participant ? m_participant->name() : QString());
}

QString ParticipantCardController::codeText() const {
    return codeText(m_participant ? m_participant->participantCode() : std::nullopt);
}

QString ParticipantCardController::badgeLabel() const {
    // Each badge accessor works out the badge on its own from the raw status.
    const auto found = badge(
        m_participant ? m_participant->studyInfoReadinessProvisioningStatusRaw() : std::nullopt);
    return found ? found->label : QString();
}

QString ParticipantCardController::badgeColorName() const {
    const auto found = badge(
        m_participant ? m_participant->studyInfoReadinessProvisioningStatusRaw() : std::nullopt);
    return found ? found->colorName : QString();
}

QString ParticipantCardController::badgeAccessibleName() const {
    // For example, a ready status gives "Study info status: Ready". Without a badge, the name is
    // empty.
    return hasBadge() ? QStringLiteral("Study info status: ") + badgeLabel() : QString();
}

QString ParticipantCardController::deleteAccessibleName() const {
    // For example, an empty name gives "Delete ?".
    return QStringLiteral("Delete ") + displayName();
}

QString ParticipantCardController::emoji() const {
    // Only the first character of the emoji is shown. No emoji gives an empty string.
    return m_participant ? outsideText::firstCharacter(m_participant->emoji().value_or(QString()))
                         : QString();
}

QColor ParticipantCardController::color() const {
    // With no participant the card falls back to Participant::blue().
    return m_participant ? m_participant->color() : Participant::blue();
}
