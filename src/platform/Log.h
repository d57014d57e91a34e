#pragma once

#include <QLoggingCategory>
#include <QString>

// The app's log: one subsystem, "com.zub.korvix.vantaline", with the categories below.
// Values that may identify a person or carry a host's reply are written through
// `Log::privateValue`, which hides them unless private logging is turned on for debugging.
Q_DECLARE_LOGGING_CATEGORY(lcService)
Q_DECLARE_LOGGING_CATEGORY(lcDiscovery)

namespace Log {

inline constexpr const char* subsystem = "com.zub.korvix.vantaline";

enum class Level { Debug, Info, Default, Error };

// Writes one line at the given level. Debug and info go to Qt's debug and info levels,
// "default" (a notable event of normal operation) to info with a "notice:" prefix, error to
// critical, so that a message handler or QT_LOGGING_RULES can tell them apart.
void write(const QLoggingCategory& category, Level level, const QString& message);

inline void debug(const QLoggingCategory& c, const QString& m) { write(c, Level::Debug, m); }
inline void info(const QLoggingCategory& c, const QString& m) { write(c, Level::Info, m); }
inline void notice(const QLoggingCategory& c, const QString& m) { write(c, Level::Default, m); }
inline void error(const QLoggingCategory& c, const QString& m) { write(c, Level::Error, m); }

// "<private>" unless private values are revealed (the environment variable
// VANTALINE_LOG_PRIVATE=1, or `setRevealsPrivateValues(true)`).
QString privateValue(const QString& value);
bool revealsPrivateValues();
void setRevealsPrivateValues(bool reveal);

// A developer line on standard output, prefixed "[Korvix] ".
void developer(const QString& message);

} // namespace Log
