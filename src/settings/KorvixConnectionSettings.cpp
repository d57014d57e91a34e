/*
 * Backs the Korvix connection section: the primary host, fallback host and port fields, a LAN
 * discovery list, and actions that reconnect the service or reconcile participants. The fallback
 * host and port setters save valid text to AppSettings at once, then rewrite the field with the
 * stored form. The primary host keeps its text and its choice in step: picking a built-in choice
 * sets and saves the text, and typing a built-in name switches the choice. Every outcome is
 * reported through the one network message. Each coroutine guards against re-entry with its busy
 * flag and holds a QPointer to itself, so a card destroyed during a co_await does nothing
 * afterwards.
 */
#include "settings/KorvixConnectionSettings.h"

#include "discovery/KorvixLANDiscovery.h"
#include "platform/AppSettings.h"
#include "platform/Clock.h"
#include "protocol/KorvixHostConfig.h"
#include "store/ModelContext.h"
#include "store/PhaseTimerStore.h"
#include "store/WearerRegistrations.h"

#include <QVariantMap>

namespace {

struct SourceBadge {
    QString label;
    QString colour;
};

// Badge text and theme colour for each discovery source. `both`, and any value outside the enum,
// falls through to "Bonjour+UDP".
SourceBadge sourceBadge(KorvixDiscoverySource source) {
    switch (source) {
    case KorvixDiscoverySource::bonjour:
        return {QStringLiteral("Bonjour"), QStringLiteral("purple")};
    case KorvixDiscoverySource::udpProbe:
        return {QStringLiteral("UDP"), QStringLiteral("orange")};
    case KorvixDiscoverySource::httpProbe:
        return {QStringLiteral("HTTP"), QStringLiteral("blue")};
    case KorvixDiscoverySource::both:
        break;
    }
    return {QStringLiteral("Bonjour+UDP"), QStringLiteral("indigo")};
}

// Process-wide override set by setDefaultDiscovery; while it is nullptr, runDiscovery uses
// KorvixLANDiscovery::shared().
KorvixLANDiscovery* defaultDiscovery = nullptr;

// The configured port as text. It starts the port field and rewrites it after a save, so "+080" is
// saved as 80 and the field then shows the configured port's number.
QString storedPortText() {
    return QString::number(configuredKorvixPort());
}

} // namespace

// The fields start from the configuration, and the choice is derived from the stored host, so a
// stored host equal to neither built-in name opens as custom.
KorvixConnectionSettings::KorvixConnectionSettings(QObject* parent)
    : ScreenController(parent), m_primaryHostText(configuredPrimaryHost()),
      m_fallbackHostText(configuredFallbackHost()), m_portText(storedPortText()) {
    m_primaryHostChoice = hostPortRules::choiceForHost(m_primaryHostText);
}

KorvixConnectionSettings::~KorvixConnectionSettings() = default;

void KorvixConnectionSettings::setDefaultDiscovery(KorvixLANDiscovery* discovery) {
    defaultDiscovery = discovery;
}

// Connects the new service's state changes to isConnectingChanged and emits once, so QML rereads
// isConnecting for the new service, or false when there is none.
void KorvixConnectionSettings::korvixServiceReplaced() {
    if (m_service) {
        connect(m_service, &KorvixServiceInterface::connectionStateChanged, this,
                &KorvixConnectionSettings::isConnectingChanged);
    }
    emit isConnectingChanged();
}

QVariantList KorvixConnectionSettings::candidateRows() const {
    QVariantList rows;
    for (const KorvixDiscoveryCandidate& candidate : m_candidates) {
        const SourceBadge badge = sourceBadge(candidate.source);
        rows.append(QVariantMap{
            {QStringLiteral("id"), candidate.id()},
            {QStringLiteral("displayName"), candidate.displayName},
            {QStringLiteral("detail"), candidate.host + QLatin1Char(':') +
                                           QString::number(candidate.port) +
                                           QStringLiteral(" · session ") + candidate.sessionId},
            {QStringLiteral("badge"), badge.label},
            {QStringLiteral("badgeColour"), badge.colour},
        });
    }
    return rows;
}

// Listed in enum order, so a list index equals the PrimaryHostChoice value the index setter takes.
QStringList KorvixConnectionSettings::primaryHostOptions() const {
    return {hostPortRules::builtInHost(PrimaryHostChoice::korvix1),
            hostPortRules::builtInHost(PrimaryHostChoice::korvix2), QStringLiteral("Custom")};
}

void KorvixConnectionSettings::setPrimaryHostChoiceIndex(int index) {
    // Indices outside 0 to 2 (custom) are ignored.
    if (index < 0 || index > int(PrimaryHostChoice::custom)) {
        return;
    }
    setPrimaryHostChoice(PrimaryHostChoice(index));
}

