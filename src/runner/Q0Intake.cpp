/*
 * Runs the intake questionnaire (slot q0) from choosing a device to recording. It keeps the chosen
 * device checked against the free devices in Korvix's status, blocks the add until the answers
 * pass checks in a fixed order, and saves the participant locally. It then registers the
 * participant through IntakeRegistration and afterwards starts and stops recording through
 * m_recording. Shared flags (adding, added, resending, starting, stopping) keep steps from
 * overlapping and stop device lookups from undoing a finished add. Each coroutine holds a QPointer
 * to itself and returns quietly if the object is gone after an await. Changes to records, pages,
 * drafts, registration and the service all come out as the single changed signal that the ending
 * screen reads.
 */
#include "runner/Q0Intake.h"

#include "runner/AnswerDrafts.h"
#include "runner/AnswerText.h"
#include "runner/IntakeQuestions.h"
#include "runner/Q0EndingStatus.h"
#include "runner/RunnerPages.h"
#include "runner/RunnerRecords.h"
#include "service/DeviceRules.h"
#include "service/KorvixServiceInterface.h"
#include "store/UuidText.h"
#include "workflows/QuestionnaireStatusReports.h"
#include "workflows/QuestionnaireSubmission.h"

#include <QSet>
#include <QVariantMap>
#include <algorithm>
#include <cmath>

namespace {

// These are local short names for the shared intake question ids.
const QString& deviceQuestion = intakeQuestion::device;
const QString& participantIdQuestion = intakeQuestion::participantId;
const QString& nicknameQuestion = intakeQuestion::nickname;
const QString& distanceQuestion = intakeQuestion::electrodeDistance;
const QString& consentQuestion = intakeQuestion::photoConsent;
const QString& emojiQuestion = intakeQuestion::emojiChoice;
const QString& photoQuestion = intakeQuestion::photoCapture;
// Consent answers are compared with these exact texts. Any other consent answer counts as having
// no picture choice.
const QString photoConsent = QStringLiteral("Yes, they're ok with it");
const QString emojiConsent = QStringLiteral("No, they prefer an emoji");

// This text is also used as a marker: addBlocker and forgetDeviceGoneOnceChosen compare
// m_q0AddError with it to know that the choice was dropped.
const QString deviceGoneMessage =
    QStringLiteral("The selected device is no longer available. Choose another device.");
const QString chooseDeviceMessage =
    QStringLiteral("Choose a device before adding this participant.");
const QString idAndNicknameMessage = QStringLiteral("Participant id and nickname are required.");
const QString pictureMessage =
    QStringLiteral("Choose a photo or emoji before adding this participant.");
const QString distanceMessage =
    QStringLiteral("Enter the electrode distance as a positive whole number.");
// This message is used after a failed first add. The next one is used after a failed resend.
const QString notReceivedAddMessage =
    QStringLiteral("Participant was saved locally, but Korvix did not receive their details. "
                   "Reconnect before starting recording.");
const QString notReceivedResendMessage = QStringLiteral(
    "Participant was saved locally, but Korvix did not receive their details. Try again.");
const QString answersKeptText = QStringLiteral(
    "Korvix did not accept the intake answers. They are kept on this tablet with the participant.");

// An optional leading sign, then ASCII digits, within 64 bits.
std::optional<qint64> strictInteger(const QString& text) {
    // Text with whitespace around it is not passed on as it is; an empty string goes in its place.
    return answerText::storedDeviceID(text.trimmed() == text ? text : QString());
}

} // namespace

Q0Intake::Q0Intake(RunnerRecords& records, RunnerPages& pages, AnswerDrafts& drafts,
                   QuestionnaireStatusReports& reports, QObject* parent)
    : QObject(parent), m_records(records), m_pages(pages), m_drafts(drafts), m_reports(reports) {
    // The ending screen reads the answers, the page and the drafts.
    connect(&records, &RunnerRecords::answersChanged, this, &Q0Intake::changed);
    connect(&pages, &RunnerPages::changed, this, &Q0Intake::changed);
    connect(&drafts, &AnswerDrafts::changed, this, &Q0Intake::changed);
    connect(&m_registration, &IntakeRegistration::changed, this, &Q0Intake::changed);
    // This runs after every changed signal, including its own. It emits again only after clearing
    // the error, so the next pass finds nothing to clear and stops.
    connect(this, &Q0Intake::changed, this, &Q0Intake::forgetDeviceGoneOnceChosen);
    // The registration sends its own progress through the same reports object that reportProgress
    // uses.
    m_registration.setStatusReports(&reports);
}

