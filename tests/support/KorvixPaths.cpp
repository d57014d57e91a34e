/*
 * Builds and recognises Korvix request paths. Device control paths are matched against one
 * anchored pattern, shared by the checks and both extractors, which captures the device id and the
 * action word.
 */
#include "KorvixPaths.h"

#include <QRegularExpression>

namespace {

const QRegularExpression& deviceControlPattern() {
    // Built once, on first use. The id may be negative. Any other action word, a trailing slash or
    // a query makes the path fail to match.
    static const QRegularExpression pattern(QStringLiteral(
        "^/v1/control/devices/(-?\\d+)/(wearer|stage|notes|recording|questionnaire_status|"
        "questionnaire)$"));
    return pattern;
}

} // namespace

QString korvixpath::deviceControlPath(qint64 deviceId, const QString& action) {
    return QStringLiteral("/v1/control/devices/%1/%2").arg(deviceId).arg(action);
}

bool korvixpath::isControlPath(const QString& path) {
    // Discover, status and health are not counted as control paths.
    return deviceControlPattern().match(path).hasMatch() || path == QLatin1String(command) ||
           path == QLatin1String(timerStart) || path == QLatin1String(markers);
}

bool korvixpath::isStreamPath(const QString& path) {
    return path == QLatin1String(statusStream) || path == QLatin1String(recordingStream);
}

std::optional<qint64> korvixpath::deviceIdOfPath(const QString& path) {
    const QRegularExpressionMatch match = deviceControlPattern().match(path);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 id = match.captured(1).toLongLong(&ok);
    // The pattern accepts any number of digits, so an id too large for qint64 fails the conversion
    // and gives nothing. For example, "/v1/control/devices/7/stage" gives 7.
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

std::optional<QString> korvixpath::deviceActionOfPath(const QString& path) {
    const QRegularExpressionMatch match = deviceControlPattern().match(path);
    return match.hasMatch() ? std::optional<QString>(match.captured(2)) : std::nullopt;
}
