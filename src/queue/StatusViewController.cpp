/*
 * Drives the participant status sheet: it holds the participant shown and the sheet's transient
 * flags, and exposes them as freshly built StatusChecklist rows, pill looks and edit state. User
 * actions start coroutine tasks that raise a busy flag, await a helper (m_recording, m_wearers,
 * m_editing, m_submissions) or the Korvix service, then clear the flag, checking a QPointer after
 * each suspension so the sheet's state is touched only while the sheet still exists. Service
 * signals re-derive availability and the questionnaire mirrors from live status, while participant
 * property signals reach onParticipantChanged. Edits are loaded from the participant into buffers
 * and written back only through saveParticipantDetails.
 */
#include "queue/StatusViewController.h"

#include "camera/PhotoCamera.h"
#include "camera/PhotoCameraSingleton.h"
#include "service/DeviceRules.h"
#include "store/UuidText.h"
#include "workflows/ParticipantPictures.h"

#include <QMetaMethod>
#include <QMetaProperty>
#include <QTimer>

StatusViewController::StatusViewController(QObject* parent) : ScreenController(parent) {
    // Default picture encoders; setEncoders can replace them later.
    m_editing.setEncoders(&ParticipantPictures::photoDataURL,
                          &ParticipantPictures::emojiImageDataURL);
    // The camera may be absent; when present, its availability changes call stateChanged so
    // canTakePhoto is reread.
    if (PhotoCamera* camera = PhotoCameraSingleton::instance) {
        connect(camera, &PhotoCamera::availableChanged, this, &StatusViewController::stateChanged);
    }
}

bool StatusViewController::canTakePhoto() const {
    const PhotoCamera* camera = PhotoCameraSingleton::instance;
    return camera && camera->isAvailable();
}

StatusViewController::~StatusViewController() = default;

void StatusViewController::korvixServiceReplaced() {
    // The new service, possibly null, goes to all four helpers before any connection is made, so
    // their calls use the one the sheet now holds.
    KorvixServiceInterface* service = m_service;
    m_recording.setKorvixService(service);
    m_wearers.setKorvixService(service);
    m_editing.setKorvixService(service);
    m_submissions.setKorvixService(service);
    if (service) {
        // Revision changes re-derive availability and the questionnaire mirrors; status and
        // connection changes only call stateChanged.
        connect(service, &KorvixServiceInterface::statusRevisionChanged, this,
                &StatusViewController::applyLiveStatus);
        connect(service, &KorvixServiceInterface::currentStatusChanged, this,
                &StatusViewController::stateChanged);
        connect(service, &KorvixServiceInterface::connectionStateChanged, this,
                &StatusViewController::stateChanged);
    }
    changed();
}

void StatusViewController::modelContextReplaced() {
    m_editing.setModelContext(m_context);
    m_submissions.setModelContext(m_context);
}

void StatusViewController::setParticipant(Participant* participant) {
    if (m_participant == participant) {
        return;
    }
    if (m_participant) {
        // Drops every connection from the old participant to this sheet so its later changes no
        // longer reach it.
        disconnect(m_participant, nullptr, this, nullptr);
    }
    m_participant = participant;
    if (participant) {
        // Every shown value may follow any field of the record: listen to all of them.
        const QMetaObject* meta = participant->metaObject();
        const QMetaMethod slot =
            metaObject()->method(metaObject()->indexOfSlot("onParticipantChanged()"));
        // Starting at propertyOffset skips properties inherited from base classes; each remaining
        // property with a notify signal gets one connection to onParticipantChanged.
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            if (const QMetaProperty property = meta->property(i); property.hasNotifySignal()) {
                connect(participant, property.notifySignal(), this, slot);
            }
        }
    }
    emit participantChanged();
    changed();
}

void StatusViewController::setEncoders(PhotoDataUrl photo, EmojiDataUrl emoji) {
    m_editing.setEncoders(std::move(photo), std::move(emoji));
}

ParticipantReference StatusViewController::reference() const {
    if (!m_participant) {
        return {};
    }
    // The id as uppercase UUID text, with the code and name; no participant gives a default
    // reference.
    return ParticipantReference{uppercaseUuidText(m_participant->id()),
                                m_participant->participantCode(), m_participant->name()};
}

