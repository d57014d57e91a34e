/*
 * Converts questionnaire slots to and from words: the exact "q<n>" raw value, a display title, and
 * a tolerant parse of free text. `rawValue` and `title` rest on `number`, the enumerator's
 * position, so q0 … q3 map to 0 … 3.
 */
#include "protocol/QuestionnaireSlot.h"

#include <array>

namespace questionnaireSlot {

// E.g. q2 has number 2 and gives "q2".
QString rawValue(QuestionnaireSlot slot) { return QStringLiteral("q%1").arg(number(slot)); }

std::optional<QuestionnaireSlot> fromRawValue(const QString& raw) {
    // Compares the text with each slot's raw value in turn, so only the exact lowercase words
    // match.
    for (auto slot : {QuestionnaireSlot::q0, QuestionnaireSlot::q1, QuestionnaireSlot::q2,
                      QuestionnaireSlot::q3}) {
        if (raw == rawValue(slot)) {
            return slot;
        }
    }
    return std::nullopt;
}

int number(QuestionnaireSlot slot) { return static_cast<int>(slot); }

QString title(QuestionnaireSlot slot) {
    if (slot == QuestionnaireSlot::q0) {
        return QStringLiteral("New participant questionnaire");
    }
    return QStringLiteral("Questionnaire %1").arg(number(slot));
}

std::optional<QuestionnaireSlot> fromLoose(const std::optional<QString>& text) {
    if (!text) {
        return std::nullopt;
    }
    // Normalises before matching: trims, lowercases and drops every character that is not a letter
    // or digit. So "Session 2" becomes "session2" and "Q-2" becomes "q2".
    const QString lowered = text->trimmed().toLower();
    QString word;
    word.reserve(lowered.size());
    for (const QChar c : lowered) {
        if (c.isLetterOrNumber()) {
            word.append(c);
        }
    }
    struct Entry {
        QuestionnaireSlot slot;
        // Six entries fit q0's six accepted words; shorter lists are padded with nullptr, which
        // the match skips.
        std::array<const char*, 6> words;
    };
    // Built once, being static; an unmatched word after normalising, such as "q4", gives no slot.
    static const std::array<Entry, 4> table{{
        {QuestionnaireSlot::q0,
         {"q0", "0", "intake", "newparticipant", "newparticipantquestionnaire", "questionnaire0"}},
        {QuestionnaireSlot::q1, {"q1", "1", "session1", "questionnaire1", nullptr, nullptr}},
        {QuestionnaireSlot::q2, {"q2", "2", "session2", "questionnaire2", nullptr, nullptr}},
        {QuestionnaireSlot::q3, {"q3", "3", "session3", "questionnaire3", nullptr, nullptr}},
    }};
    for (const Entry& entry : table) {
        for (const char* accepted : entry.words) {
            if (accepted != nullptr && word == QLatin1String(accepted)) {
                return entry.slot;
            }
        }
    }
    return std::nullopt;
}

} // namespace questionnaireSlot
