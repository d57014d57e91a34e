#pragma once

// The objects a screen controller's test shares: the app's folders and settings in a temporary
// folder, the store opened there, the phase timers on a manual clock that is the shared one, and
// the service double. Make one per test function (in init) and drop it after the controller (in
// cleanup), so each test starts from an empty store.

#include "KorvixServiceDouble.h"
#include "ManualClock.h"
#include "StoreFixture.h"
#include "store/PhaseTimerStore.h"

#include <QtTest>
#include <memory>

struct ScreenFixture : StoreFixture {
    SharedManualClock clock;
    PhaseTimerStore timers{&clock};
    KorvixServiceDouble service;

    // Hands the service, the store's context and the timers to a controller, as the app entry
    // does through its shared objects.
    template <typename Controller>
    void wire(Controller& controller) {
        controller.setKorvixService(&service);
        controller.setModelContext(&context());
        controller.setPhaseTimerStore(&timers);
    }
};
