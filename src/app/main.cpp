#include "app/HomeCodeCommand.h"
#include "app/ui/QmlEngineSetup.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <cstring>

Q_IMPORT_QML_PLUGIN(Vantaline_UiPlugin)
Q_IMPORT_QML_PLUGIN(Vantaline_AppPlugin)

namespace {

void nameApplication() {
    // The app's folders (QStandardPaths) are named after these.
    QCoreApplication::setOrganizationName(QStringLiteral("zub.korvix"));
    QCoreApplication::setApplicationName(QStringLiteral("vantaline"));
}

bool asks(int argc, char* argv[], const char* option) {
    const std::string flag = std::string("--") + option;
    return std::any_of(argv + 1, argv + argc, [&](const char* arg) { return flag == arg; });
}

} // namespace

int main(int argc, char* argv[]) {
    if (asks(argc, argv, homeCodeCommand::option)) {
        // Needs no display.
        QCoreApplication app(argc, argv);
        nameApplication();
        return homeCodeCommand::run();
    }

    QGuiApplication app(argc, argv);
    nameApplication();

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Vantaline, the study desk's Korvix app."));
    parser.addHelpOption();
    parser.addOption({QString::fromLatin1(homeCodeCommand::option),
                      QStringLiteral("Reads a new four-digit home code from standard input, "
                                     "stores it and exits.")});
    parser.process(app);

    QQmlApplicationEngine engine;
    qmlEngineSetup::prepare(engine);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Vantaline/App/Main.qml")));
    if (engine.rootObjects().isEmpty()) {
        return 1;
    }
    return app.exec();
}
