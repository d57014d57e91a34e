#include "protocol/KorvixWearer.h"

#include "protocol/LossyStringValue.h"

namespace {

// Scalars become text; members that are null, arrays or objects are dropped rather than failing
// the wearer, since Korvix fills this map with whatever its operators typed.
KorvixWearer::Metadata readMetadata(const Json& j) {
    if (!j.is_object()) {
        jsonread::typeMismatch("object", j);
    }
    KorvixWearer::Metadata out;
    for (const auto& [key, member] : j.get_ref<const Json::object_t&>()) {
        auto value = LossyStringValue::fromJson(member).value;
        if (value) {
            out.append({QString::fromStdString(key), std::move(*value)});
        }
    }
    return out;
}

} // namespace

std::optional<QString> KorvixWearer::lookup(const std::optional<Metadata>& metadata,
                                            QStringView key) {
    if (metadata) {
        for (const auto& [name, value] : *metadata) {
            if (name == key) {
                return value;
            }
        }
    }
    return std::nullopt;
}

KorvixWearer KorvixWearer::fromJson(const Json& j) {
    const jsonread::Object o(j);
    KorvixWearer r;
    r.wearerId = o.optional<QString>("wearer_id");
    r.wearerName = o.optional<QString>("wearer_name", QString());
    r.profileImageDataUrl = o.optional<QString>("profile_image_data_url");
    r.queuePosition = o.optional<qint64>("queue_position");
    r.studyId = o.optional<QString>("study_id");
    r.participantUid = o.optional<QString>("participant_uid");
    r.electrodeDistanceCm = o.optional<double>("electrode_distance_cm");
    r.studyInfoReadiness = o.optional<KorvixStudyInfoReadiness>("study_info_readiness");
    if (const Json* metadata = o.find("metadata"); metadata != nullptr && !metadata->is_null()) {
        try {
            r.metadata = readMetadata(*metadata);
        } catch (const DecodingError& e) {
            throw DecodingError(std::string("\"metadata\": ") + e.what());
        }
    }
    return r;
}
