#include "runner/ActualQuestionnaireController.h"

#include "catalogue/QuestionnaireSlotQuestions.h"
#include "platform/Log.h"
#include "runner/AnswerText.h"
#include "runner/QuestionnaireExporter.h"
#include "store/Phase.h"
#include "store/UuidText.h"
#include "workflows/QuestionnaireStatusSequence.h"

#include <QTimer>
#include <algorithm>
#include <cmath>

namespace {

const QString textblockEndID = QStringLiteral("textblock_end");
const QString intakeParticipantID = QStringLiteral("intake_participant_id");
const QString intakeElectrodeDistanceID = QStringLiteral("intake_electrode_distance_cm");
const QString intakeDeviceID = QStringLiteral("intake_device");

bool isBlank(const std::optional<QString>& text) {
    return !text || text->trimmed().isEmpty();
}

std::optional<AnswerRange> rowRange(const std::optional<ClosedRange>& range) {
    if (!range) {
        return std::nullopt;
    }
    return AnswerRange{range->lowerBound(), range->upperBound()};
}

} // namespace

ActualQuestionnaireController::ActualQuestionnaireController(QObject* parent)
    : QObject(parent), m_intake(new Q0Intake(this)) {
    m_submission->setExporter(&QuestionnaireExporter::exportAnswers);
}

ActualQuestionnaireController::ActualQuestionnaireController(
    QuestionnaireSlot slot, Participant* existingParticipant, bool isTestMode,
    KorvixServiceInterface* korvixService, ModelContext* modelContext,
    QuestionnaireCacheStore* questionnaireCache, QObject* parent)
    : QObject(parent), m_slot(slot), m_existingParticipant(existingParticipant),
      m_isTestMode(isTestMode), m_service(korvixService), m_context(modelContext),
      m_intake(new Q0Intake(this)) {
    m_submission->setExporter(&QuestionnaireExporter::exportAnswers);
    setQuestionnaireCache(questionnaireCache);
}

// --- Parameters ---

QString ActualQuestionnaireController::slotText() const {
    return questionnaireSlot::rawValue(m_slot);
}

void ActualQuestionnaireController::setSlotText(const QString& text) {
    const auto slot = questionnaireSlot::fromRawValue(text);
    if (!slot) {
        qWarning("ActualQuestionnaireController: \"%s\" is no questionnaire slot",
                 qPrintable(text));
        return;
    }
    if (*slot != m_slot) {
        m_slot = *slot;
        m_questions.reset();
        invalidatePage();
        emit parametersChanged();
        changed();
    }
}

void ActualQuestionnaireController::setExistingParticipant(Participant* participant) {
    if (m_existingParticipant != participant) {
        m_existingParticipant = participant;
        emit parametersChanged();
    }
}

void ActualQuestionnaireController::setTestMode(bool isTestMode) {
    if (m_isTestMode != isTestMode) {
        m_isTestMode = isTestMode;
        emit parametersChanged();
    }
}

void ActualQuestionnaireController::setKorvixService(KorvixServiceInterface* service) {
    if (m_service != service) {
        m_service = service;
        emit parametersChanged();
    }
}

void ActualQuestionnaireController::setModelContext(ModelContext* context) {
    if (m_context != context) {
        m_context = context;
        emit parametersChanged();
    }
}

void ActualQuestionnaireController::setQuestionnaireCache(QuestionnaireCacheStore* cache) {
    if (m_cache == cache) {
        return;
    }
    if (m_cache) {
        disconnect(m_cache, nullptr, this, nullptr);
    }
    m_cache = cache;
    if (m_cache) {
        // A download or a language switch changes the questions at once.
        const auto questionsChanged = [this] {
            m_questions.reset();
            invalidatePage();
            changed();
        };
        connect(m_cache, &QuestionnaireCacheStore::languagesChanged, this, questionsChanged);
        connect(m_cache, &QuestionnaireCacheStore::activeLanguageChanged, this, questionsChanged);
    }
    m_questions.reset();
    invalidatePage();
    emit parametersChanged();
}

// --- Lifecycle ---

void ActualQuestionnaireController::setupQuestionnaire() {
    if (m_isSetUp) {
        return;
    }
    m_isSetUp = true;
    QList<Answer*> rows;
    for (const Question& question : slotQuestions()) {
        rows.append(new Answer(question.id, question.questionText, std::nullopt, std::nullopt,
                               std::nullopt, std::nullopt));
    }
    // Detached, the set (and a new participant) belong to the runner until the store takes them.
    auto* answers = new Answers(QUuid::createUuid(), rows, this);
    if (m_slot == QuestionnaireSlot::q0 && m_context) {
        m_context->insert(answers);
    }
    Participant* participant = m_existingParticipant;
    if (participant == nullptr) {
        participant = new Participant(QUuid::createUuid(), QString(), Participant::blue(),
                                      std::nullopt, this);
    }
    m_participant = participant;
    m_questionnaireToSave = answers;
    connect(answers, &Answers::answersChanged, this,
            &ActualQuestionnaireController::invalidatePage);
    invalidatePage();
    syncAnswerRows();
    loadDrafts(0);
    if (m_slot == QuestionnaireSlot::q0) {
        if (Participant* live = this->participant()) {
            sendIntakeProgress(live, {}, std::nullopt);
        }
        m_intake->appeared();
    } else {
        sendQuestionnaireStarted();
    }
    changed();
}

