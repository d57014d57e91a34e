// Renders the app's screens offscreen, with fixture data, to PNG files:
//     build/tools/screenshots/screenshots [output folder]      (default: ./screenshots)
// Each scene is a small QML document over the app's modules, the initial properties of its root
// object and the connection the service shows. The shared objects are a service double, a store in
// a temporary folder with fixture participants, phase timers and a questionnaire cache.
#include "KorvixServiceDouble.h"
#include "participants/SharedObjects.h"
#include "platform/AppPaths.h"
#include "platform/AppSettings.h"
#include "store/ModelContainer.h"
#include "store/Participant.h"
#include "ui/QmlEngineSetup.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <memory>

namespace {

constexpr QSize tabletLandscape(1180, 820);

struct Scene {
    QString fileName;
    QByteArray qml;
    QVariantMap initialProperties;
    ConnectionState connection = ConnectionState::disconnected();
};

QList<Scene> scenes() {
    const QByteArray root = "import Vantaline.App\nContentView {}\n";
    return {
        {"root-disconnected.png", root, {}, ConnectionState::disconnected()},
        {"root-connecting.png", root, {}, ConnectionState::connecting()},
        {"root-connected.png", root, {}, ConnectionState::connected()},
        {"root-error.png",
         root,
         {},
         ConnectionState::error(QStringLiteral("health check failed on every host"))},
        {"root-settings-card.png",
         "import QtQuick\nimport Vantaline.App\nimport Vantaline.Settings\n"
         "ContentView {\n"
         "    Component.onCompleted: SettingsPresenter.present()\n"
         "    Component.onDestruction: SettingsPresenter.dismiss()\n"
         "}\n",
         {},
         ConnectionState::connected()},
        {"home-code-alert.png",
         "import QtQuick\nimport Vantaline.Ui\n"
         "Rectangle {\n"
         "    color: Theme.systemGroupedBackground\n"
         "    PasswordProtectedHomeButton { x: 10; y: 10; showAlert: true }\n"
         "}\n",
         {}},
        {"participant-avatars.png",
         "import QtQuick\nimport Vantaline.Ui\nimport Vantaline.Participants\n"
         "Rectangle {\n"
         "    color: Theme.systemGroupedBackground\n"
         "    Row {\n"
         "        x: 40; y: 40; spacing: 24\n"
         "        Repeater {\n"
         "            model: ParticipantListModel { modelContext: ModelContext }\n"
         "            Column {\n"
         "                required property string name\n"
         "                required property string displayCode\n"
         "                required property var picture\n"
         "                required property string emoji\n"
         "                required property color color\n"
         "                spacing: 4\n"
         "                ParticipantAvatar {\n"
         "                    anchors.horizontalCenter: parent.horizontalCenter\n"
         "                    name: parent.name; picture: parent.picture\n"
         "                    emoji: parent.emoji; color: parent.color\n"
         "                }\n"
         "                PlainLabel {\n"
         "                    anchors.horizontalCenter: parent.horizontalCenter\n"
         "                    text: parent.name; color: parent.color\n"
         "                }\n"
         "            }\n"
         "        }\n"
         "    }\n"
         "}\n",
         {}},
    };
}

// The participants of the fixture store: a photo, an emoji, and initials in three colours.
void addFixtureParticipants(ModelContext& context) {
    QImage photo(120, 90, QImage::Format_RGB32);
    photo.fill(QColor(255, 204, 0));
    QPainter painter(&photo);
    painter.setBrush(QColor(0, 122, 255));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(60, 45), 28, 28);
    painter.end();
    struct Fixture {
        QString name;
        QColor color;
        std::optional<QString> emoji;
        bool hasPhoto;
    };
    const QList<Fixture> fixtures{
        {QStringLiteral("Ada Lovelace"), Participant::blue(), std::nullopt, true},
        {QStringLiteral("Grace Hopper"), QColor(52, 199, 89), QStringLiteral("\U0001F41D"), false},
        {QStringLiteral("ann marie smith"), QColor(255, 149, 0), std::nullopt, false},
        {QStringLiteral(" "), QColor(255, 59, 48), std::nullopt, false},
    };
    for (const Fixture& fixture : fixtures) {
        auto* participant =
            new Participant(QUuid::createUuid(), fixture.name, fixture.color, fixture.emoji);
        if (fixture.hasPhoto) {
            participant->setPicture(photo);
        }
        context.insert(participant);
    }
    context.save();
}

// Shows the scene and returns a frame once it has settled.
QImage render(QQmlEngine& engine, const Scene& scene) {
    QQmlComponent component(&engine);
    component.setData(scene.qml, QUrl(QStringLiteral("qrc:/screenshots/") + scene.fileName +
                                      QStringLiteral(".qml")));
    if (!component.isReady()) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return {};
    }
    std::unique_ptr<QObject> object(component.createWithInitialProperties(scene.initialProperties));
    auto* item = qobject_cast<QQuickItem*>(object.get());
    if (!item) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return {};
    }
    QQuickWindow window;
    window.resize(tabletLandscape);
    item->setParentItem(window.contentItem());
    item->setSize(tabletLandscape);
    window.show();

    // Let bindings, layouts and popups settle over a few frames, and animations end.
    constexpr qint64 longestAnimationMs = 400;
    QElapsedTimer shown;
    shown.start();
    QEventLoop settle;
    int frames = 0;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &settle, [&] {
        if (++frames >= 4 && shown.elapsed() > longestAnimationMs) {
            settle.quit();
        } else {
            window.update();
        }
    });
    QTimer::singleShot(5000, &settle, &QEventLoop::quit);
    window.update();
    settle.exec();
    QImage image = window.grabWindow();
    item->setParentItem(nullptr);
    return image;
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    const QString output = app.arguments().value(1, QStringLiteral("screenshots"));
    if (!QDir().mkpath(output)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(output));
        return 1;
    }

    // Fixture data only: the user's settings and folders are never touched.
    QTemporaryDir sandbox;
    AppPaths::useRoot(sandbox.path());
    AppSettings::useFile(QDir(sandbox.path()).filePath(QStringLiteral("settings.ini")));

    auto opened = ModelContainer::open();
    if (!opened.container) {
        std::fprintf(stderr, "cannot open the fixture store: %s\n", qPrintable(opened.error));
        return 1;
    }
    addFixtureParticipants(*opened.container->mainContext());
    KorvixServiceDouble service;
    PhaseTimerStore timers;
    QuestionnaireCacheStore questionnaireCache;
    SharedObjects{
        .korvixService = &service,
        .modelContext = opened.container->mainContext(),
        .phaseTimerStore = &timers,
        .questionnaireCache = &questionnaireCache,
    }
        .install();

    int failures = 0;
    {
        QQmlEngine engine;
        qmlEngineSetup::prepare(engine);
        for (const Scene& scene : scenes()) {
            service.setConnectionState(scene.connection);
            const QImage image = render(engine, scene);
            const QString path = QDir(output).filePath(scene.fileName);
            if (image.isNull() || !image.save(path)) {
                std::fprintf(stderr, "failed: %s\n", qPrintable(path));
                ++failures;
                continue;
            }
            std::printf("%s\n", qPrintable(path));
        }
    }
    SharedObjects::uninstall();
    opened.container.reset();
    AppSettings::useFile({});
    AppPaths::useRoot({});
    return failures == 0 ? 0 : 1;
}
