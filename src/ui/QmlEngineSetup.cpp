/*
 * Adds the qrc module path to the engine's imports unless already listed; a second call adds
 * nothing.
 */
#include "ui/QmlEngineSetup.h"

#include <QQmlEngine>

namespace qmlEngineSetup {

void prepare(QQmlEngine& engine) {
    const QString modules = QStringLiteral("qrc:/qt/qml");
    if (!engine.importPathList().contains(modules)) {
        engine.addImportPath(modules);
    }
}

} // namespace qmlEngineSetup