// --- State ---

Participant* ActualQuestionnaireController::participant() const {
    return m_participant && !m_participant->isDeleted() ? m_participant.data() : nullptr;
}

Answers* ActualQuestionnaireController::questionnaireToSave() const {
    return m_questionnaireToSave && !m_questionnaireToSave->isDeleted()
               ? m_questionnaireToSave.data()
               : nullptr;
}

void ActualQuestionnaireController::setCurrentQuestion(int index) {
    index = std::max(index, 0);
    if (m_currentQuestion != index) {
        m_currentQuestion = index;
        changed();
    }
}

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

void ActualQuestionnaireController::setQ0Devices(const QList<KorvixDevice>& devices) {
    m_q0Devices = devices;
    changed();
}

Q0Intake* ActualQuestionnaireController::intake() const {
    return m_intake;
}

void ActualQuestionnaireController::setCapturedCameraImage(const QImage& image) {
    m_capturedCameraImage = image;
    changed();
}

// --- Page model ---

const QList<Question>& ActualQuestionnaireController::slotQuestions() const {
    if (!m_questions) {
        m_questions = m_cache ? questionnaireSlot::questions(m_slot, *m_cache)
                              : questionnaireSlot::questions(m_slot);
    }
    return *m_questions;
}

const QList<int>& ActualQuestionnaireController::visibleIndexes() const {
    const Answers* answers = questionnaireToSave();
    // A set deleted from the store since (the intake's, by a discard) counts as none.
    if (m_visibleIndexes && m_visibleIndexesHadAnswers == (answers != nullptr)) {
        return *m_visibleIndexes;
    }
    m_visibleIndexesHadAnswers = answers != nullptr;
    const QList<Question>& questions = slotQuestions();
    // A dependency reads the first row with the question id it names.
    QHash<QString, const Answer*> firstRowById;
    if (answers) {
        for (const Answer* row : answers->answers()) {
            if (row && !firstRowById.contains(row->id())) {
                firstRowById.insert(row->id(), row);
            }
        }
    }
    QList<int> visible;
    visible.reserve(questions.size());
    for (int i = 0; i < questions.size(); ++i) {
        const QList<QuestionDependency>& dependencies = questions[i].dependencies;
        const bool shown =
            answers ? std::all_of(dependencies.begin(), dependencies.end(),
                                  [&](const QuestionDependency& dependency) {
                                      const Answer* row = firstRowById.value(dependency.questionId);
                                      return row && row->answer() &&
                                             dependency.condition.isSatisfied(row->answer());
                                  })
                    : dependencies.isEmpty();
        if (shown) {
            visible.append(i);
        }
    }
    m_visibleIndexes = std::move(visible);
    return *m_visibleIndexes;
}

QList<Question> ActualQuestionnaireController::visibleQuestions() const {
    QList<Question> visible;
    for (int index : visibleIndexes()) {
        visible.append(slotQuestions()[index]);
    }
    return visible;
}

int ActualQuestionnaireController::clampedCurrentQuestion() const {
    return std::min(m_currentQuestion, std::max(visibleQuestionCount() - 1, 0));
}

void ActualQuestionnaireController::clampCurrentQuestion() {
    setCurrentQuestion(clampedCurrentQuestion());
}

const Question& ActualQuestionnaireController::currentQuestionData() const {
    static const Question none;
    const QList<int>& visible = visibleIndexes();
    if (visible.isEmpty()) {
        return none;
    }
    return slotQuestions()[visible[clampedCurrentQuestion()]];
}

ActualQuestionnaireController::PageRange ActualQuestionnaireController::currentPageRange() const {
    const QList<int>& visible = visibleIndexes();
    if (visible.isEmpty()) {
        return {};
    }
    const QList<Question>& questions = slotQuestions();
    const QString& id = questions[visible[clampedCurrentQuestion()]].id;
    PageRange page{-1, -1};
    for (int i = 0; i < visible.size(); ++i) {
        if (questions[visible[i]].id == id) {
            if (page.first < 0) {
                page.first = i;
            }
            page.last = i;
        }
    }
    return page;
}

