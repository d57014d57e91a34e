#pragma once

#include "protocol/DeviceWearerBody.h"
#include "protocol/RequestBody.h"
#include "store/Phase.h"

#include <QString>
#include <optional>

// What `ZubKorvixService::updateWearer` assigns to a device: the wearer and the participant
// details Korvix keeps with it. Fields in the order the assignment takes them.
struct WearerUpdate {
    qint64 deviceId = 0;
    // The caller's identifier of the participant: the local participant's UUID text (the
    // settings card passes the code it holds). Sent as the participant id when there is no
    // better one, and reported as "vantaline_participant_uuid" when it differs from the id sent.
    QString participantCode;
    QString wearerName;
    std::optional<qint64> queuePosition;
    std::optional<Phase> stage;
    // The participant's study code; preferred as the participant id sent.
    std::optional<QString> participantId;
    std::optional<QString> profileImageDataUrl;
    // Further metadata; also searched for a participant id.
    std::optional<JSONValueMap> metadata;
    std::optional<float> electrodeDistanceCm;
    std::optional<QString> studyId;
    std::optional<StudyInfoInput> studyInfo;
};
