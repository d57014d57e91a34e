#pragma once

#include "catalogue/Question.h"
#include "catalogue/QuestionnaireCacheStore.h"
#include "protocol/QuestionnaireSlot.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

class RunnerRecords;

// The runner's page model: the slot's questions in the active questionnaire language, which of
// them are visible (their dependencies hold against the stored answers), the position among the
// visible ones and the page it falls on (consecutive questions with one id form one page), the
// progress text, and whether the ending has taken the pages' place. Main thread only.
class RunnerPages : public QObject {
    Q_OBJECT
public:
    // The first and last index, both inclusive, of a page of the visible questions.
    struct PageRange {
        int first = 0;
        int last = 0;
        bool operator==(const PageRange&) const = default;
    };

    explicit RunnerPages(const RunnerRecords& records, QObject* parent = nullptr);

    QuestionnaireSlot slot() const { return m_slot; }
    void setSlot(QuestionnaireSlot slot);
    QuestionnaireCacheStore* questionnaireCache() const { return m_cache; }
    // A download or a language switch in the cache changes the questions at once.
    void setQuestionnaireCache(QuestionnaireCacheStore* cache);

    // Every question of the slot, in the active questionnaire language (the built-in questions
    // without a cache).
    const QList<Question>& slotQuestions() const;
    // The slot's questions whose dependencies hold against the stored answers (without an answer
    // set, those without dependencies).
    QList<Question> visibleQuestions() const;
    int visibleQuestionCount() const { return int(visibleIndexes().size()); }
    // False when there is nothing to answer.
    bool hasVisibleQuestion() const { return visibleQuestionCount() > 0; }
    // The visible question at `index`; null outside the visible questions.
    const Question* visibleQuestion(int index) const;

    int currentQuestion() const { return m_currentQuestion; }
    // The navigation's position; never negative.
    void setCurrentQuestion(int index);
    // The current index clamped into the visible questions.
    int clampedCurrentQuestion() const;
    // Writes the clamped index back.
    void clampCurrentQuestion();
    // The question at the clamped index; an empty question when none is visible.
    const Question& currentQuestionData() const;
    PageRange currentPageRange() const;
    // "Question n of m", or "Questions n-k of m" for a page of several; empty with nothing to
    // answer.
    QString progressText() const;
    // The current question is one of the intake's that take digits only.
    bool isDigitsOnlyQuestion() const;

    // Past the last page: the ending is shown instead of a page.
    bool showsEnding() const { return m_showsEnding; }
    void setShowsEnding(bool shown);

    // Every change of the answer rows comes through here: the visible questions follow them.
    void invalidate() { m_visibleIndexes.reset(); }

signals:
    void changed();

private:
    const QList<int>& visibleIndexes() const;
    void questionsChanged();

    const RunnerRecords& m_records;
    QuestionnaireSlot m_slot = QuestionnaireSlot::q1;
    QPointer<QuestionnaireCacheStore> m_cache;
    int m_currentQuestion = 0;
    bool m_showsEnding = false;

    // Derived, recomputed when the questions or the stored answers change.
    mutable std::optional<QList<Question>> m_questions;
    mutable std::optional<QList<int>> m_visibleIndexes;
    mutable bool m_visibleIndexesHadAnswers = false;
};
