/*
 * Builds, tests and converts to and from JSON the condition that one question's answer must meet
 * for another question to be shown. `kindRawValue` gives the word of each kind, and both
 * `fromJson` and `toJson` use it, so reading and writing use the same words. A dependency pairs a
 * question id with one condition and leaves the condition's JSON to the condition.
 */
#include "catalogue/QuestionnaireDependency.h"

#include "protocol/JsonWriting.h"

QuestionnaireDependencyCondition QuestionnaireDependencyCondition::equals(const QString& value) {
    return {Kind::equals, value, {}};
}

QuestionnaireDependencyCondition QuestionnaireDependencyCondition::notEquals(const QString& value) {
    return {Kind::notEquals, value, {}};
}

QuestionnaireDependencyCondition
QuestionnaireDependencyCondition::containsAny(const QStringList& values) {
    return {Kind::containsAny, {}, values};
}

QString QuestionnaireDependencyCondition::kindRawValue(Kind kind) {
    switch (kind) {
    case Kind::equals:
        return QStringLiteral("equals");
    case Kind::notEquals:
        return QStringLiteral("notEquals");
    case Kind::containsAny:
        return QStringLiteral("containsAny");
    }
    Q_UNREACHABLE();
}

bool QuestionnaireDependencyCondition::isSatisfied(const std::optional<QString>& answer) const {
    // An absent answer and an all-blank one both end up empty here, so the early return below also
    // makes `notEquals` fail for them.
    const QString trimmed = answer ? answer->trimmed() : QString();
    if (trimmed.isEmpty()) {
        return false;
    }
    // Example: with value "yes", the answer " no " is trimmed to "no", which satisfies `notEquals`
    // and fails `equals`.
    switch (kind) {
    case Kind::equals:
        return trimmed == value;
    case Kind::notEquals:
        return trimmed != value;
    case Kind::containsAny:
        for (const QString& entry : values) {
            // This is a substring test, not a whole-entry match: the answer "red, blue" satisfies
            // entries {"blue"}, and so does "blueish".
            if (trimmed.contains(entry, Qt::CaseSensitive)) {
                return true;
            }
        }
        return false;
    }
    Q_UNREACHABLE();
}

QuestionnaireDependencyCondition QuestionnaireDependencyCondition::fromJson(const Json& j) {
    const jsonread::Object o(j);
    const QString type = o.required<QString>("type");
    // The kind is found by comparing against `kindRawValue`, so a new `Kind` must be added both to
    // this list and to that switch.
    for (const Kind kind : {Kind::equals, Kind::notEquals, Kind::containsAny}) {
        if (type != kindRawValue(kind)) {
            continue;
        }
        // Only `containsAny` reads "value" as a list of strings; the other two kinds read it as a
        // single string.
        if (kind == Kind::containsAny) {
            return containsAny(o.required<QStringList>("value"));
        }
        return {kind, o.required<QString>("value"), {}};
    }
    // An unknown condition word fails the whole document; unknown question types, by contrast,
    // fall back to `open`.
    throw DecodingError("\"type\": unknown condition \"" + type.toStdString() + "\"");
}

Json QuestionnaireDependencyCondition::toJson() const {
    Json j = Json::object();
    j["type"] = jsonwrite::string(kindRawValue(kind));
    // Only the field that belongs to the kind is written, so `values` on an `equals` condition is
    // not kept through a round trip.
    if (kind == Kind::containsAny) {
        j["value"] = jsonwrite::stringList(values);
    } else {
        j["value"] = jsonwrite::string(value);
    }
    return j;
}

QuestionnaireDependency QuestionnaireDependency::fromJson(const Json& j) {
    const jsonread::Object o(j);
    QuestionnaireDependency d;
    d.questionId = o.required<QString>("questionId");
    d.condition = o.required<QuestionnaireDependencyCondition>("condition");
    return d;
}

Json QuestionnaireDependency::toJson() const {
    Json j = Json::object();
    j["questionId"] = jsonwrite::string(questionId);
    j["condition"] = condition.toJson();
    return j;
}
