/*
 * Chooses the question list for a questionnaire slot: q0 always uses the built-in intake, and the
 * other slots prefer the cached document's questions, falling back to their built-in list.
 */
#include "catalogue/QuestionnaireSlotQuestions.h"

namespace questionnaireSlot {

QList<Question> questions(QuestionnaireSlot slot, const QuestionnaireCacheStore& cache) {
    const QList<Question>* fallback = nullptr;
    switch (slot) {
    case QuestionnaireSlot::q0:
        // Returns before the cache is consulted, so a cached q0 document is never used.
        return Question::builtInIntake();
    case QuestionnaireSlot::q1:
        fallback = &Question::builtInSession1Fallback();
        break;
    case QuestionnaireSlot::q2:
        fallback = &Question::builtInSession2Fallback();
        break;
    case QuestionnaireSlot::q3:
        fallback = &Question::builtInSession3Fallback();
        break;
    }
    const auto cached = cache.questions(rawValue(slot), {});
    // Any empty cached list brings in the whole built-in fallback; nothing is merged from the two
    // sources.
    return cached.isEmpty() ? *fallback : Question::fromQuestionnaireQuestions(cached);
}

} // namespace questionnaireSlot
