/*
 * Assembles the service from its dependencies, filling in the shared default for any left empty,
 * and connects the link's signals to it. State changes are forwarded as `connectionStateChanged`.
 * An adopted host clears the poll failures and the status tracking, then opens the streams for its
 * generation. A closing connection closes the streams, and an abandoned one clears the tracking.
 * The rest passes on the link's state and sets the published properties, each notifying as its
 * setter promises.
 */
#include "service/ZubKorvixService.h"

#include "platform/Clock.h"
#include "platform/RandomSource.h"
#include "service/ControlAcknowledgements.h"
#include "service/DocumentReader.h"
#include "service/KorvixLink.h"
#include "service/KorvixStream.h"
#include "service/LANHostDiscovery.h"

#include <QNetworkAccessManager>

namespace {

// Called from the initializer list so that `m_clock` is set before `m_requestIds` and the link are
// given it.
Clock* clockOf(const ZubKorvixService::Dependencies& dependencies) {
    return dependencies.clock ? dependencies.clock : Clock::shared();
}

} // namespace

ZubKorvixService::ZubKorvixService(QObject* parent) : ZubKorvixService(Dependencies{}, parent) {}

// Members are initialized in declaration order. The link is handed `m_network`, `m_clock`,
// `m_random` and `&m_requestIds`, all declared before it, so moving any of them below `m_link`
// would hand it an unset value. The repeated reading decodes each fetched body as a
// `KorvixStatusMessage`.
ZubKorvixService::ZubKorvixService(Dependencies dependencies, QObject* parent)
    : KorvixServiceInterface(parent), m_clock(clockOf(dependencies)),
      m_random(dependencies.random ? dependencies.random : RandomSource::shared()),
      m_network(new QNetworkAccessManager(this)), m_requestIds(m_clock),
      m_link(new KorvixLink(
          KorvixLink::Parts{
              m_network, m_clock, m_random,
              dependencies.discovery ? dependencies.discovery : &LANHostDiscovery::shared(),
              dependencies.pathMonitor ? dependencies.pathMonitor : new SystemNetworkPathMonitor(),
              &m_requestIds},
          this)),
      m_control(m_network, m_clock), m_acknowledgements(new ControlAcknowledgements(m_clock, this)),
      m_reader(dependencies.reader ? dependencies.reader : new DocumentReader(this)),
      m_fetchedStatusReading(std::make_shared<RepeatedReading<Decoded<KorvixStatusMessage>>>(
          [](QByteArrayView bytes) { return decodeJson<KorvixStatusMessage>(bytes); })) {
    QObject::connect(m_link, &KorvixLink::stateChanged, this,
                     &KorvixServiceInterface::connectionStateChanged);
    // The previous host's poll failures and accepted timestamps are cleared before the new streams
    // open, so the new connection's streams start with none.
    QObject::connect(m_link, &KorvixLink::hostAdopted, this, [this](quint64 generation) {
        m_consecutivePollFailures = 0;
        resetStatusTracking();
        openStreams(generation);
    });
    QObject::connect(m_link, &KorvixLink::connectionClosing, this, &ZubKorvixService::closeStreams);
    QObject::connect(m_link, &KorvixLink::connectionAbandoned, this,
                     &ZubKorvixService::resetStatusTracking);
}

// Releases what the service holds and nothing more. Its parts, streams and requests go with it
// as its children; work still suspended finds the service gone when it resumes and ends.
ZubKorvixService::~ZubKorvixService() = default;

const ConnectionState& ZubKorvixService::connectionState() const {
    return m_link->state();
}

QString ZubKorvixService::activeHost() const {
    return m_link->activeHost();
}

const QString& ZubKorvixService::negotiatedAPIVersion() const {
    return m_link->negotiatedAPIVersion();
}

quint64 ZubKorvixService::connectionGeneration() const {
    return m_link->generation();
}

qint64 ZubKorvixService::reconnectAttempts() const {
    return m_link->reconnectAttempts();
}

void ZubKorvixService::setLastStageMoveError(const std::optional<KorvixError>& error) {
    // Equal errors, two empty ones included, change nothing and notify nothing.
    if (m_lastStageMoveError == error) {
        return;
    }
    m_lastStageMoveError = error;
    emit lastStageMoveErrorChanged();
}

void ZubKorvixService::setLastSubmissionError(const std::optional<KorvixError>& error) {
    if (m_lastSubmissionError == error) {
        return;
    }
    m_lastSubmissionError = error;
    emit lastSubmissionErrorChanged();
}

void ZubKorvixService::replaceCurrentStatus(KorvixStatusMessage status) {
    // Documents are not compared: every accepted one is news to the screens.
    std::optional<KorvixStatusMessage> previous = std::exchange(m_currentStatus, std::move(status));
    // The status of a large study takes a while to free: not on the event loop.
    m_reader->dispose(std::move(previous));
    emit currentStatusChanged();
}

// Unlike the setters above, this bumps the revision and notifies every time.
void ZubKorvixService::incrementStatusRevision() {
    ++m_statusRevision;
    emit statusRevisionChanged();
}

void ZubKorvixService::start() {
    m_link->start();
}

void ZubKorvixService::stop() {
    m_link->stop();
}

void ZubKorvixService::resetAndReconnect() {
    m_link->resetAndReconnect();
}

// The tasks running beside the streams are cancelled first. Then each stream still alive is closed
// with `code` and its pointer is cleared, so later work finds no stream of this connection.
void ZubKorvixService::closeStreams(int code) {
    cancelTask(m_statusPollingTask);
    cancelTask(m_pingTask);
    cancelTask(m_recordingReconnectTask);
    if (m_recordingStream) {
        m_recordingStream->close(code);
    }
    m_recordingStream.clear();
    if (m_statusStream) {
        m_statusStream->close(code);
    }
    m_statusStream.clear();
}

// Clears only the tracking; the published `currentStatus` stays as it was.
void ZubKorvixService::resetStatusTracking() {
    m_lastAcceptedStatusTimestampMs.reset();
    m_lastAcceptedRecordingTimestampMs.reset();
    m_hasAuthoritativeStatus = false;
    m_hasLiveStatusSnapshot = false;
}
