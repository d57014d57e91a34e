/*
 * Holds the drafts of the open page (answer text, chosen device id, selected options, typed texts
 * of open-field options, range value, touched range questions, photo) and moves them to and from
 * the rows of the records' answer set. `load` reads a visible question's row into the drafts
 * according to its answer kind; `saveOpenPage` turns the drafts back into text through
 * `storedText` and writes it with `storeAnswer`. A row belongs to a question when both its id and
 * its question text match. Every write to the answer set invalidates the page model, and each
 * draft change emits `changed`.
 */
#include "runner/AnswerDrafts.h"

#include "runner/AnswerKind.h"
#include "runner/AnswerText.h"
#include "runner/IntakeQuestions.h"
#include "runner/RunnerPages.h"
#include "runner/RunnerRecords.h"

#include <algorithm>

namespace {

// Null or whitespace-only text counts as no answer; hasAnswer, answeredQuestionIDs and the row
// clean-up in syncAnswerRows all rely on this.
bool isBlank(const std::optional<QString>& text) {
    return !text || text->trimmed().isEmpty();
}

// Converts the catalogue's range into the row's bounds; a question without a range gets none.
std::optional<AnswerRange> rowRange(const std::optional<ClosedRange>& range) {
    if (!range) {
        return std::nullopt;
    }
    return AnswerRange{range->lowerBound(), range->upperBound()};
}

} // namespace

AnswerDrafts::AnswerDrafts(RunnerRecords& records, RunnerPages& pages, QObject* parent)
    : QObject(parent), m_records(records), m_pages(pages) {}

// --- The drafts of the open page ---

void AnswerDrafts::setAnswer(const QString& text) {
    // Typing replaces any device chosen by row, so deviceID falls back to matching the typed label
    // against the offered devices.
    if (m_answer != text) {
        m_answer = text;
        m_deviceID.reset();
        emit changed();
    }
}

// Returns whether the option is selected afterwards. Deselecting also drops its typed text, so an
// open-field option chosen again starts empty.
bool AnswerDrafts::toggleOption(const QString& option) {
    if (m_selectedOptions.remove(option)) {
        m_openTexts.remove(option);
        emit changed();
        return false;
    }
    m_selectedOptions.insert(option);
    emit changed();
    return true;
}

// Single choice: switching to an option that is not an open field drops the typed text, while
// switching to an open field keeps it. This emits even when the same option is chosen again.
void AnswerDrafts::selectOption(const QString& option) {
    m_answer = option;
    m_deviceID.reset();
    if (!answerKind::isOpenFieldOption(option)) {
        m_openText.clear();
    }
    emit changed();
}

void AnswerDrafts::setOpenText(const QString& text) {
    if (m_openText != text) {
        m_openText = text;
        emit changed();
    }
}

// A missing entry counts as a change even when the new text is empty.
void AnswerDrafts::setOpenText(const QString& option, const QString& text) {
    const auto entry = m_openTexts.constFind(option);
    if (entry == m_openTexts.cend() || *entry != text) {
        m_openTexts.insert(option, text);
        emit changed();
    }
}

void AnswerDrafts::setRangeValue(double value) {
    // Marked before the comparison, so writing the current value still makes the range count as
    // answered.
    markRangeTouched();
    if (m_rangeValue != value) {
        m_rangeValue = value;
        emit changed();
    }
}

// Keyed by question id and never cleared by clearDrafts, so a touched range stays touched on later
// visits to the page.
void AnswerDrafts::markRangeTouched() {
    if (!m_pages.hasVisibleQuestion()) {
        return;
    }
    const QString& id = m_pages.currentQuestionData().id;
    if (!m_touchedRangeIDs.contains(id)) {
        m_touchedRangeIDs.insert(id);
        emit changed();
    }
}

void AnswerDrafts::setPhoto(const QImage& photo) {
    m_photo = photo;
    emit changed();
}

