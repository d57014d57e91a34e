#pragma once

#include "protocol/ConnectionState.h"
#include "protocol/JsonWriting.h"
#include "protocol/RequestBody.h"
#include "service/RequestError.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

class Clock;
class QNetworkAccessManager;

// Where a control request goes, and whether it may go at all, as the connection stands when the
// request starts.
struct ControlRoute {
    bool ready = false;
    QString host;
    QString apiVersion;
};

// The one way control requests (phase moves, wearers, recordings, questionnaires, notes, the
// presentation, the recovery timer) reach Korvix: a POST of compact JSON with the protocol's
// headers in their order, refused before anything is sent while the service is not in step with
// Korvix, ended after the request time-out, its reply read into its body or its error.
class KorvixControlChannel {
public:
    KorvixControlChannel(QNetworkAccessManager* network, Clock* clock)
        : m_network(network), m_clock(clock) {}

    // The readiness gate: connected, with a status accepted and a status frame read on this
    // connection.
    static bool isReady(const ConnectionState& state, bool hasAuthoritativeStatus,
                        bool hasLiveStatusSnapshot);

    // The body is written at once; one that cannot be written fails only after the gate, sending
    // nothing. The gate is read once, from `route`: later changes do not recall the request.
    template <RequestBody Body>
    QCoro::Task<RequestResult<QByteArray>> postJSON(ControlRoute route, QString path,
                                                    const Body& body, QString requestId) {
        return post(std::move(route), std::move(path), encodeBody(body), std::move(requestId));
    }
    QCoro::Task<RequestResult<QByteArray>> post(ControlRoute route, QString path, Encoded body,
                                                QString requestId);

    // The end of a control operation's failure line: "code=<code> message=<private message>"
    // for an error of Korvix's, "error=<description>" for any other.
    static QString failureDetail(const RequestError& error);
    // A new UUID text for a body's idempotency key.
    static QString newIdempotencyKey();
    // A reply body for a log line: its UTF-8 text, or "<empty>" when it is not valid UTF-8.
    static QString replyText(const QByteArray& body);

private:
    QNetworkAccessManager* const m_network;
    Clock* const m_clock;
};
