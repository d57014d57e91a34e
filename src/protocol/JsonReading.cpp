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

// The checks made before any parsing: throws DecodingError on a document longer than
// `maxJsonBytes`, nested deeper than `maxJsonDepth` or holding a NUL byte.
void checkJsonText(QByteArrayView bytes) {
    if (bytes.size() > maxJsonBytes) {
        throw DecodingError("document larger than " + std::to_string(maxJsonBytes) + " bytes");
    }
    checkDepth(bytes);
}

// The error text of a parser failure, in our words: the parser's own text quotes the document
// and names its internals.
std::string malformedJsonText(const nlohmann::detail::exception& failure) {
    if (const auto* parseError = dynamic_cast<const Json::parse_error*>(&failure)) {
        return "malformed JSON: the text is not valid JSON (at byte " +
               std::to_string(parseError->byte) + ")";
    }
    return "malformed JSON: the text is not valid JSON";
}

} // namespace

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

const char* kindName(ValueKind kind) {
    switch (kind) {
    case ValueKind::null:
        return "null";
    case ValueKind::boolean:
        return "bool";
    case ValueKind::integer:
    case ValueKind::unsignedInteger:
    case ValueKind::floating:
        return "number";
    case ValueKind::string:
        return "string";
    case ValueKind::array:
        return "array";
    case ValueKind::object:
        return "object";
    case ValueKind::other:
        break;
    }
    return "other";
}

const char* kindName(const Json& value) {
    return kindName(TreeView(value).kind());
}

void typeMismatch(const char* expected, ValueKind found) {
    throw DecodingError(std::string("expected ") + expected + ", found " + kindName(found));
}

void typeMismatch(const char* expected, const Json& found) {
    typeMismatch(expected, TreeView(found).kind());
}

ValueKind TreeView::kind() const {
    switch (m_value->type()) {
    case Json::value_t::null:
        return ValueKind::null;
    case Json::value_t::boolean:
        return ValueKind::boolean;
    case Json::value_t::number_integer:
        return ValueKind::integer;
    case Json::value_t::number_unsigned:
        return ValueKind::unsignedInteger;
    case Json::value_t::number_float:
        return ValueKind::floating;
    case Json::value_t::string:
        return ValueKind::string;
    case Json::value_t::array:
        return ValueKind::array;
    case Json::value_t::object:
        return ValueKind::object;
    default:
        return ValueKind::other;
    }
}

std::optional<TreeView> TreeView::find(std::string_view key) const {
    // ordered_json keeps members in a vector, in document order, each key once.
    for (const auto& [name, member] : m_value->get_ref<const Json::object_t&>()) {
        if (name == key) {
            return TreeView(member);
        }
    }
    return std::nullopt;
}

std::optional<qint64> wholeFloat(double d) {
    // 2^63 is exactly representable; everything below it that is whole fits in qint64.
    if (std::isfinite(d) && std::trunc(d) == d && d >= -9223372036854775808.0 &&
        d < 9223372036854775808.0) {
        return static_cast<qint64>(d);
    }
    return std::nullopt;
}

void notAnInteger(quint64 value) {
    throw DecodingError("number " + std::to_string(value) + " does not fit an integer");
}

void notAWholeNumber(double value) {
    throw DecodingError("number " + Json(value).dump() + " is not a whole number");
}

} // namespace jsonread
