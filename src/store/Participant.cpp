#include "store/Participant.h"

#include "store/UuidText.h"

#include <QBuffer>

Participant::Participant(const QUuid& id, const QString& name, const QColor& color,
                         const std::optional<QString>& emoji, QObject* parent)
    : PersistentModel(parent), m_id(id), m_name(name), m_emoji(emoji) {
    // A colour that cannot give its components leaves them at 0.
    if (color.isValid()) {
        const QColor rgb = color.toRgb();
        m_colorRed = rgb.redF();
        m_colorGreen = rgb.greenF();
        m_colorBlue = rgb.blueF();
        m_colorOpacity = rgb.alphaF();
    }
}

QColor Participant::blue() {
    return QColor(0, 122, 255);
}

void Participant::setId(const QUuid& id) {
    write(m_id, id, &Participant::idChanged);
    emit displayCodeChanged();
}

void Participant::setName(const QString& name) {
    write(m_name, name, &Participant::nameChanged);
}

void Participant::setParticipantCode(const std::optional<QString>& code) {
    write(m_participantCode, code, &Participant::participantCodeChanged);
    emit displayCodeChanged();
}

void Participant::setPictureData(const std::optional<QByteArray>& data) {
    write(m_pictureData, data, &Participant::pictureDataChanged);
}

void Participant::setEmoji(const std::optional<QString>& emoji) {
    write(m_emoji, emoji, &Participant::emojiChanged);
}

void Participant::setColorRed(double value) {
    write(m_colorRed, value, &Participant::colorRedChanged);
    emit colorChanged();
}

void Participant::setColorGreen(double value) {
    write(m_colorGreen, value, &Participant::colorGreenChanged);
    emit colorChanged();
}

void Participant::setColorBlue(double value) {
    write(m_colorBlue, value, &Participant::colorBlueChanged);
    emit colorChanged();
}

void Participant::setColorOpacity(double value) {
    write(m_colorOpacity, value, &Participant::colorOpacityChanged);
    emit colorChanged();
}

void Participant::setCurrentPhase(const QString& raw) {
    write(m_currentPhase, raw, &Participant::currentPhaseChanged);
}

void Participant::setDeviceID(std::optional<qint64> deviceId) {
    write(m_deviceID, deviceId, &Participant::deviceIDChanged);
}

void Participant::setQueuePosition(std::optional<qint64> position) {
    write(m_queuePosition, position, &Participant::queuePositionChanged);
}

void Participant::setLatestKorvixQuestionnaireSlotRaw(const std::optional<QString>& slot) {
    write(m_latestKorvixQuestionnaireSlotRaw, slot,
          &Participant::latestKorvixQuestionnaireSlotRawChanged);
}

void Participant::setActiveKorvixQuestionnaireSlotRaw(const std::optional<QString>& slot) {
    write(m_activeKorvixQuestionnaireSlotRaw, slot,
          &Participant::activeKorvixQuestionnaireSlotRawChanged);
}

void Participant::setElectrodeDistanceCm(std::optional<double> distance) {
    write(m_electrodeDistanceCm, distance, &Participant::electrodeDistanceCmChanged);
}

void Participant::setPhaseEnteredAtMs(std::optional<qint64> ms) {
    write(m_phaseEnteredAtMs, ms, &Participant::phaseEnteredAtMsChanged);
}

void Participant::setPresentationStartedAtMs(std::optional<qint64> ms) {
    write(m_presentationStartedAtMs, ms, &Participant::presentationStartedAtMsChanged);
}

void Participant::setRecoveryTimerStartedAtMs(std::optional<qint64> ms) {
    write(m_recoveryTimerStartedAtMs, ms, &Participant::recoveryTimerStartedAtMsChanged);
}

void Participant::setStudyInfoReadinessProvisioningStatusRaw(const std::optional<QString>& status) {
    write(m_studyInfoReadinessProvisioningStatusRaw, status,
          &Participant::studyInfoReadinessProvisioningStatusRawChanged);
}

void Participant::setStudyInfoReadinessCanStartRecording(std::optional<bool> canStart) {
    write(m_studyInfoReadinessCanStartRecording, canStart,
          &Participant::studyInfoReadinessCanStartRecordingChanged);
}

void Participant::setStudyInfoReadinessVerifiedAtMs(std::optional<qint64> ms) {
    write(m_studyInfoReadinessVerifiedAtMs, ms,
          &Participant::studyInfoReadinessVerifiedAtMsChanged);
}

void Participant::setQuestionnaire(int slot, Answers* answers) {
    static constexpr std::array<void (Participant::*)(), 5> notifiers{
        &Participant::questionnaire0Changed, &Participant::questionnaire1Changed,
        &Participant::questionnaire2Changed, &Participant::questionnaire3Changed,
        &Participant::questionnaire4Changed};
    write(m_questionnaire[slot], answers, notifiers[slot]);
    adopt(answers);
}

QList<PersistentModel*> Participant::ownedModels() const {
    QList<PersistentModel*> owned;
    for (Answers* answers : m_questionnaire) {
        if (answers != nullptr) {
            owned.append(answers);
        }
    }
    return owned;
}

void Participant::forgetDeleted(PersistentModel* gone) {
    for (int slot = 0; slot < int(m_questionnaire.size()); ++slot) {
        if (m_questionnaire[slot] != nullptr && m_questionnaire[slot] == gone) {
            setQuestionnaire(slot, nullptr);
        }
    }
}

Phase Participant::phase() const {
    return phase::fromRawValue(m_currentPhase).value_or(Phase::onboarding);
}

void Participant::setPhase(Phase phase) {
    setCurrentPhase(phase::rawValue(phase));
}

QImage Participant::picture() const {
    if (!m_pictureData) {
        return {};
    }
    return QImage::fromData(*m_pictureData);
}

void Participant::setPicture(const QImage& image) {
    std::optional<QByteArray> data;
    if (!image.isNull()) {
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        if (image.save(&buffer, "JPEG", 80)) {
            data = jpeg;
        }
    }
    setPictureData(data);
}

QColor Participant::color() const {
    return QColor::fromRgbF(float(m_colorRed), float(m_colorGreen), float(m_colorBlue),
                            float(m_colorOpacity));
}

QString Participant::displayCode() const {
    return givenParticipantCode().value_or(uppercaseUuidText(m_id));
}

std::optional<QString> Participant::givenParticipantCode() const {
    const QString code = m_participantCode.value_or(QString()).trimmed();
    if (code.isEmpty()) {
        return std::nullopt;
    }
    return code;
}
