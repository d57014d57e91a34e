/*
 * Builds checked scale bounds and copies document questions into the runner's question form field
 * by field. A range or dependency list the document leaves out becomes an empty value rather than
 * an error.
 */
#include "catalogue/Question.h"

#include <cmath>

std::optional<ClosedRange> ClosedRange::make(double lowerBound, double upperBound) {
    // `isfinite` refuses NaN and both infinities. Equal bounds pass, which gives a one-point
    // scale.
    if (!std::isfinite(lowerBound) || !std::isfinite(upperBound) || lowerBound > upperBound) {
        return std::nullopt;
    }
    return ClosedRange(lowerBound, upperBound);
}

Question Question::fromQuestionnaireQuestion(const QuestionnaireQuestion& q) {
    Question out;
    out.id = q.id;
    out.questionText = q.text;
    out.questionStem = q.stem;
    out.section = q.section;
    out.additionalInfoText = q.infoBody;
    out.additionalInfoTitle = q.infoTitle;
    out.answerType = questionnaireQuestionType::rawValue(q.type);
    // A range of any other length is dropped, and so is one that `make` refuses; `answerRange`
    // then stays empty.
    if (q.range && q.range->size() == 2) {
        out.answerRange = ClosedRange::make(q.range->at(0), q.range->at(1));
    }
    if (q.rangeLabels) {
        out.rangeLabels = QStringList{q.rangeLabels->low, q.rangeLabels->high};
    }
    out.answerOptions = q.options;
    // A document without dependencies gives an empty list, so callers never have to check for
    // none.
    out.dependencies = q.dependencies.value_or(QList<QuestionDependency>{});
    return out;
}

QList<Question> Question::fromQuestionnaireQuestions(const QList<QuestionnaireQuestion>& list) {
    QList<Question> out;
    out.reserve(list.size());
    for (const auto& question : list) {
        out.append(fromQuestionnaireQuestion(question));
    }
    return out;
}

bool Question::hasAdditionalInfo() const {
    // An absent text and one with only white space both count as no information.
    return additionalInfoText && !additionalInfoText->trimmed().isEmpty();
}
