/*
 * Runs one questionnaire for one slot and keeps its view state for QML. Pages come from `m_pages`,
 * typed and chosen answers from `m_drafts`, stored records from `m_records`, status reports from
 * `m_reports`, the q0 intake from `m_intake`, and the final link, save, export and submit from
 * `m_submission`. `setupQuestionnaire` must run first: it opens the records and loads page 0's
 * drafts. Every move between pages saves the open page before the current question changes, and
 * each way of closing sends at most one closing status. A finished run is submitted by a coroutine
 * that writes back only while the runner still exists, and every visible change ends in
 * `stateChanged`.
 */
#include "runner/ActualQuestionnaireController.h"
#include "platform/OutsideText.h"

#include "platform/Clock.h"
#include "runner/AnswerText.h"
#include "runner/IntakeQuestions.h"
#include "runner/QuestionnaireExporter.h"
#include "runner/SubmissionAttempts.h"
#include "store/UuidText.h"

#include <QTimer>
#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Id of the question that ends a text block: such a page offers no answer control, and
// `goToNextPage` always lets it through without the skip alert.
const QString textblockEndID = QStringLiteral("textblock_end");

} // namespace

// Base constructor that every runner passes through: it sets the exporter for submissions and
// forwards the changes of pages and drafts as `stateChanged`. It also passes the intake's exit
// request on as the runner's own.
ActualQuestionnaireController::ActualQuestionnaireController(QObject* parent) : QObject(parent) {
    m_submission->setExporter(&QuestionnaireExporter::exportAnswers);
    connect(&m_pages, &RunnerPages::changed, this, &ActualQuestionnaireController::changed);
    connect(&m_drafts, &AnswerDrafts::changed, this, &ActualQuestionnaireController::changed);
    connect(m_intake, &Q0Intake::exitRequested, this,
            &ActualQuestionnaireController::exitRequested);
}

// Goes through the setters so that test mode and the service also reach the intake, which keeps
// its own copies.
ActualQuestionnaireController::ActualQuestionnaireController(
    QuestionnaireSlot slot, Participant* existingParticipant, bool isTestMode,
    KorvixServiceInterface* korvixService, ModelContext* modelContext,
    QuestionnaireCacheStore* questionnaireCache, QObject* parent)
    : ActualQuestionnaireController(parent) {
    m_pages.setSlot(slot);
    m_records.setExistingParticipant(existingParticipant);
    m_records.setModelContext(modelContext);
    setTestMode(isTestMode);
    setKorvixService(korvixService);
    setQuestionnaireCache(questionnaireCache);
}

ActualQuestionnaireController::~ActualQuestionnaireController() {
    // Before the records, pages, drafts and reports it holds references to.
    delete std::exchange(m_intake, nullptr);
}

// --- Parameters ---

QString ActualQuestionnaireController::slotText() const {
    return questionnaireSlot::rawValue(slot());
}

// Text that names no slot logs a warning and keeps the current slot; the same slot again emits
// nothing.
void ActualQuestionnaireController::setSlotText(const QString& text) {
    const auto slot = questionnaireSlot::fromRawValue(text);
    if (!slot) {
        qWarning("ActualQuestionnaireController: \"%s\" is no questionnaire slot",
                 qPrintable(text));
        return;
    }
    if (*slot != this->slot()) {
        m_pages.setSlot(*slot);
        emit parametersChanged();
    }
}

void ActualQuestionnaireController::setExistingParticipant(Participant* participant) {
    if (existingParticipant() != participant) {
        m_records.setExistingParticipant(participant);
        emit parametersChanged();
    }
}

// The intake is told as well, so the runner and the intake never disagree on test mode.
void ActualQuestionnaireController::setTestMode(bool isTestMode) {
    if (m_isTestMode != isTestMode) {
        m_isTestMode = isTestMode;
        m_intake->setTestMode(isTestMode);
        emit parametersChanged();
    }
}

