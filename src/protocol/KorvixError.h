#pragma once

#include <QByteArrayView>
#include <QString>
#include <optional>
#include <utility>
#include <variant>

// The one error every request to Korvix can end in. A value: copied, compared, never thrown.
struct KorvixError {
    // Korvix answered outside 200-299 with a body that is not its error envelope.
    struct HttpError {
        qint64 status = 0;
        QString body;
        bool operator==(const HttpError&) const = default;
    };
    // Korvix answered outside 200-299 with its error envelope.
    struct Envelope {
        qint64 status = 0;
        QString body;
        std::optional<QString> code;
        std::optional<QString> message;
        std::optional<QString> command;
        bool operator==(const Envelope&) const = default;
    };
    // The reply was not an HTTP reply.
    struct InvalidResponse {
        bool operator==(const InvalidResponse&) const = default;
    };
    // The service refused to send: not connected, or no live status yet.
    struct NotReady {
        bool operator==(const NotReady&) const = default;
    };
    using Case = std::variant<HttpError, Envelope, InvalidResponse, NotReady>;

    Case value;

    static KorvixError httpError(qint64 status, QString body) {
        return {HttpError{status, std::move(body)}};
    }
    static KorvixError envelope(qint64 status, QString body, std::optional<QString> code,
                                std::optional<QString> message, std::optional<QString> command) {
        return {Envelope{status, std::move(body), std::move(code), std::move(message),
                         std::move(command)}};
    }
    static KorvixError invalidResponse() { return {InvalidResponse{}}; }
    static KorvixError notReady() { return {NotReady{}}; }

    template <typename T>
    const T* get() const {
        return std::get_if<T>(&value);
    }

    // The error for a reply whose status is outside 200-299; `data` is the reply body. A body that
    // reads as Korvix's error envelope gives `envelope`, anything else `httpError` with the body
    // as text (empty when it is not valid UTF-8). Never fails.
    static KorvixError fromHTTPResponse(qint64 status, QByteArrayView data);

    // The text for failure log lines; absent for an envelope without a message.
    std::optional<QString> message() const;
    // The full description, as a generic error shows it.
    QString errorDescription() const;
    // The short text for an error banner.
    QString bannerMessage() const;

    bool operator==(const KorvixError&) const = default;
};
