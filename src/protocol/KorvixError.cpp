/*
 * Builds a KorvixError from an HTTP response and renders each error case as text: a log message, a
 * description and a short banner for the user. fromHTTPResponse keeps the body as text. When the
 * body decodes as an error envelope, it takes the first warning's code and message over the
 * envelope's own; a body that does not decode becomes a plain HTTP error. MessageText and
 * BannerText visit the error variant with one operator per case, so a new case needs an operator
 * in each before this compiles.
 */
#include "protocol/KorvixError.h"

#include "protocol/JsonReading.h"
#include "protocol/KorvixErrorEnvelope.h"
#include "protocol/Utf8Text.h"

namespace {

// The body as text, or the empty text when it is not valid UTF-8.
QString bodyText(QByteArrayView data) {
    return strictUtf8(data, QStringConverter::Flag::ConvertInitialBom).value_or(QString());
}

// For example, 503 gives "HTTP 503".
QString httpStatus(qint64 status) {
    return QStringLiteral("HTTP ") + QString::number(status);
}

struct MessageText {
    std::optional<QString> operator()(const KorvixError::HttpError& e) const {
        return QStringLiteral("Korvix request failed with ") + httpStatus(e.status) +
               QStringLiteral(": ") + e.body;
    }
    // This is the only case that can yield no message: an envelope that carried none.
    std::optional<QString> operator()(const KorvixError::Envelope& e) const { return e.message; }
    std::optional<QString> operator()(const KorvixError::InvalidResponse&) const {
        return QStringLiteral("Korvix returned a non-HTTP response.");
    }
    std::optional<QString> operator()(const KorvixError::NotReady&) const {
        return QStringLiteral(
            "Korvix is still synchronizing. Try again when the connection is ready.");
    }
};

struct BannerText {
    QString operator()(const KorvixError::HttpError& e) const {
        return QStringLiteral("Korvix returned an error (") + QString::number(e.status) +
               QStringLiteral("). Try again.");
    }
    QString operator()(const KorvixError::Envelope& e) const {
        // An empty message counts as none, so the banner never shows blank text.
        if (e.message && !e.message->isEmpty()) {
            return *e.message;
        }
        return QStringLiteral("Korvix rejected the request.");
    }
    QString operator()(const KorvixError::InvalidResponse&) const {
        return QStringLiteral("Couldn't reach Korvix.");
    }
    QString operator()(const KorvixError::NotReady&) const {
        return QStringLiteral("Korvix is still syncing. Try again in a moment.");
    }
};

} // namespace

KorvixError KorvixError::fromHTTPResponse(qint64 status, QByteArrayView data) {
    QString body = bodyText(data);
    const Decoded<KorvixErrorEnvelope> read = decodeJson<KorvixErrorEnvelope>(data);
    // Any body that is not a decodable envelope, such as an HTML error page, falls back to the raw
    // status and text.
    if (!read.ok()) {
        return httpError(status, std::move(body));
    }
    const KorvixErrorEnvelope& envelope = read.value();
    // The first warning speaks for the refusal; its code and its message each fall back to the
    // envelope's own independently. Later warnings are not shown.
    std::optional<QString> code = envelope.error;
    std::optional<QString> message = envelope.message;
    // With error "busy", message "Held" and a first warning holding only the code "locked", the
    // result is code "locked" and message "Held".
    if (!envelope.warnings.isEmpty()) {
        const KorvixErrorEnvelope::Warning& first = envelope.warnings.first();
        if (first.code) {
            code = first.code;
        }
        if (first.message) {
            message = first.message;
        }
    }
    return KorvixError::envelope(status, std::move(body), std::move(code), std::move(message),
                                 envelope.command);
}

std::optional<QString> KorvixError::message() const {
    return std::visit(MessageText{}, value);
}

QString KorvixError::errorDescription() const {
    if (const auto* e = get<Envelope>()) {
        // Without a message this gives "Korvix request failed with HTTP 409.". With command
        // "start" and message "busy" it gives "start failed (HTTP 409): busy".
        if (!e->message) {
            return QStringLiteral("Korvix request failed with ") + httpStatus(e->status) +
                   QStringLiteral(".");
        }
        const QString subject = e->command ? *e->command : QStringLiteral("Korvix request");
        return subject + QStringLiteral(" failed (") + httpStatus(e->status) +
               QStringLiteral("): ") + *e->message;
    }
    // Every other case describes itself with its log text.
    return *message();
}

QString KorvixError::bannerMessage() const {
    return std::visit(BannerText{}, value);
}
