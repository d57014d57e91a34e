#pragma once

#include <QString>
#include <QUuid>
#include <optional>

// UUIDs as text the way Korvix and the app write them: 36 characters, hyphenated, any case, no
// braces. `QUuid::fromString` is more lenient (braces, missing hyphens), so ids from outside go
// through this parser instead.
std::optional<QUuid> uuidFromCanonicalText(const QString& text);

// The upper-case hyphenated form without braces ("E621E1F8-C36C-495A-93FC-0C247A3E6E5F").
QString uppercaseUuidText(const QUuid& uuid);
