#pragma once

#include "protocol/JsonReading.h"

#include <QString>
#include <optional>

// Any scalar read as text (strings unchanged, numbers in their shortest decimal text, Booleans
// as "true"/"false"); null, arrays and objects give an absent value. Never fails.
struct LossyStringValue {
    std::optional<QString> value;

    static LossyStringValue fromJson(const Json& j);
};