// --- Status ---

void StatusViewController::appear() {
    // The returned task is not awaited.
    appearanceTask();
}

QCoro::Task<> StatusViewController::appearanceTask() {
    const QPointer<StatusViewController> sheet(this);
    // Availability first, then questionnaires; the second step is skipped when the sheet went away
    // during the first.
    co_await refreshRecordingAvailability();
    if (!sheet) {
        co_return;
    }
    co_await refreshQuestionnaireState();
}

QCoro::Task<RecordingAvailability> StatusViewController::refreshRecordingAvailability() {
    const QPointer<StatusViewController> sheet(this);
    const QPointer<KorvixServiceInterface> service = m_service;
    // Raised before the lookup, so checklist shows the recording row as checking until an answer
    // is stored.
    m_isLoadingRecordingAvailability = true;
    changed();
    // The live value is the fallback: it stands with no service or participant, or when the
    // refresh yields none.
    RecordingAvailability availability = liveRecordingAvailability();
    if (service && m_participant) {
        const std::optional<qint64> deviceId = m_participant->deviceID();
        const ParticipantReference participant = reference();
        if (const std::optional<RecordingAvailability> refreshed =
                co_await m_recording.refreshAvailability(deviceId, participant)) {
            availability = *refreshed;
        }
    }
    // Stored only while the sheet exists, yet returned to the awaiting caller either way.
    if (sheet) {
        m_recordingAvailability = availability;
        m_isLoadingRecordingAvailability = false;
        changed();
    }
    co_return availability;
}

QCoro::Task<> StatusViewController::refreshQuestionnaireState() {
    const QPointer<StatusViewController> sheet(this);
    const QPointer<KorvixServiceInterface> service = m_service;
    // Without a service or participant nothing is marked loading, so canStartQuestionnaire is not
    // held back.
    if (!service || !m_participant) {
        co_return;
    }
    m_isLoadingQuestionnaireState = true;
    changed();
    const std::optional<qint64> deviceId = m_participant->deviceID();
    const ParticipantReference participant = reference();
    const KorvixServiceInterface::QuestionnaireState state =
        co_await service->refreshQuestionnaireState(deviceId, participant);
    if (!sheet) {
        co_return;
    }
    // Applied to the participant the sheet shows when the answer arrives.
    applyQuestionnaireProjection(state);
    m_isLoadingQuestionnaireState = false;
    changed();
}

void StatusViewController::applyLiveStatus() {
    m_recordingAvailability = liveRecordingAvailability();
    applyLiveQuestionnaireState();
    // Once live status reports recording, the start and stop flags are cleared, so the pills leave
    // their busy look even before their tasks finish.
    if (m_recordingAvailability->isRecording) {
        m_isStartingRecording = false;
        m_isStoppingRecording = false;
    }
    changed();
}

void StatusViewController::applyLiveQuestionnaireState() {
    if (!m_service || !m_participant) {
        return;
    }
    applyQuestionnaireProjection(
        m_service->questionnaireState(m_participant->deviceID(), reference()));
}

void StatusViewController::applyQuestionnaireProjection(
    const KorvixServiceInterface::QuestionnaireState& state) {
    if (!m_participant) {
        return;
    }
    const bool changedPayload = m_participant->applyKorvixQuestionnaire(
        state.first, m_participant->displayCode(), m_participant->name());
    const bool changedStatus = m_participant->applyKorvixQuestionnaireStatus(state.second);
    // Both mirrors are always applied; a save follows only when either reported a change, and only
    // with a model context.
    if ((changedPayload || changedStatus) && m_context) {
        // A failed save is not the sheet's to report: the mirrors follow Korvix again on the
        // next revision.
        m_context->save();
    }
}

RecordingAvailability StatusViewController::liveRecordingAvailability() const {
    if (!m_participant || !m_participant->deviceID()) {
        // No device: recording is impossible, with noDeviceMessage as the blocking text.
        return RecordingAvailability{false, false, noDeviceMessage, std::nullopt};
    }
    const std::optional<KorvixStatusMessage> none;
    // Without a service the rules receive an empty status rather than being skipped.
    return deviceRules::recordingAvailability(m_service ? m_service->currentStatus() : none,
                                              *m_participant->deviceID(), reference());
}

