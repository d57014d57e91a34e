/*
 * Decides whether private values appear in the log and shapes text for log lines. An atomic
 * override set by setRevealsPrivateValues takes precedence over the environment variable, which is
 * read once and cached. privateValue follows that choice and passes revealed values through
 * bounded; developer writes straight to standard output.
 */
#include "platform/Log.h"

#include <QByteArray>
#include <algorithm>
#include <atomic>
#include <cstdio>

namespace Log {
namespace {

std::atomic<int> revealOverride{-1}; // -1: follow the environment

bool revealFromEnvironment() {
    static const bool reveal = qEnvironmentVariableIntValue("VANTALINE_LOG_PRIVATE") == 1;
    return reveal;
}

} // namespace

bool revealsPrivateValues() {
    const int forced = revealOverride.load();
    return forced >= 0 ? forced == 1 : revealFromEnvironment();
}

void setRevealsPrivateValues(bool reveal) {
    revealOverride.store(reveal ? 1 : 0);
}

QString bounded(const QString& text, qsizetype maximum) {
    if (text.size() <= maximum) {
        return text;
    }
    qsizetype kept = std::max<qsizetype>(maximum, 0);
    // Moves the cut back one place rather than leave half a surrogate pair. For example, with
    // maximum 300 and an emoji in code units 299 and 300, 299 units are kept and the mark counts
    // one more left out.
    if (kept > 0 && text.at(kept - 1).isHighSurrogate() && text.at(kept).isLowSurrogate()) {
        --kept;
    }
    return text.left(kept) + QStringLiteral("... [%1 more characters]").arg(text.size() - kept);
}

QString privateValue(const QString& value) {
    return revealsPrivateValues() ? bounded(value) : QStringLiteral("<private>");
}

void developer(const QString& message) {
    const QByteArray line = "[Korvix] " + message.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fflush(stdout);
}

} // namespace Log
