#pragma once

#include "participants/ScreenController.h"
#include "protocol/KorvixDevice.h"
#include "protocol/ParticipantReference.h"
#include "protocol/QuestionnaireSlot.h"
#include "protocol/RecordingAvailability.h"
#include "protocol/RequestBody.h"
#include "queue/ParticipantEditField.h"
#include "queue/PillLook.h"
#include "queue/StatusChecklist.h"
#include "service/KorvixServiceInterface.h"
#include "store/ModelContext.h"
#include "store/Participant.h"
#include "workflows/DeviceRecording.h"
#include "workflows/ParticipantEditing.h"
#include "workflows/QuestionnaireSubmission.h"
#include "workflows/WearerAssignment.h"

#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <array>
#include <functional>
#include <optional>

// The participant status sheet, one per opening: what the participant's device reports (the
// live status, re-read on every revision), its checklist rows, the recording and study-info
// actions, the name and picture-or-emoji editing with its save to the store and to Korvix, the
// questionnaire due now, the stored answers Korvix has not taken (one "Send answers" each) and
// the comment box. It holds the view state; the rows are judged by a `StatusChecklist`,
// recording goes through `DeviceRecording`, the save, the note and the resend's wearer update
// through `ParticipantEditing`, and sending stored answers through `QuestionnaireSubmission`.
//
// Work a tap starts (recording, resend, answers, note, save) runs to its end when the sheet goes
// away: it
// holds the service and the participant, and writes the sheet's state only while the sheet is
// still there. Main thread only.
class StatusViewController : public ScreenController {
    Q_OBJECT
    QML_ELEMENT
    // The participant (a store record, which QML knows as an object).
    Q_PROPERTY(QObject* participant READ participantObject WRITE setParticipantObject NOTIFY
                   participantChanged)

    // Headings and the two row lists (maps of StatusItem::toVariant).
    Q_PROPERTY(QString deviceTitle READ deviceTitle NOTIFY stateChanged)
    Q_PROPERTY(QString participantIdText READ participantIdText NOTIFY stateChanged)
    Q_PROPERTY(QVariantList deviceStatusItems READ deviceStatusItemValues NOTIFY stateChanged)
    Q_PROPERTY(
        QVariantList participantStatusItems READ participantStatusItemValues NOTIFY stateChanged)

    // The three pills (maps of PillLook::toVariant).
    Q_PROPERTY(QVariantMap startPill READ startPillValue NOTIFY stateChanged)
    Q_PROPERTY(QVariantMap stopPill READ stopPillValue NOTIFY stateChanged)
    Q_PROPERTY(QVariantMap resendPill READ resendPillValue NOTIFY stateChanged)

    // Editing.
    Q_PROPERTY(
        QString activeParticipantEditField READ activeParticipantEditFieldText NOTIFY stateChanged)
    Q_PROPERTY(QString focusedEditField READ focusedEditFieldText NOTIFY stateChanged)
    Q_PROPERTY(QString editedParticipantName READ editedParticipantName WRITE
                   setEditedParticipantName NOTIFY stateChanged)
    Q_PROPERTY(QString editedEmoji READ editedEmoji WRITE setEditedEmoji NOTIFY stateChanged)
    Q_PROPERTY(QVariant editedPicture READ editedPictureValue NOTIFY stateChanged)
    Q_PROPERTY(bool isSavingParticipantDetails READ isSavingParticipantDetails NOTIFY stateChanged)
    Q_PROPERTY(bool canSaveParticipantDetails READ canSaveParticipantDetails NOTIFY stateChanged)
    Q_PROPERTY(QString participantEditStatus READ participantEditStatusText NOTIFY stateChanged)
    Q_PROPERTY(bool showCamera READ showCamera NOTIFY stateChanged)
    Q_PROPERTY(bool showAvatarEditOptions READ showAvatarEditOptions WRITE setShowAvatarEditOptions
                   NOTIFY stateChanged)
    Q_PROPERTY(
        bool showEmojiChoices READ showEmojiChoices WRITE setShowEmojiChoices NOTIFY stateChanged)
    Q_PROPERTY(QStringList emojiChoices READ emojiChoices CONSTANT)
    // Whether the tablet has a camera to take a photo with ("Take photo" is offered only then).
    Q_PROPERTY(bool canTakePhoto READ canTakePhoto NOTIFY stateChanged)

