#pragma once

#include <QLoggingCategory>
#include <QString>

// The app's log: one subsystem, "com.zub.korvix.vantaline", one category per library (declared in
// that library), written with Qt's qCDebug/qCInfo/qCCritical so that nothing is formatted for a
// category that is off. A notable event of normal operation goes to info with a "notice:" prefix.
// Values that may identify a person or carry a host's reply are written through
// `Log::privateValue`, which hides them unless private logging is turned on for debugging. Any
// other text from outside (Korvix, the network, files) goes through `Log::bounded`, so that no
// peer decides how much a log line writes.

namespace Log {

inline constexpr const char* subsystem = "com.zub.korvix.vantaline";

// The longest piece of outside text that a log line quotes.
inline constexpr qsizetype boundedLength = 300;

// `text` as it is when it has at most `maximum` characters; otherwise its first `maximum`
// characters (one fewer when the cut would split a surrogate pair) followed by a mark that says
// how many were left out.
QString bounded(const QString& text, qsizetype maximum = boundedLength);

// "<private>" unless private values are revealed (the environment variable
// VANTALINE_LOG_PRIVATE=1, or `setRevealsPrivateValues(true)`); revealed, it is `bounded` too.
QString privateValue(const QString& value);
bool revealsPrivateValues();
void setRevealsPrivateValues(bool reveal);

// A developer line on standard output, prefixed "[Korvix] ".
void developer(const QString& message);

} // namespace Log
