#pragma once

#include <QString>

// The state of the service's link to Korvix, as the connection badge draws it.
class ConnectionState {
public:
    enum class Kind { disconnected, connecting, connected, error };

    ConnectionState() = default; // disconnected
    static ConnectionState disconnected() { return ConnectionState(Kind::disconnected); }
    static ConnectionState connecting() { return ConnectionState(Kind::connecting); }
    static ConnectionState connected() { return ConnectionState(Kind::connected); }
    // An error carrying its cause text.
    static ConnectionState error(const QString& text) { return ConnectionState(Kind::error, text); }

    Kind kind() const { return m_kind; }
    // The cause text of an error state; empty for every other state.
    const QString& errorText() const { return m_errorText; }

    // Same case, and for two errors the same text.
    bool operator==(const ConnectionState&) const = default;

private:
    explicit ConnectionState(Kind kind, const QString& errorText = QString())
        : m_kind(kind), m_errorText(errorText) {}

    Kind m_kind = Kind::disconnected;
    QString m_errorText; // empty unless m_kind is error
};
