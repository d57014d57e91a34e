#pragma once

#include "protocol/KorvixQuestionnairePayload.h"
#include "protocol/KorvixQuestionnaireStatusProjection.h"
#include "protocol/KorvixStudyInfoReadiness.h"
#include "protocol/KorvixWearer.h"
#include "protocol/QuestionnaireSlot.h"
#include "store/Answers.h"
#include "store/PersistentModel.h"
#include "store/Phase.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

// One study participant on this tablet: who it is, where it stands in the study, what Korvix
// last reported about its questionnaires and study information, and its answered questionnaires.
// Instants are milliseconds since 1970. The persisted properties are declared in their stored
// order; optional ones reach QML as a QVariant that is empty for "none".
class Participant final : public PersistentModel {
    Q_OBJECT
    Q_PROPERTY(QUuid id READ id WRITE setId NOTIFY idChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QVariant participantCode READ participantCodeValue NOTIFY participantCodeChanged)
    Q_PROPERTY(QVariant pictureData READ pictureDataValue NOTIFY pictureDataChanged)
    Q_PROPERTY(QVariant emoji READ emojiValue NOTIFY emojiChanged)
    Q_PROPERTY(double colorRed READ colorRed WRITE setColorRed NOTIFY colorRedChanged)
    Q_PROPERTY(double colorGreen READ colorGreen WRITE setColorGreen NOTIFY colorGreenChanged)
    Q_PROPERTY(double colorBlue READ colorBlue WRITE setColorBlue NOTIFY colorBlueChanged)
    Q_PROPERTY(
        double colorOpacity READ colorOpacity WRITE setColorOpacity NOTIFY colorOpacityChanged)
    Q_PROPERTY(
        QString currentPhase READ currentPhase WRITE setCurrentPhase NOTIFY currentPhaseChanged)
    Q_PROPERTY(QVariant deviceID READ deviceIDValue NOTIFY deviceIDChanged)
    Q_PROPERTY(QVariant queuePosition READ queuePositionValue NOTIFY queuePositionChanged)
    Q_PROPERTY(QVariant latestKorvixQuestionnaireSlotRaw READ latestKorvixQuestionnaireSlotRawValue
                   NOTIFY latestKorvixQuestionnaireSlotRawChanged)
    Q_PROPERTY(QVariant activeKorvixQuestionnaireSlotRaw READ activeKorvixQuestionnaireSlotRawValue
                   NOTIFY activeKorvixQuestionnaireSlotRawChanged)
    Q_PROPERTY(QVariant electrodeDistanceCm READ electrodeDistanceCmValue NOTIFY
                   electrodeDistanceCmChanged)
    Q_PROPERTY(QVariant phaseEnteredAtMs READ phaseEnteredAtMsValue NOTIFY phaseEnteredAtMsChanged)
    Q_PROPERTY(QVariant presentationStartedAtMs READ presentationStartedAtMsValue NOTIFY
                   presentationStartedAtMsChanged)
    Q_PROPERTY(QVariant recoveryTimerStartedAtMs READ recoveryTimerStartedAtMsValue NOTIFY
                   recoveryTimerStartedAtMsChanged)
    Q_PROPERTY(QVariant studyInfoReadinessProvisioningStatusRaw READ
                   studyInfoReadinessProvisioningStatusRawValue NOTIFY
                       studyInfoReadinessProvisioningStatusRawChanged)
    Q_PROPERTY(
        QVariant studyInfoReadinessCanStartRecording READ studyInfoReadinessCanStartRecordingValue
            NOTIFY studyInfoReadinessCanStartRecordingChanged)
    Q_PROPERTY(QVariant studyInfoReadinessVerifiedAtMs READ studyInfoReadinessVerifiedAtMsValue
                   NOTIFY studyInfoReadinessVerifiedAtMsChanged)
    Q_PROPERTY(Answers* questionnaire0 READ questionnaire0 NOTIFY questionnaire0Changed)
    Q_PROPERTY(Answers* questionnaire1 READ questionnaire1 NOTIFY questionnaire1Changed)
    Q_PROPERTY(Answers* questionnaire2 READ questionnaire2 NOTIFY questionnaire2Changed)
    Q_PROPERTY(Answers* questionnaire3 READ questionnaire3 NOTIFY questionnaire3Changed)
    Q_PROPERTY(Answers* questionnaire4 READ questionnaire4 NOTIFY questionnaire4Changed)
    // The slots ("q1" to "q3") whose answers Korvix has not taken; follows the linked sets.
    Q_PROPERTY(QStringList unsentQuestionnaireSlots READ unsentQuestionnaireSlotTexts NOTIFY
                   unsentQuestionnairesChanged)
    Q_PROPERTY(QColor color READ color NOTIFY colorChanged)
    Q_PROPERTY(QString displayCode READ displayCode NOTIFY displayCodeChanged)

public:
    // The persisted values, in their stored order: what the store writes and reads back.
    struct Stored {
        QUuid id;
        QString name;
        std::optional<QString> participantCode;
        std::optional<QByteArray> pictureData;
        std::optional<QString> emoji;
        double colorRed = 0;
        double colorGreen = 0;
        double colorBlue = 0;
        double colorOpacity = 0;
        QString currentPhase = phase::rawValue(Phase::onboarding);
        std::optional<qint64> deviceID;
        std::optional<qint64> queuePosition;
        std::optional<QString> latestKorvixQuestionnaireSlotRaw;
        std::optional<QString> activeKorvixQuestionnaireSlotRaw;
        std::optional<double> electrodeDistanceCm;
        std::optional<qint64> phaseEnteredAtMs;
        std::optional<qint64> presentationStartedAtMs;
        std::optional<qint64> recoveryTimerStartedAtMs;
        std::optional<QString> studyInfoReadinessProvisioningStatusRaw;
        std::optional<bool> studyInfoReadinessCanStartRecording;
        std::optional<qint64> studyInfoReadinessVerifiedAtMs;
        std::array<Answers*, 5> questionnaire{};
    };

