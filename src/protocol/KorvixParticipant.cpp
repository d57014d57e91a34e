#include "protocol/KorvixParticipant.h"

KorvixParticipant KorvixParticipant::fromJson(const Json& j) {
    const jsonread::Object o(j);
    KorvixParticipant r;
    r.deviceId = o.required<qint64>("device_id");
    r.stage = o.required<QString>("stage");
    r.mainConfirmedMs = o.optional<qint64>("main_confirmed_ms");
    r.updatedMs = o.optional<qint64>("updated_ms");
    r.wearer = o.optional<KorvixWearer>("wearer");
    r.studyInfoReadiness = o.optional<KorvixStudyInfoReadiness>("study_info_readiness");
    r.questionnaire = o.optional<KorvixQuestionnairePayload>("questionnaire");
    r.questionnaireProgress = o.optional<KorvixQuestionnairePayload>("questionnaire_progress");
    r.questionnaireStatus = o.optional<KorvixQuestionnaireStatusProjection>("questionnaire_status");
    r.presentation = o.optional<KorvixPresentationStatus>("presentation");
    return r;
}
