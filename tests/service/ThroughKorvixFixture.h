#pragma once

// What a screen controller's test on the real service stands on: the service harness (the
// service on the manual clock, the fake Korvix peer on loopback), the store opened in the
// harness's temporary folder, and the phase timers on the harness's clock. Make one per test
// function (in init) and drop it after the controller (in cleanup): the controller's coroutines
// must be gone before the clock is drained, and the drain must run before the timers, the store
// and the service go (in that order, which the destructor keeps).

#include "ServiceHarness.h"
#include "StoreFixture.h"
#include "store/PhaseTimerStore.h"

#include <QtGlobal>
#include <memory>

class ThroughKorvixFixture : public ServiceHarness {
public:
    ~ThroughKorvixFixture() override { drainClock(); }

    std::unique_ptr<ModelContainer> container = openTestStore();
    PhaseTimerStore timers{&clock};

    ModelContext& context() { return *container->mainContext(); }

    // Hands the service, the store's context and the timers to a controller, as the app entry
    // does through its shared objects.
    template <typename Controller>
    void wire(Controller& controller) {
        controller.setKorvixService(service.get());
        controller.setModelContext(&context());
        controller.setPhaseTimerStore(&timers);
    }
};
