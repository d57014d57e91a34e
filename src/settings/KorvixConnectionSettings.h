#pragma once

#include "discovery/KorvixDiscoveryCandidate.h"
#include "participants/ScreenController.h"
#include "service/KorvixServiceInterface.h"
#include "settings/HostPortRules.h"
#include "settings/ParticipantSync.h"
#include "store/ModelContext.h"
#include "store/PhaseTimerStore.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>

class KorvixLANDiscovery;

// The "Korvix connection" section of the settings card: the hosts found on the network and the
// use of one of them, the primary host, fallback host and port editors, "Attempt reconnection"
// and the on-demand participant sync. Their results share one message line (`networkMessage`).
// The fields start from the stored configuration when the card opens; saving never reconnects.
// Made per opening of the card; work still under way when it goes away changes nothing.
class KorvixConnectionSettings : public ScreenController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList candidates READ candidateRows NOTIFY candidatesChanged)
    Q_PROPERTY(bool isDiscovering READ isDiscovering NOTIFY isDiscoveringChanged)
    Q_PROPERTY(QString discoveryError READ discoveryError NOTIFY discoveryErrorChanged)
    Q_PROPERTY(QString networkMessage READ networkMessage NOTIFY networkMessageChanged)
    Q_PROPERTY(bool isNetworkConfigExpanded MEMBER m_isNetworkConfigExpanded NOTIFY
                   isNetworkConfigExpandedChanged)
    Q_PROPERTY(QStringList primaryHostOptions READ primaryHostOptions CONSTANT)
    Q_PROPERTY(int primaryHostChoice READ primaryHostChoiceIndex WRITE setPrimaryHostChoiceIndex
                   NOTIFY primaryHostChoiceChanged)
    Q_PROPERTY(QString primaryHostText READ primaryHostText WRITE setPrimaryHostText NOTIFY
                   primaryHostTextChanged)
    Q_PROPERTY(QString fallbackHostText READ fallbackHostText WRITE setFallbackHostText NOTIFY
                   fallbackHostTextChanged)
    Q_PROPERTY(QString portText READ portText WRITE setPortText NOTIFY portTextChanged)
    Q_PROPERTY(bool canSavePrimaryHost READ canSavePrimaryHost NOTIFY primaryHostTextChanged)
    Q_PROPERTY(bool canSaveFallbackHost READ canSaveFallbackHost NOTIFY fallbackHostTextChanged)
    Q_PROPERTY(bool canSavePort READ canSavePort NOTIFY portTextChanged)
    Q_PROPERTY(bool isConnecting READ isConnecting NOTIFY isConnectingChanged)
    Q_PROPERTY(
        bool isSyncingParticipants READ isSyncingParticipants NOTIFY isSyncingParticipantsChanged)
public:
    explicit KorvixConnectionSettings(QObject* parent = nullptr);
    ~KorvixConnectionSettings() override;

    // The discovery the list asks: the default one unless set.
    void setDiscovery(KorvixLANDiscovery* discovery) { m_discovery = discovery; }
    // The discovery of every card that is given none: the app's shared one unless set (a
    // simulator run without LAN discovery, or tests, set their own; nullptr restores it).
    static void setDefaultDiscovery(KorvixLANDiscovery* discovery);

    const QList<KorvixDiscoveryCandidate>& discoveredCandidates() const { return m_candidates; }
    QVariantList candidateRows() const;
    bool isDiscovering() const { return m_isDiscovering; }
    QString discoveryError() const { return m_discoveryError; }
    QString networkMessage() const { return m_networkMessage; }

    QStringList primaryHostOptions() const;
    PrimaryHostChoice primaryHostChoice() const { return m_primaryHostChoice; }
    int primaryHostChoiceIndex() const { return int(m_primaryHostChoice); }
    // A change applies the choice: a built-in host is saved at once.
    void setPrimaryHostChoice(PrimaryHostChoice choice);
    void setPrimaryHostChoiceIndex(int index);
    QString primaryHostText() const { return m_primaryHostText; }
    // A change that spells a built-in host switches the choice to it (which saves it).
    void setPrimaryHostText(const QString& text);
    QString fallbackHostText() const { return m_fallbackHostText; }
    // Every change is saved when it is a valid host.
    void setFallbackHostText(const QString& text);
    QString portText() const { return m_portText; }
    // Every change is saved when it is a valid port.
    void setPortText(const QString& text);
    bool canSavePrimaryHost() const;
    bool canSaveFallbackHost() const;
    bool canSavePort() const;

    bool isConnecting() const;
    bool isSyncingParticipants() const { return m_isSyncingParticipants; }

    // One discovery run; none while one of this section runs. Not forced, it is answered from
    // the discovery's cache when that holds recent hosts.
    QCoro::Task<> runDiscovery(bool force);
    Q_INVOKABLE void startDiscovery(bool force) { runDiscovery(force); }
    // Makes a found host the primary host and reconnects to it.
    void useDiscoveredCandidate(const KorvixDiscoveryCandidate& candidate);
    Q_INVOKABLE void useDiscoveredCandidate(int index);
    Q_INVOKABLE void attemptReconnection();
    Q_INVOKABLE void savePrimaryHost();
    Q_INVOKABLE void saveFallbackHost();
    Q_INVOKABLE void savePort();
    // Reads Korvix's status afresh and takes its word for every participant.
    QCoro::Task<> syncParticipantsWithKorvix();
    Q_INVOKABLE void startParticipantSync() { syncParticipantsWithKorvix(); }

signals:
    void candidatesChanged();
    void isDiscoveringChanged();
    void discoveryErrorChanged();
    void networkMessageChanged();
    void isNetworkConfigExpandedChanged();
    void primaryHostChoiceChanged();
    void primaryHostTextChanged();
    void fallbackHostTextChanged();
    void portTextChanged();
    void isConnectingChanged();
    void isSyncingParticipantsChanged();

private:
    void korvixServiceReplaced() override;
    void setNetworkMessage(const QString& message);
    void setDiscoveryError(const QString& error);
    void setDiscovering(bool discovering);
    void setSyncing(bool syncing);

    KorvixLANDiscovery* m_discovery = nullptr;
    QList<KorvixDiscoveryCandidate> m_candidates;
    bool m_isDiscovering = false;
    QString m_discoveryError;
    QString m_networkMessage;
    bool m_isNetworkConfigExpanded = false;
    PrimaryHostChoice m_primaryHostChoice = PrimaryHostChoice::korvix1;
    QString m_primaryHostText;
    QString m_fallbackHostText;
    QString m_portText;
    bool m_isSyncingParticipants = false;
};
