/*
 * Maps each question type to its JSON word and back again. `fromRawValue` searches `allCases`
 * using `rawValue`, so the words are written in one place only. `fromAnswerType` is the lenient
 * reading: it normalizes the text first and reduces every non-answerable or unknown type to
 * `open`.
 */
#include "catalogue/QuestionnaireQuestionType.h"

namespace questionnaireQuestionType {

QString rawValue(QuestionnaireQuestionType type) {
    switch (type) {
    case QuestionnaireQuestionType::open:
        return QStringLiteral("open");
    case QuestionnaireQuestionType::range:
        return QStringLiteral("range");
    case QuestionnaireQuestionType::multiChoice:
        return QStringLiteral("multi-choice");
    case QuestionnaireQuestionType::multiChoiceOpen:
        return QStringLiteral("multi-choice-open");
    case QuestionnaireQuestionType::constrainedChoice:
        return QStringLiteral("constrained-choice");
    case QuestionnaireQuestionType::constrainedChoiceOpen:
        return QStringLiteral("constrained-choice-open");
    case QuestionnaireQuestionType::camera:
        return QStringLiteral("camera");
    case QuestionnaireQuestionType::sectionHeader:
        return QStringLiteral("section-header");
    case QuestionnaireQuestionType::textblock:
        return QStringLiteral("textblock");
    }
    Q_UNREACHABLE();
}

std::optional<QuestionnaireQuestionType> fromRawValue(const QString& raw) {
    // This is a linear search, so a new case must be added both to the switch in `rawValue` and to
    // the list in `allCases`.
    for (const auto type : allCases()) {
        if (raw == rawValue(type)) {
            return type;
        }
    }
    return std::nullopt;
}

const QList<QuestionnaireQuestionType>& allCases() {
    // Built once, on the first call; the initialization of a function-local static is thread-safe.
    static const QList<QuestionnaireQuestionType> cases{
        QuestionnaireQuestionType::open,
        QuestionnaireQuestionType::range,
        QuestionnaireQuestionType::multiChoice,
        QuestionnaireQuestionType::multiChoiceOpen,
        QuestionnaireQuestionType::constrainedChoice,
        QuestionnaireQuestionType::constrainedChoiceOpen,
        QuestionnaireQuestionType::camera,
        QuestionnaireQuestionType::sectionHeader,
        QuestionnaireQuestionType::textblock,
    };
    return cases;
}

QuestionnaireQuestionType fromAnswerType(const std::optional<QString>& answerType) {
    if (!answerType) {
        return QuestionnaireQuestionType::open;
    }
    // Example: " Multi-Choice " becomes "multi-choice", which gives `multiChoice`; an empty string
    // matches no word and falls through to `open`.
    const auto type = fromRawValue(answerType->trimmed().toLower());
    // Section headers and text blocks take no answer, so they are reduced to `open` just like
    // unknown words.
    if (!type || *type == QuestionnaireQuestionType::sectionHeader ||
        *type == QuestionnaireQuestionType::textblock) {
        return QuestionnaireQuestionType::open;
    }
    return *type;
}

} // namespace questionnaireQuestionType
