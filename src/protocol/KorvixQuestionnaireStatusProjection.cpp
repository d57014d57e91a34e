#include "protocol/KorvixQuestionnaireStatusProjection.h"

KorvixQuestionnaireStatusProjection KorvixQuestionnaireStatusProjection::fromJson(const Json& j) {
    const jsonread::Object o(j);
    KorvixQuestionnaireStatusProjection r;
    const QString state = o.required<QString>("state");
    const auto parsedState = questionnaireStatusState::fromRawValue(state);
    if (!parsedState) {
        throw DecodingError("\"state\": unknown value \"" + state.toStdString() + "\"");
    }
    r.state = *parsedState;
    r.slot = o.required<QString>("slot");
    r.answeredQuestionIds = o.required<QStringList>("answered_question_ids");
    r.lastQuestionId = o.optional<QString>("last_question_id");
    r.tsMs = o.required<qint64>("ts_ms");
    return r;
}
