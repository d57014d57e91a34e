/*
 * Builds the app object. Its constructor takes ownership of the opened store, the service, the
 * camera and the phase-timer store, then installs them as the shared QML objects and the camera
 * singleton. The destructor uninstalls them. `openWindow` loads the root screen and reacts once to
 * its first frame: the start-up task starts and a scene-phase tracker is created, whose changes
 * stop or restart the service. `shutDown` runs after the event loop ends. The two local discovery
 * classes are used only when VANTALINE_LAN_DISCOVERY is "off".
 */
#include "app/korvix_vantaline_appApp.h"

#include "app/AppLogging.h"
#include "app/PendingAnswerExports.h"
#include "camera/MultimediaPhotoCamera.h"
#include "camera/PhotoCameraSingleton.h"
#include "catalogue/QuestionnaireCacheStore.h"
#include "discovery/KorvixLANDiscovery.h"
#include "discovery/LiveKorvixDiscoveryTransport.h"
#include "discovery/UDPKorvixDiscoveryProber.h"
#include "participants/SharedObjects.h"
#include "platform/AppSettings.h"
#include "service/LANHostDiscovery.h"
#include "settings/KorvixConnectionSettings.h"

#include <QCoreApplication>
#include <QQmlApplicationEngine>
#include <QQmlProperty>
#include <QQuickWindow>
#include <QUrl>
#include <cstdio>

namespace {

// A LAN discovery that finds nothing.
class NoLANHostDiscovery final : public LANHostDiscovery {
public:
    // Warming up does nothing, and the search completes at once with no host.
    void warmUp() override {}
    QCoro::Task<std::optional<DiscoveredKorvixHost>> discoverBestCandidate() override {
        co_return std::nullopt;
    }
};

} // namespace

namespace {

// The settings card's search without LAN discovery: only the HTTP probe of the configured
// hosts, which finds a simulator on this machine; no Bonjour browsing, no broadcast. Given a
// loopback target, the UDP probe goes there (a simulator's probe port on 127.0.0.1) and nowhere
// else.
class ConfiguredHostsDiscoveryTransport final : public KorvixDiscoveryTransport {
public:
    explicit ConfiguredHostsDiscoveryTransport(
        std::optional<UDPKorvixDiscoveryProber::Target> loopbackProbe)
        : m_loopbackProbe(std::move(loopbackProbe)) {}

    // The time budget is ignored; Bonjour browsing always yields an empty list.
    QCoro::Task<QList<KorvixDiscoveryCandidate>> browseBonjour(double) override {
        co_return QList<KorvixDiscoveryCandidate>{};
    }
    QCoro::Task<QList<KorvixDiscoveryCandidate>> probeUDP(double budget) override {
        // With no loopback target, the UDP step yields nothing.
        if (!m_loopbackProbe) {
            co_return QList<KorvixDiscoveryCandidate>{};
        }
        // The prober is local to the coroutine frame, so it lives across the `co_await`.
        UDPKorvixDiscoveryProber prober(*m_loopbackProbe);
        co_return co_await prober.collect(budget);
    }
    QCoro::Task<QList<KorvixDiscoveryCandidate>> probeHTTP(double budget) override {
        // The HTTP probe is the live transport's own probe of the configured hosts.
        co_return co_await m_live.probeHTTP(budget);
    }

private:
    const std::optional<UDPKorvixDiscoveryProber::Target> m_loopbackProbe;
    LiveKorvixDiscoveryTransport m_live;
};

} // namespace

ZubKorvixService::Dependencies korvix_vantaline_appApp::serviceDependencies() {
    ZubKorvixService::Dependencies dependencies;
    if (qEnvironmentVariable("VANTALINE_LAN_DISCOVERY") == QLatin1String("off")) {
        // Function-local statics are created once and outlive the service that points at them. A
        // second call reuses the same objects, so VANTALINE_UDP_PROBE_PORT is read only on the
        // first call.
        static NoLANHostDiscovery none;
        dependencies.discovery = &none;
        // VANTALINE_UDP_PROBE_PORT=<port> sends the UDP probe to that port of 127.0.0.1.
        static KorvixLANDiscovery configuredHostsOnly(
            std::make_shared<ConfiguredHostsDiscoveryTransport>(
                UDPKorvixDiscoveryProber::loopbackTarget(
                    qEnvironmentVariable("VANTALINE_UDP_PROBE_PORT"))));
        // The settings card's search uses the configured-hosts transport instead of the live LAN
        // discovery.
        KorvixConnectionSettings::setDefaultDiscovery(&configuredHostsOnly);
    }
    // Without "off", the dependencies stay default-constructed.
    return dependencies;
}

korvix_vantaline_appApp::korvix_vantaline_appApp(
    std::unique_ptr<ModelContainer> sharedModelContainer,
    ZubKorvixService::Dependencies serviceDependencies, QObject* parent)
    : QObject(parent), m_sharedModelContainer(std::move(sharedModelContainer)),
      m_korvixService(std::make_unique<ZubKorvixService>(serviceDependencies)),
      m_photoCamera(std::make_unique<MultimediaPhotoCamera>()),
      m_phaseTimerStore(std::make_unique<PhaseTimerStore>()),
      m_questionnaireCache(&QuestionnaireCacheStore::shared()) {
    // The shared objects are installed here and uninstalled in the destructor. They must not be
    // used before construction or after destruction.
    SharedObjects{
        .korvixService = m_korvixService.get(),
        .modelContext = m_sharedModelContainer->mainContext(),
        .phaseTimerStore = m_phaseTimerStore.get(),
        .questionnaireCache = m_questionnaireCache,
        .wearerRegistrations = &m_wearerRegistrations,
    }
        .install();
    PhotoCameraSingleton::install(m_photoCamera.get());
    // Runs after the shared objects are installed, with the store's main context.
    pendingAnswerExports::writeAll(m_sharedModelContainer->mainContext());
}

