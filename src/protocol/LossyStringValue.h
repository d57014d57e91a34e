#pragma once

#include "protocol/JsonReading.h"

#include <QString>
#include <optional>

// Any scalar read as text (strings unchanged, numbers in their shortest decimal text, Booleans
// as "true"/"false"); null, arrays and objects give an absent value. Never fails.
struct LossyStringValue {
    std::optional<QString> value;

    // Reads the record through any view of a parsed value (see `jsonread::TreeView`).
    template <typename View>
    static LossyStringValue readFrom(const View& value);
    static LossyStringValue fromJson(const Json& j);
};
