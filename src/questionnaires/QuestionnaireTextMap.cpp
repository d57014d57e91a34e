/*
 * Reads and writes JSON objects whose members are all strings, as QMaps. When reading, each error
 * names the key and, for a bad member, the member's name, so the message points to the faulty
 * value.
 */
#include "questionnaires/QuestionnaireTextMap.h"

#include "protocol/JsonWriting.h"

namespace questionnaireTextMap {

std::optional<QuestionnaireTextMap> readOptional(const jsonread::Object& object,
                                                 std::string_view key) {
    const Json* member = object.find(key);
    if (member == nullptr || member->is_null()) {
        return std::nullopt;
    }
    // Built by appending: g++ 12 warns falsely (-Wrestrict) on "literal" + std::string at -O3.
    std::string prefix(1, '"');
    prefix.append(key).append("\": ");
    if (!member->is_object()) {
        // For example, a number under "answerFields" fails with a message starting
        // "\"answerFields\": expected object, found".
        throw DecodingError(prefix + "expected object, found " + jsonread::kindName(*member));
    }
    QuestionnaireTextMap map;
    for (const auto& [name, value] : member->get_ref<const Json::object_t&>()) {
        try {
            map.insert(QString::fromStdString(name), jsonread::read<QString>(value));
        } catch (const DecodingError& e) {
            // The member's name is put between the key and the inner message, so the message reads
            // "answerFields", then "q1", then the reason.
            throw DecodingError(prefix + "\"" + name + "\": " + e.what());
        }
    }
    return map;
}

Json toJson(const QuestionnaireTextMap& map) {
    Json j = Json::object();
    // QMap iterates in key order, so members are written sorted by key.
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        j[it.key().toStdString()] = jsonwrite::string(it.value());
    }
    return j;
}

} // namespace questionnaireTextMap
