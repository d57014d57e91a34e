#pragma once

// The one way Korvix JSON is written. Request bodies are built as ordered JSON objects whose keys
// stand in the order the peer documents them; `encodeJson` turns one into bytes and refuses a
// body that holds a number JSON cannot carry (NaN or an infinity), so nothing half-valid is sent.

#include "protocol/JsonReading.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

class EncodingError : public std::runtime_error {
public:
    explicit EncodingError(const std::string& what) : std::runtime_error(what) {}
};

namespace jsonwrite {

Json string(const QString& text);

// A 32-bit float written through its shortest text, so 17.3f is written as 17.3 and not as the
// double nearest to the float (17.299999237060547). Non-finite values are kept as such and make
// `encodeJson` fail.
Json floatNumber(float value);

// A double written as is; a whole value within the exactly representable integer range is
// written without a fraction (3.0 as 3), as the peer's own encoder does.
Json number(double value);

// An array of strings, and an object of string values.
Json stringList(const QStringList& values);
Json textMap(const QMap<QString, QString>& map);

// Adds `key` to `object` only when `value` holds something.
template <typename T, typename Convert>
void putOptional(Json& object, const char* key, const std::optional<T>& value, Convert convert) {
    if (value) {
        object[key] = convert(*value);
    }
}

// Throws EncodingError when `value` holds a non-finite number anywhere.
void checkFinite(const Json& value);

} // namespace jsonwrite

// The text form of `encodeJson`: compact in each object's own key order (request bodies), or
// indented with the keys of every object sorted by their UTF-8 bytes (files kept on disk).
enum class JsonLayout { compact, prettySorted };

// UTF-8 text of `value`, or an error text when it cannot be encoded.
struct Encoded {
    std::optional<QByteArray> bytes;
    QString error;
};
Encoded encodeJson(const Json& value, JsonLayout layout = JsonLayout::compact);