    // A new participant in onboarding with no code, picture, device or answers, not yet in any
    // context; the caller inserts it. `emoji` is kept as given (not trimmed).
    Participant(const QUuid& id, const QString& name, const QColor& color,
                const std::optional<QString>& emoji, QObject* parent = nullptr);

    // A participant holding `values`, not yet in any context; the store builds the ones it reads
    // this way. Linked answer sets without a parent become its children, as with the setters.
    explicit Participant(const Stored& values, QObject* parent = nullptr);

    // The colour every new participant is given.
    static QColor blue();

    // Every persisted value at once, as the store writes them.
    const Stored& stored() const { return m_stored; }

    QUuid id() const { return m_stored.id; }
    void setId(const QUuid& id);
    QString name() const { return m_stored.name; }
    void setName(const QString& name);
    std::optional<QString> participantCode() const { return m_stored.participantCode; }
    void setParticipantCode(const std::optional<QString>& code);
    // The participant code, trimmed, when one is given and not blank.
    std::optional<QString> givenParticipantCode() const;
    // JPEG of the participant's photo (or the picture as Korvix sent it).
    std::optional<QByteArray> pictureData() const { return m_stored.pictureData; }
    void setPictureData(const std::optional<QByteArray>& data);
    std::optional<QString> emoji() const { return m_stored.emoji; }
    void setEmoji(const std::optional<QString>& emoji);
    double colorRed() const { return m_stored.colorRed; }
    void setColorRed(double value);
    double colorGreen() const { return m_stored.colorGreen; }
    void setColorGreen(double value);
    double colorBlue() const { return m_stored.colorBlue; }
    void setColorBlue(double value);
    double colorOpacity() const { return m_stored.colorOpacity; }
    void setColorOpacity(double value);
    // The stored text of the phase; see `phase()` for the phase itself.
    QString currentPhase() const { return m_stored.currentPhase; }
    void setCurrentPhase(const QString& raw);
    std::optional<qint64> deviceID() const { return m_stored.deviceID; }
    void setDeviceID(std::optional<qint64> deviceId);
    std::optional<qint64> queuePosition() const { return m_stored.queuePosition; }
    void setQueuePosition(std::optional<qint64> position);
    std::optional<QString> latestKorvixQuestionnaireSlotRaw() const {
        return m_stored.latestKorvixQuestionnaireSlotRaw;
    }
    void setLatestKorvixQuestionnaireSlotRaw(const std::optional<QString>& slot);
    std::optional<QString> activeKorvixQuestionnaireSlotRaw() const {
        return m_stored.activeKorvixQuestionnaireSlotRaw;
    }
    void setActiveKorvixQuestionnaireSlotRaw(const std::optional<QString>& slot);
    std::optional<double> electrodeDistanceCm() const { return m_stored.electrodeDistanceCm; }
    void setElectrodeDistanceCm(std::optional<double> distance);
    std::optional<qint64> phaseEnteredAtMs() const { return m_stored.phaseEnteredAtMs; }
    void setPhaseEnteredAtMs(std::optional<qint64> ms);
    std::optional<qint64> presentationStartedAtMs() const {
        return m_stored.presentationStartedAtMs;
    }
    void setPresentationStartedAtMs(std::optional<qint64> ms);
    std::optional<qint64> recoveryTimerStartedAtMs() const {
        return m_stored.recoveryTimerStartedAtMs;
    }
    void setRecoveryTimerStartedAtMs(std::optional<qint64> ms);
    std::optional<QString> studyInfoReadinessProvisioningStatusRaw() const {
        return m_stored.studyInfoReadinessProvisioningStatusRaw;
    }
    void setStudyInfoReadinessProvisioningStatusRaw(const std::optional<QString>& status);
    std::optional<bool> studyInfoReadinessCanStartRecording() const {
        return m_stored.studyInfoReadinessCanStartRecording;
    }
    void setStudyInfoReadinessCanStartRecording(std::optional<bool> canStart);
    std::optional<qint64> studyInfoReadinessVerifiedAtMs() const {
        return m_stored.studyInfoReadinessVerifiedAtMs;
    }
    void setStudyInfoReadinessVerifiedAtMs(std::optional<qint64> ms);
    // The answer-set links. A set linked here is deleted with the participant. The runner links
    // q1 to q3 by slot; slots 0 and 4 are only ever cleared.
    Answers* questionnaire0() const { return m_stored.questionnaire[0]; }
    Answers* questionnaire1() const { return m_stored.questionnaire[1]; }
    Answers* questionnaire2() const { return m_stored.questionnaire[2]; }
    Answers* questionnaire3() const { return m_stored.questionnaire[3]; }
    Answers* questionnaire4() const { return m_stored.questionnaire[4]; }
    // The set linked to `slot`.
    Answers* questionnaire(QuestionnaireSlot slot) const {
        return m_stored.questionnaire[std::size_t(slot)];
    }
    void setQuestionnaire0(Answers* answers) { setQuestionnaire(0, answers); }
    void setQuestionnaire1(Answers* answers) { setQuestionnaire(1, answers); }
    void setQuestionnaire2(Answers* answers) { setQuestionnaire(2, answers); }
    void setQuestionnaire3(Answers* answers) { setQuestionnaire(3, answers); }
    void setQuestionnaire4(Answers* answers) { setQuestionnaire(4, answers); }

