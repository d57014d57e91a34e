#pragma once

#include "protocol/JsonReading.h"
#include "protocol/KorvixStudyInfoReadiness.h"

#include <QList>
#include <QString>
#include <optional>
#include <utility>

// Who wears a device, as Korvix attaches it to a device, a participant or a wearer reply.
struct KorvixWearer {
    // Free key/value information (participant code, emoji, picture, ...) in document order.
    using Metadata = QList<std::pair<QString, QString>>;

    std::optional<QString> wearerId;
    QString wearerName;
    std::optional<QString> profileImageDataUrl;
    std::optional<qint64> queuePosition;
    std::optional<QString> studyId;
    std::optional<QString> participantUid;
    std::optional<double> electrodeDistanceCm;
    std::optional<KorvixStudyInfoReadiness> studyInfoReadiness;
    std::optional<Metadata> metadata;

    // The metadata value under `key`, if any.
    std::optional<QString> metadataValue(QStringView key) const { return lookup(metadata, key); }
    static std::optional<QString> lookup(const std::optional<Metadata>& metadata, QStringView key);

    bool operator==(const KorvixWearer&) const = default;
    // Reads the record through any view of a parsed value (see `jsonread::TreeView`).
    template <typename View>
    static KorvixWearer readFrom(const View& value);
    static KorvixWearer fromJson(const Json& j);
};