// The reports and the intake both need the service, so both are given it here.
void ActualQuestionnaireController::setKorvixService(KorvixServiceInterface* service) {
    if (korvixService() != service) {
        m_reports.setKorvixService(service);
        m_intake->setKorvixService(service);
        emit parametersChanged();
    }
}

void ActualQuestionnaireController::setModelContext(ModelContext* context) {
    if (modelContext() != context) {
        m_records.setModelContext(context);
        emit parametersChanged();
    }
}

void ActualQuestionnaireController::setQuestionnaireCache(QuestionnaireCacheStore* cache) {
    if (questionnaireCache() != cache) {
        m_pages.setQuestionnaireCache(cache);
        emit parametersChanged();
    }
}

// --- Lifecycle ---

void ActualQuestionnaireController::setupQuestionnaire() {
    // A second call does nothing: the records are not opened twice and "in_progress" is not
    // reported again.
    if (m_isSetUp) {
        return;
    }
    m_isSetUp = true;
    // The second argument is true only for the q0 intake.
    m_records.open(slotQuestions(), slot() == QuestionnaireSlot::q0);
    syncAnswerRows();
    loadDrafts(0);
    // q0 starts through the intake, while every other slot reports that it has started.
    if (slot() == QuestionnaireSlot::q0) {
        m_intake->appeared();
    } else {
        sendQuestionnaireStarted();
    }
    changed();
}

// --- State ---

void ActualQuestionnaireController::setSkipAlertIsPresented(bool presented) {
    if (m_skipAlertIsPresented != presented) {
        m_skipAlertIsPresented = presented;
        changed();
    }
}

void ActualQuestionnaireController::setShowCamera(bool shown) {
    if (m_showCamera != shown) {
        m_showCamera = shown;
        changed();
    }
}

QString ActualQuestionnaireController::questionInfoTitle() const {
    return m_activeQuestionInfo ? m_activeQuestionInfo->title : QString();
}

QString ActualQuestionnaireController::questionInfoMessage() const {
    return m_activeQuestionInfo ? m_activeQuestionInfo->message : QString();
}

// --- Page model ---

QStringList ActualQuestionnaireController::q0DeviceLabels() const {
    QStringList labels;
    // One label per device, in the order of `q0Devices`, so a row's index is also the index of its
    // device.
    for (const KorvixDevice& device : q0Devices()) {
        // An alias is a host's text: cut to what a row shows (a row is chosen by its place).
        labels.append(outsideText::shownLine(device.displayName()));
    }
    return labels;
}

bool ActualQuestionnaireController::hasQuestionStem() const {
    const auto& stem = currentQuestionData().questionStem;
    // A stem that is present but empty counts as no stem.
    return stem && !stem->isEmpty();
}

bool ActualQuestionnaireController::hasAdditionalInfo() const {
    return hasVisibleQuestion() && currentQuestionData().hasAdditionalInfo();
}

bool ActualQuestionnaireController::isTextblockEnd() const {
    return hasVisibleQuestion() && currentQuestionData().id == textblockEndID;
}

// Picks the control from the question's answer kind. For example, a constrained choice becomes
// `IntakeDeviceList` only for the q0 device question and `SingleChoiceList` anywhere else. An open
// question becomes the number field when it is digits-only.
ActualQuestionnaireController::AnswerControl ActualQuestionnaireController::answerControl() const {
    if (!hasVisibleQuestion() || isTextblockEnd()) {
        return AnswerControl::None;
    }
    const Question& question = currentQuestionData();
    switch (answerKind::of(question)) {
    case AnswerKind::sectionHeader:
        return AnswerControl::None;
    case AnswerKind::open:
        return isDigitsOnlyQuestion() ? AnswerControl::IntakeNumberField
                                      : AnswerControl::OpenTextField;
    case AnswerKind::range:
        return AnswerControl::RangeSlider;
    case AnswerKind::multiChoice:
    case AnswerKind::multiChoiceOpen:
        return AnswerControl::MultipleChoiceList;
    case AnswerKind::constrainedChoice:
        return slot() == QuestionnaireSlot::q0 && question.id == intakeQuestion::device
                   ? AnswerControl::IntakeDeviceList
                   : AnswerControl::SingleChoiceList;
    case AnswerKind::constrainedChoiceOpen:
        return AnswerControl::SingleChoiceList;
    case AnswerKind::camera:
        return AnswerControl::PhotoSection;
    }
    // Reached only for a kind value the switch does not list.
    return AnswerControl::None;
}

