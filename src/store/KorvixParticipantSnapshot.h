#pragma once

#include "protocol/KorvixPresentationStatus.h"
#include "protocol/KorvixQuestionnairePayload.h"
#include "protocol/KorvixQuestionnaireStatusProjection.h"
#include "protocol/KorvixStatusMessage.h"
#include "protocol/KorvixStudyInfoReadiness.h"
#include "protocol/KorvixWearer.h"
#include "store/Phase.h"

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

// Korvix's view of one device and the person wearing it, flattened out of a status document.
// Values are copied as the document gives them (texts untrimmed).
struct KorvixParticipantSnapshot {
    qint64 deviceId = 0;
    Phase phase = Phase::onboarding;
    std::optional<QString> wearerId;
    std::optional<QString> wearerName;
    std::optional<qint64> queuePosition;
    std::optional<QString> studyId;
    std::optional<QString> profileImageDataUrl;
    std::optional<double> electrodeDistanceCm;
    std::optional<KorvixWearer::Metadata> metadata;
    std::optional<KorvixQuestionnairePayload> questionnaire;
    std::optional<KorvixQuestionnaireStatusProjection> questionnaireStatus;
    std::optional<KorvixPresentationStatus> presentation;
    std::optional<qint64> mainConfirmedMs;
    std::optional<qint64> updatedMs;
    std::optional<KorvixStudyInfoReadiness> studyInfoReadiness;

    // A wearer id or name that is not blank.
    bool hasWearer() const;
    bool operator==(const KorvixParticipantSnapshot&) const = default;
    // The study's participant code the snapshot names, if any.
    std::optional<QString> participantCode() const;
};

// One snapshot per device at most, from the status's participants first and then its devices,
// sorted by phase, queue position (none last) and device id.
QList<KorvixParticipantSnapshot> makeParticipantSnapshots(const KorvixStatusMessage& status);

// The devices the status names (through a participant or a device) that no snapshot covers.
QSet<qint64> deviceIdsWithoutSnapshot(const KorvixStatusMessage& status,
                                      const QList<KorvixParticipantSnapshot>& snapshots);
