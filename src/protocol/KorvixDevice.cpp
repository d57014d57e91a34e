#include "protocol/KorvixDevice.h"

QString KorvixDevice::displayName() const {
    const QString trimmed = alias.value_or(QString()).trimmed();
    if (!trimmed.isEmpty()) {
        return trimmed;
    }
    return QStringLiteral("Device ") + QString::number(deviceId);
}

KorvixDevice KorvixDevice::fromJson(const Json& j) {
    const jsonread::Object o(j);
    KorvixDevice r;
    r.deviceId = o.required<qint64>("device_id");
    r.alias = o.optional<QString>("alias");
    r.battery = o.optional<qint64>("battery");
    r.recordingStatus = o.optional<KorvixRecordingStatus>("recording_status");
    r.quality = o.optional<qint64>("quality");
    r.hrBpm = o.optional<qint64>("hr_bpm");
    r.phaseStatus = o.optional<QString>("phase_status");
    r.mainConfirmedMs = o.optional<qint64>("main_confirmed_ms");
    r.updatedMs = o.optional<qint64>("updated_ms");
    r.wearer = o.optional<KorvixWearer>("wearer");
    r.questionnaire = o.optional<KorvixQuestionnairePayload>("questionnaire");
    r.questionnaireProgress = o.optional<KorvixQuestionnairePayload>("questionnaire_progress");
    r.questionnaireStatus = o.optional<KorvixQuestionnaireStatusProjection>("questionnaire_status");
    r.presentation = o.optional<KorvixPresentationStatus>("presentation");
    return r;
}
