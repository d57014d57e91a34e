#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The field of the status sheet that is being edited, or that holds the keyboard focus.
enum class ParticipantEditField { name, avatar };

namespace participantEditField {

// "name" or "avatar", as QML names the fields; empty for none.
QString text(std::optional<ParticipantEditField> field);
// The field QML names; none for any other text.
std::optional<ParticipantEditField> fromText(const QString& text);

// The eighteen emoji the avatar dialog offers, in order.
QStringList emojiChoices();

} // namespace participantEditField

// The first `count` user-perceived characters (extended grapheme clusters) of `text`.
QString leadingCharacters(const QString& text, int count);
