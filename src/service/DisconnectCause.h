/*
 * Lists why the link to Korvix is dropped and gives each cause the fixed phrase shown as the
 * connection error.
 */
#pragma once

#include <QString>

// Why the link to Korvix was given up; its text becomes the error the connection badge shows.
enum class DisconnectCause {
    healthCheckFailedOnEveryHost,
    webSocketReceiveFailed,
    webSocketPingFailed,
    statusPollTimedOut,
    unexpectedWebSocketPayload,
    noHostsConfigured,
};

inline QString disconnectCauseText(DisconnectCause cause) {
    // Every enumerator has its own case and there is no default, so compilers can warn when a new
    // cause lacks its text.
    switch (cause) {
    case DisconnectCause::healthCheckFailedOnEveryHost:
        return QStringLiteral("health check failed on every host");
    case DisconnectCause::webSocketReceiveFailed:
        return QStringLiteral("WebSocket receive failed");
    case DisconnectCause::webSocketPingFailed:
        return QStringLiteral("WebSocket ping failed");
    case DisconnectCause::statusPollTimedOut:
        return QStringLiteral("status poll timed out");
    case DisconnectCause::unexpectedWebSocketPayload:
        return QStringLiteral("unexpected Korvix WebSocket payload");
    case DisconnectCause::noHostsConfigured:
        return QStringLiteral("no Korvix hosts configured");
    }
    // Reached only for a value outside the listed causes, such as one cast from an integer, and
    // gives an empty text.
    return {};
}