void KorvixConnectionSettings::setPrimaryHostChoice(PrimaryHostChoice choice) {
    if (m_primaryHostChoice == choice) {
        return;
    }
    m_primaryHostChoice = choice;
    emit primaryHostChoiceChanged();
    // Choosing custom saves nothing. The field keeps a stored custom host for editing, but is
    // cleared when the stored host is a built-in one.
    if (choice == PrimaryHostChoice::custom) {
        // A custom host starts empty unless one is stored already; nothing is stored yet.
        if (hostPortRules::choiceForHost(configuredPrimaryHost()) != PrimaryHostChoice::custom) {
            setPrimaryHostText(QString());
        }
        return;
    }
    // Saving can call setPrimaryHostText with the stored form; the equality checks in both setters
    // end these mutual calls once text and choice agree.
    setPrimaryHostText(hostPortRules::builtInHost(choice));
    savePrimaryHost();
}

void KorvixConnectionSettings::setPrimaryHostText(const QString& text) {
    if (m_primaryHostText == text) {
        return;
    }
    m_primaryHostText = text;
    emit primaryHostTextChanged();
    // A text naming neither built-in host leaves the choice as it is, so typing "foo" while
    // korvix1 is chosen keeps korvix1. Nothing is saved until savePrimaryHost runs.
    const PrimaryHostChoice spelled = hostPortRules::choiceForHost(text);
    if (spelled != PrimaryHostChoice::custom) {
        setPrimaryHostChoice(spelled);
    }
}

void KorvixConnectionSettings::setFallbackHostText(const QString& text) {
    if (m_fallbackHostText == text) {
        return;
    }
    m_fallbackHostText = text;
    emit fallbackHostTextChanged();
    // Saving rewrites the field with the stored form, which re-enters this setter and stops at the
    // equality check. An invalid text stays in the field and only sets the message.
    saveFallbackHost();
}

void KorvixConnectionSettings::setPortText(const QString& text) {
    if (m_portText == text) {
        return;
    }
    m_portText = text;
    emit portTextChanged();
    // As for the fallback host: a valid port is saved and the field is rewritten; an invalid one
    // stays with an error message.
    savePort();
}

// QML rereads this whenever the text changes, because the property's notify signal is the text's.
bool KorvixConnectionSettings::canSavePrimaryHost() const {
    return normalizedKorvixHost(m_primaryHostText).has_value();
}

bool KorvixConnectionSettings::canSaveFallbackHost() const {
    return normalizedKorvixHost(m_fallbackHostText).has_value();
}

bool KorvixConnectionSettings::canSavePort() const {
    return hostPortRules::validatedPort(m_portText).has_value();
}

bool KorvixConnectionSettings::isConnecting() const {
    // False when no service is set.
    return m_service && m_service->connectionState().kind() == ConnectionState::Kind::connecting;
}

void KorvixConnectionSettings::savePrimaryHost() {
    const std::optional<QString> host = normalizedKorvixHost(m_primaryHostText);
    if (!host) {
        setNetworkMessage(QStringLiteral("Enter a valid hostname or IP address"));
        return;
    }
    // The normalized host is stored, then the field takes the configured host so that it shows the
    // stored form.
    AppSettings::setValue(korvixConfigKey::primaryHost, *host);
    setPrimaryHostText(configuredPrimaryHost());
    setNetworkMessage(QStringLiteral("Primary host saved"));
}

void KorvixConnectionSettings::saveFallbackHost() {
    const std::optional<QString> host = normalizedKorvixHost(m_fallbackHostText);
    if (!host) {
        setNetworkMessage(QStringLiteral("Enter a valid hostname or IP address"));
        return;
    }
    AppSettings::setValue(korvixConfigKey::fallbackHost, *host);
    setFallbackHostText(configuredFallbackHost());
    setNetworkMessage(QStringLiteral("Fallback host saved"));
}

void KorvixConnectionSettings::savePort() {
    const std::optional<int> port = hostPortRules::validatedPort(m_portText);
    if (!port) {
        setNetworkMessage(QStringLiteral("Enter a valid port number"));
        return;
    }
    AppSettings::setValue(korvixConfigKey::port, *port);
    setPortText(storedPortText());
    setNetworkMessage(QStringLiteral("Port saved"));
}

QCoro::Task<> KorvixConnectionSettings::runDiscovery(bool force) {
    // A call made while a run is under way returns at once; only the first run applies a result.
    if (m_isDiscovering) {
        co_return;
    }
    setDiscovering(true);
    // The per-card discovery first, then the process-wide default, then the app's shared
    // discovery.
    KorvixLANDiscovery* discovery = m_discovery        ? m_discovery
                                    : defaultDiscovery ? defaultDiscovery
                                                       : &KorvixLANDiscovery::shared();
    const QPointer<KorvixConnectionSettings> self(this);
    const KorvixDiscoveryOutcome outcome = co_await discovery->discover(force);
    if (!self) {
        co_return; // the card closed meanwhile
    }
    // On success the list is replaced, even by an empty one. Only a forced run reports an empty
    // list as an error; an unforced run clears the error. On failure the previous candidates stay
    // shown.
    if (outcome.ok()) {
        m_candidates = outcome.candidates;
        emit candidatesChanged();
        setDiscoveryError(force && outcome.candidates.isEmpty()
                              ? QStringLiteral("No korvixs responded on this network.")
                              : QString());
    } else {
        setDiscoveryError(*outcome.error);
    }
    // Reached on both paths, so the busy flag clears after every run that finishes while the card
    // still exists.
    setDiscovering(false);
}