QString ActualQuestionnaireController::progressText() const {
    const PageRange page = currentPageRange();
    const int count = visibleQuestionCount();
    // No page to count: the page itself says there is nothing to answer.
    if (count == 0) {
        return {};
    }
    if (page.first == page.last) {
        return QStringLiteral("Question %1 of %2").arg(clampedCurrentQuestion() + 1).arg(count);
    }
    return QStringLiteral("Questions %1-%2 of %3")
        .arg(page.first + 1)
        .arg(page.last + 1)
        .arg(count);
}

bool ActualQuestionnaireController::isDigitsOnlyQuestion() const {
    if (m_slot != QuestionnaireSlot::q0 || !hasVisibleQuestion()) {
        return false;
    }
    const QString& id = currentQuestionData().id;
    return id == intakeParticipantID || id == intakeElectrodeDistanceID;
}

std::optional<QString> ActualQuestionnaireController::digitsOnlyValidationMessage() const {
    if (!isDigitsOnlyQuestion()) {
        return std::nullopt;
    }
    return answerText::digitsOnlyValidationMessage(m_draftAnswer);
}

QStringList ActualQuestionnaireController::q0DeviceLabels() const {
    QStringList labels;
    for (const KorvixDevice& device : m_q0Devices) {
        labels.append(device.displayName());
    }
    return labels;
}

bool ActualQuestionnaireController::isCurrentPageAnswered() const {
    if (!hasVisibleQuestion()) {
        return false;
    }
    const Question& question = currentQuestionData();
    switch (answerKind::of(question)) {
    case AnswerKind::sectionHeader:
        return true;
    case AnswerKind::open:
        return !m_draftAnswer.isEmpty() && !digitsOnlyValidationMessage();
    case AnswerKind::range:
        return m_touchedRangeQuestionIDs.contains(question.id) || hasAnswer(question);
    case AnswerKind::multiChoice:
        return !m_draftSelectedOptions.isEmpty();
    case AnswerKind::multiChoiceOpen:
        return !m_draftSelectedOptions.isEmpty() &&
               std::all_of(m_draftSelectedOptions.begin(), m_draftSelectedOptions.end(),
                           [this](const QString& option) {
                               return !answerKind::isOpenFieldOption(option) ||
                                      !m_draftOpenTexts.value(option).isEmpty();
                           });
    case AnswerKind::constrainedChoice:
        return !m_draftAnswer.isEmpty();
    case AnswerKind::constrainedChoiceOpen:
        return !m_draftAnswer.isEmpty() &&
               (!answerKind::isOpenFieldOption(m_draftAnswer) || !m_draftOpenText.isEmpty());
    case AnswerKind::camera:
        return hasCapturedCameraImage();
    }
    return false;
}

bool ActualQuestionnaireController::hasQuestionStem() const {
    const auto& stem = currentQuestionData().questionStem;
    return stem && !stem->isEmpty();
}

bool ActualQuestionnaireController::hasAdditionalInfo() const {
    return hasVisibleQuestion() && currentQuestionData().hasAdditionalInfo();
}

bool ActualQuestionnaireController::isTextblockEnd() const {
    return hasVisibleQuestion() && currentQuestionData().id == textblockEndID;
}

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
        return m_slot == QuestionnaireSlot::q0 && question.id == intakeDeviceID
                   ? AnswerControl::IntakeDeviceList
                   : AnswerControl::SingleChoiceList;
    case AnswerKind::constrainedChoiceOpen:
        return AnswerControl::SingleChoiceList;
    case AnswerKind::camera:
        return AnswerControl::PhotoSection;
    }
    return AnswerControl::None;
}

bool ActualQuestionnaireController::allowsOpenField() const {
    const AnswerKind kind = answerKind::of(currentQuestionData());
    return kind == AnswerKind::multiChoiceOpen || kind == AnswerKind::constrainedChoiceOpen;
}

QStringList ActualQuestionnaireController::answerOptions() const {
    return currentQuestionData().answerOptions.value_or(QStringList());
}

QString ActualQuestionnaireController::textFieldPlaceholder() const {
    if (!isDigitsOnlyQuestion()) {
        return QStringLiteral("Your answer");
    }
    return currentQuestionData().id == intakeParticipantID ? QStringLiteral("Participant id")
                                                           : QStringLiteral("Electrode distance");
}

double ActualQuestionnaireController::rangeLower() const {
    const auto& range = currentQuestionData().answerRange;
    return range ? range->lowerBound() : 0;
}

double ActualQuestionnaireController::rangeUpper() const {
    const auto& range = currentQuestionData().answerRange;
    return range ? range->upperBound() : 10;
}

QString ActualQuestionnaireController::rangeLowLabel() const {
    const auto& labels = currentQuestionData().rangeLabels;
    return labels && labels->size() >= 2 ? labels->at(0) : answerText::decimalText(rangeLower());
}

QString ActualQuestionnaireController::rangeHighLabel() const {
    const auto& labels = currentQuestionData().rangeLabels;
    return labels && labels->size() >= 2 ? labels->at(1) : answerText::decimalText(rangeUpper());
}

