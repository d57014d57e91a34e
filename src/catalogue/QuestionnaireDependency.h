#pragma once

#include "protocol/JsonReading.h"

#include <QString>
#include <QStringList>
#include <optional>

// What the answer of another question must be for a question to be shown.
struct QuestionnaireDependencyCondition {
    enum class Kind { equals, notEquals, containsAny };

    Kind kind = Kind::equals;
    QString value;      // the compared text of `equals` and `notEquals`
    QStringList values; // the entries of `containsAny`

    static QuestionnaireDependencyCondition equals(const QString& value);
    static QuestionnaireDependencyCondition notEquals(const QString& value);
    static QuestionnaireDependencyCondition containsAny(const QStringList& values);

    // "equals", "notEquals", "containsAny".
    static QString kindRawValue(Kind kind);

    // Tests the stored answer of the question the dependency names. The answer is trimmed; an
    // absent or blank answer satisfies no condition. Comparisons are case-sensitive and the
    // condition's own texts are taken as they stand.
    bool isSatisfied(const std::optional<QString>& answer) const;

    static QuestionnaireDependencyCondition fromJson(const Json& j);
    Json toJson() const;
    bool operator==(const QuestionnaireDependencyCondition&) const = default;
};

// A condition on the answer of the question `questionId`.
struct QuestionnaireDependency {
    QString questionId;
    QuestionnaireDependencyCondition condition;

    static QuestionnaireDependency fromJson(const Json& j);
    Json toJson() const;
    bool operator==(const QuestionnaireDependency&) const = default;
};
