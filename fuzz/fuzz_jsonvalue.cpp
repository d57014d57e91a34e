// Free-form values: any document read as JSONValue, AnyDecodable and LossyStringValue, and the
// JSONValue written back, must never crash and must round-trip through text.
#include "protocol/AnyDecodable.h"
#include "protocol/JSONValue.h"
#include "protocol/JsonWriting.h"
#include "protocol/LossyStringValue.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    Json parsed;
    try {
        parsed = parseJson(bytes);
    } catch (const DecodingError&) {
        return 0;
    }
    (void)AnyDecodable::fromJson(parsed);
    (void)LossyStringValue::fromJson(parsed);
    const JSONValue value = JSONValue::fromJson(parsed);
    const Encoded once = encodeJson(value.toJson());
    if (!once.bytes) {
        std::abort(); // every read value is finite and must encode
    }
    const Encoded twice = encodeJson(JSONValue::fromJson(parseJson(*once.bytes)).toJson());
    if (twice.bytes != once.bytes) {
        std::abort();
    }
    return 0;
}