QString ActualQuestionnaireController::rangeReadout() const {
    return answerText::truncatedWholeNumber(m_draftRangeValue).value_or(QString());
}

// --- Drafts ---

void ActualQuestionnaireController::setDraftAnswer(const QString& text) {
    if (m_draftAnswer != text) {
        m_draftAnswer = text;
        // A text typed or set by name names its device through its label.
        m_draftDeviceID.reset();
        changed();
    }
}

void ActualQuestionnaireController::selectQ0Device(int index) {
    if (index < 0 || index >= m_q0Devices.size()) {
        return;
    }
    // The row tapped decides the device, even when another row shows the same label.
    m_draftAnswer = m_q0Devices[index].displayName();
    m_draftDeviceID = m_q0Devices[index].deviceId;
    changed();
}

bool ActualQuestionnaireController::isQ0DeviceSelected(int index) const {
    if (index < 0 || index >= m_q0Devices.size()) {
        return false;
    }
    return draftDeviceID() == m_q0Devices[index].deviceId;
}

int ActualQuestionnaireController::selectedQ0DeviceRow() const {
    for (int i = 0; i < m_q0Devices.size(); ++i) {
        if (isQ0DeviceSelected(i)) {
            return i;
        }
    }
    return -1;
}

std::optional<qint64> ActualQuestionnaireController::draftDeviceID() const {
    if (m_draftDeviceID) {
        return m_draftDeviceID;
    }
    return deviceID(m_draftAnswer);
}

QStringList ActualQuestionnaireController::draftSelectedOptionList() const {
    return answerText::orderedSelectedOptions(answerOptions(), m_draftSelectedOptions);
}

void ActualQuestionnaireController::setDraftOpenText(const QString& text) {
    if (m_draftOpenText != text) {
        m_draftOpenText = text;
        changed();
    }
}

QVariantMap ActualQuestionnaireController::draftOpenTextMap() const {
    QVariantMap map;
    for (auto it = m_draftOpenTexts.cbegin(); it != m_draftOpenTexts.cend(); ++it) {
        map.insert(it.key(), it.value());
    }
    return map;
}

// --- Storing ---

std::optional<QString> ActualQuestionnaireController::storedText(const Question& question) const {
    switch (answerKind::of(question)) {
    case AnswerKind::sectionHeader:
        return std::nullopt;
    case AnswerKind::open:
        if (m_slot == QuestionnaireSlot::q0 && question.id == intakeParticipantID) {
            const QString trimmed = m_draftAnswer.trimmed();
            if (trimmed.isEmpty() || !answerText::isAllNumbers(trimmed)) {
                return std::nullopt;
            }
            return trimmed;
        }
        return m_draftAnswer.isEmpty() ? std::nullopt : std::optional<QString>(m_draftAnswer);
    case AnswerKind::range:
        if (!m_touchedRangeQuestionIDs.contains(question.id) && !hasAnswer(question)) {
            return std::nullopt;
        }
        return answerText::truncatedWholeNumber(m_draftRangeValue);
    case AnswerKind::multiChoice:
    case AnswerKind::multiChoiceOpen: {
        const bool withOpenTexts = answerKind::of(question) == AnswerKind::multiChoiceOpen;
        QStringList parts;
        for (const QString& option : answerText::orderedSelectedOptions(
                 question.answerOptions.value_or(QStringList()), m_draftSelectedOptions)) {
            if (!withOpenTexts || !answerKind::isOpenFieldOption(option)) {
                parts.append(option);
            } else if (const QString typed = m_draftOpenTexts.value(option); !typed.isEmpty()) {
                parts.append(option + QLatin1Char(' ') + typed);
            }
        }
        return parts.isEmpty() ? std::nullopt
                               : std::optional<QString>(parts.join(QStringLiteral("; ")));
    }
    case AnswerKind::constrainedChoice:
        if (m_slot == QuestionnaireSlot::q0 && question.id == intakeDeviceID) {
            const auto id = draftDeviceID();
            return id ? std::optional<QString>(QString::number(*id)) : std::nullopt;
        }
        return m_draftAnswer.isEmpty() ? std::nullopt : std::optional<QString>(m_draftAnswer);
    case AnswerKind::constrainedChoiceOpen:
        if (m_draftAnswer.isEmpty()) {
            return std::nullopt;
        }
        return answerText::composeOtherAnswer(m_draftAnswer, m_draftOpenText);
    case AnswerKind::camera:
        return hasCapturedCameraImage() ? std::optional<QString>(QStringLiteral("photo_taken"))
                                        : std::nullopt;
    }
    return std::nullopt;
}

