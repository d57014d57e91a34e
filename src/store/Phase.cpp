/*
 * Maps each phase to three texts: the word stored in the record, the word sent to Korvix and the
 * screen title, all kept in one table indexed by the enum's value. Reading back works two ways.
 * Stored words must match exactly, while Korvix's many stage spellings are normalised and looked
 * up in a separate synonym table.
 */
#include "store/Phase.h"

#include <QStringList>

namespace phase {

namespace {

struct PhaseTexts {
    QString raw;   // stored in the participant's record
    QString stage; // sent to Korvix
    QString title; // shown on screen
};

// In the enum's order, so a phase indexes its own texts.
const PhaseTexts& textsOf(Phase phase) {
    static const std::array<PhaseTexts, 5> texts{{
        {QStringLiteral("preparation"), QStringLiteral("preparation"),
         QStringLiteral("Onboarding phase")},
        {QStringLiteral("acclimation"), QStringLiteral("anticipation"),
         QStringLiteral("Anticipation phase")},
        {QStringLiteral("active"), QStringLiteral("active"), QStringLiteral("Active phase")},
        {QStringLiteral("cooldown"), QStringLiteral("cooldown"), QStringLiteral("Cooldown phase")},
        {QStringLiteral("offboarding"), QStringLiteral("offboarding"),
         QStringLiteral("Offboarding phase")},
    }};
    // Indexing by the enum's value ties this table's order to the enum's order, so both must list
    // the phases the same way.
    return texts[static_cast<std::size_t>(phase)];
}

} // namespace

QString rawValue(Phase phase) {
    return textsOf(phase).raw;
}

std::optional<Phase> fromRawValue(const QString& raw) {
    // A linear search over the five stored words: "acclimation" gives anticipation, while
    // "Acclimation" or "anticipation" give none.
    for (Phase phase : allCases) {
        if (raw == rawValue(phase)) {
            return phase;
        }
    }
    return std::nullopt;
}

QString title(Phase phase) {
    return textsOf(phase).title;
}

QString korvixStage(Phase phase) {
    return textsOf(phase).stage;
}

std::optional<Phase> fromKorvixStage(const QString& word) {
    struct Words {
        Phase phase;
        QStringList words;
    };
    static const std::array<Words, 5> table{{
        {Phase::onboarding, {"preparation", "prep", "prepare", "clear", "none"}},
        {Phase::anticipation,
         {"anticipation", "anticipate", "acclimation", "acclimate", "queue", "queued"}},
        {Phase::presentation, {"active", "main", "main_stage", "stage", "performing"}},
        {Phase::cooldown, {"recovery", "recover", "move_recovery", "cooldown", "cool_down"}},
        {Phase::offboarding,
         {"offboarding", "offboard", "offboarding_stage", "complete", "finished", "done",
          "move_offboarding"}},
    }};
    // Trimming and lower-casing come first, so " Queued " finds anticipation; the first entry
    // whose list holds the word wins.
    const QString normalised = word.trimmed().toLower();
    for (const Words& entry : table) {
        if (entry.words.contains(normalised)) {
            return entry.phase;
        }
    }
    return std::nullopt;
}

} // namespace phase