// The page counts as answered only when the drafts could be stored for it; no visible question
// gives false.
bool AnswerDrafts::isOpenPageAnswered() const {
    if (!m_pages.hasVisibleQuestion()) {
        return false;
    }
    const Question& question = m_pages.currentQuestionData();
    switch (answerKind::of(question)) {
    case AnswerKind::sectionHeader:
        return true;
    case AnswerKind::open:
        // The untrimmed text is tested here, so a lone space counts as typed.
        return !m_answer.isEmpty() && !digitsOnlyValidationMessage();
    case AnswerKind::range:
        // An untouched slider still counts when its row already holds a non-blank answer.
        return m_touchedRangeIDs.contains(question.id) || hasAnswer(question);
    case AnswerKind::multiChoice:
        return !m_selectedOptions.isEmpty();
    case AnswerKind::multiChoiceOpen:
        // Each selected open-field option also needs its typed text; plain options need nothing
        // more.
        return !m_selectedOptions.isEmpty() &&
               std::all_of(m_selectedOptions.begin(), m_selectedOptions.end(),
                           [this](const QString& option) {
                               return !answerKind::isOpenFieldOption(option) ||
                                      !m_openTexts.value(option).isEmpty();
                           });
    case AnswerKind::constrainedChoice:
        return !m_answer.isEmpty();
    case AnswerKind::constrainedChoiceOpen:
        return !m_answer.isEmpty() &&
               (!answerKind::isOpenFieldOption(m_answer) || !m_openText.isEmpty());
    case AnswerKind::camera:
        return hasPhoto();
    }
    return false;
}

// Only digits-only questions are validated; for every other question this is nullopt.
std::optional<QString> AnswerDrafts::digitsOnlyValidationMessage() const {
    if (!m_pages.isDigitsOnlyQuestion()) {
        return std::nullopt;
    }
    return answerText::digitsOnlyValidationMessage(m_answer);
}

// --- The intake's device question ---

void AnswerDrafts::setOfferedDevices(const QList<KorvixDevice>& devices) {
    m_devices = devices;
    emit changed();
}

// Rows outside the offered list are ignored. Both label and id are set, so the id stays exact even
// when two devices share a display name.
void AnswerDrafts::selectDevice(int row) {
    if (row < 0 || row >= m_devices.size()) {
        return;
    }
    m_answer = m_devices[row].displayName();
    m_deviceID = m_devices[row].deviceId;
    emit changed();
}

bool AnswerDrafts::isDeviceSelected(int row) const {
    if (row < 0 || row >= m_devices.size()) {
        return false;
    }
    return deviceID() == m_devices[row].deviceId;
}

// The first row whose device matches the chosen id, or -1 when none does.
int AnswerDrafts::selectedDeviceRow() const {
    for (int i = 0; i < m_devices.size(); ++i) {
        if (isDeviceSelected(i)) {
            return i;
        }
    }
    return -1;
}

// An id picked from the list wins; otherwise it is derived from the answer text against the
// offered devices.
std::optional<qint64> AnswerDrafts::deviceID() const {
    if (m_deviceID) {
        return m_deviceID;
    }
    return deviceID(m_answer);
}

std::optional<qint64> AnswerDrafts::deviceID(const QString& label) const {
    return answerText::deviceID(label, m_devices);
}

void AnswerDrafts::clearDevice() {
    m_answer.clear();
    m_deviceID.reset();
    emit changed();
}

bool AnswerDrafts::isDeviceQuestion(const Question& question) const {
    return m_pages.slot() == QuestionnaireSlot::q0 && question.id == intakeQuestion::device;
}

// --- Loading and storing ---

void AnswerDrafts::clearDrafts() {
    // Leaves the touched ranges and the photo in place and emits nothing; callers emit.
    m_answer.clear();
    m_deviceID.reset();
    m_selectedOptions.clear();
    m_openText.clear();
    m_openTexts.clear();
    m_rangeValue = 0;
}

// `index` counts visible questions. Without an answer set or a visible question at that index the
// drafts are only reset.
void AnswerDrafts::load(int index) {
    const Answers* answers = m_records.answers();
    const Question* visible = m_pages.visibleQuestion(index);
    if (!answers || !visible) {
        reset();
        return;
    }
    const Question& question = *visible;
    const Answer* row = answerRow(question, answers);
    // Read before clearDrafts so the row's text survives the clearing.
    const std::optional<QString> stored = row ? row->answer() : std::nullopt;
    clearDrafts();
    const QStringList options = question.answerOptions.value_or(QStringList());
    switch (answerKind::of(question)) {
    case AnswerKind::sectionHeader:
    case AnswerKind::camera:
        break;
    case AnswerKind::open:
        m_answer = stored.value_or(QString());
        break;
    case AnswerKind::constrainedChoice:
        m_answer = stored.value_or(QString());
        // The stored form is the device id itself, never read as a label: a device whose alias
        // is "7" must not stand in for device 7.
        if (isDeviceQuestion(question) && stored) {
            if (const auto id = answerText::storedDeviceID(*stored)) {
                m_deviceID = id;
                for (const KorvixDevice& device : m_devices) {
                    if (device.deviceId == *id) {
                        m_answer = device.displayName();
                        break;
                    }
                }
            }
        }
        break;
    case AnswerKind::constrainedChoiceOpen:
        if (stored) {
            // Splits the stored text into the chosen option and the typed text, if any, using the
            // question's options.
            auto [option, typed] = answerText::splitOtherAnswer(*stored, options);
            m_answer = option;
            if (typed) {
                m_openText = *typed;
            }
        }
        break;
    case AnswerKind::multiChoice:
        for (const QString& part : answerText::selectedOptions(stored)) {
            m_selectedOptions.insert(part);
        }
        break;
    case AnswerKind::multiChoiceOpen:
        for (const QString& part : answerText::selectedOptions(stored)) {
            auto [option, typed] = answerText::splitOtherAnswer(part, options);
            m_selectedOptions.insert(option);
            if (typed) {
                m_openTexts.insert(option, *typed);
            }
        }
        break;
    case AnswerKind::range: {
        // A missing or non-decimal stored value starts the slider at the lower bound, or at 0 when
        // that bound is negative or absent: bounds -5 to 5 start at 0, bounds 1 to 10 start at 1.
        const auto value = stored ? answerText::strictDecimal(*stored) : std::nullopt;
        const double lower = question.answerRange ? question.answerRange->lowerBound() : 0;
        m_rangeValue = value.value_or(lower >= 0 ? lower : 0);
        break;
    }
    }
    emit changed();
}

