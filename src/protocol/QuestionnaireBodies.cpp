/*
 * Builds the JSON bodies for sending a completed questionnaire and a questionnaire's progress.
 * Optional fields are written only when set, and each body embeds the client's own JSON.
 */
#include "protocol/QuestionnaireBodies.h"

using jsonwrite::putOptional;

Json QuestionnaireBody::toJson() const {
    Json o = Json::object();
    // The answers go out as one map value through the request-body writer.
    o["questionnaire"] = bodywrite::valueMap(questionnaire);
    putOptional(o, "questionnaire_id", questionnaireId, jsonwrite::string);
    putOptional(o, "status", status, jsonwrite::string);
    o["client"] = client.toJson();
    putOptional(o, "idempotency_key", idempotencyKey, jsonwrite::string);
    return o;
}

Json QuestionnaireStatusBody::toJson() const {
    Json o = Json::object();
    o["slot"] = jsonwrite::string(slot);
    o["state"] = jsonwrite::string(state);
    o["answered_question_ids"] = jsonwrite::stringList(answeredQuestionIds);
    putOptional(o, "last_question_id", lastQuestionId, jsonwrite::string);
    putOptional(o, "error_code", errorCode, jsonwrite::string);
    putOptional(o, "error_message", errorMessage, jsonwrite::string);
    // Unlike the answers body, the progress body always sends its idempotency key, source and
    // client.
    o["idempotency_key"] = jsonwrite::string(idempotencyKey);
    o["source"] = jsonwrite::string(source);
    o["client"] = client.toJson();
    return o;
}
