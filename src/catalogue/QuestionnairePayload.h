#pragma once

#include "catalogue/QuestionnaireQuestion.h"
#include "catalogue/QuestionnaireTextMap.h"
#include "protocol/JsonReading.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// One questionnaire of a document.
struct QuestionnairePayloadSlot {
    QString id;
    QString title;
    std::optional<QString> introText;
    // Explanation texts keyed by the section names the questions give.
    std::optional<QuestionnaireTextMap> explainerMap;
    QList<QuestionnaireQuestion> questions;

    static QuestionnairePayloadSlot fromJson(const Json& j);
    Json toJson() const;
    bool operator==(const QuestionnairePayloadSlot&) const = default;
};

// One language's questionnaire document, as published and as kept in the cache file. Read with
// `decodeJson<QuestionnairePayload>`; written with `encodeJson(toJson(),
// JsonLayout::prettySorted)`.
struct QuestionnairePayload {
    qint64 version = 0;
    QString language;
    QString title;
    std::optional<QDateTime> fetchedAt; // UTC, whole seconds
    // The document's "slots" (the word itself is a Qt keyword macro).
    QList<QuestionnairePayloadSlot> slotList;

    static QuestionnairePayload fromJson(const Json& j);
    Json toJson() const;
    bool operator==(const QuestionnairePayload&) const = default;
};