bool Q0Intake::isIntake() const {
    return m_pages.slot() == QuestionnaireSlot::q0;
}

// The service is shared with the recording and registration helpers, so all three always talk to
// the same instance. Every connection from the old service to this object is removed before the
// switch.
void Q0Intake::setKorvixService(KorvixServiceInterface* now) {
    if (m_service == now) {
        return;
    }
    if (m_service) {
        disconnect(m_service, nullptr, this, nullptr);
    }
    m_service = now;
    m_recording.setKorvixService(now);
    m_registration.setKorvixService(now);
    if (now) {
        // A status revision checks the chosen device again against the new list of free devices.
        connect(now, &KorvixServiceInterface::statusRevisionChanged, this,
                &Q0Intake::refreshQ0DevicesFromStatus);
        // The status rows read the connection and the chosen device's latest record.
        connect(now, &KorvixServiceInterface::connectionStateChanged, this, &Q0Intake::changed);
        connect(now, &KorvixServiceInterface::currentStatusChanged, this, &Q0Intake::changed);
    }
}

void Q0Intake::setAddError(const std::optional<QString>& error) {
    m_q0AddError = error;
    emit changed();
}

// Unlike setAddError, this also ends the add in progress, which lets the user try the add again.
void Q0Intake::failAdd(const QString& error) {
    m_q0AddError = error;
    m_isAddingQ0Participant = false;
    emit changed();
}

// The "device gone" error is dropped once a device is chosen again, either on the device page or
// in the stored answer.
void Q0Intake::forgetDeviceGoneOnceChosen() {
    if (m_q0AddError == deviceGoneMessage && selectedQ0DeviceID()) {
        m_q0AddError.reset();
        emit changed();
    }
}

// --- Device choice ---

void Q0Intake::appeared() {
    if (!isIntake()) {
        return;
    }
    // Showing the intake reports progress with no last question. Devices are loaded only if no
    // list has been offered yet.
    reportProgress(std::nullopt);
    if (m_drafts.offeredDevices().isEmpty()) {
        loadQ0Devices(false);
    }
}

void Q0Intake::saveOpenPage() {
    // Progress is reported only when a page was actually saved, naming the question that was
    // saved.
    if (const std::optional<Question> saved = m_drafts.saveOpenPage()) {
        reportProgress(saved->id);
    }
}

void Q0Intake::reportProgress(const std::optional<QString>& lastQuestionId) {
    Participant* participant = m_records.participant();
    // Nothing is sent until the participant has a device, because the report is addressed by
    // device id.
    if (!participant || !participant->deviceID()) {
        return;
    }
    QuestionnaireStatusReport report;
    report.deviceId = *participant->deviceID();
    report.slot = QStringLiteral("q0");
    report.participantId = uppercaseUuidText(participant->id());
    report.state = QStringLiteral("in_progress");
    report.answeredQuestionIds = QuestionnaireSubmission::presentAnswerIds(m_records.answers());
    report.lastQuestionId = lastQuestionId;
    m_reports.send(report);
}

void Q0Intake::loadQ0Devices(bool force) {
    // A load already running blocks new ones unless force is set. The flag is raised before the
    // coroutine starts, so the UI can show the loading state at once.
    if (!isIntake() || (m_isLoadingQ0Devices && !force)) {
        return;
    }
    m_isLoadingQ0Devices = true;
    emit changed();
    runLoadDevices(this);
}

