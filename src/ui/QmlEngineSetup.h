#pragma once

class QQmlEngine;

// Prepares an engine to load the app's QML modules: the app, its tests and its tools call this
// before loading anything. The modules are linked in statically; their files live under
// "qrc:/qt/qml/<module path>".
namespace qmlEngineSetup {

void prepare(QQmlEngine& engine);

} // namespace qmlEngineSetup
