// Renders the app's screens offscreen, with fixture data, to PNG files:
//     build/tools/screenshots/screenshots [output folder]      (default: ./screenshots)
// Each scene is a small QML document over the app's modules and the initial properties of its
// root object. A screen that needs more (a store, a service) prepares it before its scene.
#include "ui/ConnectionStateValue.h"
#include "ui/QmlEngineSetup.h"
#include "platform/AppPaths.h"
#include "platform/AppSettings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>
#include <memory>

Q_IMPORT_QML_PLUGIN(Vantaline_UiPlugin)
Q_IMPORT_QML_PLUGIN(Vantaline_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Vantaline_AppPlugin)

namespace {

constexpr QSize tabletLandscape(1180, 820);

struct Scene {
    QString fileName;
    QByteArray qml;
    QVariantMap initialProperties;
};

QVariant connection(const ConnectionState& state) {
    return QVariant::fromValue(ConnectionStateValue(state));
}

QList<Scene> scenes() {
    const QByteArray root = "import Vantaline.App\nContentView {}\n";
    return {
        {"root-disconnected.png",
         root,
         {{"connectionState", connection(ConnectionState::disconnected())}}},
        {"root-connecting.png",
         root,
         {{"connectionState", connection(ConnectionState::connecting())}}},
        {"root-connected.png",
         root,
         {{"connectionState", connection(ConnectionState::connected())}}},
        {"root-error.png",
         root,
         {{"connectionState", connection(ConnectionState::error(
                                  QStringLiteral("health check failed on every host")))}}},
        {"root-settings-card.png",
         "import QtQuick\nimport Vantaline.App\nimport Vantaline.Settings\n"
         "ContentView {\n"
         "    Component.onCompleted: SettingsPresenter.present()\n"
         "    Component.onDestruction: SettingsPresenter.dismiss()\n"
         "}\n",
         {{"connectionState", connection(ConnectionState::connected())}}},
        {"home-code-alert.png",
         "import QtQuick\nimport Vantaline.Ui\n"
         "Rectangle {\n"
         "    color: Theme.systemGroupedBackground\n"
         "    PasswordProtectedHomeButton { x: 10; y: 10; showAlert: true }\n"
         "}\n",
         {}},
    };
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

    int failures = 0;
    {
        QQmlEngine engine;
        qmlEngineSetup::prepare(engine);
        for (const Scene& scene : scenes()) {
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
    AppSettings::useFile({});
    AppPaths::useRoot({});
    return failures == 0 ? 0 : 1;
}
