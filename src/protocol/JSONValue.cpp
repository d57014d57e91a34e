/*
 * Keeps a free-form JSON value in an ordered_json tree whose numbers are all doubles. fromJson
 * converts every integer on the way in, and the factories only build doubles. toJson hands each
 * double to jsonwrite::number on the way out. The typed accessors return an empty string, 0.0,
 * false or an empty list when the kind does not match, so callers check kind() first. Objects keep
 * their member order because the tree is ordered.
 */
#include "protocol/JSONValue.h"

#include "protocol/JsonWriting.h"

namespace {

// A copy in which every number is a double, as the value holds them.
Json normalised(const Json& j) {
    switch (j.type()) {
    case Json::value_t::null:
    case Json::value_t::boolean:
    case Json::value_t::string:
        return j;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        // Integers become doubles here, so 5 reads back as 5.0, and magnitudes beyond 2^53 lose
        // their low digits.
        return Json(j.get<double>());
    case Json::value_t::array: {
        Json out = Json::array();
        for (const Json& element : j) {
            out.push_back(normalised(element));
        }
        return out;
    }
    case Json::value_t::object: {
        Json out = Json::object();
        for (const auto& [key, member] : j.get_ref<const Json::object_t&>()) {
            out[key] = normalised(member);
        }
        return out;
    }
    default:
        // Only the binary and discarded kinds reach this point, and typeMismatch throws
        // DecodingError for them.
        jsonread::typeMismatch("a JSON value", j);
    }
}

Json written(const Json& j) {
    switch (j.type()) {
    case Json::value_t::number_float:
        // Only doubles need rewriting, while strings, bools and null pass through unchanged.
        return jsonwrite::number(j.get<double>());
    case Json::value_t::array: {
        Json out = Json::array();
        for (const Json& element : j) {
            out.push_back(written(element));
        }
        return out;
    }
    case Json::value_t::object: {
        Json out = Json::object();
        for (const auto& [key, member] : j.get_ref<const Json::object_t&>()) {
            out[key] = written(member);
        }
        return out;
    }
    default:
        return j;
    }
}

} // namespace

JSONValue JSONValue::string(const QString& text) { return JSONValue(Json(text.toStdString())); }

JSONValue JSONValue::number(double value) { return JSONValue(Json(value)); }

JSONValue JSONValue::boolean(bool value) { return JSONValue(Json(value)); }

JSONValue JSONValue::object(const Members& members) {
    Json out = Json::object();
    for (const auto& [key, member] : members) {
        // A repeated key keeps its first position and takes the later value, because
        // ordered_json's operator[] assigns to the existing member.
        out[key.toStdString()] = member.m_value;
    }
    return JSONValue(std::move(out));
}

JSONValue JSONValue::array(const QList<JSONValue>& elements) {
    Json out = Json::array();
    for (const JSONValue& element : elements) {
        out.push_back(element.m_value);
    }
    return JSONValue(std::move(out));
}

JSONValue::Kind JSONValue::kind() const {
    switch (m_value.type()) {
    case Json::value_t::string:
        return Kind::String;
    // Only number_float is checked, because the invariant leaves no integer kind in the tree.
    case Json::value_t::number_float:
        return Kind::Number;
    case Json::value_t::boolean:
        return Kind::Bool;
    case Json::value_t::object:
        return Kind::Object;
    case Json::value_t::array:
        return Kind::Array;
    default:
        return Kind::Null;
    }
}

QString JSONValue::stringValue() const {
    // Any other kind gives an empty QString, which looks the same as an empty string value.
    return m_value.is_string() ? jsonread::read<QString>(m_value) : QString();
}

double JSONValue::numberValue() const { return m_value.is_number() ? m_value.get<double>() : 0.0; }

// Any non-bool kind gives false.
bool JSONValue::boolValue() const { return m_value.is_boolean() && m_value.get<bool>(); }

JSONValue::Members JSONValue::objectMembers() const {
    Members out;
    if (m_value.is_object()) {
        for (const auto& [key, member] : m_value.get_ref<const Json::object_t&>()) {
            // Members are wrapped without being normalised again, since they already keep the
            // invariant.
            out.append({QString::fromStdString(key), JSONValue(member)});
        }
    }
    return out;
}

QList<JSONValue> JSONValue::arrayElements() const {
    QList<JSONValue> out;
    if (m_value.is_array()) {
        for (const Json& element : m_value) {
            out.append(JSONValue(element));
        }
    }
    return out;
}

JSONValue JSONValue::fromJson(const Json& j) { return JSONValue(normalised(j)); }

Json JSONValue::toJson() const { return written(m_value); }
