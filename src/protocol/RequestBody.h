#pragma once

// What every request body sent to Korvix shares: each body is a plain value with a
// `Json toJson() const` that writes its keys in the order Korvix documents them, writes an
// optional field only when it holds a value and never writes a null of its own. `encodeBody` is
// the one way a body becomes request bytes; it fails (and nothing may be sent) when the body
// holds a number JSON cannot carry.

#include "protocol/JSONValue.h"
#include "protocol/JsonWriting.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <concepts>

// Free-form members of a body (answers, wearer metadata); a null travels only inside a value.
using JSONValueMap = QMap<QString, JSONValue>;
// Text members of a body (a note's details).
using TextMap = QMap<QString, QString>;

template <typename T>
concept RequestBody = requires(const T& body) {
    { body.toJson() } -> std::same_as<Json>;
};

template <RequestBody T>
Encoded encodeBody(const T& body) {
    return encodeJson(body.toJson());
}

namespace bodywrite {

Json integer(qint64 value);
Json valueMap(const JSONValueMap& map);

// A nested value written by its own writer.
template <RequestBody T>
Json nested(const T& value) {
    return value.toJson();
}

} // namespace bodywrite