void ActualQuestionnaireController::saveCurrentAnswer() {
    Answers* answers = questionnaireToSave();
    if (m_isTestMode || !answers || !hasVisibleQuestion()) {
        return;
    }
    // A copy: storing the answer may change which questions are visible.
    const Question question = currentQuestionData();
    storeAnswer(storedText(question), question);

    Participant* participant = this->participant();
    // An empty draft (a first question that is not typed) leaves the name as it is.
    if (m_slot == QuestionnaireSlot::q1 && clampedCurrentQuestion() == 0 && participant &&
        !m_draftAnswer.isEmpty()) {
        participant->setName(m_draftAnswer);
    }
    if (m_slot == QuestionnaireSlot::q0 && participant) {
        QStringList present;
        for (const Answer* row : answers->answers()) {
            if (row->answer()) {
                present.append(row->id());
            }
        }
        sendIntakeProgress(participant, present, question.id);
    }
    changed();
}

void ActualQuestionnaireController::storeAnswer(const std::optional<QString>& text,
                                                const Question& question) {
    Answers* answers = questionnaireToSave();
    if (!answers) {
        return;
    }
    if (Answer* row = answerRow(question, answers)) {
        row->setAnswer(text);
    } else {
        appendRow(answers, new Answer(question.id, question.questionText, question.answerOptions,
                                      rowRange(question.answerRange), question.answerType, text));
    }
    invalidatePage();
}

void ActualQuestionnaireController::loadDrafts(int index) {
    const Answers* answers = questionnaireToSave();
    if (!answers || index < 0 || index >= visibleQuestionCount()) {
        resetDrafts();
        return;
    }
    const Question& question = slotQuestions()[visibleIndexes()[index]];
    const Answer* row = answerRow(question, answers);
    const std::optional<QString> stored = row ? row->answer() : std::nullopt;
    m_draftAnswer.clear();
    m_draftDeviceID.reset();
    m_draftSelectedOptions.clear();
    m_draftOpenText.clear();
    m_draftOpenTexts.clear();
    m_draftRangeValue = 0;
    const QStringList options = question.answerOptions.value_or(QStringList());
    switch (answerKind::of(question)) {
    case AnswerKind::sectionHeader:
    case AnswerKind::camera:
        break;
    case AnswerKind::open:
        m_draftAnswer = stored.value_or(QString());
        break;
    case AnswerKind::constrainedChoice:
        m_draftAnswer = stored.value_or(QString());
        // The stored form is the device id itself, never read as a label: a device whose alias
        // is "7" must not stand in for device 7.
        if (m_slot == QuestionnaireSlot::q0 && question.id == intakeDeviceID && stored) {
            if (const auto id = answerText::storedDeviceID(*stored)) {
                m_draftDeviceID = id;
                for (const KorvixDevice& device : m_q0Devices) {
                    if (device.deviceId == *id) {
                        m_draftAnswer = device.displayName();
                        break;
                    }
                }
            }
        }
        break;
    case AnswerKind::constrainedChoiceOpen:
        if (stored) {
            auto [option, typed] = answerText::splitOtherAnswer(*stored, options);
            m_draftAnswer = option;
            if (typed) {
                m_draftOpenText = *typed;
            }
        }
        break;
    case AnswerKind::multiChoice:
        for (const QString& part : answerText::selectedOptions(stored)) {
            m_draftSelectedOptions.insert(part);
        }
        break;
    case AnswerKind::multiChoiceOpen:
        for (const QString& part : answerText::selectedOptions(stored)) {
            auto [option, typed] = answerText::splitOtherAnswer(part, options);
            m_draftSelectedOptions.insert(option);
            if (typed) {
                m_draftOpenTexts.insert(option, *typed);
            }
        }
        break;
    case AnswerKind::range: {
        const auto value = stored ? answerText::strictDecimal(*stored) : std::nullopt;
        const double lower = question.answerRange ? question.answerRange->lowerBound() : 0;
        m_draftRangeValue = value.value_or(lower >= 0 ? lower : 0);
        break;
    }
    }
    changed();
}

void ActualQuestionnaireController::resetDrafts() {
    m_draftAnswer.clear();
    m_draftDeviceID.reset();
    m_draftSelectedOptions.clear();
    m_draftOpenText.clear();
    m_draftOpenTexts.clear();
    m_draftRangeValue = 0;
    changed();
}

