#include "protocol/JsonReading.h"

#include <cmath>
#include <limits>

namespace {

// Refuses documents nested deeper than maxJsonDepth before the parser builds anything: our
// readers walk values recursively, and a hostile document must not exhaust the stack. Also
// refuses NUL bytes, which valid JSON never holds but the parser takes for the end of input,
// silently ignoring whatever follows.
void checkDepth(QByteArrayView bytes) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : bytes) {
        if (c == '\0') {
            throw DecodingError("document contains a NUL byte");
        }
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            if (++depth > maxJsonDepth) {
                throw DecodingError("document nested deeper than " + std::to_string(maxJsonDepth) +
                                    " levels");
            }
            break;
        case ']':
        case '}':
            --depth;
            break;
        default:
            break;
        }
    }
}

} // namespace

void checkJsonText(QByteArrayView bytes) {
    if (bytes.size() > maxJsonBytes) {
        throw DecodingError("document larger than " + std::to_string(maxJsonBytes) + " bytes");
    }
    checkDepth(bytes);
}

std::string malformedJsonText(const nlohmann::detail::exception& failure) {
    if (const auto* parseError = dynamic_cast<const Json::parse_error*>(&failure)) {
        return "malformed JSON: the text is not valid JSON (at byte " +
               std::to_string(parseError->byte) + ")";
    }
    return "malformed JSON: the text is not valid JSON";
}

Json parseJson(QByteArrayView bytes) {
    checkJsonText(bytes);
    try {
        return Json::parse(bytes.begin(), bytes.end());
    } catch (const Json::exception& e) {
        throw DecodingError(malformedJsonText(e));
    }
}

Decoded<Json> decodeJsonDocument(QByteArrayView bytes) {
    try {
        return Decoded<Json>(parseJson(bytes));
    } catch (const DecodingError& e) {
        return Decoded<Json>::failure(QString::fromStdString(e.what()));
    }
}

namespace jsonread {

const char* kindName(const Json& value) {
    switch (value.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::boolean:
        return "bool";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        return "number";
    case Json::value_t::string:
        return "string";
    case Json::value_t::array:
        return "array";
    case Json::value_t::object:
        return "object";
    default:
        return "other";
    }
}

void typeMismatch(const char* expected, const Json& found) {
    throw DecodingError(std::string("expected ") + expected + ", found " + kindName(found));
}

QString ValueReader<QString>::read(const Json& j) {
    if (!j.is_string()) {
        typeMismatch("string", j);
    }
    const auto& s = j.get_ref<const std::string&>();
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

bool ValueReader<bool>::read(const Json& j) {
    if (!j.is_boolean()) {
        typeMismatch("bool", j);
    }
    return j.get<bool>();
}

std::optional<qint64> wholeNumber(const Json& j) {
    switch (j.type()) {
    case Json::value_t::number_integer:
        return j.get<std::int64_t>();
    case Json::value_t::number_unsigned: {
        const auto u = j.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) {
            return std::nullopt;
        }
        return static_cast<qint64>(u);
    }
    case Json::value_t::number_float: {
        const double d = j.get<double>();
        // 2^63 is exactly representable; everything below it that is whole fits in qint64.
        if (std::isfinite(d) && std::trunc(d) == d && d >= -9223372036854775808.0 &&
            d < 9223372036854775808.0) {
            return static_cast<qint64>(d);
        }
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

qint64 ValueReader<qint64>::read(const Json& j) {
    if (const std::optional<qint64> whole = wholeNumber(j)) {
        return *whole;
    }
    switch (j.type()) {
    case Json::value_t::number_unsigned:
        throw DecodingError("number " + std::to_string(j.get<std::uint64_t>()) +
                            " does not fit an integer");
    case Json::value_t::number_float:
        throw DecodingError("number " + j.dump() + " is not a whole number");
    default:
        typeMismatch("integer", j);
    }
}

double ValueReader<double>::read(const Json& j) {
    if (!j.is_number()) {
        typeMismatch("number", j);
    }
    return j.get<double>();
}

Object::Object(const Json& value) : m_value(value) {
    if (!value.is_object()) {
        typeMismatch("object", value);
    }
}

const Json* Object::find(std::string_view key) const {
    // ordered_json keeps members in a vector, in document order.
    for (const auto& [name, member] : m_value.get_ref<const Json::object_t&>()) {
        if (name == key) {
            return &member;
        }
    }
    return nullptr;
}

bool Object::has(std::string_view key) const {
    const Json* member = find(key);
    return member != nullptr && !member->is_null();
}

} // namespace jsonread