    // The phase of `currentPhase`; a stored text that names no phase reads as onboarding.
    Phase phase() const;
    void setPhase(Phase phase);
    // The photo decoded from `pictureData`; a null image when there is none or it does not
    // decode. Setting an image stores it as JPEG of quality 80; a null image clears it.
    QImage picture() const;
    void setPicture(const QImage& image);
    QColor color() const;
    // The trimmed participant code, or the upper-case UUID when the code is absent or blank.
    QString displayCode() const;

    // Questionnaire progress.

    // How many questionnaires are done (0 to 4): by Korvix's latest-slot mirror for a
    // participant linked to Korvix (a device or a code), else by the linked answer sets.
    int latestCompletedQuestionnaireNumber() const;
    // The questionnaire due in the current phase, if any.
    std::optional<QuestionnaireSlot> pendingQuestionnaireSlot() const;
    // The questionnaires (q1 to q3, in that order) whose linked answers were handed to Korvix and
    // not taken yet. They still count as done: the answers are stored.
    QList<QuestionnaireSlot> unsentQuestionnaireSlots() const;
    QStringList unsentQuestionnaireSlotTexts() const;
    // Forgets Korvix's slot mirrors and, when asked, unlinks the five answer sets (which stay in
    // the store). Returns whether anything changed.
    bool resetQuestionnaireState(bool clearingAnswers);
    // Folds Korvix's questionnaire record into the slot mirrors when it belongs to this
    // participant. Returns whether a mirror changed.
    bool applyKorvixQuestionnaire(const std::optional<KorvixQuestionnairePayload>& payload,
                                  const std::optional<QString>& wearerId,
                                  const std::optional<QString>& wearerName);
    bool ownsKorvixQuestionnaire(const KorvixQuestionnairePayload& payload,
                                 const std::optional<QString>& wearerId,
                                 const std::optional<QString>& wearerName) const;
    // Folds the device's questionnaire progress state into the active-slot mirror. Returns
    // whether it changed.
    bool applyKorvixQuestionnaireStatus(
        const std::optional<KorvixQuestionnaireStatusProjection>& projection);