RecordingAvailability StatusViewController::availabilityInEffect() const {
    // A stored value, once a refresh has stored one, wins over the live derivation.
    return m_recordingAvailability ? *m_recordingAvailability : liveRecordingAvailability();
}

std::optional<KorvixDevice> StatusViewController::assignedDevice() const {
    if (!m_participant || !m_participant->deviceID() || !m_service || !m_service->currentStatus()) {
        return std::nullopt;
    }
    // The first listed device with the participant's id is taken; none when no listed device
    // matches.
    for (const KorvixDevice& device : m_service->currentStatus()->devices) {
        if (device.deviceId == *m_participant->deviceID()) {
            return device;
        }
    }
    return std::nullopt;
}

QString StatusViewController::deviceTitle() const {
    if (const std::optional<KorvixDevice> device = assignedDevice()) {
        return device->displayName();
    }
    // Fallback order: Korvix's display name, then "No device assigned", then e.g. "Device 42" for
    // an id 42 not listed in the status.
    if (!m_participant || !m_participant->deviceID()) {
        return QStringLiteral("No device assigned");
    }
    return QStringLiteral("Device %1").arg(*m_participant->deviceID());
}

QString StatusViewController::participantIdText() const {
    if (!m_participant) {
        return {};
    }
    return m_participant->displayCode();
}

// --- Checklist ---

StatusChecklist StatusViewController::checklist() const {
    // isCheckingRecording is true only while loading with nothing stored yet, so later refreshes
    // keep showing the previous answer meanwhile.
    return StatusChecklist{
        .participant = m_participant,
        .device = assignedDevice(),
        .availability = availabilityInEffect(),
        .isCheckingRecording = m_isLoadingRecordingAvailability && !m_recordingAvailability,
        .studyInfoResendError = m_studyInfoResendError,
        .isSendingAnswers = m_isSendingAnswers,
        .answersSendFailed = m_answersSendFailed,
    };
}

QVariantList StatusViewController::deviceStatusItemValues() const {
    return StatusChecklist::toVariants(checklist().deviceStatusItems());
}

QVariantList StatusViewController::participantStatusItemValues() const {
    return StatusChecklist::toVariants(checklist().participantStatusItems());
}

// --- Recording and study info ---

bool StatusViewController::canStartRecordingNow() const {
    // Start needs a connected service and no start or availability load under way; the
    // availability itself is not consulted.
    return m_service && m_service->connectionState().kind() == ConnectionState::Kind::connected &&
           !m_isStartingRecording && !m_isLoadingRecordingAvailability;
}

bool StatusViewController::canStopRecordingNow() const {
    // Stop also requires the availability in effect to report recording.
    return availabilityInEffect().isRecording && m_service &&
           m_service->connectionState().kind() == ConnectionState::Kind::connected &&
           !m_isStoppingRecording;
}

PillLook StatusViewController::startPill() const {
    return PillLook::start(m_isStartingRecording, m_lastStartFailed, canStartRecordingNow());
}

PillLook StatusViewController::stopPill() const {
    return PillLook::stop(m_isStoppingRecording, canStopRecordingNow());
}

PillLook StatusViewController::resendPill() const {
    return PillLook::resend(m_isResendingStudyInfo);
}

void StatusViewController::startRecording() {
    startRecordingTask();
}
void StatusViewController::stopRecording() {
    stopRecordingTask();
}
void StatusViewController::resendStudyInfo() {
    resendStudyInfoTask();
}

