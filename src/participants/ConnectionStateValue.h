#pragma once

#include "protocol/ConnectionState.h"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The Korvix connection state as QML reads it: `kind` (compare with ConnectionStateValue.Connected
// and its siblings), the error's cause text and the text the connection badge shows. Controllers
// that publish the service's state to a screen publish it as this value.
class ConnectionStateValue {
    Q_GADGET
    QML_VALUE_TYPE(connectionStateValue)
    Q_PROPERTY(Kind kind READ kind CONSTANT)
    Q_PROPERTY(QString errorText READ errorText CONSTANT)
    Q_PROPERTY(QString text READ text CONSTANT)
public:
    // The cases of ConnectionState::Kind, capitalised as QML requires of enum keys.
    enum class Kind { Disconnected, Connecting, Connected, Error };
    Q_ENUM(Kind)

    ConnectionStateValue() = default; // disconnected
    explicit ConnectionStateValue(const ConnectionState& state) : m_state(state) {}

    const ConnectionState& state() const { return m_state; }
    Kind kind() const;
    QString errorText() const { return m_state.errorText(); }
    // "Disconnected", "Connecting…", "Korvix connected" or "Error: " and the cause text unchanged.
    QString text() const;

    bool operator==(const ConnectionStateValue&) const = default;

private:
    ConnectionState m_state;
};

// Lets QML name the enum: ConnectionStateValue.Connected.
namespace ConnectionStateValueForeign {
Q_NAMESPACE
QML_FOREIGN_NAMESPACE(ConnectionStateValue)
QML_NAMED_ELEMENT(ConnectionStateValue)
} // namespace ConnectionStateValueForeign
