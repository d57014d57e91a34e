#pragma once

#include "app/ScenePhase.h"
#include "service/ZubKorvixService.h"
#include "store/ModelContainer.h"
#include "store/PhaseTimerStore.h"
#include "store/WearerRegistrations.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <memory>

class PhotoCamera;
class QQmlApplicationEngine;
class QQuickWindow;
class QuestionnaireCacheStore;

// The app itself: it owns the store and the objects every screen shares for the whole run (the
// Korvix service, the phase timers and the questionnaire cache) and makes them the QML singletons
// (SharedObjects) while it lives, opens the one window with the root screen, runs the start-up
// task once that screen is first shown, and disconnects from Korvix while the app is in the
// background. One at a time.
class korvix_vantaline_appApp : public QObject {
    Q_OBJECT
public:
    // Takes the opened store (see storeSetup); creates the service and an empty phase-timer
    // store, takes the shared questionnaire cache, and installs them with the store's context as
    // the shared objects; writes the answer files a previous run left unwritten. Connects nothing
    // yet.
    explicit korvix_vantaline_appApp(std::unique_ptr<ModelContainer> sharedModelContainer,
                                     ZubKorvixService::Dependencies serviceDependencies = {},
                                     QObject* parent = nullptr);
    ~korvix_vantaline_appApp() override;

    ModelContainer& sharedModelContainer() const { return *m_sharedModelContainer; }
    ZubKorvixService& korvixService() const { return *m_korvixService; }
    PhaseTimerStore& phaseTimerStore() const { return *m_phaseTimerStore; }
    QuestionnaireCacheStore& questionnaireCache() const { return *m_questionnaireCache; }

    // Opens the window with the root screen in `engine`. With its first frame the start-up task
    // starts and the scene phase is followed. Returns the window, or nullptr when it could not be
    // loaded.
    QQuickWindow* openWindow(QQmlApplicationEngine& engine);

    // Loads the cached questionnaires, starts the service, then downloads a fresh questionnaire
    // for "en" and then "nl" from each stored URL (a failed download is dropped).
    QCoro::Task<> startupTask();
    // Before the app ends: the service stops and the store's unsaved changes are saved.
    void shutDown();

    // Background: the service stops. Active: it starts when it is disconnected.
    void handleScenePhaseChange(ScenePhase phase);

    // Follows `window`'s scene phase from now on (done by openWindow with the first frame).
    void followScenePhase(QWindow* window);

    // What the app's service is built on: the app's shared parts, except that with
    // VANTALINE_LAN_DISCOVERY=off it looks for no hosts on the LAN (no broadcast probe, no
    // Bonjour browsing), for tests and for working against a simulator; then
    // VANTALINE_UDP_PROBE_PORT=<port> sends the UDP probe to that port on 127.0.0.1 only.
    static ZubKorvixService::Dependencies serviceDependencies();

    // The start-up downloads: each language with the setting that holds its URL, in order.
    struct StartupDownload {
        const char* language;
        const char* urlSetting;
    };
    static constexpr StartupDownload startupDownloads[] = {
        {"en", "questionnaireURL.en"},
        {"nl", "questionnaireURL.nl"},
    };

private slots:
    void printBadge();

private:
    void onFirstFrame(QQuickWindow* window);
    // With VANTALINE_TRACE_BADGE=1 every text the connection badge shows is printed as a line
    // "badge: <text>" on standard output, for tests that drive the real executable.
    void traceBadge(QQuickWindow* window);

    std::unique_ptr<ModelContainer> m_sharedModelContainer;
    std::unique_ptr<ZubKorvixService> m_korvixService;
    // The camera the intake and the status sheet take photos with.
    std::unique_ptr<PhotoCamera> m_photoCamera;
    std::unique_ptr<PhaseTimerStore> m_phaseTimerStore;
    QuestionnaireCacheStore* m_questionnaireCache;
    WearerRegistrations m_wearerRegistrations;
    QPointer<ScenePhaseTracker> m_scenePhase;
    bool m_startupTaskStarted = false;
    QPointer<QObject> m_badgeText;
};
