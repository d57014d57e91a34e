#pragma once

#include <QString>
#include <optional>

// The four questionnaires of the study: the new-participant intake and one per timed phase.
enum class QuestionnaireSlot { q0, q1, q2, q3 };

namespace questionnaireSlot {

// "q0" … "q3".
QString rawValue(QuestionnaireSlot slot);
// Exact raw value only ("q3", not "Q3").
std::optional<QuestionnaireSlot> fromRawValue(const QString& raw);
// 0 … 3.
int number(QuestionnaireSlot slot);
// "New participant questionnaire" for q0, else "Questionnaire <n>".
QString title(QuestionnaireSlot slot);
// The tolerant parser for slot words written by Korvix or a person ("Session 2", "Q-2",
// "intake", ...). Absent or unknown words give no slot.
std::optional<QuestionnaireSlot> fromLoose(const std::optional<QString>& text);

} // namespace questionnaireSlot