void ActualQuestionnaireController::syncAnswerRows() {
    Answers* answers = questionnaireToSave();
    if (!answers) {
        return;
    }
    const QList<Question>& questions = slotQuestions();
    // Visibility as it stands before the rows change.
    QSet<QString> visibleIds;
    for (int index : visibleIndexes()) {
        visibleIds.insert(questions[index].id);
    }
    QSet<std::pair<QString, QString>> questionKeys;
    for (const Question& question : questions) {
        questionKeys.insert({question.id, question.questionText});
    }
    // Empty rows of no question of the slot go (the texts of another language, for one).
    for (Answer* row : answers->answers()) {
        if (isBlank(row->answer()) && !questionKeys.contains({row->id(), row->questionText()})) {
            removeRow(answers, row);
        }
    }
    // The row of each question is the first with its id and text.
    QHash<std::pair<QString, QString>, Answer*> rows;
    for (Answer* row : answers->answers()) {
        const std::pair key{row->id(), row->questionText()};
        if (!rows.contains(key)) {
            rows.insert(key, row);
        }
    }
    QList<Answer*> appended;
    for (const Question& question : questions) {
        const std::pair key{question.id, question.questionText};
        if (Answer* row = rows.value(key)) {
            if (!visibleIds.contains(question.id)) {
                row->setAnswer(std::nullopt);
            }
            continue;
        }
        auto* row = new Answer(question.id, question.questionText, std::nullopt, std::nullopt,
                               std::nullopt, std::nullopt);
        rows.insert(key, row);
        appended.append(row);
    }
    if (!appended.isEmpty()) {
        answers->setAnswers(answers->answers() + appended);
    }
    invalidatePage();
    changed();
}

bool ActualQuestionnaireController::hasAnswer(const Question& question) const {
    const Answer* row = answerRow(question, questionnaireToSave());
    return row && !isBlank(row->answer());
}

Answer* ActualQuestionnaireController::answerRow(const Question& question, const Answers* answers) {
    if (!answers) {
        return nullptr;
    }
    for (Answer* row : answers->answers()) {
        if (row->id() == question.id && row->questionText() == question.questionText) {
            return row;
        }
    }
    return nullptr;
}

