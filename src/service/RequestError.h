#pragma once

#include "protocol/KorvixError.h"

#include <QString>
#include <optional>
#include <utility>
#include <variant>

// Why a request to Korvix gave no usable answer: Korvix's own refusal (`KorvixError`), a
// transport failure, a reply that could not be read, or a body that could not be written.
class RequestError {
public:
    enum class Kind { korvix, transport, unreadable, encoding };

    static RequestError korvix(KorvixError error) {
        // Read before the error is moved: the order of the arguments' evaluation is open.
        QString description = error.errorDescription();
        return RequestError(Kind::korvix, std::move(description), std::move(error));
    }
    static RequestError transport(QString description) {
        return RequestError(Kind::transport, std::move(description));
    }
    // `detail` is the reader's error text.
    static RequestError unreadable(QString detail) {
        return RequestError(Kind::unreadable, std::move(detail));
    }
    // `detail` is the writer's error text; nothing was sent.
    static RequestError encoding(QString detail) {
        return RequestError(Kind::encoding, std::move(detail));
    }

    Kind kind() const { return m_kind; }
    const std::optional<KorvixError>& korvixError() const { return m_korvixError; }
    // The full description, as an error shows it to a developer.
    const QString& localizedDescription() const { return m_description; }
    // The description for a log line: what Korvix sent back (a reply body, its message, the
    // text a reader quotes from it) is written as a private value.
    QString logDescription() const;

private:
    RequestError(Kind kind, QString description, KorvixError error)
        : m_kind(kind), m_description(std::move(description)), m_korvixError(std::move(error)) {}
    // No empty optional is passed in and moved: inlined, g++ 12 takes the moved-from empty
    // optional's payload for uninitialized (-Wmaybe-uninitialized, a false positive under
    // optimisation) and the sanitized release builds fail.
    RequestError(Kind kind, QString description)
        : m_kind(kind), m_description(std::move(description)) {}

    Kind m_kind;
    QString m_description;
    std::optional<KorvixError> m_korvixError;
};

// The value of a request, or its error.
template <typename T>
class RequestResult {
public:
    RequestResult(T value) : m_outcome(std::move(value)) {}
    RequestResult(RequestError error) : m_outcome(std::move(error)) {}

    bool ok() const { return m_outcome.index() == 0; }
    explicit operator bool() const { return ok(); }
    const T& value() const { return std::get<0>(m_outcome); }
    T takeValue() { return std::move(std::get<0>(m_outcome)); }
    const RequestError& error() const { return std::get<1>(m_outcome); }

private:
    std::variant<T, RequestError> m_outcome;
};
