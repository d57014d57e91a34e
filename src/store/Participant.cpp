/*
 * Implements the participant record. Each setter hands its persisted value to `write` with that
 * property's notifier, and some also emit the derived `colorChanged` or `displayCodeChanged`. The
 * five answer-set slots are the record's only links to other records. Linking a set adopts it and
 * follows its Korvix mark, so `unsentQuestionnairesChanged` tracks every linked set. `ownedModels`
 * and `forgetDeleted` serve the context: the first names what a delete cascades to, the second
 * clears slots whose set is gone. The photo is kept as JPEG bytes and the colour as four channel
 * fractions.
 */
#include "store/Participant.h"

#include "store/UuidText.h"

#include <QBuffer>
#include <algorithm>

Participant::Participant(const QUuid& id, const QString& name, const QColor& color,
                         const std::optional<QString>& emoji, QObject* parent)
    : PersistentModel(parent) {
    m_stored.id = id;
    m_stored.name = name;
    m_stored.emoji = emoji;
    // A colour that cannot give its components leaves them at 0.
    if (color.isValid()) {
        // Converting first gives RGB fractions in 0 to 1 for a colour given in any spec; `blue()`,
        // QColor(0, 122, 255), stores 0, about 0.478, 1 and 1.
        const QColor rgb = color.toRgb();
        m_stored.colorRed = rgb.redF();
        m_stored.colorGreen = rgb.greenF();
        m_stored.colorBlue = rgb.blueF();
        m_stored.colorOpacity = rgb.alphaF();
    }
}

Participant::Participant(const Stored& values, QObject* parent)
    : PersistentModel(parent), m_stored(values) {
    // Restored sets get the same treatment as linked ones, so loaded participants report unsent
    // changes too. Passing nullptr as the unlinked set means nothing is disconnected.
    for (Answers* answers : m_stored.questionnaire) {
        adopt(answers);
        followLinkedSet(answers, nullptr);
    }
}

QColor Participant::blue() {
    return QColor(0, 122, 255);
}

void Participant::setId(const QUuid& id) {
    write(m_stored.id, id, &Participant::idChanged);
    // The display code falls back to the UUID, so it may follow the id. It is emitted on every
    // call, whether the id changed or not.
    emit displayCodeChanged();
}

void Participant::setName(const QString& name) {
    write(m_stored.name, name, &Participant::nameChanged);
}

void Participant::setParticipantCode(const std::optional<QString>& code) {
    write(m_stored.participantCode, code, &Participant::participantCodeChanged);
    emit displayCodeChanged();
}

void Participant::setPictureData(const std::optional<QByteArray>& data) {
    write(m_stored.pictureData, data, &Participant::pictureDataChanged);
}

void Participant::setEmoji(const std::optional<QString>& emoji) {
    write(m_stored.emoji, emoji, &Participant::emojiChanged);
}

void Participant::setColorRed(double value) {
    write(m_stored.colorRed, value, &Participant::colorRedChanged);
    // Emitted on every call, like the other three channel setters, so `color` bindings re-read the
    // combined colour.
    emit colorChanged();
}

void Participant::setColorGreen(double value) {
    write(m_stored.colorGreen, value, &Participant::colorGreenChanged);
    emit colorChanged();
}

void Participant::setColorBlue(double value) {
    write(m_stored.colorBlue, value, &Participant::colorBlueChanged);
    emit colorChanged();
}

void Participant::setColorOpacity(double value) {
    write(m_stored.colorOpacity, value, &Participant::colorOpacityChanged);
    emit colorChanged();
}

void Participant::setCurrentPhase(const QString& raw) {
    write(m_stored.currentPhase, raw, &Participant::currentPhaseChanged);
}

void Participant::setDeviceID(std::optional<qint64> deviceId) {
    write(m_stored.deviceID, deviceId, &Participant::deviceIDChanged);
}

void Participant::setQueuePosition(std::optional<qint64> position) {
    write(m_stored.queuePosition, position, &Participant::queuePositionChanged);
}

void Participant::setLatestKorvixQuestionnaireSlotRaw(const std::optional<QString>& slot) {
    write(m_stored.latestKorvixQuestionnaireSlotRaw, slot,
          &Participant::latestKorvixQuestionnaireSlotRawChanged);
}

void Participant::setActiveKorvixQuestionnaireSlotRaw(const std::optional<QString>& slot) {
    write(m_stored.activeKorvixQuestionnaireSlotRaw, slot,
          &Participant::activeKorvixQuestionnaireSlotRawChanged);
}

void Participant::setElectrodeDistanceCm(std::optional<double> distance) {
    write(m_stored.electrodeDistanceCm, distance, &Participant::electrodeDistanceCmChanged);
}

void Participant::setPhaseEnteredAtMs(std::optional<qint64> ms) {
    write(m_stored.phaseEnteredAtMs, ms, &Participant::phaseEnteredAtMsChanged);
}

void Participant::setPresentationStartedAtMs(std::optional<qint64> ms) {
    write(m_stored.presentationStartedAtMs, ms, &Participant::presentationStartedAtMsChanged);
}

