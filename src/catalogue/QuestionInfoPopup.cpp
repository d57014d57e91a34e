/*
 * Builds the popup for a question. The id joins the question id with the untrimmed information
 * title, or with the question text when there is no title. A blank title falls back to a fixed
 * heading.
 */
#include "catalogue/QuestionInfoPopup.h"

QuestionInfoPopup QuestionInfoPopup::forQuestion(const Question& question) {
    QuestionInfoPopup popup;
    popup.id = question.id + QLatin1Char('-') +
               question.additionalInfoTitle.value_or(question.questionText);
    const QString title =
        question.additionalInfoTitle ? question.additionalInfoTitle->trimmed() : QString();
    popup.title = title.isEmpty() ? QStringLiteral("More information:") : title;
    popup.message =
        question.additionalInfoText ? question.additionalInfoText->trimmed() : QString();
    return popup;
}
