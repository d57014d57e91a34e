/*
 * Reads, writes and compares one question of a questionnaire document. `fromJson` fills every
 * field, keeping optional ones as absent when they are missing; it maps an unrecognized type word
 * to `open` and trims "rangeLabels" to a pair. `toJson` writes the fields back in the same keys,
 * so a round trip can change only the type word and the length of the labels list. Equality
 * compares every field, with the range bounds handled on their own.
 */
#include "catalogue/QuestionnaireQuestion.h"

#include "protocol/JsonWriting.h"

#include <algorithm>
#include <tuple>

namespace {

// "rangeLabels": two strings are low and high; a longer list gives its first two; a shorter
// one, or anything but a list of strings, fails the document.
std::optional<QuestionnaireRangeLabel> readRangeLabels(const jsonread::Object& o) {
    const auto labels = o.optional<QStringList>("rangeLabels");
    if (!labels) {
        return std::nullopt;
    }
    // Example: ["low", "mid", "high"] gives low "low" and high "mid", and the third label is lost
    // when the question is written back; ["only"] throws with "found 1".
    if (labels->size() < 2) {
        throw DecodingError("\"rangeLabels\": expected two labels, found " +
                            std::to_string(labels->size()));
    }
    return QuestionnaireRangeLabel{labels->at(0), labels->at(1)};
}

} // namespace

bool QuestionnaireQuestion::operator==(const QuestionnaireQuestion& other) const {
    const auto fields = [](const QuestionnaireQuestion& q) {
        return std::tie(q.id, q.text, q.stem, q.infoTitle, q.infoBody, q.validation, q.section,
                        q.notes, q.type, q.rangeLabels, q.options, q.dependencies, q.answerFields);
    };
    // Two absent ranges are equal, one absent range is not. Present ranges are compared element by
    // element with double `==`, and their lengths must match, so [-0.0, 5] equals [0.0, 5] while a
    // NaN bound never equals itself.
    const bool sameRange = range.has_value() == other.range.has_value() &&
                           (!range || std::equal(range->cbegin(), range->cend(),
                                                 other.range->cbegin(), other.range->cend()));
    return sameRange && fields(*this) == fields(other);
}

QuestionnaireQuestion QuestionnaireQuestion::fromJson(const Json& j) {
    const jsonread::Object o(j);
    QuestionnaireQuestion q;
    q.id = o.required<QString>("id");
    q.text = o.required<QString>("text");
    q.stem = o.optional<QString>("stem");
    q.infoTitle = o.optional<QString>("infoTitle");
    q.infoBody = o.optional<QString>("infoBody");
    q.validation = o.optional<QString>("validation");
    q.section = o.optional<QString>("section");
    q.notes = o.optional<QString>("notes");
    // The match is exact, with no trimming or lowercasing, so "Range" or " range" is read as
    // `open`.
    q.type = questionnaireQuestionType::fromRawValue(o.required<QString>("type"))
                 .value_or(QuestionnaireQuestionType::open);
    // Every bound is kept, whatever the length of the list; its meaning is left to the reader of
    // the question.
    q.range = o.optional<QList<double>>("range");
    q.rangeLabels = readRangeLabels(o);
    q.options = o.optional<QStringList>("options");
    q.dependencies = o.optional<QList<QuestionnaireDependency>>("dependencies");
    q.answerFields = o.optional<QuestionnaireTextMap>("answerFields");
    return q;
}

Json QuestionnaireQuestion::toJson() const {
    Json j = Json::object();
    j["id"] = jsonwrite::string(id);
    j["text"] = jsonwrite::string(text);
    jsonwrite::putOptional(j, "stem", stem, jsonwrite::string);
    jsonwrite::putOptional(j, "infoTitle", infoTitle, jsonwrite::string);
    jsonwrite::putOptional(j, "infoBody", infoBody, jsonwrite::string);
    jsonwrite::putOptional(j, "validation", validation, jsonwrite::string);
    jsonwrite::putOptional(j, "section", section, jsonwrite::string);
    jsonwrite::putOptional(j, "notes", notes, jsonwrite::string);
    j["type"] = jsonwrite::string(questionnaireQuestionType::rawValue(type));
    jsonwrite::putOptional(j, "range", range, [](const QList<double>& bounds) {
        Json list = Json::array();
        for (const double bound : bounds) {
            list.push_back(jsonwrite::number(bound));
        }
        return list;
    });
    // The labels are always written as a two-element array, matching what `readRangeLabels`
    // returns.
    jsonwrite::putOptional(j, "rangeLabels", rangeLabels, [](const QuestionnaireRangeLabel& l) {
        return jsonwrite::stringList({l.low, l.high});
    });
    jsonwrite::putOptional(j, "options", options, jsonwrite::stringList);
    // Each dependency writes its own object, including its nested condition.
    jsonwrite::putOptional(j, "dependencies", dependencies,
                           [](const QList<QuestionnaireDependency>& list) {
                               Json out = Json::array();
                               for (const auto& dependency : list) {
                                   out.push_back(dependency.toJson());
                               }
                               return out;
                           });
    jsonwrite::putOptional(j, "answerFields", answerFields, jsonwrite::textMap);
    return j;
}