    // Host identity and readiness mirrors. Both compare before they write and return whether
    // they changed anything; with `clearsWhenMissing` a fact Korvix does not report clears the
    // local one.

    bool applyKorvixIdentity(const std::optional<QString>& wearerId,
                             const std::optional<QString>& studyId,
                             const std::optional<QString>& profileImageDataUrl,
                             std::optional<double> electrodeDistanceCm,
                             const std::optional<KorvixWearer::Metadata>& metadata,
                             bool clearsWhenMissing);
    // The participant code a wearer names: a code in its metadata, else its study id, else its
    // wearer id when that is not a UUID.
    static std::optional<QString>
    resolveParticipantCode(const std::optional<QString>& wearerId,
                           const std::optional<QString>& studyId,
                           const std::optional<KorvixWearer::Metadata>& metadata);
    bool applyStudyInfoReadiness(const std::optional<KorvixStudyInfoReadiness>& readiness,
                                 bool clearsWhenMissing);

    // For QML.
    QVariant participantCodeValue() const { return optionalVariant(m_stored.participantCode); }
    QVariant pictureDataValue() const { return optionalVariant(m_stored.pictureData); }
    QVariant emojiValue() const { return optionalVariant(m_stored.emoji); }
    QVariant deviceIDValue() const { return optionalVariant(m_stored.deviceID); }
    QVariant queuePositionValue() const { return optionalVariant(m_stored.queuePosition); }
    QVariant latestKorvixQuestionnaireSlotRawValue() const {
        return optionalVariant(m_stored.latestKorvixQuestionnaireSlotRaw);
    }
    QVariant activeKorvixQuestionnaireSlotRawValue() const {
        return optionalVariant(m_stored.activeKorvixQuestionnaireSlotRaw);
    }
    QVariant electrodeDistanceCmValue() const {
        return optionalVariant(m_stored.electrodeDistanceCm);
    }
    QVariant phaseEnteredAtMsValue() const { return optionalVariant(m_stored.phaseEnteredAtMs); }
    QVariant presentationStartedAtMsValue() const {
        return optionalVariant(m_stored.presentationStartedAtMs);
    }
    QVariant recoveryTimerStartedAtMsValue() const {
        return optionalVariant(m_stored.recoveryTimerStartedAtMs);
    }
    QVariant studyInfoReadinessProvisioningStatusRawValue() const {
        return optionalVariant(m_stored.studyInfoReadinessProvisioningStatusRaw);
    }
    QVariant studyInfoReadinessCanStartRecordingValue() const {
        return optionalVariant(m_stored.studyInfoReadinessCanStartRecording);
    }
    QVariant studyInfoReadinessVerifiedAtMsValue() const {
        return optionalVariant(m_stored.studyInfoReadinessVerifiedAtMs);
    }

signals:
    void idChanged();
    void nameChanged();
    void participantCodeChanged();
    void pictureDataChanged();
    void emojiChanged();
    void colorRedChanged();
    void colorGreenChanged();
    void colorBlueChanged();
    void colorOpacityChanged();
    void currentPhaseChanged();
    void deviceIDChanged();
    void queuePositionChanged();
    void latestKorvixQuestionnaireSlotRawChanged();
    void activeKorvixQuestionnaireSlotRawChanged();
    void electrodeDistanceCmChanged();
    void phaseEnteredAtMsChanged();
    void presentationStartedAtMsChanged();
    void recoveryTimerStartedAtMsChanged();
    void studyInfoReadinessProvisioningStatusRawChanged();
    void studyInfoReadinessCanStartRecordingChanged();
    void studyInfoReadinessVerifiedAtMsChanged();
    void questionnaire0Changed();
    void questionnaire1Changed();
    void questionnaire2Changed();
    void questionnaire3Changed();
    void questionnaire4Changed();
    void colorChanged();
    void displayCodeChanged();
    // A set was linked or unlinked, or a linked set's Korvix mark changed.
    void unsentQuestionnairesChanged();

private:
    void setQuestionnaire(int slot, Answers* answers);
    // Follows the Korvix mark of a set just linked; lets go of one no longer linked anywhere.
    void followLinkedSet(Answers* linked, Answers* unlinked);
    QList<PersistentModel*> ownedModels() const override;
    void forgetDeleted(PersistentModel* gone) override;

    Stored m_stored;
};
