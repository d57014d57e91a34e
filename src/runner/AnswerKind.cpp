/*
 * Maps a question's answer type to the kind of input the runner offers for it, and tells which
 * choice options also take a typed text.
 */
#include "runner/AnswerKind.h"

#include "catalogue/QuestionnaireQuestionType.h"

namespace answerKind {

AnswerKind of(const Question& question) {
    // Checked before parsing, because the parser's own section-header and textblock results fall
    // through below to open; only this trimmed, lower-cased text makes a header.
    if (question.answerType &&
        question.answerType->trimmed().toLower() == QLatin1String("section-header")) {
        return AnswerKind::sectionHeader;
    }
    switch (questionnaireQuestionType::fromAnswerType(question.answerType)) {
    case QuestionnaireQuestionType::range:
        return AnswerKind::range;
    case QuestionnaireQuestionType::multiChoice:
        return AnswerKind::multiChoice;
    case QuestionnaireQuestionType::multiChoiceOpen:
        return AnswerKind::multiChoiceOpen;
    case QuestionnaireQuestionType::constrainedChoice:
        return AnswerKind::constrainedChoice;
    case QuestionnaireQuestionType::constrainedChoiceOpen:
        return AnswerKind::constrainedChoiceOpen;
    case QuestionnaireQuestionType::camera:
        return AnswerKind::camera;
    case QuestionnaireQuestionType::open:
    case QuestionnaireQuestionType::sectionHeader:
    case QuestionnaireQuestionType::textblock:
        break;
    }
    return AnswerKind::open;
}

// For example, "Please specify:" and "Other" are open fields, "Other..." is one by its "...", and
// "other" is not.
bool isOpenFieldOption(const QString& option) {
    return option.endsWith(QLatin1Char(':')) || option == QLatin1String("Other") ||
           option.contains(QLatin1String("..."));
}

} // namespace answerKind
