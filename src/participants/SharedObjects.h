#pragma once

#include "catalogue/QuestionnaireCacheStore.h"
#include "service/KorvixServiceInterface.h"
#include "store/ModelContext.h"
#include "store/PhaseTimerStore.h"
#include "store/WearerRegistrations.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

// Makes an object that the app entry creates once for the whole run a QML singleton named after
// its class: QML that reads `ModelContext` gets `ModelContextSingleton::instance`. The class stays
// the C++ type (QML_FOREIGN), so QML and its tools know its properties and the bindings on it are
// typed. The app entry, or a test, sets `instance` before a QML engine first reads it; an engine
// keeps the object it read first, and never owns it.
#define VANTALINE_SHARED_OBJECT(Class)                                                             \
    struct Class##Singleton {                                                                      \
        Q_GADGET                                                                                   \
        QML_FOREIGN(Class)                                                                         \
        QML_SINGLETON                                                                              \
        QML_NAMED_ELEMENT(Class)                                                                   \
    public:                                                                                        \
        inline static Class* instance = nullptr;                                                   \
        static Class* create(QQmlEngine*, QJSEngine*) {                                            \
            Q_ASSERT_X(instance, #Class, "the shared objects are installed before QML runs");      \
            QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);                      \
            return instance;                                                                       \
        }                                                                                          \
    };

// The link to Korvix, as screens see it.
VANTALINE_SHARED_OBJECT(KorvixServiceInterface)
// The store's context on the main thread.
VANTALINE_SHARED_OBJECT(ModelContext)
// The running anticipation and cooldown timers.
VANTALINE_SHARED_OBJECT(PhaseTimerStore)
// The questionnaires downloaded and cached per language.
VANTALINE_SHARED_OBJECT(QuestionnaireCacheStore)

// The objects every screen shares, as the app entry (or a test) created them.
struct SharedObjects {
    KorvixServiceInterface* korvixService = nullptr;
    ModelContext* modelContext = nullptr;
    PhaseTimerStore* phaseTimerStore = nullptr;
    QuestionnaireCacheStore* questionnaireCache = nullptr;
    // The wearer registrations under way, for the screens that register wearers and the
    // reconciliation that keeps their participants meanwhile (C++ only).
    WearerRegistrations* wearerRegistrations = nullptr;

    // Makes these the singletons that QML engines read from now on.
    void install() const;
    // Forgets them again, before they go away.
    static void uninstall();
};
