#pragma once

#include "store/Answer.h"
#include "store/PersistentModel.h"

#include <QList>
#include <QUuid>

// One answered questionnaire: a unique id and one answer per question shown. The set owns its
// answers: they are stored and deleted with it.
//
// Two marks follow a finished questionnaire (q1 to q3) after it was stored: Korvix has not taken
// it yet (set when it is handed to Korvix, cleared once Korvix took it), and its export file is
// still to be written (cleared once the file is there). Both survive a restart; sets stored
// before the marks existed read as sent and exported.
class Answers final : public PersistentModel {
    Q_OBJECT
    Q_PROPERTY(QUuid id READ id WRITE setId NOTIFY idChanged)
    Q_PROPERTY(QList<Answer*> answers READ answers WRITE setAnswers NOTIFY answersChanged)
    Q_PROPERTY(bool notSentToKorvix READ notSentToKorvix WRITE setNotSentToKorvix NOTIFY
                   notSentToKorvixChanged)
    Q_PROPERTY(
        bool exportPending READ exportPending WRITE setExportPending NOTIFY exportPendingChanged)
public:
    // The persisted values: what the store writes and reads back.
    struct Stored {
        QUuid id;
        QList<Answer*> answers;
        bool notSentToKorvix = false;
        bool exportPending = false;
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
    // The answers were handed to Korvix and Korvix has not taken them yet.
    bool notSentToKorvix() const { return m_stored.notSentToKorvix; }
    void setNotSentToKorvix(bool notSent);
    // The answers are stored and their export file is not written yet.
    bool exportPending() const { return m_stored.exportPending; }
    void setExportPending(bool pending);

signals:
    void idChanged();
    void answersChanged();
    void notSentToKorvixChanged();
    void exportPendingChanged();

private:
    void takeOwnership();
    QList<PersistentModel*> ownedModels() const override;
    void forgetDeleted(PersistentModel* gone) override;

    Stored m_stored;
};