// Only the two "open" kinds let an option open a text field; the toggle and the select below check
// this before they scroll.
bool ActualQuestionnaireController::allowsOpenField() const {
    const AnswerKind kind = answerKind::of(currentQuestionData());
    return kind == AnswerKind::multiChoiceOpen || kind == AnswerKind::constrainedChoiceOpen;
}

QStringList ActualQuestionnaireController::answerOptions() const {
    return currentQuestionData().answerOptions.value_or(QStringList());
}

bool ActualQuestionnaireController::answerOptionsAreEmoji() const {
    return hasVisibleQuestion() && questionId() == intakeQuestion::emojiChoice;
}

// Digits-only questions get a placeholder by id: the participant id question gets its own, and any
// other digits-only question gets the electrode distance text.
QString ActualQuestionnaireController::textFieldPlaceholder() const {
    if (!isDigitsOnlyQuestion()) {
        return QStringLiteral("Your answer");
    }
    return currentQuestionData().id == intakeQuestion::participantId
               ? QStringLiteral("Participant id")
               : QStringLiteral("Electrode distance");
}

double ActualQuestionnaireController::rangeLower() const {
    const auto& range = currentQuestionData().answerRange;
    // A question without a range uses 0 to 10.
    return range ? range->lowerBound() : 0;
}

double ActualQuestionnaireController::rangeUpper() const {
    const auto& range = currentQuestionData().answerRange;
    return range ? range->upperBound() : 10;
}

QString ActualQuestionnaireController::rangeLowLabel() const {
    const auto& labels = currentQuestionData().rangeLabels;
    // The labels are used only when there are at least two; otherwise the bound is shown as a
    // number, so a question with neither labels nor a range shows the texts of 0 and 10.
    return labels && labels->size() >= 2 ? labels->at(0) : answerText::decimalText(rangeLower());
}

QString ActualQuestionnaireController::rangeHighLabel() const {
    const auto& labels = currentQuestionData().rangeLabels;
    return labels && labels->size() >= 2 ? labels->at(1) : answerText::decimalText(rangeUpper());
}

QString ActualQuestionnaireController::rangeReadout() const {
    // Empty when `truncatedWholeNumber` yields none for the draft value.
    return answerText::truncatedWholeNumber(draftRangeValue()).value_or(QString());
}

// --- Drafts ---

QStringList ActualQuestionnaireController::draftSelectedOptionList() const {
    // Orders the selected options against the current question's options through
    // `answerText::orderedSelectedOptions`.
    return answerText::orderedSelectedOptions(answerOptions(), draftSelectedOptions());
}

QVariantMap ActualQuestionnaireController::draftOpenTextMap() const {
    QVariantMap map;
    // Copies the open-text drafts key by key into a map QML can read.
    for (auto it = draftOpenTexts().cbegin(); it != draftOpenTexts().cend(); ++it) {
        map.insert(it.key(), it.value());
    }
    return map;
}

void ActualQuestionnaireController::saveCurrentAnswer() {
    // Test mode stores nothing.
    if (m_isTestMode) {
        return;
    }
    if (slot() == QuestionnaireSlot::q0) {
        m_intake->saveOpenPage();
        return;
    }
    // When the drafts report that nothing was saved, the name update below is skipped as well.
    if (!m_drafts.saveOpenPage()) {
        return;
    }
    Participant* participant = this->participant();
    // An empty draft (a first question that is not typed) leaves the name as it is.
    if (slot() == QuestionnaireSlot::q1 && clampedCurrentQuestion() == 0 && participant &&
        !draftAnswer().isEmpty()) {
        participant->setName(draftAnswer());
    }
}

