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
    // The persisted values: what the store writes and reads back.
    struct Stored {
        QUuid id;
        QList<Answer*> answers;
    };

    // Answers without a parent become children of the set until it joins a context.
    Answers(const QUuid& id, const QList<Answer*>& answers, QObject* parent = nullptr);
    // A set holding `values`, adopting its answers as above; the store builds the ones it reads
    // this way.
    explicit Answers(Stored values, QObject* parent = nullptr);

    // Every persisted value at once, as the store writes them.
    const Stored& stored() const { return m_stored; }

    QUuid id() const { return m_stored.id; }
    void setId(const QUuid& id);
    QList<Answer*> answers() const { return m_stored.answers; }
    void setAnswers(const QList<Answer*>& answers);

signals:
    void idChanged();
    void answersChanged();

private:
    void takeOwnership();
    QList<PersistentModel*> ownedModels() const override;
    void forgetDeleted(PersistentModel* gone) override;

    Stored m_stored;
};
