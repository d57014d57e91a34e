/*
 * Helpers that request bodies share for writing JSON: integers are widened to int64, and maps
 * become objects.
 */
#include "protocol/RequestBody.h"

namespace bodywrite {

Json integer(qint64 value) {
    return Json(static_cast<std::int64_t>(value));
}

Json valueMap(const JSONValueMap& map) {
    Json out = Json::object();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        // A QMap walks its keys in sorted order. Each value writes its own JSON.
        out[it.key().toStdString()] = it.value().toJson();
    }
    return out;
}

} // namespace bodywrite
