#include "protocol/LossyStringValue.h"

#include <charconv>

LossyStringValue LossyStringValue::fromJson(const Json& j) {
    switch (j.type()) {
    case Json::value_t::string:
        return {jsonread::read<QString>(j)};
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: {
        if (const std::optional<qint64> whole = jsonread::wholeNumber(j)) {
            return {QString::number(*whole)};
        }
        // not a whole number in range: its shortest round-trip text
        char buffer[64];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, j.get<double>());
        return {QString::fromLatin1(buffer, result.ptr - buffer)};
    }
    case Json::value_t::boolean:
        return {j.get<bool>() ? QStringLiteral("true") : QStringLiteral("false")};
    default:
        return {};
    }
}
