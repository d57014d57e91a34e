#pragma once

#include "camera/PhotoCamera.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

// The camera QML reads as the singleton `PhotoCamera`: the one the app entry (or a test)
// installed before a QML engine first reads it. An engine keeps the object it read first, and
// never owns it.
struct PhotoCameraSingleton {
    Q_GADGET
    QML_FOREIGN(PhotoCamera)
    QML_SINGLETON
    QML_NAMED_ELEMENT(PhotoCamera)
public:
    inline static PhotoCamera* instance = nullptr;
    static PhotoCamera* create(QQmlEngine*, QJSEngine*) {
        Q_ASSERT_X(instance, "PhotoCamera", "the camera is installed before QML runs");
        QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
        return instance;
    }

    // Makes `camera` the one QML engines read from now on (null forgets it again).
    static void install(PhotoCamera* camera) { instance = camera; }
};