// --- Navigation ---

void ActualQuestionnaireController::goToNextPage() {
    // A page with no question, a text-block end or an answered page moves on at once; an
    // unanswered page raises the skip alert first.
    if (!hasVisibleQuestion() || isTextblockEnd() || isCurrentPageAnswered()) {
        proceedToNextPage();
    } else {
        setSkipAlertIsPresented(true);
    }
}

void ActualQuestionnaireController::proceedToNextPage() {
    saveCurrentAnswer();
    syncAnswerRows();
    clampCurrentQuestion();
    // Uses the page range after clamping. For example, a page covering questions 3 to 5 out of 6
    // gives 6 >= 6 and shows the ending, while with 10 questions it moves to question 6.
    const int last = currentPageRange().last;
    if (last + 1 >= visibleQuestionCount()) {
        m_pages.setShowsEnding(true);
        return;
    }
    setCurrentQuestion(last + 1);
    loadDrafts(clampedCurrentQuestion());
}

void ActualQuestionnaireController::goToPreviousPage() {
    saveCurrentAnswer();
    syncAnswerRows();
    clampCurrentQuestion();
    const int first = currentPageRange().first;
    // On the first page, for example a page covering 0 to 1, `first - 1` is -1, so the runner
    // closes instead of moving back. The close is queued so the current handler finishes first.
    if (first - 1 < 0) {
        later(&ActualQuestionnaireController::closeFromFirstPage);
        return;
    }
    setCurrentQuestion(first - 1);
    loadDrafts(clampedCurrentQuestion());
}

void ActualQuestionnaireController::later(void (ActualQuestionnaireController::*close)()) {
    // Queued on the runner: a runner destroyed in between drops the call.
    QMetaObject::invokeMethod(this, close, Qt::QueuedConnection);
}

// --- Reports and closing ---

std::optional<QString> ActualQuestionnaireController::lastQuestionId() const {
    // None when no question is visible, so the report then carries no last question.
    if (!hasVisibleQuestion()) {
        return std::nullopt;
    }
    return currentQuestionData().id;
}

void ActualQuestionnaireController::sendQuestionnaireStarted() {
    Participant* live = participant();
    // Returns without effect in test mode, after a first send, for q0, and without a participant
    // or a device. Because a start is never sent in test mode, no closing status follows in test
    // mode either.
    if (m_isTestMode || m_didSendQuestionnaireStart || slot() == QuestionnaireSlot::q0 ||
        live == nullptr || !live->deviceID()) {
        return;
    }
    // Set before sending, so a repeated call sends nothing.
    m_didSendQuestionnaireStart = true;
    // Mirrors on the participant that this slot is in progress; `sendQuestionnaireStatus` clears
    // it again.
    live->setActiveKorvixQuestionnaireSlotRaw(slotText());
    // A failed save only loses the mirror, which Korvix's status restores.
    if (modelContext()) {
        modelContext()->save();
    }
    m_reports.send(report(*live, QStringLiteral("in_progress")));
}

void ActualQuestionnaireController::sendQuestionnaireStatus(const QString& state,
                                                            const std::optional<QString>& errorCode,
                                                            const std::optional<QString>& message) {
    Participant* live = participant();
    // Only one closing status follows a sent start: the first close wins, and later ones return
    // here.
    if (slot() == QuestionnaireSlot::q0 || !m_didSendQuestionnaireStart ||
        m_didSendQuestionnaireEnd || live == nullptr || !live->deviceID()) {
        return;
    }
    // Saves the open page first, so the report's answered ids include it.
    saveCurrentAnswer();
    syncAnswerRows();
    m_didSendQuestionnaireEnd = true;
    // The mirror is cleared only while it still names this slot.
    if (live->activeKorvixQuestionnaireSlotRaw() == slotText()) {
        live->setActiveKorvixQuestionnaireSlotRaw(std::nullopt);
        if (modelContext()) {
            modelContext()->save();
        }
    }
    QuestionnaireStatusReport closing = report(*live, state);
    // An error is attached only when both the code and the message are given.
    if (errorCode && message) {
        closing.errorCode = errorCode;
        closing.errorMessage = message;
    }
    m_reports.send(closing);
}

