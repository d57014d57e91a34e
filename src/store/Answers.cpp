#include "store/Answers.h"

Answers::Answers(const QUuid& id, const QList<Answer*>& answers, QObject* parent)
    : PersistentModel(parent), m_id(id), m_answers(answers) {
    takeOwnership();
}

void Answers::setId(const QUuid& id) {
    write(m_id, id, &Answers::idChanged);
}

void Answers::setAnswers(const QList<Answer*>& answers) {
    write(m_answers, answers, &Answers::answersChanged);
    takeOwnership();
}

void Answers::takeOwnership() {
    for (Answer* answer : std::as_const(m_answers)) {
        adopt(answer);
    }
}

QList<PersistentModel*> Answers::ownedModels() const {
    QList<PersistentModel*> owned;
    for (Answer* answer : m_answers) {
        if (answer != nullptr) {
            owned.append(answer);
        }
    }
    return owned;
}

void Answers::forgetDeleted(PersistentModel* gone) {
    auto* answer = qobject_cast<Answer*>(gone);
    if (answer != nullptr && m_answers.contains(answer)) {
        QList<Answer*> kept = m_answers;
        kept.removeAll(answer);
        setAnswers(kept);
    }
}
