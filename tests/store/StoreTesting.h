#pragma once

// Small helpers shared by the store tests.

#include "protocol/KorvixStatusMessage.h"
#include "store/ModelContainer.h"
#include "store/Participant.h"

#include <QtTest>
#include <memory>

// Opens (or creates) the store at `path`; fails the test with the store's error otherwise.
inline std::unique_ptr<ModelContainer>
openStoreOrFail(const QString& path = ModelContainer::defaultStorePath()) {
    auto opened = ModelContainer::open(path);
    if (!opened.container) {
        QTest::qFail(qPrintable("the store did not open: " + opened.error), __FILE__, __LINE__);
    }
    return std::move(opened.container);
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