QuestionnaireStatusReport ActualQuestionnaireController::report(const Participant& participant,
                                                                const QString& state) const {
    QuestionnaireStatusReport report;
    // Uses 0 when the participant has no device, although the senders above already return in that
    // case.
    report.deviceId = participant.deviceID().value_or(0);
    report.slot = slotText();
    report.participantId = uppercaseUuidText(participant.id());
    report.state = state;
    report.answeredQuestionIds = answeredQuestionIDs(questionnaireToSave());
    report.lastQuestionId = lastQuestionId();
    return report;
}

// In test mode no status is sent, but the runner still exits; otherwise the status goes out before
// the exit request.
void ActualQuestionnaireController::closeBeforeFinalSubmission() {
    if (!m_isTestMode) {
        sendQuestionnaireStatus(QStringLiteral("failed"), QStringLiteral("questionnaire_closed"),
                                QStringLiteral("Questionnaire closed before final submission."));
    }
    emit exitRequested();
}

void ActualQuestionnaireController::startCloseBeforeFinalSubmission() {
    later(&ActualQuestionnaireController::closeBeforeFinalSubmission);
}

// Sends the status only and raises no exit. In test mode this does nothing, since no start was
// ever sent.
void ActualQuestionnaireController::closeWithHomeButton() {
    sendQuestionnaireStatus(QStringLiteral("failed"), QStringLiteral("questionnaire_home"),
                            QStringLiteral("Questionnaire closed with the home button."));
}

void ActualQuestionnaireController::closeFromFirstPage() {
    if (!m_isTestMode) {
        sendQuestionnaireStatus(QStringLiteral("failed"), QStringLiteral("questionnaire_back"),
                                QStringLiteral("Questionnaire closed from the first page."));
    }
    emit exitRequested();
}

// --- Finishing ---

void ActualQuestionnaireController::finishQuestionnaire() {
    // Test mode neither saves nor submits anything.
    if (m_isTestMode) {
        emit exitRequested();
        return;
    }
    // A second tap while the first run goes on would link, save, export and submit again.
    if (m_isFinishing) {
        return;
    }
    saveCurrentAnswer();
    syncAnswerRows();
    Participant* live = participant();
    Answers* answers = questionnaireToSave();
    // Without a participant or answers it returns before `m_isFinishing` is set, so a later tap
    // can try again.
    if (live == nullptr || answers == nullptr) {
        return;
    }
    m_isFinishing = true;
    // The service and the context are handed over at finishing time, so those set last are the
    // ones used.
    m_submission->setKorvixService(korvixService());
    m_submission->setModelContext(modelContext());
    std::optional<SubmittedQuestionnaire> submission =
        m_submission->finish(live, answers, slot(), existingParticipant() == nullptr);
    changed();
    // When `finish` yields no submission there is nothing to send, and the runner leaves at once.
    if (!submission) {
        emit exitRequested();
        return;
    }
    // Kept so that "Try again" can resubmit the same submission.
    m_pendingSubmission = *submission;
    m_isSubmitting = true;
    changed();
    awaitSubmission(this, m_submission->submit(std::move(*submission)));
}

void ActualQuestionnaireController::tryAgainSubmission() {
    // Needs a kept submission and no attempt already in flight.
    if (!m_pendingSubmission || m_isSubmitting) {
        return;
    }
    m_isSubmitting = true;
    changed();
    m_submission->setKorvixService(korvixService());
    awaitSubmission(this, m_submission->resubmit(*m_pendingSubmission));
}

void ActualQuestionnaireController::leaveWithoutSending() {
    // Offered only after a failed attempt and while no other attempt is running.
    if (!m_submissionFailed || m_isSubmitting) {
        return;
    }
    // After the tap has been handled: leaving may destroy the button.
    QMetaObject::invokeMethod(
        this, [this] { emit exitRequested(); }, Qt::QueuedConnection);
}

