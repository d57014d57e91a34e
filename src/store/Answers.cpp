/*
 * Keeps one questionnaire's answer list with its two pending marks, and ties the answers' lifetime
 * to the set. Both constructors and setAnswers adopt every listed answer, and forgetDeleted drops
 * a deleted answer from the list through setAnswers.
 */
#include "store/Answers.h"

Answers::Answers(const QUuid& id, const QList<Answer*>& answers, QObject* parent)
    : Answers(Stored{.id = id, .answers = answers}, parent) {}

Answers::Answers(Stored values, QObject* parent)
    : PersistentModel(parent), m_stored(std::move(values)) {
    takeOwnership();
}

void Answers::setId(const QUuid& id) {
    write(m_stored.id, id, &Answers::idChanged);
}

void Answers::setAnswers(const QList<Answer*>& answers) {
    write(m_stored.answers, answers, &Answers::answersChanged);
    // Adopts after writing, so the answers of the new list are the ones taken over.
    takeOwnership();
}

void Answers::setNotSentToKorvix(bool notSent) {
    write(m_stored.notSentToKorvix, notSent, &Answers::notSentToKorvixChanged);
}

void Answers::setExportPending(bool pending) {
    write(m_stored.exportPending, pending, &Answers::exportPendingChanged);
}

void Answers::takeOwnership() {
    for (Answer* answer : std::as_const(m_stored.answers)) {
        adopt(answer);
    }
}

QList<PersistentModel*> Answers::ownedModels() const {
    QList<PersistentModel*> owned;
    for (Answer* answer : m_stored.answers) {
        // Null entries are left out, so only actual answers are reported as owned.
        if (answer != nullptr) {
            owned.append(answer);
        }
    }
    return owned;
}

void Answers::forgetDeleted(PersistentModel* gone) {
    auto* answer = qobject_cast<Answer*>(gone);
    if (answer != nullptr && m_stored.answers.contains(answer)) {
        // Removes every occurrence and goes through setAnswers, so answersChanged is emitted and
        // the remaining answers are adopted again.
        QList<Answer*> kept = m_stored.answers;
        kept.removeAll(answer);
        setAnswers(kept);
    }
}
