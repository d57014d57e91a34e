/*
 * Reads Korvix's echo of the questionnaire progress the app reported, through either JSON view.
 * The state must be one of the exact raw values that `questionnaireStatusState` knows.
 */
#include "protocol/KorvixQuestionnaireStatusProjection.h"

#include "protocol/JsonElementView.h"

template <typename View>
KorvixQuestionnaireStatusProjection
KorvixQuestionnaireStatusProjection::readFrom(const View& value) {
    const jsonread::ObjectView<View> o(value);
    KorvixQuestionnaireStatusProjection r;
    const QString state = o.template required<QString>("state");
    const auto parsedState = questionnaireStatusState::fromRawValue(state);
    // Unlike the lenient status words of `KorvixQuestionnairePayload`, a state word that is
    // unknown or cased differently, such as "Submitted", ends the read with a `DecodingError` that
    // names the value.
    if (!parsedState) {
        throw DecodingError("\"state\": unknown value \"" + state.toStdString() + "\"");
    }
    r.state = *parsedState;
    r.slot = o.template required<QString>("slot");
    // The answered ids are required, but an empty list is still a valid value.
    r.answeredQuestionIds = o.template required<QStringList>("answered_question_ids");
    r.lastQuestionId = o.template optional<QString>("last_question_id");
    r.tsMs = o.template required<qint64>("ts_ms");
    return r;
}

KorvixQuestionnaireStatusProjection KorvixQuestionnaireStatusProjection::fromJson(const Json& j) {
    return readFrom(jsonread::TreeView(j));
}

template KorvixQuestionnaireStatusProjection
KorvixQuestionnaireStatusProjection::readFrom(const jsonread::TreeView&);
template KorvixQuestionnaireStatusProjection
KorvixQuestionnaireStatusProjection::readFrom(const jsonread::ElementView&);