void AnswerDrafts::reset() {
    clearDrafts();
    emit changed();
}

// The text a row receives from the drafts; nullopt marks the question unanswered.
std::optional<QString> AnswerDrafts::storedText(const Question& question) const {
    switch (answerKind::of(question)) {
    case AnswerKind::sectionHeader:
        return std::nullopt;
    case AnswerKind::open:
        // The intake's participant id is stored trimmed and only when it is all numbers: " 042 "
        // becomes "042", while "4a" stores nothing.
        if (m_pages.slot() == QuestionnaireSlot::q0 &&
            question.id == intakeQuestion::participantId) {
            const QString trimmed = m_answer.trimmed();
            if (trimmed.isEmpty() || !answerText::isAllNumbers(trimmed)) {
                return std::nullopt;
            }
            return trimmed;
        }
        return m_answer.isEmpty() ? std::nullopt : std::optional<QString>(m_answer);
    case AnswerKind::range:
        // An untouched slider with no stored answer stores nothing, so its starting position is
        // never recorded as an answer.
        if (!m_touchedRangeIDs.contains(question.id) && !hasAnswer(question)) {
            return std::nullopt;
        }
        return answerText::truncatedWholeNumber(m_rangeValue);
    case AnswerKind::multiChoice:
    case AnswerKind::multiChoiceOpen: {
        const bool withOpenTexts = answerKind::of(question) == AnswerKind::multiChoiceOpen;
        QStringList parts;
        // Options are joined with "; " in the order orderedSelectedOptions gives over the
        // question's options. An open-field option becomes the option, a space and its typed text,
        // and is left out when nothing was typed.
        for (const QString& option : answerText::orderedSelectedOptions(
                 question.answerOptions.value_or(QStringList()), m_selectedOptions)) {
            if (!withOpenTexts || !answerKind::isOpenFieldOption(option)) {
                parts.append(option);
            } else if (const QString typed = m_openTexts.value(option); !typed.isEmpty()) {
                parts.append(option + QLatin1Char(' ') + typed);
            }
        }
        return parts.isEmpty() ? std::nullopt
                               : std::optional<QString>(parts.join(QStringLiteral("; ")));
    }
    case AnswerKind::constrainedChoice:
        // The device question stores the device id as a number, which load reads back with
        // storedDeviceID instead of matching a label.
        if (isDeviceQuestion(question)) {
            const auto id = deviceID();
            return id ? std::optional<QString>(QString::number(*id)) : std::nullopt;
        }
        return m_answer.isEmpty() ? std::nullopt : std::optional<QString>(m_answer);
    case AnswerKind::constrainedChoiceOpen:
        if (m_answer.isEmpty()) {
            return std::nullopt;
        }
        return answerText::composeOtherAnswer(m_answer, m_openText);
    case AnswerKind::camera:
        // Only a marker is stored; the image itself stays in the drafts.
        return hasPhoto() ? std::optional<QString>(QStringLiteral("photo_taken")) : std::nullopt;
    }
    return std::nullopt;
}

// Returns the question that was stored, or nullopt when there is no answer set or no visible
// question.
std::optional<Question> AnswerDrafts::saveOpenPage() {
    if (!m_records.answers() || !m_pages.hasVisibleQuestion()) {
        return std::nullopt;
    }
    // A copy: storing the answer may change which questions are visible.
    const Question question = m_pages.currentQuestionData();
    storeAnswer(storedText(question), question);
    emit changed();
    return question;
}

