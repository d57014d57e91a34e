#pragma once

#include "catalogue/QuestionnaireDependency.h"
#include "catalogue/QuestionnaireQuestion.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// A question's dependencies are the document's: the same question id and condition.
using QuestionDependencyCondition = QuestionnaireDependencyCondition;
using QuestionDependency = QuestionnaireDependency;

// The bounds of a scale, lower first. Only finite bounds in order can be had, so a slider never
// sees an empty or unbounded scale.
class ClosedRange {
public:
    static std::optional<ClosedRange> make(double lowerBound, double upperBound);

    double lowerBound() const { return m_lowerBound; }
    double upperBound() const { return m_upperBound; }
    bool operator==(const ClosedRange&) const = default;

private:
    ClosedRange(double lowerBound, double upperBound)
        : m_lowerBound(lowerBound), m_upperBound(upperBound) {}
    double m_lowerBound;
    double m_upperBound;
};

// One question as the runner shows it: from a built-in table or converted from a document.
struct Question {
    QString id;
    QString questionText;
    std::optional<QString> questionStem;
    std::optional<QString> section;
    std::optional<QString> additionalInfoText;
    std::optional<QString> additionalInfoTitle;
    // "Open", "Range", … in the built-in tables; the document's raw value ("multi-choice", …)
    // in converted questions. Read through `questionnaireQuestionType::fromAnswerType`.
    std::optional<QString> answerType;
    std::optional<ClosedRange> answerRange;
    std::optional<QStringList> rangeLabels;
    std::optional<QStringList> answerOptions;
    QList<QuestionDependency> dependencies;

    // A document question as the runner's question. A range becomes the scale only when it
    // holds exactly two finite numbers with the first not above the second.
    static Question fromQuestionnaireQuestion(const QuestionnaireQuestion& question);
    static QList<Question> fromQuestionnaireQuestions(const QList<QuestionnaireQuestion>& list);

    // True when the information text holds more than white space.
    bool hasAdditionalInfo() const;

    // The built-in questions: the new-participant intake (always used for q0) and the short
    // questionnaires used for q1 to q3 when no document provides them.
    static const QList<Question>& builtInIntake();
    static const QList<Question>& builtInSession1Fallback();
    static const QList<Question>& builtInSession2Fallback();
    static const QList<Question>& builtInSession3Fallback();

    bool operator==(const Question&) const = default;
};