QCoro::Task<> StatusViewController::startRecordingTask() {
    const QPointer<StatusViewController> sheet(this);
    // Does nothing without a device or while a start is already running.
    if (!m_participant || !m_participant->deviceID() || m_isStartingRecording) {
        co_return;
    }
    // Set before the first suspension: a second tap meanwhile sends nothing.
    m_isStartingRecording = true;
    changed();
    const qint64 deviceId = *m_participant->deviceID();
    const RecordingOutcome outcome = co_await m_recording.start(deviceId);
    if (!sheet) {
        co_return;
    }
    // The failed flag outlasts the task and feeds the start pill until the next start.
    m_lastStartFailed = !outcome.succeeded();
    changed();
    // The busy flag stays set through the refresh, so the start pill stays busy until the new
    // availability is known.
    co_await refreshRecordingAvailability();
    if (!sheet) {
        co_return;
    }
    m_isStartingRecording = false;
    changed();
}

QCoro::Task<> StatusViewController::stopRecordingTask() {
    const QPointer<StatusViewController> sheet(this);
    if (!m_participant || !m_participant->deviceID() || m_isStoppingRecording) {
        co_return;
    }
    m_isStoppingRecording = true;
    changed();
    const qint64 deviceId = *m_participant->deviceID();
    // The stop outcome is not examined; the following refresh shows whether recording stopped.
    co_await m_recording.stop(deviceId);
    if (!sheet) {
        co_return;
    }
    co_await refreshRecordingAvailability();
    if (!sheet) {
        co_return;
    }
    m_isStoppingRecording = false;
    changed();
}

QCoro::Task<> StatusViewController::resendStudyInfoTask() {
    const QPointer<StatusViewController> sheet(this);
    if (m_isResendingStudyInfo || !m_participant) {
        co_return;
    }
    // When studyInfoResend gives no update the tap does nothing, without raising the busy flag.
    const std::optional<WearerUpdate> update = ParticipantEditing::studyInfoResend(*m_participant);
    if (!update) {
        co_return;
    }
    m_isResendingStudyInfo = true;
    // The previous error line is cleared as the new attempt begins.
    m_studyInfoResendError.reset();
    changed();
    const WearerUpdateResult result = co_await m_wearers.resend(*update);
    if (!sheet) {
        co_return;
    }
    // Success refreshes availability so the study-info row shows the new readiness; failure leaves
    // a fixed error line under that row.
    if (result.didSucceed) {
        co_await refreshRecordingAvailability();
        if (!sheet) {
            co_return;
        }
    } else {
        m_studyInfoResendError = QStringLiteral("Couldn't resend study info. Try again.");
    }
    m_isResendingStudyInfo = false;
    changed();
}

// --- Answers Korvix has not taken ---

void StatusViewController::sendAnswers(const QString& slot) {
    // Slot text that does not parse is ignored.
    if (const std::optional<QuestionnaireSlot> parsed = questionnaireSlot::fromRawValue(slot)) {
        sendAnswersTask(*parsed);
    }
}

QCoro::Task<> StatusViewController::sendAnswersTask(QuestionnaireSlot slot) {
    const QPointer<StatusViewController> sheet(this);
    const auto number = std::size_t(questionnaireSlot::number(slot));
    // Each slot has its own busy flag, so different questionnaires can be sending at once.
    if (m_isSendingAnswers.at(number)) {
        co_return;
    }
    std::optional<SubmittedQuestionnaire> submission =
        QuestionnaireSubmission::unsentSubmission(m_participant, slot);
    // No stored unsent submission for the slot means nothing to send.
    if (!submission) {
        co_return;
    }
    // Set before the first suspension: a second tap meanwhile sends nothing.
    m_isSendingAnswers.at(number) = true;
    m_answersSendFailed.at(number) = false;
    changed();
    // The workflow clears the set's mark and saves it when Korvix took the answers.
    const SubmissionOutcome outcome = co_await m_submissions.resubmit(std::move(*submission));
    if (!sheet) {
        co_return;
    }
    m_isSendingAnswers.at(number) = false;
    // The failed flag keeps the still-not-sent line on this slot's row until the next attempt.
    m_answersSendFailed.at(number) = !outcome.succeeded();
    changed();
}

// --- Editing ---

void StatusViewController::loadEditableParticipantFields() {
    if (m_participant) {
        // Copies the participant's current values into the edit buffers; a missing emoji becomes
        // an empty string.
        m_editedParticipantName = m_participant->name();
        m_editedEmoji = m_participant->emoji().value_or(QString());
        m_editedPicture = m_participant->picture();
    }
    // The new-picture flag and the status line are reset even without a participant.
    m_editedPictureIsNew = false;
    m_participantEditStatus.reset();
    changed();
}

