#include "platform/Log.h"

#include <QByteArray>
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

QString privateValue(const QString& value) {
    return revealsPrivateValues() ? value : QStringLiteral("<private>");
}

void developer(const QString& message) {
    const QByteArray line = "[Korvix] " + message.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fflush(stdout);
}

} // namespace Log
