/*
 * Names a device for display and reads a device record field by field from a view of a parsed
 * value; device_id is the only required field. readFrom is a template defined here and
 * instantiated below for the two view types. fromJson reads a Json tree through TreeView.
 */
#include "protocol/KorvixDevice.h"

#include "protocol/JsonElementView.h"

QString KorvixDevice::displayName() const {
    // An alias of only whitespace counts as absent: alias "  " on device 7 gives "Device 7", and
    // alias " Stage " gives "Stage".
    const QString trimmed = alias.value_or(QString()).trimmed();
    if (!trimmed.isEmpty()) {
        return trimmed;
    }
    return QStringLiteral("Device ") + QString::number(deviceId);
}

template <typename View>
KorvixDevice KorvixDevice::readFrom(const View& value) {
    // The template keyword on each call is needed because the object view's type depends on View.
    const jsonread::ObjectView<View> o(value);
    KorvixDevice r;
    r.deviceId = o.template required<qint64>("device_id");
    r.alias = o.template optional<QString>("alias");
    r.battery = o.template optional<qint64>("battery");
    r.recordingStatus = o.template optional<KorvixRecordingStatus>("recording_status");
    r.quality = o.template optional<qint64>("quality");
    r.hrBpm = o.template optional<qint64>("hr_bpm");
    r.phaseStatus = o.template optional<QString>("phase_status");
    r.mainConfirmedMs = o.template optional<qint64>("main_confirmed_ms");
    r.updatedMs = o.template optional<qint64>("updated_ms");
    r.wearer = o.template optional<KorvixWearer>("wearer");
    r.questionnaire = o.template optional<KorvixQuestionnairePayload>("questionnaire");
    r.questionnaireProgress =
        o.template optional<KorvixQuestionnairePayload>("questionnaire_progress");
    r.questionnaireStatus =
        o.template optional<KorvixQuestionnaireStatusProjection>("questionnaire_status");
    r.presentation = o.template optional<KorvixPresentationStatus>("presentation");
    return r;
}

KorvixDevice KorvixDevice::fromJson(const Json& j) {
    return readFrom(jsonread::TreeView(j));
}

// These instantiations are what other files link against, since the template body is only in this
// file.
template KorvixDevice KorvixDevice::readFrom(const jsonread::TreeView&);
template KorvixDevice KorvixDevice::readFrom(const jsonread::ElementView&);