void KorvixConnectionSettings::useDiscoveredCandidate(int index) {
    if (index >= 0 && index < m_candidates.size()) {
        useDiscoveredCandidate(m_candidates.at(index));
    }
}

void KorvixConnectionSettings::useDiscoveredCandidate(const KorvixDiscoveryCandidate& candidate) {
    // The stored value is the normalized host, while the field below shows the candidate's host as
    // it was found.
    const std::optional<QString> host = normalizedKorvixHost(candidate.host);
    if (!host) {
        setDiscoveryError(QStringLiteral("Could not set %1 as primary host.").arg(candidate.host));
        return;
    }
    AppSettings::setValue(korvixConfigKey::primaryHost, *host);
    // Both fields first, then what their change handlers do: a built-in host chosen this way is
    // saved once more, and says so last.
    const PrimaryHostChoice choice = hostPortRules::choiceForHost(candidate.host);
    // Compared before the assignment below, so the choice signal and the extra save happen only on
    // a real change.
    const bool choiceChanged = choice != m_primaryHostChoice;
    // Assigned directly rather than through setPrimaryHostText, whose choice switch would save and
    // set its message before the reconnect.
    if (m_primaryHostText != candidate.host) {
        m_primaryHostText = candidate.host;
        emit primaryHostTextChanged();
    }
    m_primaryHostChoice = choice;
    setDiscoveryError(QString());
    setNetworkMessage(
        QStringLiteral("Using %1 (%2). Reconnecting…").arg(candidate.displayName, candidate.host));
    if (m_service) {
        // Reconnects whether or not the host actually changed.
        m_service->resetAndReconnect();
    }
    if (choiceChanged) {
        emit primaryHostChoiceChanged();
        if (choice != PrimaryHostChoice::custom) {
            savePrimaryHost();
        }
    }
}

void KorvixConnectionSettings::attemptReconnection() {
    setNetworkMessage(
        QStringLiteral("Checking %1:%2…").arg(configuredPrimaryHost()).arg(configuredKorvixPort()));
    if (m_service) {
        m_service->resetAndReconnect();
    }
}

QCoro::Task<> KorvixConnectionSettings::syncParticipantsWithKorvix() {
    // No sync without a service, and none while another sync runs.
    if (m_isSyncingParticipants || !m_service) {
        co_return;
    }
    setSyncing(true);
    setNetworkMessage(QStringLiteral("Reading participant state from Korvix..."));
    // Done before the refresh is awaited, so it happens even when the refresh then fails.
    m_service->clearProtectedLocalStageMoves();
    const QPointer<KorvixConnectionSettings> self(this);
    // Taken as a local QPointer before the await; the reply comes from the awaited task, whatever
    // m_service becomes meanwhile.
    const QPointer<KorvixServiceInterface> service = m_service;
    const std::optional<KorvixStatusMessage> status = co_await service->requestStatusRefresh();
    if (!self) {
        co_return; // the card closed meanwhile; the screens' own passes apply the status
    }
    // A missing status, model context or timer store ends the sync with one failure message.
    if (!status || !m_context || !m_timers) {
        setSyncing(false);
        setNetworkMessage(QStringLiteral("Could not read participants from Korvix"));
        co_return;
    }
    // The current time and the installed wearer registrations are read only after the status
    // arrives.
    const ParticipantSyncResult result = participantSync::reconcile(
        *status, *m_context, *m_timers, Clock::shared()->nowMs(), WearerRegistrations::installed());
    setSyncing(false);
    setNetworkMessage(participantSync::summary(result));
}

void KorvixConnectionSettings::setNetworkMessage(const QString& message) {
    // The equality checks in this setter and the three below emit only on real changes, so an
    // identical message does not notify QML again.
    if (m_networkMessage == message) {
        return;
    }
    m_networkMessage = message;
    emit networkMessageChanged();
}

void KorvixConnectionSettings::setDiscoveryError(const QString& error) {
    if (m_discoveryError == error) {
        return;
    }
    m_discoveryError = error;
    emit discoveryErrorChanged();
}

void KorvixConnectionSettings::setDiscovering(bool discovering) {
    if (m_isDiscovering == discovering) {
        return;
    }
    m_isDiscovering = discovering;
    emit isDiscoveringChanged();
}

void KorvixConnectionSettings::setSyncing(bool syncing) {
    if (m_isSyncingParticipants == syncing) {
        return;
    }
    m_isSyncingParticipants = syncing;
    emit isSyncingParticipantsChanged();
}
