#pragma once

#include <QString>
#include <optional>

// The paths Korvix serves. Control paths of one device are built by `deviceControlPath`.
namespace korvixpath {
inline constexpr char health[] = "/health";
inline constexpr char discover[] = "/v1/control/discover";
inline constexpr char status[] = "/v1/control/status";
inline constexpr char command[] = "/v1/control/command";
inline constexpr char timerStart[] = "/v1/timer/start";
inline constexpr char markers[] = "/v1/markers";
inline constexpr char statusStream[] = "/v1/stream";
inline constexpr char recordingStream[] = "/v1/recording/stream";

// "/v1/control/devices/<id>/<action>", action one of "wearer", "stage", "notes", "recording",
// "questionnaire_status", "questionnaire".
QString deviceControlPath(qint64 deviceId, const QString& action);
// Whether a path is one of the control POSTs (the device ones, the command, timer and markers).
bool isControlPath(const QString& path);
// Whether a path is one of the two WebSocket streams.
bool isStreamPath(const QString& path);
// The device id in a device control path.
std::optional<qint64> deviceIdOfPath(const QString& path);
// The action word of a device control path.
std::optional<QString> deviceActionOfPath(const QString& path);
} // namespace korvixpath
