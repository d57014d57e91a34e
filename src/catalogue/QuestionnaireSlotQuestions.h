#pragma once

#include "catalogue/Question.h"
#include "catalogue/QuestionnaireCacheStore.h"
#include "protocol/QuestionnaireSlot.h"

#include <QList>

namespace questionnaireSlot {

// The questions of a slot, worked out afresh on every call: q0 is always the built-in intake;
// q1 to q3 are the cached document's questions in the cache's effective language, or the
// slot's built-in fallback when the cache has none for it. Never an empty list; built-in and
// downloaded questions are never mixed.
QList<Question> questions(QuestionnaireSlot slot,
                          const QuestionnaireCacheStore& cache = QuestionnaireCacheStore::shared());

} // namespace questionnaireSlot
