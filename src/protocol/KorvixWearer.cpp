/*
 * Reads a wearer record through any parsed-value view and looks up values in its free-form
 * metadata. Each metadata member goes through `LossyStringValue`, so scalars of any type survive
 * as text and other members drop out, keeping document order. A failure while reading metadata is
 * rethrown with a "metadata" prefix, so the message names the key.
 */
#include "protocol/KorvixWearer.h"

#include "protocol/JsonElementView.h"

#include "protocol/LossyStringValue.h"

namespace {

// Scalars become text; members that are null, arrays or objects are dropped rather than failing
// the wearer, since Korvix fills this map with whatever its operators typed.
template <typename View>
KorvixWearer::Metadata readMetadata(const View& value) {
    // A metadata value that is not an object is reported as a type mismatch instead of being read.
    if (value.kind() != jsonread::ValueKind::object) {
        jsonread::typeMismatch("object", value.kind());
    }
    KorvixWearer::Metadata out;
    value.forEachMember([&](std::string_view key, const View& member) {
        // `LossyStringValue` never fails; an absent value marks a null, array or object member,
        // which is skipped.
        auto text = LossyStringValue::readFrom(member).value;
        if (text) {
            // The key is copied out of its `string_view` as UTF-8, with its length given
            // explicitly.
            out.append({QString::fromUtf8(key.data(), qsizetype(key.size())), std::move(*text)});
        }
    });
    return out;
}

} // namespace

std::optional<QString> KorvixWearer::lookup(const std::optional<Metadata>& metadata,
                                            QStringView key) {
    if (metadata) {
        // Scans in document order, so with duplicate keys the first one wins; absent metadata
        // gives no value.
        for (const auto& [name, value] : *metadata) {
            if (name == key) {
                return value;
            }
        }
    }
    return std::nullopt;
}

template <typename View>
KorvixWearer KorvixWearer::readFrom(const View& value) {
    const jsonread::ObjectView<View> o(value);
    KorvixWearer r;
    r.wearerId = o.template optional<QString>("wearer_id");
    // A missing name reads as an empty string rather than as no value.
    r.wearerName = o.template optional<QString>("wearer_name", QString());
    r.profileImageDataUrl = o.template optional<QString>("profile_image_data_url");
    r.queuePosition = o.template optional<qint64>("queue_position");
    r.studyId = o.template optional<QString>("study_id");
    r.participantUid = o.template optional<QString>("participant_uid");
    r.electrodeDistanceCm = o.template optional<double>("electrode_distance_cm");
    r.studyInfoReadiness = o.template optional<KorvixStudyInfoReadiness>("study_info_readiness");
    // An explicit null "metadata" is treated like an absent one and leaves `metadata` unset, not
    // an empty list.
    if (const std::optional<View> metadata = o.member("metadata");
        metadata && metadata->kind() != jsonread::ValueKind::null) {
        try {
            r.metadata = readMetadata(*metadata);
        } catch (const DecodingError& e) {
            // Prefixes the key to the reader's message, giving e.g. "\"metadata\": " followed by
            // the original text.
            throw DecodingError(std::string("\"metadata\": ") + e.what());
        }
    }
    return r;
}

KorvixWearer KorvixWearer::fromJson(const Json& j) {
    return readFrom(jsonread::TreeView(j));
}

template KorvixWearer KorvixWearer::readFrom(const jsonread::TreeView&);
template KorvixWearer KorvixWearer::readFrom(const jsonread::ElementView&);
