/*
 * Derives the QML-facing properties of KorvixServiceInterface from its virtual state accessors:
 * the connection state kind mapped onto the published enum, and each last error's banner text.
 */
#include "service/KorvixServiceInterface.h"

KorvixServiceInterface::ConnectionStateKind KorvixServiceInterface::connectionStateKind() const {
    switch (connectionState().kind()) {
    case ConnectionState::Kind::disconnected:
        return ConnectionStateKind::Disconnected;
    case ConnectionState::Kind::connecting:
        return ConnectionStateKind::Connecting;
    case ConnectionState::Kind::connected:
        return ConnectionStateKind::Connected;
    case ConnectionState::Kind::error:
        return ConnectionStateKind::Error;
    }
    // Reached only by a kind outside the four listed, which reads as disconnected.
    return ConnectionStateKind::Disconnected;
}

QString KorvixServiceInterface::lastStageMoveErrorMessage() const {
    const std::optional<KorvixError>& error = lastStageMoveError();
    return error ? error->bannerMessage() : QString();
}

QString KorvixServiceInterface::lastSubmissionErrorMessage() const {
    const std::optional<KorvixError>& error = lastSubmissionError();
    return error ? error->bannerMessage() : QString();
}
