/*
 * Converts a parsed JSON value into an AnyDecodable tree. Strings, booleans, numbers, arrays and
 * objects map to their own alternatives, and objects keep their members as parallel key and value
 * lists in the order the JSON object yields them. Any other type, null included, becomes the empty
 * value.
 */
#include "protocol/AnyDecodable.h"

AnyDecodable AnyDecodable::fromJson(const Json& j) {
    switch (j.type()) {
    case Json::value_t::string:
        return {jsonread::read<QString>(j)};
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        // A number that jsonread::wholeNumber turns into a qint64 stays an integer; any other
        // number becomes a double.
        if (const std::optional<qint64> whole = jsonread::wholeNumber(j)) {
            return {*whole};
        }
        return {j.get<double>()};
    case Json::value_t::boolean:
        return {j.get<bool>()};
    case Json::value_t::array: {
        List list;
        list.reserve(j.size());
        for (const Json& element : j) {
            list.push_back(fromJson(element));
        }
        return {std::move(list)};
    }
    case Json::value_t::object:
        return {AnyDecodableMap::fromJson(j).members};
    default:
        return {};
    }
}

const AnyDecodable* AnyDecodable::Map::find(const QString& key) const {
    // Linear search over the parallel lists; the first matching key wins.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == key) {
            return &values[i];
        }
    }
    return nullptr;
}

AnyDecodableMap AnyDecodableMap::fromJson(const Json& j) {
    if (!j.is_object()) {
        jsonread::typeMismatch("object", j);
    }
    AnyDecodableMap out;
    out.members.keys.reserve(j.size());
    out.members.values.reserve(j.size());
    for (const auto& [key, member] : j.get_ref<const Json::object_t&>()) {
        out.members.keys.push_back(QString::fromStdString(key));
        out.members.values.push_back(AnyDecodable::fromJson(member));
    }
    return out;
}
