// Questionnaire progress of a participant: what is done, what is due, and how Korvix's reports
// move the two slot mirrors.
#include "store/Participant.h"
#include "store/UuidText.h"

// Tracks a participant's questionnaire progress from two sources. A participant linked to Korvix
// (a device id, or any participant code, set) takes its latest completed slot only from the
// mirrored Korvix slot; any other participant takes it from which local answer slots are filled.
// pendingQuestionnaireSlot turns the current phase and that number into the one slot still due.
// Korvix reports move two mirrors: the latest completed slot and the active in-progress slot.
// applyKorvixQuestionnaire first checks that the report belongs to this participant, while
// applyKorvixQuestionnaireStatus trusts the projection as given. resetQuestionnaireState clears
// both mirrors and, on request, every stored answer, and each apply or reset method returns true
// only when it wrote something.
int Participant::latestCompletedQuestionnaireNumber() const {
    // An empty code still links the participant to Korvix.
    const bool hostLinked = m_stored.deviceID.has_value() || m_stored.participantCode.has_value();
    if (hostLinked) {
        // An absent or unrecognised raw slot gives 0 here even if local answers exist, because a
        // linked participant's local answers are not counted.
        const auto slot = questionnaireSlot::fromLoose(m_stored.latestKorvixQuestionnaireSlotRaw);
        return slot ? questionnaireSlot::number(*slot) : 0;
    }
    // Counting down makes the highest filled slot win: answers in slots 1 and 3 give 3. Index 0 is
    // never looked at here.
    for (int slot = 4; slot >= 1; --slot) {
        if (m_stored.questionnaire[slot] != nullptr) {
            return slot;
        }
    }
    return 0;
}

std::optional<QuestionnaireSlot> Participant::pendingQuestionnaireSlot() const {
    const int done = latestCompletedQuestionnaireNumber();
    // With 1 done, anticipation gives q2; with 2 done it gives none. Presentation and offboarding
    // never have a pending slot.
    switch (phase()) {
    case Phase::onboarding:
        return done <= 0 ? std::optional(QuestionnaireSlot::q1) : std::nullopt;
    case Phase::anticipation:
        return done < 2 ? std::optional(QuestionnaireSlot::q2) : std::nullopt;
    case Phase::cooldown:
        return done < 3 ? std::optional(QuestionnaireSlot::q3) : std::nullopt;
    case Phase::presentation:
    case Phase::offboarding:
        return std::nullopt;
    }
    // Reached only when the phase holds a value outside the listed cases.
    return std::nullopt;
}

QList<QuestionnaireSlot> Participant::unsentQuestionnaireSlots() const {
    QList<QuestionnaireSlot> unsent;
    // Only q1 to q3 are checked, so another slot is never reported as unsent.
    for (const QuestionnaireSlot slot :
         {QuestionnaireSlot::q1, QuestionnaireSlot::q2, QuestionnaireSlot::q3}) {
        const Answers* answers = questionnaire(slot);
        // Deleted answers and answers already sent are both skipped.
        if (answers != nullptr && !answers->isDeleted() && answers->notSentToKorvix()) {
            unsent.append(slot);
        }
    }
    return unsent;
}

QStringList Participant::unsentQuestionnaireSlotTexts() const {
    QStringList texts;
    for (const QuestionnaireSlot slot : unsentQuestionnaireSlots()) {
        // Same order as unsentQuestionnaireSlots, q1 first.
        texts.append(questionnaireSlot::rawValue(slot));
    }
    return texts;
}

bool Participant::resetQuestionnaireState(bool clearingAnswers) {
    bool changed = false;
    if (m_stored.latestKorvixQuestionnaireSlotRaw) {
        setLatestKorvixQuestionnaireSlotRaw(std::nullopt);
        changed = true;
    }
    if (m_stored.activeKorvixQuestionnaireSlotRaw) {
        setActiveKorvixQuestionnaireSlotRaw(std::nullopt);
        changed = true;
    }
    if (clearingAnswers) {
        // Walks every stored index, including 0, unlike latestCompletedQuestionnaireNumber.
        for (int slot = 0; slot < int(m_stored.questionnaire.size()); ++slot) {
            if (m_stored.questionnaire[slot] != nullptr) {
                setQuestionnaire(slot, nullptr);
                changed = true;
            }
        }
    }
    return changed;
}

