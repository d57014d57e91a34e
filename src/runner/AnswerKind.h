#pragma once

#include "catalogue/Question.h"

#include <QString>

// How the runner answers a question: a section header needs no answer, every other question is
// answered by one of the seven kinds its answer type names (anything unknown is open).
enum class AnswerKind {
    sectionHeader,
    open,
    range,
    multiChoice,
    multiChoiceOpen,
    constrainedChoice,
    constrainedChoiceOpen,
    camera,
};

namespace answerKind {

// A section header when the answer type, trimmed and lower-cased, is "section-header"; otherwise
// the kind its answer type parses to, open for everything unknown ("textblock" included).
AnswerKind of(const Question& question);

// An option that carries a typed text besides the choice: it ends with ":", equals "Other" or
// contains "...". Exact and case-sensitive.
bool isOpenFieldOption(const QString& option);

} // namespace answerKind
