#pragma once

#include "protocol/JsonReading.h"
#include "protocol/KorvixQuestionnaireStatusState.h"

#include <QString>
#include <QStringList>
#include <optional>

// Korvix's view of the questionnaire progress the app reported.
struct KorvixQuestionnaireStatusProjection {
    KorvixQuestionnaireStatusState state = KorvixQuestionnaireStatusState::inProgress;
    QString slot;
    QStringList answeredQuestionIds;
    std::optional<QString> lastQuestionId;
    qint64 tsMs = 0;

    bool operator==(const KorvixQuestionnaireStatusProjection&) const = default;
    // Reads the record through any view of a parsed value (see `jsonread::TreeView`).
    template <typename View>
    static KorvixQuestionnaireStatusProjection readFrom(const View& value);
    static KorvixQuestionnaireStatusProjection fromJson(const Json& j);
};
