#pragma once

// The app's folders and settings in a temporary folder and the store opened there. Make one per
// test function (in init) and drop it after the objects under test (in cleanup), so each test
// starts from an empty store.

#include "TestEnvironment.h"
#include "store/ModelContainer.h"

#include <QtGlobal>
#include <memory>

// The store in the test's folders; a store that cannot open ends the test run, with the reason.
inline std::unique_ptr<ModelContainer> openTestStore() {
    ModelContainer::Opened opened = ModelContainer::open();
    if (!opened.container) {
        qFatal("cannot open the store: %s", qPrintable(opened.error));
    }
    return std::move(opened.container);
}

struct StoreFixture {
    TestEnvironment environment;
    std::unique_ptr<ModelContainer> container = openTestStore();

    ModelContext& context() { return *container->mainContext(); }
};