QCoro::Task<> Q0Intake::runLoadDevices(QPointer<Q0Intake> self) {
    // The service is held through a QPointer because it may be replaced or destroyed during the
    // refresh.
    QPointer<KorvixServiceInterface> service = self->service();
    std::optional<KorvixStatusMessage> status;
    if (service) {
        status = co_await service->requestStatusRefresh();
    }
    if (!self) {
        co_return;
    }
    if (self->m_isAddingQ0Participant || self->m_didAddQ0Participant) {
        // The add has taken the device: it now has a wearer and is no longer free, which a
        // lookup started before the add must not read as the choice having gone.
        self->m_isLoadingQ0Devices = false;
        emit self->changed();
        co_return;
    }
    // If the refresh gave nothing but the service is still there, its cached status is used. With
    // no service at all, the list is empty, and a chosen device is then dropped as gone.
    if (!status && service) {
        status = service->currentStatus();
    }
    self->validateSelectedQ0Device(status ? deviceRules::availableDevices(*status)
                                          : QList<KorvixDevice>());
    self->m_isLoadingQ0Devices = false;
    emit self->changed();
}

void Q0Intake::refreshQ0DevicesFromStatus() {
    KorvixServiceInterface* now = service();
    // After the add, status updates must not check the choice, because the added device now has a
    // wearer and is no longer free.
    if (!isIntake() || m_didAddQ0Participant || !now || !now->currentStatus()) {
        return;
    }
    validateSelectedQ0Device(deviceRules::availableDevices(*now->currentStatus()));
}

void Q0Intake::validateSelectedQ0Device(const QList<KorvixDevice>& devices) {
    // Duplicate device ids keep their first entry. For example, ids 7, 9, 7 become 7, 9.
    QList<KorvixDevice> unique;
    QSet<qint64> seen;
    for (const KorvixDevice& device : devices) {
        if (!seen.contains(device.deviceId)) {
            seen.insert(device.deviceId);
            unique.append(device);
        }
    }
    // The choice is read against the list it was made from.
    const std::optional<qint64> selected = selectedQ0DeviceID();
    m_drafts.setOfferedDevices(unique);
    if (!selected) {
        return;
    }
    const auto kept = std::find_if(unique.begin(), unique.end(),
                                   [&](const KorvixDevice& d) { return d.deviceId == *selected; });
    // The chosen device is no longer free, so both the open draft and the stored answer are
    // cleared and the reason is shown.
    if (kept == unique.end()) {
        clearQ0DeviceSelection();
        setAddError(deviceGoneMessage);
        return;
    }
    // The row is selected again only while the device page is open, because that is the only place
    // the draft selection is shown.
    if (m_pages.currentQuestionData().id == deviceQuestion) {
        // A renamed device shows its new label; the row chosen stays chosen.
        m_drafts.selectDevice(int(kept - unique.begin()));
    }
}

std::optional<qint64> Q0Intake::selectedQ0DeviceID() const {
    if (!isIntake()) {
        return std::nullopt;
    }
    // A choice on the open device page takes priority over the saved answer, which may be older.
    // Otherwise the stored answer text is parsed as a device id.
    if (m_pages.hasVisibleQuestion() && m_pages.currentQuestionData().id == deviceQuestion) {
        if (const auto id = m_drafts.deviceID()) {
            return id;
        }
    }
    const std::optional<QString> stored = m_drafts.answerText(deviceQuestion);
    return stored ? answerText::storedDeviceID(*stored) : std::nullopt;
}

std::optional<KorvixDevice> Q0Intake::selectedQ0Device() const {
    // After the add, the added device takes priority, so the status rows keep following it even if
    // the drafts change. The search covers all devices in the status, not only free ones, because
    // the added device is no longer free.
    const std::optional<qint64> id = m_addedDeviceID ? m_addedDeviceID : selectedQ0DeviceID();
    KorvixServiceInterface* now = service();
    if (!id || !now || !now->currentStatus()) {
        return std::nullopt;
    }
    for (const KorvixDevice& device : now->currentStatus()->devices) {
        if (device.deviceId == *id) {
            return device;
        }
    }
    return std::nullopt;
}

void Q0Intake::clearQ0DeviceSelection() {
    // The draft is cleared only when the device page is open. The stored answer is always cleared.
    if (m_pages.hasVisibleQuestion() && m_pages.currentQuestionData().id == deviceQuestion) {
        m_drafts.clearDevice();
    }
    m_drafts.clearStoredAnswer(deviceQuestion);
}

// --- Adding ---

bool Q0Intake::hasQ0PictureChoice() const {
    const std::optional<QString> consent = m_drafts.answerText(consentQuestion);
    if (consent == photoConsent) {
        return m_drafts.hasPhoto();
    }
    if (consent == emojiConsent) {
        const std::optional<QString> emoji = m_drafts.answerText(emojiQuestion);
        return emoji && !emoji->isEmpty();
    }
    return false;
}

