/*
 * Sorts questionnaire status words into three classes, picks one payload out of several, and reads
 * payloads that come either flat or keyed by slot. `readFrom` chooses the shape by whether slot,
 * questionnaire_id or status is present. In the keyed shape it recurses into each member and
 * passes the candidates to `preferredPayload`, which ranks them with `slotRank` and `latestTime`.
 * The same classification drives both `isCompleted` and the grouping in `preferredPayload`.
 */
#include "protocol/KorvixQuestionnairePayload.h"

#include "protocol/JsonElementView.h"

#include "protocol/QuestionnaireSlot.h"

#include <array>

// An absent word is other, the same as an unknown word.
KorvixQuestionnaireStatusClass normalizedQuestionnaireStatus(const std::optional<QString>& status) {
    if (!status) {
        return KorvixQuestionnaireStatusClass::other;
    }
    static constexpr std::array inProgressWords{u"in_progress", u"in-progress", u"started", u"open",
                                                u"busy"};
    static constexpr std::array completedWords{u"completed", u"complete", u"done", u"finished"};
    // The word is compared after trimming and lowercasing, so " Done " counts as completed.
    const QString word = status->trimmed().toLower();
    for (const char16_t* w : inProgressWords) {
        if (word == QStringView(w)) {
            return KorvixQuestionnaireStatusClass::inProgress;
        }
    }
    for (const char16_t* w : completedWords) {
        if (word == QStringView(w)) {
            return KorvixQuestionnaireStatusClass::completed;
        }
    }
    return KorvixQuestionnaireStatusClass::other;
}

bool KorvixQuestionnairePayload::isCompleted() const {
    switch (normalizedQuestionnaireStatus(status)) {
    case KorvixQuestionnaireStatusClass::completed:
        return true;
    // A word that is neither in progress nor completed falls back on the completion instant:
    // "pending" with completed_at_ms set is completed, and no status with no completion instant is
    // not.
    case KorvixQuestionnaireStatusClass::other:
        return completedAtMs.has_value();
    case KorvixQuestionnaireStatusClass::inProgress:
        return false;
    }
    // Reached only for a value outside the three enumerators.
    return false;
}

bool KorvixQuestionnairePayload::hasParticipantIdentity() const {
    // Text made only of white space, such as "  ", counts as blank.
    const auto notBlank = [](const std::optional<QString>& text) {
        return text && !text->trimmed().isEmpty();
    };
    return notBlank(participantId) || notBlank(participantName);
}

namespace {

int slotRank(const KorvixQuestionnairePayload& payload) {
    // The questionnaire id is tried before the slot; when neither parses as a slot the rank is -1,
    // so the candidate loses to any slot that parses to a higher number.
    const auto slot = questionnaireSlot::fromLoose(payload.questionnaireId ? payload.questionnaireId
                                                                           : payload.slot);
    return slot ? questionnaireSlot::number(*slot) : -1;
}

// Completion time first, then update time, then start time, else 0, so a candidate with no times
// loses every tie on time.
qint64 latestTime(const KorvixQuestionnairePayload& payload) {
    if (payload.completedAtMs) {
        return *payload.completedAtMs;
    }
    if (payload.updatedAtMs) {
        return *payload.updatedAtMs;
    }
    return payload.startedAtMs.value_or(0);
}

} // namespace