QString ActualQuestionnaireController::notSentLine() const {
    // Empty unless the last attempt failed; otherwise it is built from the failure count and the
    // time of the last attempt.
    return m_submissionFailed ? submissionAttempts::notSentLine(m_failedSubmissionAttempts,
                                                                m_lastSubmissionAttemptMs)
                              : QString();
}

// Takes the runner as a `QPointer`: when the runner is destroyed during the await, the outcome is
// dropped. The failure count is never reset. For example, two failures and then a success leave
// the count at 2 and `m_submissionFailed` false, and the runner exits.
QCoro::Task<>
ActualQuestionnaireController::awaitSubmission(QPointer<ActualQuestionnaireController> runner,
                                               QCoro::Task<SubmissionOutcome> attempt) {
    const SubmissionOutcome outcome = co_await std::move(attempt);
    if (!runner) {
        co_return;
    }
    // The report sequence is recorded only when the outcome carries a key.
    if (!outcome.reportKey.isEmpty()) {
        runner->m_reports.recordSequence(outcome.reportKey, outcome.reportSequence);
    }
    runner->m_isSubmitting = false;
    runner->m_submissionFailed = !outcome.succeeded();
    runner->m_lastSubmissionAttemptMs = Clock::shared()->nowMs();
    if (runner->m_submissionFailed) {
        ++runner->m_failedSubmissionAttempts;
    }
    runner->changed();
    if (outcome.succeeded()) {
        emit runner->exitRequested();
    }
}

// --- The page frame ---

QString ActualQuestionnaireController::sectionExplainerText() const {
    QuestionnaireCacheStore* cache = questionnaireCache();
    if (!cache || !hasVisibleQuestion()) {
        return {};
    }
    const std::optional<QString>& section = currentQuestionData().section;
    if (!section || section->isEmpty()) {
        return {};
    }
    // Shows the explainer when the section differs from the one last recorded, or while still on
    // the page where it was recorded. For example, with section "A" recorded at index 4, index 4
    // shows it, index 5 in "A" shows nothing, and a page in "B" shows it again.
    const bool due =
        m_sectionExplainerShown != section || m_sectionBannerIndex == clampedCurrentQuestion();
    if (!due) {
        return {};
    }
    return cache->explainer(*section, slotText()).value_or(QString());
}

void ActualQuestionnaireController::recordSectionExplainerShown() {
    const std::optional<QString>& section = currentQuestionData().section;
    // A repeat of the same section returns here, so the banner index stays on the first page where
    // the section was recorded.
    if (!section || section->isEmpty() || m_sectionExplainerShown == section) {
        return;
    }
    m_sectionExplainerShown = section;
    m_sectionBannerIndex = clampedCurrentQuestion();
    changed();
}

QString ActualQuestionnaireController::introText() const {
    QuestionnaireCacheStore* cache = questionnaireCache();
    // Shown only on question 0, outside test mode and with a cache.
    if (currentQuestion() != 0 || m_isTestMode || !cache) {
        return {};
    }
    const QString text = cache->introText(slotText()).value_or(QString());
    // Text that is only whitespace counts as no intro.
    return text.trimmed().isEmpty() ? QString() : text;
}

QString ActualQuestionnaireController::questionnaireLanguage() const {
    return questionnaireCache() ? questionnaireCache()->activeLanguage() : QString();
}

void ActualQuestionnaireController::setQuestionnaireLanguage(const QString& code) {
    QuestionnaireCacheStore* cache = questionnaireCache();
    // Choosing the language already active does nothing, so the open page is not saved again.
    if (!cache || code == cache->activeLanguage()) {
        return;
    }
    // The typed answer is kept in the language it was typed in; the drafts are not reloaded.
    saveCurrentAnswer();
    cache->setActiveLanguage(code);
    changed();
}