void Participant::setRecoveryTimerStartedAtMs(std::optional<qint64> ms) {
    write(m_stored.recoveryTimerStartedAtMs, ms, &Participant::recoveryTimerStartedAtMsChanged);
}

void Participant::setStudyInfoReadinessProvisioningStatusRaw(const std::optional<QString>& status) {
    write(m_stored.studyInfoReadinessProvisioningStatusRaw, status,
          &Participant::studyInfoReadinessProvisioningStatusRawChanged);
}

void Participant::setStudyInfoReadinessCanStartRecording(std::optional<bool> canStart) {
    write(m_stored.studyInfoReadinessCanStartRecording, canStart,
          &Participant::studyInfoReadinessCanStartRecordingChanged);
}

void Participant::setStudyInfoReadinessVerifiedAtMs(std::optional<qint64> ms) {
    write(m_stored.studyInfoReadinessVerifiedAtMs, ms,
          &Participant::studyInfoReadinessVerifiedAtMsChanged);
}

// `slot` indexes both arrays unchecked, so it must be 0 to 4.
void Participant::setQuestionnaire(int slot, Answers* answers) {
    static constexpr std::array<void (Participant::*)(), 5> notifiers{
        &Participant::questionnaire0Changed, &Participant::questionnaire1Changed,
        &Participant::questionnaire2Changed, &Participant::questionnaire3Changed,
        &Participant::questionnaire4Changed};
    // Taken before `write` replaces it, so `followLinkedSet` can let go of the set that was linked
    // here.
    Answers* const previous = m_stored.questionnaire[slot];
    write(m_stored.questionnaire[slot], answers, notifiers[slot]);
    adopt(answers);
    // The set links and `unsentQuestionnairesChanged` only react to a real change of the pointer.
    // Setting the same set again adopts it and nothing more.
    if (previous != answers) {
        followLinkedSet(answers, previous);
        emit unsentQuestionnairesChanged();
    }
}

void Participant::followLinkedSet(Answers* linked, Answers* unlinked) {
    // One set may sit in several slots. The search runs after the write, so it sees the new links
    // and disconnects only once no slot holds the set any more.
    if (unlinked != nullptr &&
        std::find(m_stored.questionnaire.cbegin(), m_stored.questionnaire.cend(), unlinked) ==
            m_stored.questionnaire.cend()) {
        disconnect(unlinked, &Answers::notSentToKorvixChanged, this,
                   &Participant::unsentQuestionnairesChanged);
    }
    if (linked != nullptr) {
        // `Qt::UniqueConnection` keeps a set linked into a second slot to one connection, so each
        // mark change emits once.
        connect(linked, &Answers::notSentToKorvixChanged, this,
                &Participant::unsentQuestionnairesChanged, Qt::UniqueConnection);
    }
}

// The context deletes these with the participant. A set linked to two slots is listed twice.
QList<PersistentModel*> Participant::ownedModels() const {
    QList<PersistentModel*> owned;
    for (Answers* answers : m_stored.questionnaire) {
        if (answers != nullptr) {
            owned.append(answers);
        }
    }
    return owned;
}

void Participant::forgetDeleted(PersistentModel* gone) {
    for (int slot = 0; slot < int(m_stored.questionnaire.size()); ++slot) {
        if (m_stored.questionnaire[slot] != nullptr && m_stored.questionnaire[slot] == gone) {
            // Going through the setter also disconnects the gone set and emits that slot's
            // notifier and `unsentQuestionnairesChanged`.
            setQuestionnaire(slot, nullptr);
        }
    }
}

Phase Participant::phase() const {
    // A raw text that `fromRawValue` does not recognise reads as onboarding; the stored text
    // itself is left as it is.
    return phase::fromRawValue(m_stored.currentPhase).value_or(Phase::onboarding);
}

void Participant::setPhase(Phase phase) {
    setCurrentPhase(phase::rawValue(phase));
}

QImage Participant::picture() const {
    if (!m_stored.pictureData) {
        return {};
    }
    return QImage::fromData(*m_stored.pictureData);
}

void Participant::setPicture(const QImage& image) {
    std::optional<QByteArray> data;
    if (!image.isNull()) {
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        // If JPEG encoding fails, `data` stays empty, so the old picture is cleared rather than
        // kept.
        if (image.save(&buffer, "JPEG", 80)) {
            data = jpeg;
        }
    }
    setPictureData(data);
}

QColor Participant::color() const {
    return QColor::fromRgbF(float(m_stored.colorRed), float(m_stored.colorGreen),
                            float(m_stored.colorBlue), float(m_stored.colorOpacity));
}

QString Participant::displayCode() const {
    // Example: a code of "  P07 " gives "P07"; an absent or all-blank code gives the id as
    // upper-case UUID text.
    return givenParticipantCode().value_or(uppercaseUuidText(m_stored.id));
}

std::optional<QString> Participant::givenParticipantCode() const {
    // Absent and blank codes both end up as an empty string here, so both return nullopt.
    const QString code = m_stored.participantCode.value_or(QString()).trimmed();
    if (code.isEmpty()) {
        return std::nullopt;
    }
    return code;
}