void AnswerDrafts::storeAnswer(const std::optional<QString>& text, const Question& question) {
    Answers* answers = m_records.answers();
    if (!answers) {
        return;
    }
    // Writes into the matching row, or appends a new one carrying the question's options, range
    // and type. The invalidation afterwards lets visibility be worked out again from the new
    // answers.
    if (Answer* row = answerRow(question, answers)) {
        row->setAnswer(text);
    } else {
        answers->setAnswers(answers->answers() << new Answer(
                                question.id, question.questionText, question.answerOptions,
                                rowRange(question.answerRange), question.answerType, text));
    }
    m_pages.invalidate();
}

// Finds the first slot question with this id and clears its row; it neither invalidates the pages
// nor emits.
void AnswerDrafts::clearStoredAnswer(const QString& questionId) {
    const Answers* answers = m_records.answers();
    if (!answers) {
        return;
    }
    const QList<Question>& questions = m_pages.slotQuestions();
    const auto question = std::find_if(questions.begin(), questions.end(),
                                       [&](const Question& q) { return q.id == questionId; });
    if (question == questions.end()) {
        return;
    }
    if (Answer* row = answerRow(*question, answers)) {
        row->setAnswer(std::nullopt);
    }
}

// Brings the rows in line with the slot's questions in three passes: drop blank rows that match no
// question, clear the rows of hidden questions, then append an empty row for each question without
// one.
void AnswerDrafts::syncAnswerRows() {
    Answers* answers = m_records.answers();
    if (!answers) {
        return;
    }
    const QList<Question>& questions = m_pages.slotQuestions();
    // Visibility as it stands before the rows change.
    QSet<QString> visibleIds;
    for (int i = 0; i < m_pages.visibleQuestionCount(); ++i) {
        visibleIds.insert(m_pages.visibleQuestion(i)->id);
    }
    QSet<std::pair<QString, QString>> questionKeys;
    for (const Question& question : questions) {
        questionKeys.insert({question.id, question.questionText});
    }
    // Empty rows of no question of the slot go (the texts of another language, for one).
    for (Answer* row : answers->answers()) {
        // A row with a non-blank answer is kept even when no question of the slot matches it.
        if (!isBlank(row->answer()) || questionKeys.contains({row->id(), row->questionText()})) {
            continue;
        }
        // A row already in the store's context goes through the context; a row outside it is taken
        // out of the set and deleted here.
        if (row->modelContext()) {
            // The context drops it from the set and deletes its stored row on the next save.
            row->modelContext()->remove(row);
            continue;
        }
        QList<Answer*> kept = answers->answers();
        kept.removeAll(row);
        answers->setAnswers(kept);
        delete row;
    }
    // The row of each question is the first with its id and text.
    QHash<std::pair<QString, QString>, Answer*> rows;
    for (Answer* row : answers->answers()) {
        const std::pair key{row->id(), row->questionText()};
        // When several rows share an id and text, only the first is kept as that question's row.
        if (!rows.contains(key)) {
            rows.insert(key, row);
        }
    }
    QList<Answer*> appended;
    for (const Question& question : questions) {
        const std::pair key{question.id, question.questionText};
        if (Answer* row = rows.value(key)) {
            // Hidden questions keep their rows but lose their answers, judged by the visibility
            // gathered before any change.
            if (!visibleIds.contains(question.id)) {
                row->setAnswer(std::nullopt);
            }
            continue;
        }
        // Appended rows carry only the id and text; options, range, type and answer stay empty.
        auto* row = new Answer(question.id, question.questionText, std::nullopt, std::nullopt,
                               std::nullopt, std::nullopt);
        rows.insert(key, row);
        appended.append(row);
    }
    if (!appended.isEmpty()) {
        answers->setAnswers(answers->answers() + appended);
    }
    m_pages.invalidate();
    emit changed();
}

// --- The stored answers ---

bool AnswerDrafts::hasAnswer(const Question& question) const {
    // True only for a matching row with non-blank text.
    const Answer* row = answerRow(question, m_records.answers());
    return row && !isBlank(row->answer());
}

// Matches on id alone, regardless of question text, and returns the first such row's answer
// trimmed.
std::optional<QString> AnswerDrafts::answerText(const QString& questionId) const {
    const Answers* answers = m_records.answers();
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

// The first row whose id and question text both match; null when there is no answer set or no such
// row.
Answer* AnswerDrafts::answerRow(const Question& question, const Answers* answers) {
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

// The ids of non-blank rows, sorted; an id held by several answered rows appears once for each
// row.
QStringList AnswerDrafts::answeredQuestionIDs(const Answers* answers) {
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
