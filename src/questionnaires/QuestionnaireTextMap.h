#pragma once

#include "protocol/JsonReading.h"

#include <QMap>
#include <QString>
#include <optional>
#include <string_view>

// A JSON object whose values are all strings ("explainerMap", "answerFields").
using QuestionnaireTextMap = QMap<QString, QString>;

namespace questionnaireTextMap {

// The map under `key`, none when the key is missing or null; throws DecodingError when the value
// is not an object or one of its values is not a string.
std::optional<QuestionnaireTextMap> readOptional(const jsonread::Object& object,
                                                 std::string_view key);
Json toJson(const QuestionnaireTextMap& map);

} // namespace questionnaireTextMap
