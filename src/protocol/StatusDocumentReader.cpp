// Reads the status document from a `JsonTape`. Each reader here walks its record exactly as the
// record's `fromJson` walks a parsed `Json`: the same keys in the same order, the same types, the
// same defaults and the same error texts, so both read every document alike (the differential
// fuzz target holds them to it). A change to a status record's `fromJson` belongs here too.

#include "protocol/StatusDocumentReader.h"
#include "protocol/JsonTape.h"
#include "protocol/KorvixStatusMessage.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using Value = JsonTape::Value;
using Kind = JsonTape::Kind;

const char* kindName(const Value& value) {
    switch (value.kind()) {
    case Kind::null:
        return "null";
    case Kind::boolean:
        return "bool";
    case Kind::integer:
    case Kind::unsignedInteger:
    case Kind::floating:
        return "number";
    case Kind::string:
        return "string";
    case Kind::array:
        return "array";
    case Kind::object:
        return "object";
    case Kind::key:
        break;
    }
    return "other";
}

[[noreturn]] void typeMismatch(const char* expected, const Value& found) {
    throw DecodingError(std::string("expected ") + expected + ", found " + kindName(found));
}

std::optional<qint64> wholeNumber(const Value& value) {
    const JsonTape::Entry& entry = value.entry();
    switch (entry.kind) {
    case Kind::integer:
        return entry.integer;
    case Kind::unsignedInteger:
        if (entry.unsignedInteger > quint64(std::numeric_limits<qint64>::max())) {
            return std::nullopt;
        }
        return qint64(entry.unsignedInteger);
    case Kind::floating: {
        const double d = entry.floating;
        if (std::isfinite(d) && std::trunc(d) == d && d >= -9223372036854775808.0 &&
            d < 9223372036854775808.0) {
            return qint64(d);
        }
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

double numberValue(const Value& value) {
    const JsonTape::Entry& entry = value.entry();
    switch (entry.kind) {
    case Kind::integer:
        return double(entry.integer);
    case Kind::unsignedInteger:
        return double(entry.unsignedInteger);
    default:
        return entry.floating;
    }
}

template <typename T>
T read(const Value& value);

template <>
QString read<QString>(const Value& value) {
    if (!value.isString()) {
        typeMismatch("string", value);
    }
    return value.qtext();
}

template <>
bool read<bool>(const Value& value) {
    if (value.kind() != Kind::boolean) {
        typeMismatch("bool", value);
    }
    return value.entry().boolean;
}

template <>
qint64 read<qint64>(const Value& value) {
    if (const std::optional<qint64> whole = wholeNumber(value)) {
        return *whole;
    }
    switch (value.kind()) {
    case Kind::unsignedInteger:
        throw DecodingError("number " + std::to_string(value.entry().unsignedInteger) +
                            " does not fit an integer");
    case Kind::floating:
        throw DecodingError("number " + Json(value.entry().floating).dump() +
                            " is not a whole number");
    default:
        typeMismatch("integer", value);
    }
}

template <>
double read<double>(const Value& value) {
    if (!value.isNumber()) {
        typeMismatch("number", value);
    }
    return numberValue(value);
}

template <typename E>
QList<E> readList(const Value& value) {
    if (!value.isArray()) {
        typeMismatch("array", value);
    }
    QList<E> out;
    std::size_t index = 0;
    for (Value element = value.first(); !element.atEnd(value); element = element.next()) {
        try {
            out.append(read<E>(element));
        } catch (const DecodingError& e) {
            throw DecodingError("[" + std::to_string(index) + "]: " + e.what());
        }
        ++index;
    }
    return out;
}

template <>
QStringList read<QStringList>(const Value& value) {
    return readList<QString>(value);
}

// An object's members as the parsed tree holds them: in the order each key first appears, with
// the value it last had (a repeated key keeps its first place and takes its last value).
template <typename Visit>
void forEachMember(const Value& object, Visit visit) {
    std::vector<std::string_view> seen;
    for (Value key = object.first(); !key.atEnd(object); key = key.nextKey()) {
        const std::string_view name = key.text();
        bool repeated = false;
        for (const std::string_view earlier : seen) {
            if (earlier == name) {
                repeated = true;
                break;
            }
        }
        if (repeated) {
            continue;
        }
        seen.push_back(name);
        Value last = key;
        for (Value later = key.nextKey(); !later.atEnd(object); later = later.nextKey()) {
            if (later.text() == name) {
                last = later;
            }
        }
        visit(key, last.keyValue());
    }
}

// The members of one object, read by key, as `jsonread::Object` reads them.
class Object {
public:
    explicit Object(const Value& value) : m_value(value) {
        if (!value.isObject()) {
            typeMismatch("object", value);
        }
    }

    // The member under `key` (its last value when the key repeats), or none.
    std::optional<Value> find(std::string_view key) const {
        std::optional<Value> found;
        for (Value k = m_value.first(); !k.atEnd(m_value); k = k.nextKey()) {
            if (k.text() == key) {
                found = k.keyValue();
            }
        }
        return found;
    }

    template <typename T>
    T required(std::string_view key) const {
        const std::optional<Value> member = find(key);
        if (!member) {
            throw DecodingError("key \"" + std::string(key) + "\" not found");
        }
        if (member->isNull()) {
            throw DecodingError("key \"" + std::string(key) + "\": value is null");
        }
        return readMember<T>(key, *member);
    }

    template <typename T>
    std::optional<T> optional(std::string_view key) const {
        const std::optional<Value> member = find(key);
        if (!member || member->isNull()) {
            return std::nullopt;
        }
        return readMember<T>(key, *member);
    }

    template <typename T>
    T optional(std::string_view key, T fallback) const {
        auto value = optional<T>(key);
        return value ? std::move(*value) : std::move(fallback);
    }

    const Value& value() const { return m_value; }

private:
    template <typename T>
    static T readMember(std::string_view key, const Value& member) {
        try {
            return read<T>(member);
        } catch (const DecodingError& e) {
            throw DecodingError("\"" + std::string(key) + "\": " + e.what());
        }
    }

    Value m_value;
};

template <>
RecordingAgreement read<RecordingAgreement>(const Value& value) {
    return RecordingAgreement(read<QString>(value));
}

template <>
KorvixRecordingStatus read<KorvixRecordingStatus>(const Value& value) {
    const Object o(value);
    KorvixRecordingStatus r;
    r.status = o.required<QString>("status");
    r.acquiring = o.required<bool>("acquiring");
    r.sdOk = o.required<bool>("sd_ok");
    r.finalizeSeq = o.optional<qint64>("finalize_seq");
    r.stale = o.required<bool>("stale");
    r.lastSeenMs = o.optional<qint64>("last_seen_ms");
    r.intent = o.optional<QString>("intent");
    r.deviceActual = o.optional<QString>("device_actual");
    r.agreement = o.optional<RecordingAgreement>("agreement");
    r.intentAtMs = o.optional<qint64>("intent_at_ms");
    r.deviceSummaryAtMs = o.optional<qint64>("device_summary_at_ms");
    return r;
}

template <>
KorvixStudyInfoReadiness read<KorvixStudyInfoReadiness>(const Value& value) {
    const Object o(value);
    KorvixStudyInfoReadiness r;
    r.dataComplete = o.optional<bool>("data_complete", false);
    r.missingFields = o.optional<QStringList>("missing_fields", {});
    r.provisioningStatus = o.optional<QString>("provisioning_status", QStringLiteral("unknown"));
    r.canStartRecording = o.optional<bool>("can_start_recording", false);
    r.blockingReason = o.optional<QString>("blocking_reason");
    r.blockingMessage = o.optional<QString>("blocking_message");
    r.deviceId = o.optional<qint64>("device_id");
    r.verifiedAtMs = o.optional<qint64>("verified_at_ms");
    r.lastErrorCode = o.optional<QString>("last_error_code");
    r.lastErrorMessage = o.optional<QString>("last_error_message");
    return r;
}

// Scalars as text, as `LossyStringValue` reads them; none for null, arrays and objects.
std::optional<QString> lossyText(const Value& value) {
    switch (value.kind()) {
    case Kind::string:
        return value.qtext();
    case Kind::integer:
    case Kind::unsignedInteger:
    case Kind::floating: {
        if (const std::optional<qint64> whole = wholeNumber(value)) {
            return QString::number(*whole);
        }
        char buffer[64];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, numberValue(value));
        return QString::fromLatin1(buffer, result.ptr - buffer);
    }
    case Kind::boolean:
        return value.entry().boolean ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return std::nullopt;
    }
}

KorvixWearer::Metadata readMetadata(const Value& value) {
    if (!value.isObject()) {
        typeMismatch("object", value);
    }
    KorvixWearer::Metadata out;
    forEachMember(value, [&](const Value& key, const Value& member) {
        if (std::optional<QString> text = lossyText(member)) {
            out.append({key.qtext(), std::move(*text)});
        }
    });
    return out;
}

template <>
KorvixWearer read<KorvixWearer>(const Value& value) {
    const Object o(value);
    KorvixWearer r;
    r.wearerId = o.optional<QString>("wearer_id");
    r.wearerName = o.optional<QString>("wearer_name", QString());
    r.profileImageDataUrl = o.optional<QString>("profile_image_data_url");
    r.queuePosition = o.optional<qint64>("queue_position");
    r.studyId = o.optional<QString>("study_id");
    r.participantUid = o.optional<QString>("participant_uid");
    r.electrodeDistanceCm = o.optional<double>("electrode_distance_cm");
    r.studyInfoReadiness = o.optional<KorvixStudyInfoReadiness>("study_info_readiness");
    if (const std::optional<Value> metadata = o.find("metadata"); metadata && !metadata->isNull()) {
        try {
            r.metadata = readMetadata(*metadata);
        } catch (const DecodingError& e) {
            throw DecodingError(std::string("\"metadata\": ") + e.what());
        }
    }
    return r;
}

template <>
KorvixQuestionnairePayload read<KorvixQuestionnairePayload>(const Value& value) {
    const Object o(value);
    const auto slot = o.optional<QString>("slot");
    const auto questionnaireId = o.optional<QString>("questionnaire_id");
    const auto status = o.optional<QString>("status");

    if (slot || questionnaireId || status) {
        KorvixQuestionnairePayload r;
        r.slot = slot ? slot : questionnaireId;
        r.questionnaireId = questionnaireId ? questionnaireId : slot;
        r.status = status;
        r.participantId = o.optional<QString>("participant_id");
        r.participantName = o.optional<QString>("participant_name");
        r.startedAtMs = o.optional<qint64>("started_at_ms");
        r.updatedAtMs = o.optional<qint64>("updated_at_ms");
        r.completedAtMs = o.optional<qint64>("completed_at_ms");
        return r;
    }

    // Several records keyed by slot, as the record's own reader picks among them.
    QList<KorvixQuestionnairePayload> candidates;
    forEachMember(value, [&](const Value& key, const Value& member) {
        if (!member.isObject()) {
            return;
        }
        KorvixQuestionnairePayload candidate;
        try {
            candidate = read<KorvixQuestionnairePayload>(member);
        } catch (const DecodingError&) {
            return;
        }
        const QString name = key.qtext();
        if (!candidate.slot) {
            candidate.slot = name;
        }
        if (!candidate.questionnaireId) {
            candidate.questionnaireId = name;
        }
        candidates.append(std::move(candidate));
    });
    return KorvixQuestionnairePayload::preferredPayload(candidates)
        .value_or(KorvixQuestionnairePayload{});
}

template <>
KorvixQuestionnaireStatusProjection read<KorvixQuestionnaireStatusProjection>(const Value& value) {
    const Object o(value);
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

template <>
KorvixPresentationStatus read<KorvixPresentationStatus>(const Value& value) {
    const Object o(value);
    KorvixPresentationStatus r;
    r.startedMs = o.required<qint64>("started_ms");
    r.durationSeconds = o.required<qint64>("duration_seconds");
    r.endsMs = o.required<qint64>("ends_ms");
    r.source = o.optional<QString>("source");
    return r;
}

template <>
KorvixDevice read<KorvixDevice>(const Value& value) {
    const Object o(value);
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

template <>
KorvixParticipant read<KorvixParticipant>(const Value& value) {
    const Object o(value);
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

template <>
QList<KorvixDevice> read<QList<KorvixDevice>>(const Value& value) {
    return readList<KorvixDevice>(value);
}

template <>
QList<KorvixParticipant> read<QList<KorvixParticipant>>(const Value& value) {
    return readList<KorvixParticipant>(value);
}

template <>
KorvixControlState read<KorvixControlState>(const Value& value) {
    const Object o(value);
    KorvixControlState r;
    r.participants = o.optional<QList<KorvixParticipant>>("participants");
    return r;
}

template <>
KorvixStatusMessage read<KorvixStatusMessage>(const Value& value) {
    const Object o(value);
    KorvixStatusMessage r;
    r.kind = o.optional<QString>("kind", QStringLiteral("ingress.status"));
    r.apiVersion = o.optional<QString>("api_version");
    r.tsMs = o.optional<qint64>("ts_ms");
    r.devices = o.required<QList<KorvixDevice>>("devices");
    r.participants = o.optional<QList<KorvixParticipant>>("participants");
    if (!r.participants) {
        if (const auto control = o.optional<KorvixControlState>("control")) {
            r.participants = control->participants;
        }
    }
    return r;
}

} // namespace

Decoded<MessageEnvelope> readFrameKind(const JsonTape& tape) {
    try {
        return Decoded<MessageEnvelope>(
            MessageEnvelope{Object(tape.root()).required<QString>("kind")});
    } catch (const DecodingError& e) {
        return Decoded<MessageEnvelope>::failure(QString::fromStdString(e.what()));
    }
}

Decoded<KorvixStatusMessage> readStatusDocument(const JsonTape& tape) {
    try {
        return Decoded<KorvixStatusMessage>(read<KorvixStatusMessage>(tape.root()));
    } catch (const DecodingError& e) {
        return Decoded<KorvixStatusMessage>::failure(QString::fromStdString(e.what()));
    }
}

Decoded<KorvixStatusMessage> readStatusDocument(QByteArrayView bytes) {
    JsonTape& tape = JsonTape::threadTape();
    try {
        tape.read(bytes);
    } catch (const DecodingError& e) {
        return Decoded<KorvixStatusMessage>::failure(QString::fromStdString(e.what()));
    }
    return readStatusDocument(tape);
}

template <>
Decoded<KorvixStatusMessage> decodeJson<KorvixStatusMessage>(QByteArrayView bytes) {
    return readStatusDocument(bytes);
}