korvix_vantaline_appApp::~korvix_vantaline_appApp() {
    // The destructor body runs before the members are destroyed. Clearing the singleton and the
    // shared objects here means neither points at a destroyed camera or service.
    PhotoCameraSingleton::install(nullptr);
    SharedObjects::uninstall();
}

QQuickWindow* korvix_vantaline_appApp::openWindow(QQmlApplicationEngine& engine) {
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Vantaline/App/Main.qml")));
    // `rootObjects` is empty when the load failed. A first root object that is not a
    // `QQuickWindow` also gives nullptr.
    auto* window = engine.rootObjects().isEmpty()
                       ? nullptr
                       : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (!window) {
        return nullptr;
    }
    // With `Qt::SingleShotConnection` the connection is dropped after the first `frameSwapped`, so
    // `onFirstFrame` runs once per opened window.
    connect(
        window, &QQuickWindow::frameSwapped, this, [this, window] { onFirstFrame(window); },
        Qt::SingleShotConnection);
    // Tracing is on only when the variable's integer value is exactly 1.
    if (qEnvironmentVariableIntValue("VANTALINE_TRACE_BADGE") == 1) {
        traceBadge(window);
    }
    return window;
}

void korvix_vantaline_appApp::traceBadge(QQuickWindow* window) {
    QObject* badge = window->findChild<QObject*>(QStringLiteral("korvixStatusBadge"));
    // The text object is searched for two levels down: "korvixStatusBadge" under the window, then
    // "statusText" under it. If either is missing, nothing is traced. `QPointer` makes
    // `printBadge` do nothing once the text object is deleted.
    m_badgeText = badge ? badge->findChild<QObject*>(QStringLiteral("statusText")) : nullptr;
    if (m_badgeText) {
        // `connectNotifySignal` takes a slot signature, which is why `printBadge` is declared as a
        // private slot.
        QQmlProperty(m_badgeText, QStringLiteral("text"))
            .connectNotifySignal(this, SLOT(printBadge()));
        // The current text is printed once at once, so the first value appears before any change.
        printBadge();
    }
}

void korvix_vantaline_appApp::printBadge() {
    if (m_badgeText) {
        // Writing with `fwrite` and flushing straight away lets a process reading the pipe see
        // each line as it comes.
        const QByteArray line =
            "badge: " + m_badgeText->property("text").toString().toUtf8() + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        std::fflush(stdout);
    }
}

void korvix_vantaline_appApp::onFirstFrame(QQuickWindow* window) {
    // For measuring the cold start: the time from the process's start to its first frame.
    if (qEnvironmentVariableIntValue("VANTALINE_EXIT_AFTER_FIRST_FRAME") == 1) {
        std::puts("first frame");
        std::fflush(stdout);
        QCoreApplication::quit();
        return;
    }
    // Guards against a second start if `onFirstFrame` is called again.
    if (!m_startupTaskStarted) {
        m_startupTaskStarted = true;
        startupTask();
    }
    followScenePhase(window);
}

void korvix_vantaline_appApp::followScenePhase(QWindow* window) {
    // Only one tracker per app. Later windows are not followed.
    if (m_scenePhase) {
        return;
    }
    // The tracker is parented to the app. Because it is connected after construction, only changes
    // from then on reach `handleScenePhaseChange`.
    m_scenePhase = new ScenePhaseTracker(window, this);
    connect(m_scenePhase, &ScenePhaseTracker::scenePhaseChanged, this,
            &korvix_vantaline_appApp::handleScenePhaseChange);
}

QCoro::Task<> korvix_vantaline_appApp::startupTask() {
    // The coroutine can resume after the app is destroyed. Checking `self` after each await keeps
    // it from touching freed members.
    QPointer<korvix_vantaline_appApp> self(this);
    // Cached payloads are loaded before the service starts and before any download.
    m_questionnaireCache->loadCachedPayloads();
    m_korvixService->start();
    // Downloads run one after another, in array order: "en" first, then "nl".
    for (const StartupDownload& download : startupDownloads) {
        // Only web addresses are downloaded: a stored file or resource URL is skipped.
        const std::optional<QUrl> url = QuestionnaireStore::downloadUrl(
            AppSettings::value(QString::fromLatin1(download.urlSetting)).toString());
        if (!url) {
            continue;
        }
        // A failed download keeps the cached copy; nothing is shown.
        co_await m_questionnaireCache->refresh(*url, QString::fromLatin1(download.language));
        if (!self) {
            co_return;
        }
    }
}

void korvix_vantaline_appApp::shutDown() {
    // Called from main after the event loop returns, while the app and its store still exist.
    m_korvixService->stop();
    ModelContext* context = m_sharedModelContainer->mainContext();
    // A failed save is only logged. `shutDown` reports nothing back.
    if (context->hasChanges()) {
        if (const SaveResult saved = context->save(); !saved.ok()) {
            qCCritical(lcApp).noquote()
                << QStringLiteral("Could not save the store before quitting: %1").arg(saved.error);
        }
    }
}

void korvix_vantaline_appApp::handleScenePhaseChange(ScenePhase phase) {
    switch (phase) {
    // Backgrounding always stops the service.
    case ScenePhase::background:
        m_korvixService->stop();
        break;
    case ScenePhase::active:
        // Only a disconnected service is restarted, so one that is already connecting or connected
        // is left alone.
        if (m_korvixService->connectionState().kind() == ConnectionState::Kind::disconnected) {
            m_korvixService->start();
        }
        break;
    // Inactive changes nothing: the service keeps whatever state it had.
    case ScenePhase::inactive:
        break;
    }
}
