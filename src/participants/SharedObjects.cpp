/*
 * Publishes the shared objects as the singletons QML engines read, and resets them.
 */
#include "participants/SharedObjects.h"

void SharedObjects::install() const {
    WearerRegistrations::install(wearerRegistrations);
    KorvixServiceInterfaceSingleton::instance = korvixService;
    ModelContextSingleton::instance = modelContext;
    PhaseTimerStoreSingleton::instance = phaseTimerStore;
    QuestionnaireCacheStoreSingleton::instance = questionnaireCache;
}

void SharedObjects::uninstall() {
    // A default-made set holds only null pointers, so this writes null into every slot.
    SharedObjects{}.install();
}
