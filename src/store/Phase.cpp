#include "store/Phase.h"

#include <QStringList>

namespace phase {

QString rawValue(Phase phase) {
    switch (phase) {
    case Phase::onboarding:
        return QStringLiteral("preparation");
    case Phase::anticipation:
        return QStringLiteral("acclimation");
    case Phase::presentation:
        return QStringLiteral("active");
    case Phase::cooldown:
        return QStringLiteral("cooldown");
    case Phase::offboarding:
        return QStringLiteral("offboarding");
    }
    return {};
}

std::optional<Phase> fromRawValue(const QString& raw) {
    for (Phase phase : allCases) {
        if (raw == rawValue(phase)) {
            return phase;
        }
    }
    return std::nullopt;
}

QString korvixStage(Phase phase) {
    switch (phase) {
    case Phase::onboarding:
        return QStringLiteral("preparation");
    case Phase::anticipation:
        return QStringLiteral("anticipation");
    case Phase::presentation:
        return QStringLiteral("active");
    case Phase::cooldown:
        return QStringLiteral("cooldown");
    case Phase::offboarding:
        return QStringLiteral("offboarding");
    }
    return {};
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
    const QString normalised = word.trimmed().toLower();
    for (const Words& entry : table) {
        if (entry.words.contains(normalised)) {
            return entry.phase;
        }
    }
    return std::nullopt;
}

} // namespace phase
