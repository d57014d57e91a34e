#pragma once

// The objects a screen controller's test shares: the app's folders and settings in a temporary
// folder, the store opened there, the phase timers on a manual clock that is the shared one, and
// the service double. Make one per test function (in init) and drop it after the controller (in
// cleanup), so each test starts from an empty store.

#include "KorvixServiceDouble.h"
#include "ManualClock.h"
#include "TestEnvironment.h"
#include "store/ModelContainer.h"
#include "store/PhaseTimerStore.h"

#include <QtTest>
#include <memory>

struct ScreenFixture {
    TestEnvironment environment;
    SharedManualClock clock;
    std::unique_ptr<ModelContainer> container = openStore();
    PhaseTimerStore timers{&clock};
    KorvixServiceDouble service;

    ModelContext& context() { return *container->mainContext(); }

    // Hands the service, the store's context and the timers to a controller, as the app entry
    // does through its shared objects.
    template <typename Controller>
    void wire(Controller& controller) {
        controller.setKorvixService(&service);
        controller.setModelContext(&context());
        controller.setPhaseTimerStore(&timers);
    }

private:
    static std::unique_ptr<ModelContainer> openStore() {
        ModelContainer::Opened opened = ModelContainer::open();
        if (!opened.container) {
            qFatal("cannot open the store: %s", qPrintable(opened.error));
        }
        return std::move(opened.container);
    }
};