QStringList ActualQuestionnaireController::answeredQuestionIDs(const Answers* answers) {
    QStringList ids;
    if (!answers) {
        return ids;
    }
    for (const Answer* row : answers->answers()) {
        if (!isBlank(row->answer())) {
            ids.append(row->id());
        }
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::optional<QString> ActualQuestionnaireController::answerText(const QString& questionId) const {
    const Answers* answers = questionnaireToSave();
    if (!answers) {
        return std::nullopt;
    }
    for (const Answer* row : answers->answers()) {
        if (row->id() == questionId) {
            return row->answer() ? std::optional<QString>(row->answer()->trimmed()) : std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<qint64> ActualQuestionnaireController::deviceID(const QString& label) const {
    return answerText::deviceID(label, m_q0Devices);
}

void ActualQuestionnaireController::removeRow(Answers* answers, Answer* row) {
    if (row->modelContext()) {
        // The context drops it from the set and deletes its stored row on the next save.
        row->modelContext()->remove(row);
        return;
    }
    QList<Answer*> kept = answers->answers();
    kept.removeAll(row);
    answers->setAnswers(kept);
    delete row;
}

void ActualQuestionnaireController::appendRow(Answers* answers, Answer* row) {
    answers->setAnswers(answers->answers() << row);
}

// --- Navigation ---

void ActualQuestionnaireController::goToNextPage() {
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
    const int last = currentPageRange().last;
    if (last + 1 >= visibleQuestionCount()) {
        m_showEndingView = true;
        changed();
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
    if (!hasVisibleQuestion()) {
        return std::nullopt;
    }
    return currentQuestionData().id;
}

void ActualQuestionnaireController::sendQuestionnaireStarted() {
    Participant* live = participant();
    if (m_isTestMode || m_didSendQuestionnaireStart || m_slot == QuestionnaireSlot::q0 ||
        live == nullptr || !live->deviceID()) {
        return;
    }
    m_didSendQuestionnaireStart = true;
    live->setActiveKorvixQuestionnaireSlotRaw(slotText());
    if (m_context) {
        m_context->save(); // a failed save only loses the mirror, which Korvix's status restores
    }
    Report report;
    report.deviceId = *live->deviceID();
    report.slot = slotText();
    report.participantId = uppercaseUuidText(live->id());
    report.state = QStringLiteral("in_progress");
    report.answeredQuestionIds = answeredQuestionIDs(questionnaireToSave());
    report.lastQuestionId = lastQuestionId();
    sendReport(std::move(report));
}

void ActualQuestionnaireController::sendQuestionnaireStatus(const QString& state,
                                                            const std::optional<QString>& errorCode,
                                                            const std::optional<QString>& message) {
    Participant* live = participant();
    if (m_slot == QuestionnaireSlot::q0 || !m_didSendQuestionnaireStart ||
        m_didSendQuestionnaireEnd || live == nullptr || !live->deviceID()) {
        return;
    }
    saveCurrentAnswer();
    syncAnswerRows();
    m_didSendQuestionnaireEnd = true;
    if (live->activeKorvixQuestionnaireSlotRaw() == slotText()) {
        live->setActiveKorvixQuestionnaireSlotRaw(std::nullopt);
        if (m_context) {
            m_context->save();
        }
    }
    Report report;
    report.deviceId = *live->deviceID();
    report.slot = slotText();
    report.participantId = uppercaseUuidText(live->id());
    report.state = state;
    report.answeredQuestionIds = answeredQuestionIDs(questionnaireToSave());
    report.lastQuestionId = lastQuestionId();
    if (errorCode && message) {
        report.errorCode = errorCode;
        report.errorMessage = message;
    }
    sendReport(std::move(report));
}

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
    if (live == nullptr || answers == nullptr) {
        return;
    }
    m_isFinishing = true;
    m_submission->setKorvixService(m_service);
    m_submission->setModelContext(m_context);
    std::optional<SubmittedQuestionnaire> submission =
        m_submission->finish(live, answers, m_slot, m_existingParticipant == nullptr);
    changed();
    if (!submission) {
        emit exitRequested();
        return;
    }
    m_pendingSubmission = *submission;
    m_isSubmitting = true;
    changed();
    awaitSubmission(this, m_submission->submit(std::move(*submission)));
}

void ActualQuestionnaireController::tryAgainSubmission() {
    if (!m_pendingSubmission || m_isSubmitting) {
        return;
    }
    m_isSubmitting = true;
    changed();
    m_submission->setKorvixService(m_service);
    awaitSubmission(this, m_submission->resubmit(*m_pendingSubmission));
}

void ActualQuestionnaireController::leaveWithoutSending() {
    if (!m_submissionFailed || m_isSubmitting) {
        return;
    }
    // After the tap has been handled: leaving may destroy the button.
    QMetaObject::invokeMethod(
        this, [this] { emit exitRequested(); }, Qt::QueuedConnection);
}

QCoro::Task<>
ActualQuestionnaireController::awaitSubmission(QPointer<ActualQuestionnaireController> runner,
                                               QCoro::Task<SubmissionOutcome> attempt) {
    const SubmissionOutcome outcome = co_await std::move(attempt);
    if (!runner) {
        co_return;
    }
    if (!outcome.reportKey.isEmpty()) {
        runner->m_statusSeq.insert(outcome.reportKey, outcome.reportSequence);
    }
    runner->m_isSubmitting = false;
    runner->m_submissionFailed = !outcome.succeeded();
    runner->changed();
    if (outcome.succeeded()) {
        emit runner->exitRequested();
    }
}

// --- The page frame ---

QString ActualQuestionnaireController::sectionExplainerText() const {
    if (!m_cache || !hasVisibleQuestion()) {
        return {};
    }
    const std::optional<QString>& section = currentQuestionData().section;
    if (!section || section->isEmpty()) {
        return {};
    }
    const bool due =
        m_sectionExplainerShown != section || m_sectionBannerIndex == clampedCurrentQuestion();
    if (!due) {
        return {};
    }
    return m_cache->explainer(*section, slotText()).value_or(QString());
}

void ActualQuestionnaireController::recordSectionExplainerShown() {
    const std::optional<QString>& section = currentQuestionData().section;
    if (!section || section->isEmpty() || m_sectionExplainerShown == section) {
        return;
    }
    m_sectionExplainerShown = section;
    m_sectionBannerIndex = clampedCurrentQuestion();
    changed();
}

QString ActualQuestionnaireController::introText() const {
    if (m_currentQuestion != 0 || m_isTestMode || !m_cache) {
        return {};
    }
    const QString text = m_cache->introText(slotText()).value_or(QString());
    return text.trimmed().isEmpty() ? QString() : text;
}

QString ActualQuestionnaireController::questionnaireLanguage() const {
    return m_cache ? m_cache->activeLanguage() : QString();
}

void ActualQuestionnaireController::setQuestionnaireLanguage(const QString& code) {
    if (!m_cache || code == m_cache->activeLanguage()) {
        return;
    }
    // The typed answer is kept in the language it was typed in; the drafts are not reloaded.
    saveCurrentAnswer();
    m_cache->setActiveLanguage(code);
    changed();
}

QStringList ActualQuestionnaireController::supportedLanguages() {
    return QuestionnaireCacheStore::supportedLanguages();
}

QString ActualQuestionnaireController::languageLabel(const QString& code) {
    return code.toUpper();
}

// --- The controls ---

bool ActualQuestionnaireController::isOpenFieldOption(const QString& option) {
    return answerKind::isOpenFieldOption(option);
}

QString ActualQuestionnaireController::openFieldID(const QString& option) const {
    return QStringLiteral("open-field-") + currentQuestionData().id + QLatin1Char('-') + option;
}

bool ActualQuestionnaireController::isOptionSelected(const QString& option) const {
    switch (answerControl()) {
    case AnswerControl::MultipleChoiceList:
        return m_draftSelectedOptions.contains(option);
    case AnswerControl::SingleChoiceList:
    case AnswerControl::IntakeDeviceList:
        return m_draftAnswer == option;
    default:
        return false;
    }
}

void ActualQuestionnaireController::toggleMultipleChoiceOption(const QString& option) {
    if (m_draftSelectedOptions.remove(option)) {
        m_draftOpenTexts.remove(option);
        changed();
        return;
    }
    m_draftSelectedOptions.insert(option);
    changed();
    if (allowsOpenField() && answerKind::isOpenFieldOption(option)) {
        requestOpenFieldScroll(option);
    }
}

void ActualQuestionnaireController::selectSingleChoiceOption(const QString& option) {
    m_draftAnswer = option;
    m_draftDeviceID.reset();
    if (!answerKind::isOpenFieldOption(option)) {
        m_draftOpenText.clear();
        changed();
        return;
    }
    changed();
    if (allowsOpenField()) {
        requestOpenFieldScroll(option);
    }
}

QString ActualQuestionnaireController::openText(const QString& option) const {
    return m_draftOpenTexts.value(option);
}

void ActualQuestionnaireController::setOpenText(const QString& option, const QString& text) {
    const auto entry = m_draftOpenTexts.constFind(option);
    if (entry == m_draftOpenTexts.cend() || *entry != text) {
        m_draftOpenTexts.insert(option, text);
        changed();
    }
}

void ActualQuestionnaireController::requestOpenFieldScroll(const QString& option) {
    const QString id = openFieldID(option);
    setOpenFieldScrollTarget(std::nullopt);
    // Set again on the next turn, so that asking for the same field twice is seen twice.
    QTimer::singleShot(0, this, [this, id] { setOpenFieldScrollTarget(id); });
}

void ActualQuestionnaireController::setOpenFieldScrollTarget(const std::optional<QString>& target) {
    if (m_openFieldScrollTarget != target) {
        m_openFieldScrollTarget = target;
        emit openFieldScrollTargetChanged();
    }
}

void ActualQuestionnaireController::markRangeTouched() {
    if (!hasVisibleQuestion()) {
        return;
    }
    const QString& id = currentQuestionData().id;
    if (!m_touchedRangeQuestionIDs.contains(id)) {
        m_touchedRangeQuestionIDs.insert(id);
        changed();
    }
}

void ActualQuestionnaireController::setRangeValue(double value) {
    markRangeTouched();
    if (m_draftRangeValue != value) {
        m_draftRangeValue = value;
        changed();
    }
}

double ActualQuestionnaireController::rangeValueForDragAt(double x, double width) const {
    // Bounds are finite and in order (a question's scale is checked when it is read); min and
    // max keep the clamps below sound whatever comes.
    const double lower = std::min(rangeLower(), rangeUpper());
    const double upper = std::max(rangeLower(), rangeUpper());
    const double usable = std::max(width - 28, 1.0);
    const double position = std::clamp(x - 14, 0.0, usable);
    const double value = std::round(lower + (upper - lower) * position / usable);
    return std::clamp(value, lower, upper);
}

void ActualQuestionnaireController::showQuestionInfo() {
    if (!hasVisibleQuestion()) {
        return;
    }
    m_activeQuestionInfo = QuestionInfoPopup::forQuestion(currentQuestionData());
    changed();
}

void ActualQuestionnaireController::dismissQuestionInfo() {
    if (m_activeQuestionInfo) {
        m_activeQuestionInfo.reset();
        changed();
    }
}

// --- Internals ---

void ActualQuestionnaireController::invalidatePage() {
    m_visibleIndexes.reset();
}

void ActualQuestionnaireController::changed() {
    emit stateChanged();
}

void ActualQuestionnaireController::sendIntakeProgress(
    Participant* participant, const QStringList& answered,
    const std::optional<QString>& lastQuestionId) {
    if (!participant->deviceID()) {
        return;
    }
    Report report;
    report.deviceId = *participant->deviceID();
    report.slot = slotText();
    report.participantId = uppercaseUuidText(participant->id());
    report.state = QStringLiteral("in_progress");
    report.answeredQuestionIds = answered;
    report.lastQuestionId = lastQuestionId;
    sendReport(std::move(report));
}

void ActualQuestionnaireController::sendReport(Report report) {
    const QString key = QString::number(report.deviceId) + QLatin1Char('-') + report.slot;
    // Numbered past every earlier report of the key, also those of earlier runners and runs of
    // the app: Korvix drops a report whose idempotency key (which holds the number) it has seen.
    report.sequence = questionnaireStatusSequence::take(key);
    m_statusSeq.insert(key, report.sequence);
    runReport(m_service, std::move(report));
}

QCoro::Task<> ActualQuestionnaireController::runReport(QPointer<KorvixServiceInterface> service,
                                                       Report report) {
    if (!service) {
        co_return;
    }
    // The outcome is the service's to log and publish; the runner may be gone by now.
    co_await service->sendQuestionnaireStatus(report.deviceId, report.slot, report.participantId,
                                              report.state, report.answeredQuestionIds,
                                              report.lastQuestionId, report.errorCode,
                                              report.errorMessage, report.sequence);
}
