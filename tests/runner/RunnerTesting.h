#pragma once

// A questionnaire runner over test objects: the service double, a store in a temporary folder
// and a questionnaire cache holding the questions the test writes (as a document's JSON).

#include "KorvixServiceDouble.h"
#include "StoreFixture.h"
#include "catalogue/QuestionnaireCacheStore.h"
#include "runner/ActualQuestionnaireController.h"

#include <QtTest>
#include <memory>

struct RunnerFixture {
    TestEnvironment environment;
    KorvixServiceDouble service;
    QuestionnaireCacheStore cache;

    // Korvix takes every progress report unless a test says otherwise.
    RunnerFixture() { service.questionnaireStatus.answer = true; }

    // The store, opened when a test first needs it.
    ModelContext& context() {
        if (!container) {
            container = openTestStore();
        }
        return *container->mainContext();
    }

    // Caches `questions` (a JSON array of document questions) as slot q1 to q3 of `language`;
    // `slotExtra` adds members to each slot (for example its "introText").
    void cacheQuestions(const QByteArray& questions, const QString& language = "en",
                        const QByteArray& slotExtra = {}) {
        const std::string extra = slotExtra.toStdString();
        const Json document = Json::parse(
            "{\"version\":6,\"language\":\"" + language.toStdString() +
            "\",\"title\":\"T\",\"slots\":[" + slotJson("q1", questions, extra) + "," +
            slotJson("q2", questions, extra) + "," + slotJson("q3", questions, extra) + "]}");
        cache.merge(QuestionnairePayload::fromJson(document));
        cache.setActiveLanguage(language);
    }

    // A runner as a caller makes it; set up as when its question page first appears.
    std::unique_ptr<ActualQuestionnaireController>
    runner(QuestionnaireSlot slot, Participant* existing = nullptr, bool isTestMode = false) {
        // Only the intake's set and a chosen participant are in the store.
        const bool needsStore = slot == QuestionnaireSlot::q0 || existing != nullptr;
        auto controller = std::make_unique<ActualQuestionnaireController>(
            slot, existing, isTestMode, &service, needsStore ? &context() : nullptr, &cache);
        controller->setupQuestionnaire();
        return controller;
    }

    Participant* storedParticipant(const QString& name, std::optional<qint64> deviceId = {}) {
        auto* participant = new Participant(QUuid::createUuid(), name, Participant::blue(), {});
        participant->setDeviceID(deviceId);
        context().insert(participant);
        context().save();
        return participant;
    }

private:
    std::unique_ptr<ModelContainer> container;

    static std::string slotJson(const char* id, const QByteArray& questions,
                                const std::string& extra) {
        return std::string("{\"id\":\"") + id + "\",\"title\":\"" + id +
               "\",\"questions\":" + questions.toStdString() +
               (extra.empty() ? std::string() : "," + extra) + "}";
    }
};

// The stored answer of the row with `id`; a null QVariant for no answer (or no row).
inline QVariant storedAnswer(const ActualQuestionnaireController& runner, const QString& id) {
    const Answers* answers = runner.questionnaireToSave();
    if (!answers) {
        return {};
    }
    for (const Answer* row : answers->answers()) {
        if (row->id() == id) {
            return row->answer() ? QVariant(*row->answer()) : QVariant();
        }
    }
    return {};
}

namespace runnerTesting {

// One question of a document, as JSON.
inline QByteArray question(const QByteArray& id, const QByteArray& type,
                           const QByteArray& extra = {}) {
    return "{\"id\":\"" + id + "\",\"text\":\"" + id + "?\",\"type\":\"" + type + "\"" +
           (extra.isEmpty() ? QByteArray() : "," + extra) + "}";
}

// The questions of a slot, as a JSON array.
inline QByteArray list(const QList<QByteArray>& questions) {
    return "[" + questions.join(',') + "]";
}

// A device of Korvix's status, as the intake's device page lists it.
inline KorvixDevice device(qint64 id, const std::optional<QString>& alias = {}) {
    KorvixDevice d;
    d.deviceId = id;
    d.alias = alias;
    return d;
}

} // namespace runnerTesting
