/*
 * Reads a participant record through either JSON view. `readFrom` is a template compiled for both
 * the tree view and the element view, so both parsers read through one field list, and `fromJson`
 * only wraps a parsed tree in a `TreeView`.
 */
#include "protocol/KorvixParticipant.h"

#include "protocol/JsonElementView.h"

template <typename View>
KorvixParticipant KorvixParticipant::readFrom(const View& value) {
    const jsonread::ObjectView<View> o(value);
    KorvixParticipant r;
    // Only "device_id" and "stage" are read with `required`; every timestamp and nested record is
    // optional and stays empty when its key is absent.
    r.deviceId = o.template required<qint64>("device_id");
    r.stage = o.template required<QString>("stage");
    r.mainConfirmedMs = o.template optional<qint64>("main_confirmed_ms");
    r.updatedMs = o.template optional<qint64>("updated_ms");
    r.wearer = o.template optional<KorvixWearer>("wearer");
    r.studyInfoReadiness = o.template optional<KorvixStudyInfoReadiness>("study_info_readiness");
    r.questionnaire = o.template optional<KorvixQuestionnairePayload>("questionnaire");
    r.questionnaireProgress =
        o.template optional<KorvixQuestionnairePayload>("questionnaire_progress");
    r.questionnaireStatus =
        o.template optional<KorvixQuestionnaireStatusProjection>("questionnaire_status");
    r.presentation = o.template optional<KorvixPresentationStatus>("presentation");
    return r;
}

KorvixParticipant KorvixParticipant::fromJson(const Json& j) {
    return readFrom(jsonread::TreeView(j));
}

// `readFrom` is defined only in this file, so these explicit instantiations are the only view
// types that link.
template KorvixParticipant KorvixParticipant::readFrom(const jsonread::TreeView&);
template KorvixParticipant KorvixParticipant::readFrom(const jsonread::ElementView&);
