// A bare Qt Quick window that prints "first frame" with its first frame and, with
// VANTALINE_EXIT_AFTER_FIRST_FRAME=1, quits, as the app does; else it stays open (for its idle
// memory).
#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <cstdio>

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.load(QUrl(QStringLiteral("qrc:/coldstart/BareWindow.qml")));
    if (engine.rootObjects().isEmpty()) {
        return 1;
    }
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    const bool exitAfterFirstFrame =
        qEnvironmentVariableIntValue("VANTALINE_EXIT_AFTER_FIRST_FRAME") == 1;
    QObject::connect(
        window, &QQuickWindow::frameSwapped, &app,
        [exitAfterFirstFrame] {
            std::puts("first frame");
            std::fflush(stdout);
            if (exitAfterFirstFrame) {
                QCoreApplication::quit();
            }
        },
        Qt::SingleShotConnection);
    return app.exec();
}
