/*
 * Converts any scalar of a parsed value to text through any view type. Anything that is not a
 * scalar gives an absent value instead of an error.
 */
#include "protocol/LossyStringValue.h"

#include "protocol/JsonElementView.h"

#include <charconv>

template <typename View>
LossyStringValue LossyStringValue::readFrom(const View& value) {
    switch (value.kind()) {
    case jsonread::ValueKind::string:
        return {jsonread::readValue<QString>(value)};
    case jsonread::ValueKind::integer:
    case jsonread::ValueKind::unsignedInteger:
    case jsonread::ValueKind::floating: {
        // A whole number within `qint64` prints as an integer, e.g. 42 gives "42".
        if (const std::optional<qint64> whole = jsonread::wholeNumberOf(value)) {
            return {QString::number(*whole)};
        }
        // not a whole number in range: its shortest round-trip text
        char buffer[64];
        // `to_chars` with no format writes the shortest text that reads back as the same double;
        // 64 bytes holds any such output.
        const auto result =
            std::to_chars(buffer, buffer + sizeof buffer, jsonread::numberOf(value));
        return {QString::fromLatin1(buffer, result.ptr - buffer)};
    }
    case jsonread::ValueKind::boolean:
        return {value.boolean() ? QStringLiteral("true") : QStringLiteral("false")};
    // Null, arrays and objects land here and give no value.
    default:
        return {};
    }
}

LossyStringValue LossyStringValue::fromJson(const Json& j) {
    return readFrom(jsonread::TreeView(j));
}

template LossyStringValue LossyStringValue::readFrom(const jsonread::TreeView&);
template LossyStringValue LossyStringValue::readFrom(const jsonread::ElementView&);