bool Participant::applyKorvixQuestionnaire(const std::optional<KorvixQuestionnairePayload>& payload,
                                           const std::optional<QString>& wearerId,
                                           const std::optional<QString>& wearerName) {
    if (!payload) {
        return false;
    }
    // A report whose slot text is not recognised is dropped before ownership is checked.
    const auto slot = questionnaireSlot::fromLoose(payload->slot);
    if (!slot) {
        return false;
    }
    if (!ownsKorvixQuestionnaire(*payload, wearerId, wearerName)) {
        return false;
    }
    const QString raw = questionnaireSlot::rawValue(*slot);
    // In progress only sets the active slot. Completed sets the latest slot and clears the active
    // one if it names this slot. Any other status counts only when the payload itself says it is
    // completed, and it never touches the active slot.
    switch (normalizedQuestionnaireStatus(payload->status)) {
    case KorvixQuestionnaireStatusClass::inProgress:
        if (m_stored.activeKorvixQuestionnaireSlotRaw == raw) {
            return false;
        }
        setActiveKorvixQuestionnaireSlotRaw(raw);
        return true;
    case KorvixQuestionnaireStatusClass::completed: {
        bool changed = false;
        if (m_stored.latestKorvixQuestionnaireSlotRaw != raw) {
            setLatestKorvixQuestionnaireSlotRaw(raw);
            changed = true;
        }
        if (m_stored.activeKorvixQuestionnaireSlotRaw == raw) {
            setActiveKorvixQuestionnaireSlotRaw(std::nullopt);
            changed = true;
        }
        return changed;
    }
    case KorvixQuestionnaireStatusClass::other:
        if (!payload->isCompleted() || m_stored.latestKorvixQuestionnaireSlotRaw == raw) {
            return false;
        }
        setLatestKorvixQuestionnaireSlotRaw(raw);
        return true;
    }
    return false;
}

bool Participant::ownsKorvixQuestionnaire(const KorvixQuestionnairePayload& payload,
                                          const std::optional<QString>& wearerId,
                                          const std::optional<QString>& wearerName) const {
    const auto trimmed = [](const std::optional<QString>& text) {
        return text.value_or(QString()).trimmed();
    };
    const QString participantId = trimmed(payload.participantId);
    // When the report carries an id, only the id decides: its name is not looked at, even when no
    // id matches.
    if (!participantId.isEmpty()) {
        // The display code is one of these two already.
        for (const QString& own :
             {uppercaseUuidText(m_stored.id), trimmed(m_stored.participantCode)}) {
            if (!own.isEmpty() && own == participantId) {
                return true;
            }
        }
        // The wearer id is the last id tried, after the record's uppercase UUID text and its
        // trimmed code.
        return participantId == trimmed(wearerId);
    }
    const QString participantName = trimmed(payload.participantName);
    if (!participantName.isEmpty()) {
        // Both sides are trimmed, so names that differ only in surrounding blanks still match.
        return participantName == m_stored.name.trimmed() || participantName == trimmed(wearerName);
    }
    return false;
}

bool Participant::applyKorvixQuestionnaireStatus(
    const std::optional<KorvixQuestionnaireStatusProjection>& projection) {
    if (!projection) {
        return false;
    }
    const auto slot = questionnaireSlot::fromLoose(projection->slot);
    if (!slot) {
        return false;
    }
    const QString raw = questionnaireSlot::rawValue(*slot);
    // Submitted and failed both clear the active slot only when it names this slot, and the latest
    // completed slot is never moved here.
    switch (projection->state) {
    case KorvixQuestionnaireStatusState::inProgress:
        if (m_stored.activeKorvixQuestionnaireSlotRaw == raw) {
            return false;
        }
        setActiveKorvixQuestionnaireSlotRaw(raw);
        return true;
    case KorvixQuestionnaireStatusState::submitted:
    case KorvixQuestionnaireStatusState::failed:
        if (m_stored.activeKorvixQuestionnaireSlotRaw == raw) {
            setActiveKorvixQuestionnaireSlotRaw(std::nullopt);
            return true;
        }
        return false;
    }
    return false;
}
