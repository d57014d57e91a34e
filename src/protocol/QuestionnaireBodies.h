#pragma once

#include "protocol/KorvixClient.h"
#include "protocol/RequestBody.h"

#include <QString>
#include <QStringList>
#include <optional>

// The answers of one completed questionnaire. Korvix expects "client" fourth, after the
// questionnaire's id and status, whatever the order of the fields here.
struct QuestionnaireBody {
    JSONValueMap questionnaire;
    KorvixClient client;
    std::optional<QString> questionnaireId;
    std::optional<QString> status;
    std::optional<QString> idempotencyKey;

    Json toJson() const;
};

// How far a questionnaire being answered has got.
struct QuestionnaireStatusBody {
    QString slot;
    QString state;
    QStringList answeredQuestionIds;
    std::optional<QString> lastQuestionId;
    std::optional<QString> errorCode;
    std::optional<QString> errorMessage;
    QString idempotencyKey;
    QString source;
    KorvixClient client;

    Json toJson() const;
};