    // The next questionnaire and the comments.
    Q_PROPERTY(
        bool showsNextQuestionnaireButton READ showsNextQuestionnaireButton NOTIFY stateChanged)
    Q_PROPERTY(bool canStartQuestionnaire READ canStartQuestionnaire NOTIFY stateChanged)
    Q_PROPERTY(QString nextQuestionnaireText READ nextQuestionnaireText NOTIFY stateChanged)
    Q_PROPERTY(QString commentText READ commentText WRITE setCommentText NOTIFY stateChanged)
    Q_PROPERTY(bool isSendingComment READ isSendingComment NOTIFY stateChanged)
    Q_PROPERTY(bool canSendComment READ canSendComment NOTIFY stateChanged)

public:
    using EditField = ParticipantEditField;

    // Turns a new photo or a chosen emoji into the image data URL Korvix receives; none when the
    // image cannot be encoded. The participant pictures' own encoders unless replaced.
    using PhotoDataUrl = ParticipantEditing::PhotoDataUrl;
    using EmojiDataUrl = ParticipantEditing::EmojiDataUrl;

    static constexpr int commentLimit = 500;
    static inline const QString noDeviceMessage =
        QStringLiteral("No device is assigned to this participant.");

    explicit StatusViewController(QObject* parent = nullptr);
    ~StatusViewController() override;

    Participant* participant() const { return m_participant; }
    void setParticipant(Participant* participant);
    QObject* participantObject() const { return m_participant; }
    void setParticipantObject(QObject* object) {
        setParticipant(qobject_cast<Participant*>(object));
    }
    void setEncoders(PhotoDataUrl photo, EmojiDataUrl emoji);
    bool canTakePhoto() const;

    // --- Status ---
    // The sheet came into view: looks up the availability, then the questionnaire state.
    Q_INVOKABLE void appear();
    QCoro::Task<> appearanceTask();
    QCoro::Task<RecordingAvailability> refreshRecordingAvailability();
    QCoro::Task<> refreshQuestionnaireState();
    // On every status revision: the availability and questionnaire state of the current status.
    void applyLiveStatus();
    void applyLiveQuestionnaireState();
    void applyQuestionnaireProjection(const KorvixServiceInterface::QuestionnaireState& state);

    RecordingAvailability liveRecordingAvailability() const;
    // The stored availability once there is one, else the live one.
    RecordingAvailability availabilityInEffect() const;
    std::optional<RecordingAvailability> recordingAvailability() const {
        return m_recordingAvailability;
    }
    bool isLoadingRecordingAvailability() const { return m_isLoadingRecordingAvailability; }
    bool isLoadingQuestionnaireState() const { return m_isLoadingQuestionnaireState; }
    std::optional<KorvixDevice> assignedDevice() const;
    QString deviceTitle() const;
    QString participantIdText() const;

    // --- Checklist ---
    // The rows as they stand now.
    StatusChecklist checklist() const;
    QVariantList deviceStatusItemValues() const;
    QVariantList participantStatusItemValues() const;

    // --- Recording and study info ---
    Q_INVOKABLE void startRecording();
    Q_INVOKABLE void stopRecording();
    Q_INVOKABLE void resendStudyInfo();
    bool canStartRecordingNow() const;
    bool canStopRecordingNow() const;
    bool isStartingRecording() const { return m_isStartingRecording; }
    bool isStoppingRecording() const { return m_isStoppingRecording; }
    bool isResendingStudyInfo() const { return m_isResendingStudyInfo; }
    bool lastStartFailed() const { return m_lastStartFailed; }
    std::optional<QString> studyInfoResendError() const { return m_studyInfoResendError; }
    PillLook startPill() const;
    PillLook stopPill() const;
    PillLook resendPill() const;

    // --- Answers Korvix has not taken ---
    // "Send answers" of a questionnaire ("q1" to "q3"): its stored answers to Korvix again, the
    // same submission as the ending's "Try again". One at a time per questionnaire; the row says
    // when it did not get them there.
    Q_INVOKABLE void sendAnswers(const QString& slot);
    QCoro::Task<> sendAnswersTask(QuestionnaireSlot slot);
    bool isSendingAnswers(QuestionnaireSlot slot) const {
        return m_isSendingAnswers.at(std::size_t(questionnaireSlot::number(slot)));
    }
    bool answersSendFailed(QuestionnaireSlot slot) const {
        return m_answersSendFailed.at(std::size_t(questionnaireSlot::number(slot)));
    }
    QVariantMap startPillValue() const { return startPill().toVariant(); }
    QVariantMap stopPillValue() const { return stopPill().toVariant(); }
    QVariantMap resendPillValue() const { return resendPill().toVariant(); }

