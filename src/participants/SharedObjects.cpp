#include "participants/SharedObjects.h"

namespace {

WearerRegistrations* installedRegistrations = nullptr;

} // namespace

void SharedObjects::install() const {
    installedRegistrations = wearerRegistrations;
    KorvixServiceInterfaceSingleton::instance = korvixService;
    ModelContextSingleton::instance = modelContext;
    PhaseTimerStoreSingleton::instance = phaseTimerStore;
    QuestionnaireCacheStoreSingleton::instance = questionnaireCache;
}

void SharedObjects::uninstall() {
    SharedObjects{}.install();
}

WearerRegistrations* SharedObjects::installedWearerRegistrations() {
    return installedRegistrations;
}
