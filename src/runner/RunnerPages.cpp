/*
 * Serves the runner's questions page by page. Two mutable caches are rebuilt on demand:
 * slotQuestions keeps the slot's question list, and visibleIndexes keeps which of those questions
 * pass their dependencies. The position, page and progress helpers read both caches. setSlot and
 * the cache's language signals drop both caches and emit changed; a cache switch drops both
 * without emitting; an answersChanged from RunnerRecords drops only the visible indexes.
 */
#include "runner/RunnerPages.h"

#include "catalogue/QuestionnaireSlotQuestions.h"
#include "runner/IntakeQuestions.h"
#include "runner/RunnerRecords.h"

#include <QHash>
#include <algorithm>

RunnerPages::RunnerPages(const RunnerRecords& records, QObject* parent)
    : QObject(parent), m_records(records) {
    // Each replacement of the answer set, and each change to its rows, arrives here, so the
    // visible indexes are recomputed on their next read.
    connect(&records, &RunnerRecords::answersChanged, this, &RunnerPages::invalidate);
}

void RunnerPages::setSlot(QuestionnaireSlot slot) {
    if (m_slot != slot) {
        m_slot = slot;
        questionsChanged();
    }
}

void RunnerPages::setQuestionnaireCache(QuestionnaireCacheStore* cache) {
    if (m_cache == cache) {
        return;
    }
    if (m_cache) {
        // The old cache's connections to these pages are cut, so its language changes no longer
        // reset the questions.
        disconnect(m_cache, nullptr, this, nullptr);
    }
    m_cache = cache;
    if (m_cache) {
        connect(m_cache, &QuestionnaireCacheStore::languagesChanged, this,
                &RunnerPages::questionsChanged);
        connect(m_cache, &QuestionnaireCacheStore::activeLanguageChanged, this,
                &RunnerPages::questionsChanged);
    }
    // Both caches are dropped here without emitting changed.
    m_questions.reset();
    invalidate();
}

void RunnerPages::questionsChanged() {
    m_questions.reset();
    invalidate();
    emit changed();
}

const QList<Question>& RunnerPages::slotQuestions() const {
    if (!m_questions) {
        // Without a cache the built-in questions are used. The list is kept until the slot, the
        // cache or its languages change.
        m_questions = m_cache ? questionnaireSlot::questions(m_slot, *m_cache)
                              : questionnaireSlot::questions(m_slot);
    }
    return *m_questions;
}

const QList<int>& RunnerPages::visibleIndexes() const {
    const Answers* answers = m_records.answers();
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
            // Null rows are skipped, and for a duplicated id the earlier row wins.
            if (row && !firstRowById.contains(row->id())) {
                firstRowById.insert(row->id(), row);
            }
        }
    }
    QList<int> visible;
    visible.reserve(questions.size());
    for (int i = 0; i < questions.size(); ++i) {
        const QList<QuestionDependency>& dependencies = questions[i].dependencies;
        // Each dependency must name a row that has an answer satisfying its condition, or the
        // question is hidden. A question with no dependencies is shown, because all_of over an
        // empty list is true.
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

QList<Question> RunnerPages::visibleQuestions() const {
    QList<Question> visible;
    for (int index : visibleIndexes()) {
        visible.append(slotQuestions()[index]);
    }
    return visible;
}

const Question* RunnerPages::visibleQuestion(int index) const {
    const QList<int>& visible = visibleIndexes();
    if (index < 0 || index >= visible.size()) {
        return nullptr;
    }
    return &slotQuestions()[visible[index]];
}

void RunnerPages::setCurrentQuestion(int index) {
    // Negative indexes become 0. The upper bound is left to clampedCurrentQuestion, because the
    // visible count moves with the answers.
    index = std::max(index, 0);
    if (m_currentQuestion != index) {
        m_currentQuestion = index;
        emit changed();
    }
}

int RunnerPages::clampedCurrentQuestion() const {
    // Example: with 3 visible questions an index of 7 reads as 2, and with none it reads as 0.
    return std::min(m_currentQuestion, std::max(visibleQuestionCount() - 1, 0));
}

void RunnerPages::clampCurrentQuestion() {
    setCurrentQuestion(clampedCurrentQuestion());
}

const Question& RunnerPages::currentQuestionData() const {
    // A static empty question lets callers take a reference even when nothing is visible.
    static const Question none;
    const Question* current = visibleQuestion(clampedCurrentQuestion());
    return current ? *current : none;
}

RunnerPages::PageRange RunnerPages::currentPageRange() const {
    const QList<int>& visible = visibleIndexes();
    if (visible.isEmpty()) {
        return {};
    }
    const QList<Question>& questions = slotQuestions();
    const QString& id = questions[visible[clampedCurrentQuestion()]].id;
    PageRange page{-1, -1};
    // The page runs from the first to the last visible position whose id matches the current one.
    // Example: visible ids a, b, b, c with index 2 give the range 1 to 2.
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

QString RunnerPages::progressText() const {
    const PageRange page = currentPageRange();
    const int count = visibleQuestionCount();
    // No page to count: the page itself says there is nothing to answer.
    if (count == 0) {
        return {};
    }
    // A one-question page shows the clamped index, as in "Question 3 of 5"; a page of several
    // shows its range, as in "Questions 2-3 of 5".
    if (page.first == page.last) {
        return QStringLiteral("Question %1 of %2").arg(clampedCurrentQuestion() + 1).arg(count);
    }
    return QStringLiteral("Questions %1-%2 of %3")
        .arg(page.first + 1)
        .arg(page.last + 1)
        .arg(count);
}

bool RunnerPages::isDigitsOnlyQuestion() const {
    // Only the intake has digits-only questions, and only while one of its questions is visible.
    if (m_slot != QuestionnaireSlot::q0 || !hasVisibleQuestion()) {
        return false;
    }
    const QString& id = currentQuestionData().id;
    return id == intakeQuestion::participantId || id == intakeQuestion::electrodeDistance;
}

void RunnerPages::setShowsEnding(bool shown) {
    if (m_showsEnding != shown) {
        m_showsEnding = shown;
        emit changed();
    }
}
