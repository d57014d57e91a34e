#pragma once

#include "catalogue/Question.h"

#include <QString>

// The information shown when a question's information button is pressed: the question's id and
// information title make its identity; title and message are trimmed for display.
struct QuestionInfoPopup {
    QString id;
    QString title;
    QString message;

    static QuestionInfoPopup forQuestion(const Question& question);
    bool operator==(const QuestionInfoPopup&) const = default;
};
