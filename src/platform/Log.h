#pragma once

#include <QLoggingCategory>
#include <QString>

// The app's log: one subsystem, "com.zub.korvix.vantaline", one category per library (declared in
// that library), written with Qt's qCDebug/qCInfo/qCCritical so that nothing is formatted for a
// category that is off. A notable event of normal operation goes to info with a "notice:" prefix.
// Values that may identify a person or carry a host's reply are written through
// `Log::privateValue`, which hides them unless private logging is turned on for debugging.

namespace Log {

inline constexpr const char* subsystem = "com.zub.korvix.vantaline";

// "<private>" unless private values are revealed (the environment variable
// VANTALINE_LOG_PRIVATE=1, or `setRevealsPrivateValues(true)`).
QString privateValue(const QString& value);
bool revealsPrivateValues();
void setRevealsPrivateValues(bool reveal);

// A developer line on standard output, prefixed "[Korvix] ".
void developer(const QString& message);

} // namespace Log