// Only a positive whole number passes, and it is returned in canonical form. For example, "+12"
// gives "12", while "0", "-3" and "2.5" give none.
std::optional<QString> Q0Intake::q0ElectrodeDistanceText() const {
    const std::optional<QString> answer = m_drafts.answerText(distanceQuestion);
    if (!answer || answer->isEmpty()) {
        return std::nullopt;
    }
    const std::optional<qint64> value = strictInteger(*answer);
    if (!value || *value <= 0) {
        return std::nullopt;
    }
    return QString::number(*value);
}

// The checks run in a fixed order and the first failure wins. Its question id is the page the user
// is sent back to.
std::optional<Q0Intake::AddBlocker> Q0Intake::failedCheck() const {
    if (!selectedQ0DeviceID()) {
        return AddBlocker{chooseDeviceMessage, deviceQuestion};
    }
    if (m_drafts.answerText(participantIdQuestion).value_or(QString()).isEmpty()) {
        return AddBlocker{idAndNicknameMessage, participantIdQuestion};
    }
    if (m_drafts.answerText(nicknameQuestion).value_or(QString()).isEmpty()) {
        return AddBlocker{idAndNicknameMessage, nicknameQuestion};
    }
    if (!hasQ0PictureChoice()) {
        const std::optional<QString> consent = m_drafts.answerText(consentQuestion);
        // The user is sent to the page where the picture is still missing. For example, photo
        // consent without a photo leads to the photo page, and no consent answer leads to the
        // consent page.
        const QString page = consent == photoConsent   ? photoQuestion
                             : consent == emojiConsent ? emojiQuestion
                                                       : consentQuestion;
        return AddBlocker{pictureMessage, page};
    }
    if (!q0ElectrodeDistanceText()) {
        return AddBlocker{distanceMessage, distanceQuestion};
    }
    return std::nullopt;
}

