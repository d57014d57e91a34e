#pragma once

#include "protocol/JSONValue.h"
#include "protocol/KorvixDevice.h"
#include "protocol/KorvixParticipant.h"
#include "protocol/KorvixStatusMessage.h"
#include "protocol/ParticipantReference.h"
#include "protocol/RecordingAvailability.h"
#include "service/KorvixServiceInterface.h"

#include <QList>
#include <QString>
#include <optional>

class Answer;

// The rules that read Korvix's status about devices and the participants on them, and that make
// the ids and metadata a wearer update sends. Plain functions of their arguments; where a local
// participant is meant, its `ParticipantReference` (the caller's identifier as `participantId`,
// the study code as `participantCode`).
namespace deviceRules {

// The devices of a status that a new participant may take, sorted for display.
QList<KorvixDevice> availableDevices(const KorvixStatusMessage& status);
// By display name, numbers inside names compared by value; equal names by device id.
void sortDevicesForDisplay(QList<KorvixDevice>& devices);

// The participant id a wearer update sends: the study code, else an id found in the metadata,
// else the caller's identifier; trimmed.
QString resolveParticipantCode(const ParticipantReference& participant,
                               const std::optional<JSONValueMap>& metadata);
// The metadata a wearer update sends: `base` with the participant's ids (`participantId` being
// the id sent) and the electrode distance set.
JSONValueMap participantMetadata(const std::optional<JSONValueMap>& base,
                                 const QString& participantId,
                                 const ParticipantReference& participant,
                                 std::optional<float> electrodeDistanceCm);

// The host participant of the device that is the local one; the device's first one when none
// matches and `fallbackToFirst` is set.
std::optional<KorvixParticipant> hostParticipant(const KorvixStatusMessage& status, qint64 deviceId,
                                                 const ParticipantReference& participant,
                                                 bool fallbackToFirst);

// Whether the device records, and whether a start may be sent, judged from `status` alone. The
// participant picks the host participant of the device.
RecordingAvailability recordingAvailability(const std::optional<KorvixStatusMessage>& status,
                                            qint64 deviceId,
                                            const ParticipantReference& participant);

// Korvix's questionnaire record (its progress record when it has one) and questionnaire status
// of the local participant in `status`; absent unless a host participant on the device matches.
KorvixServiceInterface::QuestionnaireState
questionnaireState(const KorvixStatusMessage& status, qint64 deviceId,
                   const ParticipantReference& participant);

// The order of answers in an upload: by question id, character by character.
bool answerOrder(const Answer& a, const Answer& b);

} // namespace deviceRules
