/*
 * Reads and writes a whole questionnaire document. `QuestionnairePayload::fromJson` decodes the
 * top-level fields and then each slot, and each slot decodes its own questions; `toJson` writes
 * the same shape back. Optional fields are written only when they are present, so an absent field
 * stays absent through a round trip.
 */
#include "catalogue/QuestionnairePayload.h"

#include "catalogue/InternetDateTime.h"
#include "protocol/JsonWriting.h"

QuestionnairePayloadSlot QuestionnairePayloadSlot::fromJson(const Json& j) {
    const jsonread::Object o(j);
    QuestionnairePayloadSlot s;
    s.id = o.required<QString>("id");
    s.title = o.required<QString>("title");
    s.introText = o.optional<QString>("introText");
    s.explainerMap = o.optional<QuestionnaireTextMap>("explainerMap");
    s.questions = o.required<QList<QuestionnaireQuestion>>("questions");
    return s;
}

Json QuestionnairePayloadSlot::toJson() const {
    Json j = Json::object();
    j["id"] = jsonwrite::string(id);
    j["title"] = jsonwrite::string(title);
    jsonwrite::putOptional(j, "introText", introText, jsonwrite::string);
    jsonwrite::putOptional(j, "explainerMap", explainerMap, jsonwrite::textMap);
    Json list = Json::array();
    for (const auto& question : questions) {
        list.push_back(question.toJson());
    }
    j["questions"] = std::move(list);
    return j;
}

QuestionnairePayload QuestionnairePayload::fromJson(const Json& j) {
    const jsonread::Object o(j);
    QuestionnairePayload p;
    p.version = o.required<qint64>("version");
    p.language = o.required<QString>("language");
    p.title = o.required<QString>("title");
    // "fetchedAt" may be missing, but if it is present and cannot be parsed, the whole document
    // fails instead of the field being dropped.
    if (const auto text = o.optional<QString>("fetchedAt")) {
        p.fetchedAt = internetDateTime::parse(*text);
        if (!p.fetchedAt) {
            throw DecodingError("\"fetchedAt\": \"" + text->toStdString() +
                                "\" is not an ISO-8601 date-time");
        }
    }
    // The JSON key "slots" is stored in `slotList`.
    p.slotList = o.required<QList<QuestionnairePayloadSlot>>("slots");
    return p;
}

Json QuestionnairePayload::toJson() const {
    Json j = Json::object();
    // `version` is cast to `std::int64_t` so the JSON holds a 64-bit integer.
    j["version"] = Json(static_cast<std::int64_t>(version));
    j["language"] = jsonwrite::string(language);
    j["title"] = jsonwrite::string(title);
    if (fetchedAt) {
        // `internetDateTime::format` is the counterpart of the `parse` used in `fromJson`, so a
        // written time reads back to the same value.
        j["fetchedAt"] = jsonwrite::string(internetDateTime::format(*fetchedAt));
    }
    Json list = Json::array();
    for (const auto& slot : slotList) {
        list.push_back(slot.toJson());
    }
    j["slots"] = std::move(list);
    return j;
}