void StatusViewController::beginEditing(const QString& field) {
    if (const std::optional<EditField> parsed = participantEditField::fromText(field)) {
        beginEditing(*parsed);
    }
}

void StatusViewController::beginEditing(EditField field) {
    // Reloading discards unsaved edits of a previously active field.
    loadEditableParticipantFields();
    m_participantEditStatus.reset();
    m_activeParticipantEditField = field;
    changed();
    // The name field exists only once the edit mode has been drawn.
    QTimer::singleShot(0, this, [this, field] {
        m_focusedEditField =
            field == EditField::name ? std::optional(EditField::name) : std::nullopt;
        changed();
        if (field == EditField::name) {
            emit nameFocusRequested();
        }
    });
}

void StatusViewController::editOrSave(const QString& field) {
    const std::optional<EditField> parsed = participantEditField::fromText(field);
    if (!parsed) {
        return;
    }
    // A second tap on the active field saves; a tap on another field switches to it, discarding
    // edits.
    if (m_activeParticipantEditField == parsed) {
        saveParticipantDetails();
    } else {
        beginEditing(*parsed);
    }
}

void StatusViewController::avatarButtonTapped() {
    // As with editOrSave: tapping the avatar while it is being edited saves.
    if (m_activeParticipantEditField == EditField::avatar) {
        saveParticipantDetails();
        return;
    }
    loadEditableParticipantFields();
    m_focusedEditField.reset();
    m_activeParticipantEditField = EditField::avatar;
    m_showAvatarEditOptions = true;
    changed();
}

void StatusViewController::takePhoto() {
    loadEditableParticipantFields();
    // Clears both avatar choices so the captured picture, arriving through setCapturedPicture, is
    // the only one.
    m_editedEmoji.clear();
    m_editedPicture = QImage();
    m_activeParticipantEditField = EditField::avatar;
    m_showAvatarEditOptions = false;
    m_showCamera = true;
    changed();
}

void StatusViewController::chooseEmoji(const QString& emoji) {
    loadEditableParticipantFields();
    m_editedPicture = QImage();
    m_showEmojiChoices = false;
    setEditedEmoji(emoji);
    m_activeParticipantEditField = EditField::avatar;
    changed();
}

void StatusViewController::cancelEditing() {
    m_focusedEditField.reset();
    m_activeParticipantEditField.reset();
    m_showAvatarEditOptions = false;
    m_showEmojiChoices = false;
    loadEditableParticipantFields();
}

void StatusViewController::setCapturedPicture(const QImage& image) {
    m_editedPicture = image;
    // A null image leaves the picture marked as not new.
    m_editedPictureIsNew = !image.isNull();
    changed();
}

void StatusViewController::cameraDismissed() {
    m_showCamera = false;
    // When the camera closes during an avatar edit, a picture wins over any emoji; with neither,
    // the avatar edit ends.
    if (m_activeParticipantEditField == EditField::avatar) {
        if (!m_editedPicture.isNull()) {
            m_editedEmoji.clear();
        } else if (m_editedEmoji.trimmed().isEmpty()) {
            m_activeParticipantEditField.reset();
        }
    }
    changed();
}

void StatusViewController::setEditedParticipantName(const QString& name) {
    if (m_editedParticipantName != name) {
        m_editedParticipantName = name;
        changed();
    }
}

void StatusViewController::setEditedEmoji(const QString& emoji) {
    // One emoji at most, and an emoji drops the picture: the two never stay chosen together.
    const QString first = leadingCharacters(emoji, 1);
    m_editedEmoji = first;
    // A blank choice leaves the picture in place.
    if (!first.trimmed().isEmpty()) {
        m_editedPicture = QImage();
        m_editedPictureIsNew = false;
    }
    changed();
}

bool StatusViewController::canSaveParticipantDetails() const {
    // Only the name gates saving; emoji and picture may both be empty.
    return !m_editedParticipantName.trimmed().isEmpty() && !m_isSavingParticipantDetails;
}

