/*
 * Maps the wrapped ConnectionState's kind onto the enum QML compares with and onto the badge's
 * text; both switches cover the same four cases.
 */
#include "participants/ConnectionStateValue.h"

ConnectionStateValue::Kind ConnectionStateValue::kind() const {
    switch (m_state.kind()) {
    case ConnectionState::Kind::disconnected:
        return Kind::Disconnected;
    case ConnectionState::Kind::connecting:
        return Kind::Connecting;
    case ConnectionState::Kind::connected:
        return Kind::Connected;
    case ConnectionState::Kind::error:
        return Kind::Error;
    }
    // Reached only for a kind value outside the four enumerators, which is then read as
    // disconnected.
    return Kind::Disconnected;
}

QString ConnectionStateValue::text() const {
    switch (m_state.kind()) {
    case ConnectionState::Kind::disconnected:
        return QStringLiteral("Disconnected");
    case ConnectionState::Kind::connecting:
        return QStringLiteral("Connecting\u2026");
    case ConnectionState::Kind::connected:
        return QStringLiteral("Korvix connected");
    case ConnectionState::Kind::error:
        // The cause text is appended as it is, so an empty cause gives just "Error: ".
        return QStringLiteral("Error: ") + m_state.errorText();
    }
    return QStringLiteral("Disconnected");
}
