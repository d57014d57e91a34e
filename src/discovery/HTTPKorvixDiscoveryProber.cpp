/*
 * Asks a list of host-and-port endpoints over HTTP for the discovery document and turns each
 * readable answer into a candidate. collect starts one probe per endpoint at once, each paired
 * with a shared Request record that holds its reply, then awaits the probes in endpoint order
 * until the budget's deadline and cancels the ones it does not reach. Each probe builds the URL,
 * sends a GET with the source header, caps the reply by time and by size, and accepts only an
 * error-free 200 whose body decodes.
 */
#include "discovery/HTTPKorvixDiscoveryProber.h"

#include "platform/Clock.h"
#include "platform/NetworkReplies.h"
#include "protocol/JsonReading.h"
#include "protocol/KorvixClient.h"
#include "protocol/KorvixDiscovery.h"
#include "protocol/KorvixHostConfig.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <chrono>
#include <cmath>
#include <vector>

// A request in flight, so that the collector can give it up.
struct HTTPKorvixDiscoveryProber::Request {
    // Guarded pointer that becomes null if the reply object is deleted, so cancel does not touch a
    // freed reply.
    QPointer<QNetworkReply> reply;
    // Set by cancel; the probe checks it after its reply finishes, so an aborted or unread answer
    // gives no candidate.
    bool cancelled = false;

    void cancel() {
        cancelled = true;
        if (reply) {
            reply->abort();
        }
    }
};

const QStringList& HTTPKorvixDiscoveryProber::builtInHosts() {
    // Built once on first call and shared by every caller.
    static const QStringList hosts{defaultKorvixPrimaryHost, QStringLiteral("korvix-desk.local")};
    return hosts;
}

QList<HTTPKorvixDiscoveryProber::Endpoint> HTTPKorvixDiscoveryProber::configuredEndpoints() {
    const quint16 port = configuredKorvixPort();
    // Example: if the configured primary host is the first built-in name and the configured port
    // is 18080, the third entry repeats the first and is dropped below.
    const QList<Endpoint> all{
        {configuredPrimaryHost(), port},
        {configuredFallbackHost(), port},
        {builtInHosts().at(0), builtInPort},
        {builtInHosts().at(1), builtInPort},
    };
    // Keeps the first occurrence of each endpoint, so the configured ones hold their place ahead
    // of the built-in ones.
    QList<Endpoint> endpoints;
    for (const Endpoint& e : all) {
        if (!endpoints.contains(e)) {
            endpoints.append(e);
        }
    }
    return endpoints;
}

std::optional<QUrl> HTTPKorvixDiscoveryProber::discoveryURL(const Endpoint& endpoint) {
    // StrictMode makes host text it cannot accept give an invalid URL instead of one that has been
    // corrected.
    const QUrl url(
        QStringLiteral("http://%1:%2/v1/control/discover").arg(endpoint.host).arg(endpoint.port),
        QUrl::StrictMode);
    // An empty host leaves the URL without a host, so it is rejected along with outright invalid
    // text.
    if (!url.isValid() || url.host().isEmpty()) {
        return std::nullopt;
    }
    return url;
}

HTTPKorvixDiscoveryProber::HTTPKorvixDiscoveryProber(QNetworkAccessManager* session,
                                                     QList<Endpoint> endpoints, QObject* parent)
    : QObject(parent), m_session(session), m_endpoints(std::move(endpoints)) {}

HTTPKorvixDiscoveryProber::~HTTPKorvixDiscoveryProber() = default;

QCoro::Task<QList<KorvixDiscoveryCandidate>> HTTPKorvixDiscoveryProber::collect(double budget) {
    // Index-aligned: requests[i] is the handle that can cancel probes[i].
    std::vector<std::shared_ptr<Request>> requests;
    std::vector<QCoro::Task<std::optional<KorvixDiscoveryCandidate>>> probes;
    for (const Endpoint& endpoint : m_endpoints) {
        requests.push_back(std::make_shared<Request>());
        probes.push_back(probe(endpoint, requests.back())); // starts at once
    }
    Clock* clock = Clock::shared();
    // The budget is in seconds and is rounded to milliseconds; a budget of 3.0 puts the deadline
    // 3000 ms from now.
    const qint64 deadline = clock->monotonicMs() + std::llround(budget * 1000);

    QList<KorvixDiscoveryCandidate> candidates;
    for (std::size_t i = 0; i < probes.size(); ++i) {
        // Checked only before each await, so a slow early endpoint can use up the budget and leave
        // later, already-answered endpoints counting for nothing.
        if (clock->monotonicMs() < deadline) {
            // Awaited to its end, even past the deadline: at most its own time-out.
            if (auto candidate = co_await probes[i]) {
                candidates.append(*candidate);
            }
        } else {
            requests[i]->cancel(); // finished or not, it is not read
        }
    }
    co_return candidates;
}

QCoro::Task<std::optional<KorvixDiscoveryCandidate>>
HTTPKorvixDiscoveryProber::probe(Endpoint endpoint) {
    // The public form pairs the probe with a fresh Request that nothing else holds, so it is never
    // cancelled and ends only by reply or time-out.
    co_return co_await probe(std::move(endpoint), std::make_shared<Request>());
}

QCoro::Task<std::optional<KorvixDiscoveryCandidate>>
HTTPKorvixDiscoveryProber::probe(Endpoint endpoint, std::shared_ptr<Request> request) {
    const std::optional<QUrl> url = discoveryURL(endpoint);
    if (!url) {
        co_return std::nullopt;
    }
    QNetworkRequest httpRequest(*url);
    httpRequest.setRawHeader(korvixSourceHeader, korvixSource);
    QNetworkReply* reply = m_session->get(httpRequest);
    // Recorded before the first suspension, so collect can abort this reply through the shared
    // Request.
    request->reply = reply;
    // This time-out bounds the await on the reply; it is what limits how far collect can run past
    // its deadline.
    abortReplyAtDeadline(Clock::shared(), reply, std::chrono::milliseconds(requestTimeoutMs));
    // A reply longer than any document is dropped as soon as that shows, not held in memory.
    const auto tooLarge = std::make_shared<bool>(false);
    limitReplyBody(reply, maxJsonBytes, tooLarge);
    co_await reply;
    // Deleted later rather than now, because the reply is still read below; every return after
    // this point leaves its cleanup to the event loop.
    reply->deleteLater();

    // Cancellation is checked first: an aborted reply also reports an error, but a cancelled reply
    // that had already finished would not.
    if (request->cancelled || *tooLarge || reply->error() != QNetworkReply::NoError) {
        co_return std::nullopt;
    }
    // Any status other than 200, redirects included, gives no candidate.
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
        co_return std::nullopt;
    }
    const Decoded<KorvixDiscovery> document = decodeJson<KorvixDiscovery>(reply->readAll());
    if (!document.ok()) {
        co_return std::nullopt;
    }
    const KorvixDiscovery& discovery = document.value();
    KorvixDiscoveryCandidate candidate;
    candidate.displayName = discovery.apiVersion.value_or(QStringLiteral("Korvix"));
    // Host and port come from the endpoint that was asked, not from the document, so the
    // candidate's id matches the address actually reached.
    candidate.host = endpoint.host;
    candidate.port = endpoint.port;
    candidate.sessionId = discovery.kind.value_or(QString());
    candidate.apiVersion = discovery.apiVersion.value_or(QString());
    candidate.source = KorvixDiscoverySource::httpProbe;
    co_return candidate;
}