// This reads the stored distance as a decimal and accepts a comma as the decimal mark. For
// example, "2,5" gives 2.5. Text that does not parse, and infinite or NaN values, give none.
std::optional<double> Q0Intake::distanceAsDecimal(const std::optional<QString>& answer) {
    if (!answer) {
        return std::nullopt;
    }
    QString text = *answer;
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    // The whole text is the number: no leading space, nothing after it.
    if (text.isEmpty() || text.front().isSpace() || text.back().isSpace()) {
        return std::nullopt;
    }
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// --- The way back to the pages ---

std::optional<Q0Intake::AddBlocker> Q0Intake::addBlocker() const {
    // No blocker is shown in test mode, or once the add has started or finished. At that point the
    // add is no longer a choice.
    if (!isIntake() || m_isTestMode || m_didAddQ0Participant || m_isAddingQ0Participant) {
        return std::nullopt;
    }
    std::optional<AddBlocker> blocker = failedCheck();
    // When the device check fails because the earlier choice was dropped, the blocker says why
    // instead of only asking for a device.
    if (blocker && blocker->questionId == deviceQuestion && m_q0AddError == deviceGoneMessage) {
        blocker->reason = deviceGoneMessage;
    }
    return blocker;
}

QString Q0Intake::addBlockedReason() const {
    const std::optional<AddBlocker> blocker = addBlocker();
    return blocker ? blocker->reason : QString();
}

QString Q0Intake::addBlockedQuestion() const {
    const std::optional<AddBlocker> blocker = addBlocker();
    return blocker ? blocker->questionId : QString();
}

bool Q0Intake::canReturnToPages() const {
    // Going back to the pages is only allowed from the ending screen, with answers present and
    // before any add has begun.
    return isIntake() && !m_isTestMode && m_pages.showsEnding() && m_records.answers() &&
           !m_didAddQ0Participant && !m_isAddingQ0Participant;
}

void Q0Intake::returnToPages(const QString& questionId) {
    if (!canReturnToPages()) {
        return;
    }
    const QList<Question> visible = m_pages.visibleQuestions();
    if (visible.isEmpty()) {
        return;
    }
    // If the id is empty or not among the visible questions, this falls back to the last visible
    // question.
    qsizetype index = visible.size() - 1;
    for (qsizetype i = 0; i < visible.size(); ++i) {
        if (!questionId.isEmpty() && visible[i].id == questionId) {
            index = i;
            break;
        }
    }
    // The position is clamped onto a page first. That page's range then gives its first question,
    // and the drafts are loaded for it.
    m_pages.setShowsEnding(false);
    m_pages.setCurrentQuestion(int(index));
    // On the page it lands on, and from the first question of that page.
    m_pages.clampCurrentQuestion();
    m_pages.setCurrentQuestion(m_pages.currentPageRange().first);
    m_drafts.load(m_pages.clampedCurrentQuestion());
}

void Q0Intake::addQ0Participant() {
    // In test mode nothing is saved or sent; the add only ends the run.
    if (m_isTestMode) {
        emit exitRequested();
        return;
    }
    if (m_isAddingQ0Participant) {
        return;
    }
    runAdd(this);
}

QCoro::Task<> Q0Intake::runAdd(QPointer<Q0Intake> self) {
    AnswerDrafts& drafts = self->m_drafts;
    // The open page is saved and the answer rows synced first, so failedCheck and the fields below
    // read the latest answers.
    self->saveOpenPage();
    drafts.syncAnswerRows();

    QPointer<Answers> answers = self->m_records.answers();
    const std::optional<AddBlocker> failed = self->failedCheck();
    if (!answers) {
        self->setAddError(chooseDeviceMessage);
        co_return;
    }
    // The distance is read once the participant holds the other answers.
    if (failed && failed->questionId != distanceQuestion) {
        self->setAddError(failed->reason);
        co_return;
    }
    // This dereference holds: failedCheck checks the device first, so any failure left at this
    // point is the distance check, which comes after the device check passed.
    const qint64 deviceId = *self->selectedQ0DeviceID();
    const QString code = drafts.answerText(participantIdQuestion).value_or(QString());
    const QString nickname = drafts.answerText(nicknameQuestion).value_or(QString());
    // From here runLoadDevices and addBlocker leave the choice alone, and a second call to
    // addQ0Participant returns at once.
    self->m_isAddingQ0Participant = true;
    self->m_q0AddError.reset();
    emit self->changed();

    QPointer<Participant> participant = self->m_records.participant();
    if (!participant) {
        // A new participant is parented to the records object and uses the blue colour with no
        // picture.
        participant = new Participant(QUuid::createUuid(), nickname, Participant::blue(),
                                      std::nullopt, &self->m_records);
        self->m_records.setParticipant(participant);
    }
    Participant* p = participant;
    const std::optional<QString> distanceAnswer = drafts.answerText(distanceQuestion);
    p->setName(nickname);
    p->setParticipantCode(code);
    p->setDeviceID(deviceId);
    p->setPhase(Phase::onboarding);
    p->setQueuePosition(std::nullopt);
    p->resetQuestionnaireState(true);
    // The decimal reading is stored before the strict check below. An invalid distance therefore
    // fails the add with distanceMessage after the fields are set but before anything is saved.
    p->setElectrodeDistanceCm(distanceAsDecimal(distanceAnswer));
    p->setPhaseEnteredAtMs(std::nullopt);

    const QImage photo = drafts.photo();
    // The photo is used only with photo consent and a real image. Otherwise the picture is cleared
    // and the emoji answer is stored, possibly as an empty string.
    const bool sendsPhoto = drafts.answerText(consentQuestion) == photoConsent && !photo.isNull();
    if (sendsPhoto) {
        p->setPicture(photo);
        p->setEmoji(std::nullopt);
    } else {
        p->setPictureData(std::nullopt);
        p->setEmoji(drafts.answerText(emojiQuestion).value_or(QString()));
    }

    const std::optional<QString> distanceText = self->q0ElectrodeDistanceText();
    if (!distanceText) {
        self->failAdd(distanceMessage);
        co_return;
    }

    ModelContext* context = self->m_records.modelContext();
    if (!context) {
        self->failAdd(QStringLiteral("Could not save participant: ") +
                      QStringLiteral("the store is not open."));
        co_return;
    }
    // A retry after a failed save finds the participant already in the context: never twice.
    if (!self->m_records.existingParticipant() && !self->m_didAddQ0Participant &&
        !p->modelContext()) {
        context->insert(p);
    }
    // This save writes the inserted participant and all the fields set above to the store.
    const SaveResult saved = context->save();
    if (!saved.ok()) {
        self->failAdd(QStringLiteral("Could not save participant: ") + saved.error);
        co_return;
    }
    // The local add is final from here on, even if Korvix fails below. Device refreshes stop, and
    // the status rows and headline use the added device and nickname.
    self->m_didAddQ0Participant = true;
    self->m_addedNickname = nickname;
    self->m_addedDeviceID = deviceId;
    emit self->changed();

    // A photo is sent only when it was stored on the participant. Otherwise an empty image is
    // sent.
    IntakeParticipant intake{participant, answers, deviceId, sendsPhoto ? photo : QImage(),
                             *distanceText};
    const IntakeRegistrationResult result =
        co_await self->m_registration.registerParticipant(std::move(intake));
    if (!self) {
        co_return;
    }
    // A failed registration leaves the participant added locally. The user can then use resend,
    // which m_registration allows through canResend.
    if (!result.registered) {
        self->failAdd(notReceivedAddMessage);
        co_return;
    }
    self->m_q0ShowPostAddControls = true;
    // Korvix may already be recording on the device, so the starting state comes from its reported
    // availability.
    self->m_recordingState =
        result.availability.isRecording ? RecordingState::Recording : RecordingState::Idle;
    self->m_recordingFailureMessage.clear();
    self->m_isAddingQ0Participant = false;
    emit self->changed();
}

QString Q0Intake::answersKeptMessage() const {
    return m_registration.answersKept() ? answersKeptText : QString();
}

void Q0Intake::resendQ0StudyInfo() {
    // A resend already running, or a registration with nothing to resend, makes this do nothing.
    if (m_isResendingQ0StudyInfo || !m_registration.canResend()) {
        return;
    }
    m_isResendingQ0StudyInfo = true;
    m_q0AddError.reset();
    emit changed();
    runResend(this);
}

QCoro::Task<> Q0Intake::runResend(QPointer<Q0Intake> self) {
    const WearerUpdateResult result = co_await self->m_registration.resend();
    if (!self) {
        co_return;
    }
    if (!result.didSucceed) {
        self->m_q0AddError = notReceivedResendMessage;
        self->m_isResendingQ0StudyInfo = false;
        emit self->changed();
        co_return;
    }
    // The post-add controls appear as soon as Korvix has the participant, before the waiting
    // answers are uploaded.
    self->m_q0ShowPostAddControls = true;
    self->m_recordingState = RecordingState::Idle;
    self->m_recordingFailureMessage.clear();
    emit self->changed();
    // Korvix has the participant now: the answers the add could not send go up, once.
    co_await self->m_registration.uploadWaitingAnswers();
    if (!self) {
        co_return;
    }
    // The resending flag stays set through the upload, so a second resend cannot start while
    // answers are still being sent.
    self->m_isResendingQ0StudyInfo = false;
    emit self->changed();
}

// --- Recording ---

void Q0Intake::setRecording(RecordingState state, const QString& failureMessage) {
    m_recordingState = state;
    m_recordingFailureMessage = failureMessage;
    emit changed();
}

void Q0Intake::startQ0RecordingAfterAdd() {
    // Start is only allowed from Idle or Failed. The in-flight flag below also stops a second
    // start while one is still waiting.
    if (m_recordingState != RecordingState::Idle && m_recordingState != RecordingState::Failed) {
        return;
    }
    Participant* p = m_records.participant();
    if (!p || !p->deviceID() || m_isStartingQ0RecordingAfterAdd) {
        return;
    }
    m_isStartingQ0RecordingAfterAdd = true;
    // The failed-on-stop flag is reset, so a later failure is read as a failed start unless a stop
    // sets it again.
    m_failedOnStop = false;
    setRecording(RecordingState::Starting);
    const ParticipantReference reference{uppercaseUuidText(p->id()), p->participantCode(),
                                         p->name()};
    runRecording(this, m_recording.startWhenAvailable(*p->deviceID(), reference));
}

void Q0Intake::stopQ0Recording() {
    // Stop is only allowed while Recording, and only once at a time.
    if (m_recordingState != RecordingState::Recording) {
        return;
    }
    Participant* p = m_records.participant();
    if (!p || !p->deviceID() || m_isStoppingQ0Recording) {
        return;
    }
    m_isStoppingQ0Recording = true;
    setRecording(RecordingState::Stopping);
    runRecording(this, m_recording.stop(*p->deviceID()));
}

QCoro::Task<> Q0Intake::runRecording(QPointer<Q0Intake> self,
                                     QCoro::Task<RecordingOutcome> command) {
    // outcome.start tells which command this was. A failed stop is remembered so the headline can
    // warn that recording may still be running.
    const RecordingOutcome outcome = co_await std::move(command);
    if (!self) {
        co_return;
    }
    if (outcome.succeeded()) {
        self->setRecording(outcome.start ? RecordingState::Recording : RecordingState::Idle);
    } else {
        self->m_failedOnStop = !outcome.start;
        self->setRecording(RecordingState::Failed, outcome.failureMessage);
    }
    (outcome.start ? self->m_isStartingQ0RecordingAfterAdd : self->m_isStoppingQ0Recording) = false;
    emit self->changed();
}

void Q0Intake::discardQuestionnaireAnswers() {
    ModelContext* context = m_records.modelContext();
    // The answers are removed from the store only when both they and the store are available. The
    // records, photo, error and readiness are cleared either way before leaving.
    if (Answers* answers = m_records.answers(); answers && context) {
        context->remove(answers);
        context->save();
    }
    m_records.setAnswers(nullptr);
    m_records.setParticipant(nullptr);
    m_drafts.setPhoto(QImage());
    m_q0AddError.reset();
    m_registration.forgetStudyInfoReadiness();
    emit changed();
    emit exitRequested();
}

// --- The ending screen ---

QString Q0Intake::nickname() const {
    // After the add, the saved nickname is used, so later draft edits do not change the headline.
    if (m_addedNickname) {
        return *m_addedNickname;
    }
    return m_drafts.answerText(nicknameQuestion).value_or(QString());
}

Q0Intake::Headline Q0Intake::endingHeadline() const {
    const QString name = nickname();
    const QString seal = QStringLiteral("checkmark.seal.fill");
    const QString dotted = QStringLiteral("circle.dotted");
    // Before the add succeeds, the headline asks to add the participant. Afterwards, each
    // recording state maps to its own title, icon name and colour.
    if (!m_q0ShowPostAddControls) {
        return {QStringLiteral("Add ") + name + QStringLiteral(" as a new participant?"), seal,
                QStringLiteral("blue")};
    }
    switch (m_recordingState) {
    case RecordingState::Idle:
        return {name + QStringLiteral(" is ready. Start recording when you are."), seal,
                QStringLiteral("green")};
    case RecordingState::Starting:
        return {QStringLiteral("Sending start command…"), dotted, QStringLiteral("blue")};
    case RecordingState::Recording:
        return {QStringLiteral("Recording ") + name + QLatin1Char('.'),
                QStringLiteral("record.circle.fill"), QStringLiteral("red")};
    case RecordingState::Stopping:
        return {QStringLiteral("Sending stop command…"), dotted, QStringLiteral("blue")};
    case RecordingState::Failed:
        // A stop that failed says so: the recording may still be running.
        return {m_failedOnStop ? QStringLiteral("Couldn't stop recording.")
                               : QStringLiteral("Couldn't start recording."),
                QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("orange")};
    }
    return {};
}

QVariantList Q0Intake::statusItemList() const {
    KorvixServiceInterface* now = service();
    // Without a service the default connection state is used.
    const ConnectionState connection = now ? now->connectionState() : ConnectionState();
    const std::optional<KorvixDevice> device = selectedQ0Device();
    QVariantList rows;
    // The rows become plain maps for the UI. A missing detail becomes an empty string, and the
    // state is given as its name.
    for (const Q0StatusItem& item : q0EndingStatus::statusItems(
             connection, device, q0EndingStatus::shownReadiness(q0StudyInfoReadiness(), device))) {
        rows.append(QVariantMap{
            {QStringLiteral("title"), item.title},
            {QStringLiteral("detail"), item.detail.value_or(QString())},
            {QStringLiteral("state"), q0EndingStatus::stateName(item.state)},
            {QStringLiteral("muted"), item.isMuted},
        });
    }
    return rows;
}
