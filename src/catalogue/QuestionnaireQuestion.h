#pragma once

#include "catalogue/QuestionnaireDependency.h"
#include "catalogue/QuestionnaireQuestionType.h"
#include "catalogue/QuestionnaireTextMap.h"
#include "protocol/JsonReading.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The labels of the two ends of a scale; in JSON the array [low, high].
struct QuestionnaireRangeLabel {
    QString low;
    QString high;

    bool operator==(const QuestionnaireRangeLabel&) const = default;
};

// One question of a questionnaire document.
struct QuestionnaireQuestion {
    QString id;
    QString text;
    std::optional<QString> stem;
    std::optional<QString> infoTitle;
    std::optional<QString> infoBody;
    std::optional<QString> validation;
    std::optional<QString> section;
    std::optional<QString> notes;
    // An unknown "type" word is read as `open` (and so written back as "open").
    QuestionnaireQuestionType type = QuestionnaireQuestionType::open;
    // Kept whole whatever its length; only a pair of numbers becomes a question's scale.
    std::optional<QList<double>> range;
    std::optional<QuestionnaireRangeLabel> rangeLabels;
    std::optional<QStringList> options;
    std::optional<QList<QuestionnaireDependency>> dependencies;
    std::optional<QuestionnaireTextMap> answerFields;

    static QuestionnaireQuestion fromJson(const Json& j);
    Json toJson() const;
    // Every field; range bounds compare as numbers (-0 equals 0), not as QList's bit patterns.
    bool operator==(const QuestionnaireQuestion& other) const;
};
