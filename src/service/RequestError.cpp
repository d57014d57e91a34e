/*
 * Builds the log text of a request error. Depending on the error's kind, its description is shown
 * as a private value, passed through `Log::bounded`, or kept as it is.
 */
#include "service/RequestError.h"

#include "service/ServiceLogging.h"

QString RequestError::logDescription() const {
    switch (m_kind) {
    case Kind::korvix:
        // HTTP and envelope errors show their status openly but show the server's description only
        // as a private value.
        if (const auto* http = m_korvixError->get<KorvixError::HttpError>()) {
            return QStringLiteral("HTTP %1 ").arg(http->status) + Log::privateValue(m_description);
        }
        if (const auto* envelope = m_korvixError->get<KorvixError::Envelope>()) {
            return QStringLiteral("HTTP %1 ").arg(envelope->status) +
                   Log::privateValue(m_description);
        }
        return m_description; // fixed texts of our own
    case Kind::transport:
    case Kind::encoding:
        return Log::bounded(m_description);
    case Kind::unreadable:
        return QStringLiteral("unreadable reply ") + Log::privateValue(m_description);
    }
    return m_description;
}
