/*
 * Builds nlohmann JSON values from Qt types and turns them into bytes. The jsonwrite helpers
 * convert texts, lists, maps and numbers. checkFinite walks a finished value recursively.
 * encodeJson runs that check, then dumps the value either compactly or after withSortedKeys has
 * rebuilt every object in key order. It reports any thrown error as an Encoded error text instead
 * of throwing.
 */
#include "protocol/JsonWriting.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>
#include <vector>

namespace jsonwrite {

Json string(const QString& text) {
    return Json(text.toStdString());
}

Json stringList(const QStringList& values) {
    Json out = Json::array();
    for (const QString& value : values) {
        out.push_back(string(value));
    }
    return out;
}

Json textMap(const QMap<QString, QString>& map) {
    Json out = Json::object();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        out[it.key().toStdString()] = string(it.value());
    }
    return out;
}

Json floatNumber(float value) {
    if (!std::isfinite(value)) {
        return Json(static_cast<double>(value));
    }
    char buffer[64];
    // Without a precision, to_chars writes the shortest text that reads back as the same float.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    double shortest = 0;
    std::from_chars(buffer, result.ptr, shortest);
    // Going through number turns a whole float such as 3.0f into the integer 3.
    return number(shortest);
}

Json number(double value) {
    constexpr double exactLimit = 9007199254740992.0; // 2^53
    // 3.0 becomes the integer 3 and 2.5 stays a double. 1e300 is whole but lies above 2^53, past
    // which a double no longer holds every integer, so it also stays a double.
    if (std::isfinite(value) && std::trunc(value) == value && std::fabs(value) <= exactLimit) {
        return Json(static_cast<std::int64_t>(value));
    }
    return Json(value);
}

void checkFinite(const Json& value) {
    switch (value.type()) {
    case Json::value_t::number_float:
        if (!std::isfinite(value.get<double>())) {
            throw EncodingError("a number is not finite");
        }
        break;
    case Json::value_t::array:
    case Json::value_t::object:
        // Iterating an object yields only its values; its keys are strings and need no check.
        for (const Json& element : value) {
            checkFinite(element);
        }
        break;
    default:
        break;
    }
}

} // namespace jsonwrite

namespace {

Json withSortedKeys(const Json& value) {
    if (value.is_array()) {
        Json out = Json::array();
        for (const Json& element : value) {
            out.push_back(withSortedKeys(element));
        }
        return out;
    }
    if (!value.is_object()) {
        return value;
    }
    // Pointers are sorted instead of members, so no subtree is copied before its own recursive
    // rebuild.
    std::vector<const Json::object_t::value_type*> members;
    for (const auto& member : value.get_ref<const Json::object_t&>()) {
        members.push_back(&member);
    }
    std::sort(members.begin(), members.end(),
              [](const auto* a, const auto* b) { return a->first < b->first; });
    Json out = Json::object();
    for (const auto* member : members) {
        out[member->first] = withSortedKeys(member->second);
    }
    return out;
}

} // namespace

Encoded encodeJson(const Json& value, JsonLayout layout) {
    try {
        // The check runs before dumping because the library writes a NaN or an infinity as null
        // instead of failing.
        jsonwrite::checkFinite(value);
        const std::string text =
            layout == JsonLayout::compact
                ? value.dump(-1, ' ', false, Json::error_handler_t::strict)
                : withSortedKeys(value).dump(2, ' ', false, Json::error_handler_t::strict);
        return {QByteArray(text.data(), static_cast<qsizetype>(text.size())), {}};
    } catch (const EncodingError& e) {
        return {std::nullopt, QString::fromStdString(e.what())};
    } catch (const Json::exception& e) {
        return {std::nullopt, QString::fromStdString(e.what())};
    }
}
