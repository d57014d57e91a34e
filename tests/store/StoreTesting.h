#pragma once

// Small helpers shared by the store tests.

#include "TestEnvironment.h"
#include "protocol/KorvixStatusMessage.h"
#include "store/ModelContainer.h"
#include "store/Participant.h"
#include "store/PhaseTimerStore.h"

#include <QtTest>
#include <memory>
#include <optional>

// Opens (or creates) the store at `path`; fails the test with the store's error otherwise.
inline std::unique_ptr<ModelContainer>
openStoreOrFail(const QString& path = ModelContainer::defaultStorePath()) {
    auto opened = ModelContainer::open(path);
    if (!opened.container) {
        QTest::qFail(qPrintable("the store did not open: " + opened.error), __FILE__, __LINE__);
    }
    return std::move(opened.container);
}

// A store at the default path of a fresh temporary folder, open from the start.
struct TemporaryStore {
    TestEnvironment env;
    std::unique_ptr<ModelContainer> container = openStoreOrFail();

    ModelContext& context() { return *container->mainContext(); }
    // Closes the store and opens its file again, as the next launch of the app does.
    void reopen() {
        container.reset();
        container = openStoreOrFail();
    }
};

// The end the timers hold for a participant in a phase; none when they hold none.
inline std::optional<qint64> timerEnd(const PhaseTimerStore& timers, Phase phase, const QUuid& id) {
    const auto inner = timers.endTimesByPhaseAndParticipant().value(phase);
    return inner.contains(id) ? std::optional<qint64>(inner.value(id)) : std::nullopt;
}

// A status document built from JSON written in the test.
inline KorvixStatusMessage statusFrom(const Json& document) {
    return KorvixStatusMessage::fromJson(document);
}

// A participant inserted into `context`.
inline Participant* addParticipant(ModelContext& context, const QString& name,
                                   const QUuid& id = QUuid::createUuid()) {
    auto* participant = new Participant(id, name, Participant::blue(), std::nullopt);
    context.insert(participant);
    return participant;
}

inline Participant* findByName(const QList<Participant*>& participants, const QString& name) {
    for (Participant* participant : participants) {
        if (participant->name() == name) {
            return participant;
        }
    }
    return nullptr;
}