    // --- Editing ---
    Q_INVOKABLE void loadEditableParticipantFields();
    Q_INVOKABLE void beginEditing(const QString& field);
    void beginEditing(EditField field);
    Q_INVOKABLE void editOrSave(const QString& field);
    Q_INVOKABLE void avatarButtonTapped();
    Q_INVOKABLE void takePhoto();
    Q_INVOKABLE void chooseEmoji(const QString& emoji);
    Q_INVOKABLE void cancelEditing();
    // The camera cover delivered a photo (a null image when it gave none usable).
    Q_INVOKABLE void setCapturedPicture(const QImage& image);
    Q_INVOKABLE void cameraDismissed();
    QCoro::Task<> saveParticipantDetails();
    std::optional<EditField> activeParticipantEditField() const {
        return m_activeParticipantEditField;
    }
    std::optional<EditField> focusedField() const { return m_focusedEditField; }
    QString activeParticipantEditFieldText() const {
        return participantEditField::text(m_activeParticipantEditField);
    }
    QString focusedEditFieldText() const { return participantEditField::text(m_focusedEditField); }
    QString editedParticipantName() const { return m_editedParticipantName; }
    void setEditedParticipantName(const QString& name);
    QString editedEmoji() const { return m_editedEmoji; }
    void setEditedEmoji(const QString& emoji);
    QImage editedPicture() const { return m_editedPicture; }
    QVariant editedPictureValue() const {
        return m_editedPicture.isNull() ? QVariant() : QVariant(m_editedPicture);
    }
    bool isSavingParticipantDetails() const { return m_isSavingParticipantDetails; }
    bool canSaveParticipantDetails() const;
    std::optional<QString> participantEditStatus() const { return m_participantEditStatus; }
    QString participantEditStatusText() const {
        return m_participantEditStatus.value_or(QString());
    }
    bool showCamera() const { return m_showCamera; }
    bool showAvatarEditOptions() const { return m_showAvatarEditOptions; }
    void setShowAvatarEditOptions(bool shown);
    bool showEmojiChoices() const { return m_showEmojiChoices; }
    void setShowEmojiChoices(bool shown);
    static QStringList emojiChoices() { return participantEditField::emojiChoices(); }

    // --- Next questionnaire and comments ---
    bool showsNextQuestionnaireButton() const;
    bool canStartQuestionnaire() const;
    QString nextQuestionnaireText() const;
    Q_INVOKABLE void startDueQuestionnaire();
    QString commentText() const { return m_commentText; }
    // Keeps at most `commentLimit` user-perceived characters.
    void setCommentText(const QString& text);
    bool isSendingComment() const { return m_isSendingComment; }
    bool canSendComment() const;
    Q_INVOKABLE void sendComment();
    QCoro::Task<> sendCommentTask();

signals:
    void participantChanged();
    void stateChanged();
    // The name field should take keyboard focus (it exists by now).
    void nameFocusRequested();
    // "Start <questionnaire>": the opener shows the runner for the participant and slot ("q1" …);
    // the sheet then closes.
    void nextQuestionnaire(QObject* participant, const QString& slot);
    // The sheet asks to be closed.
    void dismissRequested();

private:
    void korvixServiceReplaced() override;
    void modelContextReplaced() override;
    ParticipantReference reference() const;
    void setRecordingAvailability(const RecordingAvailability& availability);
    void changed() { emit stateChanged(); }

    QCoro::Task<> startRecordingTask();
    QCoro::Task<> stopRecordingTask();
    QCoro::Task<> resendStudyInfoTask();

private slots:
    void onParticipantChanged() { changed(); }

private:
    QPointer<Participant> m_participant;
    DeviceRecording m_recording;
    WearerAssignment m_wearers;
    ParticipantEditing m_editing;
    QuestionnaireSubmission m_submissions;

    QString m_commentText;
    bool m_isSendingComment = false;
    bool m_isStartingRecording = false;
    bool m_isStoppingRecording = false;
    bool m_isLoadingRecordingAvailability = false;
    std::optional<RecordingAvailability> m_recordingAvailability;
    bool m_lastStartFailed = false;
    bool m_isResendingStudyInfo = false;
    std::optional<QString> m_studyInfoResendError;
    // By slot number, as the checklist takes them.
    std::array<bool, 4> m_isSendingAnswers{};
    std::array<bool, 4> m_answersSendFailed{};
    bool m_isLoadingQuestionnaireState = false;
    std::optional<EditField> m_activeParticipantEditField;
    QString m_editedParticipantName;
    QString m_editedEmoji;
    QImage m_editedPicture;
    // Whether `m_editedPicture` is a photo taken in this edit rather than the stored one: only a
    // new photo is encoded into the store, so the stored JPEG does not lose quality on every
    // save.
    bool m_editedPictureIsNew = false;
    bool m_isSavingParticipantDetails = false;
    std::optional<QString> m_participantEditStatus;
    bool m_showCamera = false;
    bool m_showAvatarEditOptions = false;
    bool m_showEmojiChoices = false;
    std::optional<EditField> m_focusedEditField;
};