std::optional<KorvixQuestionnairePayload>
KorvixQuestionnairePayload::preferredPayload(const QList<KorvixQuestionnairePayload>& candidates) {
    const auto hasClass = [&](KorvixQuestionnaireStatusClass wanted) {
        for (const auto& candidate : candidates) {
            if (normalizedQuestionnaireStatus(candidate.status) == wanted) {
                return true;
            }
        }
        return false;
    };
    // The group stays unset when no candidate is in progress or completed; then every candidate
    // competes.
    std::optional<KorvixQuestionnaireStatusClass> group;
    if (hasClass(KorvixQuestionnaireStatusClass::inProgress)) {
        group = KorvixQuestionnaireStatusClass::inProgress;
    } else if (hasClass(KorvixQuestionnaireStatusClass::completed)) {
        group = KorvixQuestionnaireStatusClass::completed;
    }

    const KorvixQuestionnairePayload* best = nullptr;
    // These starting values never decide anything, because `best == nullptr` makes the first
    // candidate in the group the best so far.
    int bestRank = 0;
    qint64 bestTime = 0;
    for (const auto& candidate : candidates) {
        if (group && normalizedQuestionnaireStatus(candidate.status) != *group) {
            continue;
        }
        const int rank = slotRank(candidate);
        const qint64 time = latestTime(candidate);
        // The comparisons are strict, so ties keep the earlier candidate. Example: a candidate
        // with rank 2 and time 100 loses to a later one with rank 2 and time 300, and both lose to
        // one with rank 3 and time 50.
        if (best == nullptr || rank > bestRank || (rank == bestRank && time > bestTime)) {
            best = &candidate;
            bestRank = rank;
            bestTime = time;
        }
    }
    // A group is set only when some candidate belongs to it, so this case means an empty list.
    if (best == nullptr) {
        return std::nullopt;
    }
    return *best;
}

template <typename View>
KorvixQuestionnairePayload KorvixQuestionnairePayload::readFrom(const View& value) {
    const jsonread::ObjectView<View> o(value);
    const auto slot = o.template optional<QString>("slot");
    const auto questionnaireId = o.template optional<QString>("questionnaire_id");
    const auto status = o.template optional<QString>("status");

    // Any one of the three keys makes the object a single flat record; the keyed-by-slot shape is
    // assumed only when all three are absent.
    if (slot || questionnaireId || status) {
        KorvixQuestionnairePayload r;
        // Each of slot and questionnaire id takes the other's value when its own key is missing,
        // so `slotRank` gets a value when either key was sent.
        r.slot = slot ? slot : questionnaireId;
        r.questionnaireId = questionnaireId ? questionnaireId : slot;
        r.status = status;
        r.participantId = o.template optional<QString>("participant_id");
        r.participantName = o.template optional<QString>("participant_name");
        r.startedAtMs = o.template optional<qint64>("started_at_ms");
        r.updatedAtMs = o.template optional<qint64>("updated_at_ms");
        r.completedAtMs = o.template optional<qint64>("completed_at_ms");
        return r;
    }

    // Several records keyed by slot: every member that reads as a record is a candidate, and
    // the key stands in for a missing slot or id. Members that do not read are skipped.
    QList<KorvixQuestionnairePayload> candidates;
    // Members that are not objects are skipped. Each object member is read by this same function,
    // so a member that has none of the three keys is itself treated as keyed records.
    value.forEachMember([&](std::string_view name, const View& member) {
        if (member.kind() != jsonread::ValueKind::object) {
            return;
        }
        KorvixQuestionnairePayload candidate;
        try {
            // A member that fails to read is dropped instead of failing the whole payload.
            candidate = readFrom(member);
        } catch (const DecodingError&) {
            return;
        }
        const QString key = QString::fromUtf8(name.data(), qsizetype(name.size()));
        if (!candidate.slot) {
            candidate.slot = key;
        }
        if (!candidate.questionnaireId) {
            candidate.questionnaireId = key;
        }
        candidates.append(std::move(candidate));
    });
    // When no member gives a candidate, the result is a payload with every field empty, not a
    // failure.
    return preferredPayload(candidates).value_or(KorvixQuestionnairePayload{});
}

KorvixQuestionnairePayload KorvixQuestionnairePayload::fromJson(const Json& j) {
    return readFrom(jsonread::TreeView(j));
}

// `readFrom` is defined only in this file, so these two view types are the ones that link.
template KorvixQuestionnairePayload KorvixQuestionnairePayload::readFrom(const jsonread::TreeView&);
template KorvixQuestionnairePayload
KorvixQuestionnairePayload::readFrom(const jsonread::ElementView&);
