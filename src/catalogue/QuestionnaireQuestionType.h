#pragma once

#include <QList>
#include <QString>
#include <optional>

// The answer type of a question, in the order of its list of all cases.
enum class QuestionnaireQuestionType {
    open,
    range,
    multiChoice,
    multiChoiceOpen,
    constrainedChoice,
    constrainedChoiceOpen,
    camera,
    sectionHeader,
    textblock,
};

namespace questionnaireQuestionType {

// "open", "range", "multi-choice", …, "section-header", "textblock".
QString rawValue(QuestionnaireQuestionType type);
// The case whose raw value is exactly `raw`, if any.
std::optional<QuestionnaireQuestionType> fromRawValue(const QString& raw);
// All nine cases, in declaration order.
const QList<QuestionnaireQuestionType>& allCases();

// How the runner reads a question's answer-type text: trimmed and lowercased, one of the six
// answerable kinds besides `open`; everything else (absent, empty, "section-header",
// "textblock", unknown words) is `open`.
QuestionnaireQuestionType fromAnswerType(const std::optional<QString>& answerType);

} // namespace questionnaireQuestionType