QStringList ActualQuestionnaireController::supportedLanguages() {
    return QuestionnaireCacheStore::supportedLanguages();
}

QString ActualQuestionnaireController::languageLabel(const QString& code) {
    // For example, "de" becomes "DE".
    return code.toUpper();
}

// --- The controls ---

bool ActualQuestionnaireController::isOpenFieldOption(const QString& option) {
    return answerKind::isOpenFieldOption(option);
}

QString ActualQuestionnaireController::openFieldID(const QString& option) const {
    // Built from the question id and the option, for example "open-field-" + id + "-" + option, so
    // each open field of each question gets its own target.
    return QStringLiteral("open-field-") + currentQuestionData().id + QLatin1Char('-') + option;
}

bool ActualQuestionnaireController::isOptionSelected(const QString& option) const {
    // Multiple choice checks the selected set, while single choice and the device list compare
    // with the single draft answer.
    switch (answerControl()) {
    case AnswerControl::MultipleChoiceList:
        return draftSelectedOptions().contains(option);
    case AnswerControl::SingleChoiceList:
    case AnswerControl::IntakeDeviceList:
        return draftAnswer() == option;
    default:
        return false;
    }
}

void ActualQuestionnaireController::toggleMultipleChoiceOption(const QString& option) {
    // Scrolls only when `toggleOption` returns true and the option opens a field on a question
    // that allows one.
    if (m_drafts.toggleOption(option) && allowsOpenField() &&
        answerKind::isOpenFieldOption(option)) {
        requestOpenFieldScroll(option);
    }
}

void ActualQuestionnaireController::selectSingleChoiceOption(const QString& option) {
    // Unlike the toggle, the select scrolls whatever `selectOption` did.
    m_drafts.selectOption(option);
    if (allowsOpenField() && answerKind::isOpenFieldOption(option)) {
        requestOpenFieldScroll(option);
    }
}

void ActualQuestionnaireController::requestOpenFieldScroll(const QString& option) {
    const QString id = openFieldID(option);
    // Cleared first, because the setter below emits only on a change.
    setOpenFieldScrollTarget(std::nullopt);
    // Set again on the next turn, so that asking for the same field twice is seen twice.
    QTimer::singleShot(0, this, [this, id] { setOpenFieldScrollTarget(id); });
}

void ActualQuestionnaireController::setOpenFieldScrollTarget(const std::optional<QString>& target) {
    // Emits only when the target differs.
    if (m_openFieldScrollTarget != target) {
        m_openFieldScrollTarget = target;
        emit openFieldScrollTargetChanged();
    }
}

double ActualQuestionnaireController::rangeValueForDragAt(double x, double width) const {
    // Bounds are finite and in order (a question's scale is checked when it is read); min and
    // max keep the clamps below sound whatever comes.
    const double lower = std::min(rangeLower(), rangeUpper());
    const double upper = std::max(rangeLower(), rangeUpper());
    // The track is inset 14 px at each end. For example, with range 0 to 10 and width 228, usable
    // is 200: x = 114 gives position 100 and value 5, x = 0 gives 0, and x = 300 is clamped to
    // 200, giving 10. A width under 29 leaves a usable length of 1.
    const double usable = std::max(width - 28, 1.0);
    const double position = std::clamp(x - 14, 0.0, usable);
    const double value = std::round(lower + (upper - lower) * position / usable);
    return std::clamp(value, lower, upper);
}

void ActualQuestionnaireController::showQuestionInfo() {
    // Nothing is shown without a visible question.
    if (!hasVisibleQuestion()) {
        return;
    }
    m_activeQuestionInfo = QuestionInfoPopup::forQuestion(currentQuestionData());
    changed();
}

void ActualQuestionnaireController::dismissQuestionInfo() {
    // Emits only when a popup was showing.
    if (m_activeQuestionInfo) {
        m_activeQuestionInfo.reset();
        changed();
    }
}

// --- Internals ---

void ActualQuestionnaireController::changed() {
    emit stateChanged();
}
