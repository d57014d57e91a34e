#pragma once

#include "protocol/KorvixClient.h"
#include "protocol/RequestBody.h"

#include <QString>
#include <optional>

// Study information sent along with a wearer.
struct StudyInfoInput {
    std::optional<QString> comment;
    std::optional<QString> electrodeDistance;

    Json toJson() const;
};

// The assignment of a wearer to a device, or its clearing (empty id and name, nothing else).
struct DeviceWearerBody {
    std::optional<QString> participantId;
    std::optional<QString> wearerId;
    QString wearerName;
    std::optional<QString> profileImageDataUrl;
    std::optional<QString> pictureDataUrl;
    std::optional<QString> profileImageUrl;
    std::optional<float> electrodeDistanceCm;
    std::optional<qint64> queuePosition;
    std::optional<QString> stage;
    std::optional<QString> studyId;
    std::optional<StudyInfoInput> studyInfo;
    std::optional<JSONValueMap> metadata;
    KorvixClient client;
    QString idempotencyKey;

    Json toJson() const;
};
