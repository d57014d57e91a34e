#pragma once

#include <QString>
#include <optional>

// The primary host as the settings card offers it: one of the two built-in mDNS names, or a
// host of the researcher's own.
enum class PrimaryHostChoice { korvix1, korvix2, custom };

namespace hostPortRules {

// The second built-in primary host; the first is the one the configured-host readers fall back
// to (`defaultKorvixPrimaryHost`).
inline const QString secondKorvixPrimaryHost = QStringLiteral("korvix-2.local");

// The built-in host of a choice; empty for `custom`.
QString builtInHost(PrimaryHostChoice choice);
// The choice a host text stands for: exactly (case-sensitive, untrimmed) one of the built-in
// names, else custom.
PrimaryHostChoice choiceForHost(const QString& host);

// A port typed by the researcher: trimmed, an optional sign and then only the digits 0 to 9,
// within 1…65535. Anything else (empty, a sign alone, other characters, beyond 64 bits, out of
// range) gives nothing.
std::optional<int> validatedPort(const QString& text);

} // namespace hostPortRules