void StatusViewController::setShowAvatarEditOptions(bool shown) {
    if (m_showAvatarEditOptions != shown) {
        m_showAvatarEditOptions = shown;
        changed();
    }
}

void StatusViewController::setShowEmojiChoices(bool shown) {
    if (m_showEmojiChoices != shown) {
        m_showEmojiChoices = shown;
        changed();
    }
}

QCoro::Task<> StatusViewController::saveParticipantDetails() {
    const QPointer<StatusViewController> sheet(this);
    if (!m_participant) {
        co_return;
    }
    m_isSavingParticipantDetails = true;
    m_participantEditStatus.reset();
    changed();
    // Into a local first: g++ 12 destroys a temporary made inside a co_await expression twice.
    ParticipantEdit edit{m_editedParticipantName, m_editedEmoji, m_editedPicture,
                         m_editedPictureIsNew};
    const ParticipantEditOutcome outcome = co_await m_editing.save(m_participant, std::move(edit));
    if (!sheet) {
        co_return;
    }
    m_isSavingParticipantDetails = false;
    // Edit mode ends only when the outcome is stored; otherwise the field stays open with the
    // status text below.
    if (outcome.isStored()) {
        m_focusedEditField.reset();
        m_activeParticipantEditField.reset();
    }
    // The status text is set whatever the outcome.
    m_participantEditStatus = outcome.statusText();
    changed();
}

// --- Next questionnaire and comments ---

bool StatusViewController::showsNextQuestionnaireButton() const {
    // Hidden while Korvix reports a questionnaire active, as parsed loosely from the raw slot.
    return m_participant &&
           !questionnaireSlot::fromLoose(m_participant->activeKorvixQuestionnaireSlotRaw());
}

bool StatusViewController::canStartQuestionnaire() const {
    // Also requires a pending slot and no questionnaire refresh under way.
    return showsNextQuestionnaireButton() && !m_isLoadingQuestionnaireState &&
           m_participant->pendingQuestionnaireSlot().has_value();
}

QString StatusViewController::nextQuestionnaireText() const {
    if (m_participant) {
        if (const std::optional<QuestionnaireSlot> slot =
                m_participant->pendingQuestionnaireSlot()) {
            return QStringLiteral("Start ") + questionnaireSlot::title(*slot);
        }
    }
    return QStringLiteral("No questionnaires for this phase");
}

void StatusViewController::startDueQuestionnaire() {
    if (!m_participant) {
        return;
    }
    const std::optional<QuestionnaireSlot> slot = m_participant->pendingQuestionnaireSlot();
    if (!slot) {
        return;
    }
    // Handlers of nextQuestionnaire run first and may destroy the sheet; dismissRequested is
    // emitted only if it is still there.
    const QPointer<StatusViewController> sheet(this);
    emit nextQuestionnaire(m_participant, questionnaireSlot::rawValue(*slot));
    if (sheet) {
        emit dismissRequested();
    }
}

void StatusViewController::setCommentText(const QString& text) {
    // Cut to at most commentLimit leading characters.
    const QString limited = leadingCharacters(text, commentLimit);
    if (m_commentText != limited) {
        m_commentText = limited;
    }
    // Always notified: a field whose text was cut must be told even when the kept text is the
    // one it had.
    changed();
}

bool StatusViewController::canSendComment() const {
    // Needs a participant with a device, a non-blank comment and no send under way.
    return m_participant && m_participant->deviceID() && !m_commentText.trimmed().isEmpty() &&
           !m_isSendingComment;
}

void StatusViewController::sendComment() {
    sendCommentTask();
}

QCoro::Task<> StatusViewController::sendCommentTask() {
    const QPointer<StatusViewController> sheet(this);
    // Rechecked inside the task, so every call obeys the same rules as the button.
    if (!canSendComment()) {
        co_return;
    }
    m_isSendingComment = true;
    changed();
    const bool sent = co_await m_editing.sendNote(m_participant, m_commentText);
    if (!sheet) {
        co_return;
    }
    m_isSendingComment = false;
    // The text is kept on failure so it can be sent again.
    if (sent) {
        m_commentText.clear();
    }
    changed();
}
