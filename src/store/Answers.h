#pragma once

#include "store/Answer.h"
#include "store/PersistentModel.h"

#include <QList>
#include <QUuid>

// One answered questionnaire: a unique id and one answer per question shown. The set owns its
// answers: they are stored and deleted with it.
class Answers final : public PersistentModel {
    Q_OBJECT
    Q_PROPERTY(QUuid id READ id WRITE setId NOTIFY idChanged)
    Q_PROPERTY(QList<Answer*> answers READ answers WRITE setAnswers NOTIFY answersChanged)
public:
    // Answers without a parent become children of the set until it joins a context.
    Answers(const QUuid& id, const QList<Answer*>& answers, QObject* parent = nullptr);

    QUuid id() const { return m_id; }
    void setId(const QUuid& id);
    QList<Answer*> answers() const { return m_answers; }
    void setAnswers(const QList<Answer*>& answers);

signals:
    void idChanged();
    void answersChanged();

private:
    friend class ModelContext;
    Answers() = default; // for rows read from the store

    void takeOwnership();
    QList<PersistentModel*> ownedModels() const override;
    void forgetDeleted(PersistentModel* gone) override;

    QUuid m_id;
    QList<Answer*> m_answers;
};
