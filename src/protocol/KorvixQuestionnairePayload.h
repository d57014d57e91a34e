#pragma once

#include "protocol/JsonReading.h"

#include <QList>
#include <QString>
#include <optional>

// The three classes a questionnaire status word falls into.
enum class KorvixQuestionnaireStatusClass { inProgress, completed, other };

// Trimmed and lowercased: "in_progress", "in-progress", "started", "open", "busy" are in
// progress; "completed", "complete", "done", "finished" are completed; everything else, an
// absent word included, is other.
KorvixQuestionnaireStatusClass normalizedQuestionnaireStatus(const std::optional<QString>& status);

// Which questionnaire a participant is on and how far it got. Korvix sends it either flat, or as
// an object of several such records keyed by slot, from which the reader picks one.
struct KorvixQuestionnairePayload {
    std::optional<QString> slot;
    std::optional<QString> questionnaireId;
    std::optional<QString> status;
    std::optional<QString> participantId;
    std::optional<QString> participantName;
    std::optional<qint64> startedAtMs;
    std::optional<qint64> updatedAtMs;
    std::optional<qint64> completedAtMs;

    // Completed by its status word, or by a completion instant when the word says nothing; an
    // in-progress word is never completed.
    bool isCompleted() const;
    // A participant id or name that is not blank.
    bool hasParticipantIdentity() const;

    // The candidate to use out of several: in-progress ones first, else completed ones, else
    // all; within the group the highest slot, then the latest time, then the earliest in order.
    static std::optional<KorvixQuestionnairePayload>
    preferredPayload(const QList<KorvixQuestionnairePayload>& candidates);

    bool operator==(const KorvixQuestionnairePayload&) const = default;
    // Reads the record through any view of a parsed value (see `jsonread::TreeView`).
    template <typename View>
    static KorvixQuestionnairePayload readFrom(const View& value);
    static KorvixQuestionnairePayload fromJson(const Json& j);
};
