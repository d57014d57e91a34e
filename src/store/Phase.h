#pragma once

#include <QString>
#include <array>
#include <optional>

// The five study phases a participant moves through, in study order.
enum class Phase { onboarding, anticipation, presentation, cooldown, offboarding };

namespace phase {

inline constexpr std::array<Phase, 5> allCases{Phase::onboarding, Phase::anticipation,
                                               Phase::presentation, Phase::cooldown,
                                               Phase::offboarding};

// The stored text of a phase: "preparation", "acclimation", "active", "cooldown", "offboarding".
QString rawValue(Phase phase);
// Exact stored texts only (case-sensitive, untrimmed).
std::optional<Phase> fromRawValue(const QString& raw);

// The phase's title on screen: "Onboarding phase", "Anticipation phase", "Active phase",
// "Cooldown phase", "Offboarding phase".
QString title(Phase phase);

// The word the app uses for a phase when it talks to Korvix ("anticipation", not the stored
// "acclimation").
QString korvixStage(Phase phase);
// Korvix's stage words, which come in many spellings: trimmed, lower-cased, then looked up.
// Words outside the known ones give no phase.
std::optional<Phase> fromKorvixStage(const QString& word);

} // namespace phase
