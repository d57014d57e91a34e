// Questionnaire documents, from the network or a cache file: any bytes read as a document must
// never crash; a document read must be writable as a cache file, read back as the same document
// and write the same bytes again; every question must convert into one the runner can show.
#include "catalogue/Question.h"
#include "catalogue/QuestionInfoPopup.h"
#include "catalogue/QuestionnairePayload.h"
#include "protocol/JsonWriting.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto decoded = decodeJson<QuestionnairePayload>(bytes);
    if (!decoded) {
        return 0;
    }
    const Encoded once = encodeJson(decoded->toJson(), JsonLayout::prettySorted);
    if (!once.bytes) {
        std::abort(); // every document read holds only finite numbers and must encode
    }
    const auto reread = decodeJson<QuestionnairePayload>(*once.bytes);
    if (!reread || !(*reread == *decoded)) {
        std::abort();
    }
    if (encodeJson(reread->toJson(), JsonLayout::prettySorted).bytes != once.bytes) {
        std::abort();
    }
    for (const auto& slot : decoded->slotList) {
        for (const Question& question : Question::fromQuestionnaireQuestions(slot.questions)) {
            if (question.answerRange &&
                !(question.answerRange->lowerBound() <= question.answerRange->upperBound())) {
                std::abort();
            }
            (void)QuestionInfoPopup::forQuestion(question);
            (void)question.hasAdditionalInfo();
            (void)questionnaireQuestionType::fromAnswerType(question.answerType);
            for (const QuestionDependency& dependency : question.dependencies) {
                (void)dependency.condition.isSatisfied(question.questionText);
            }
        }
    }
    return 0;
}
