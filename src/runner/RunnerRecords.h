#pragma once

#include "catalogue/Question.h"
#include "store/Answers.h"
#include "store/ModelContext.h"
#include "store/Participant.h"

#include <QList>
#include <QObject>
#include <QPointer>

// The records one run of a questionnaire fills: the participant answered for and the answer set,
// over the store's context they belong to, and the participant the caller chose (none for a new
// one). The records are held through the store's deleted check: a reconciliation may delete the
// participant (or the intake's answer set) while the runner is open, and from then on they read
// as none. Main thread only.
class RunnerRecords : public QObject {
    Q_OBJECT
public:
    explicit RunnerRecords(QObject* parent = nullptr) : QObject(parent) {}

    // A new answer set with one empty row (question id and text) per question, which joins the
    // store's context at once only when `stored`; the participant chosen, or a new one that is
    // not stored. Both belong to these records until the store takes them.
    void open(const QList<Question>& questions, bool stored);

    Participant* existingParticipant() const { return m_existingParticipant; }
    void setExistingParticipant(Participant* participant) { m_existingParticipant = participant; }
    ModelContext* modelContext() const { return m_context; }
    void setModelContext(ModelContext* context) { m_context = context; }

    // The participant answered for; null before the setup and once it has been deleted.
    Participant* participant() const;
    void setParticipant(Participant* participant) { m_participant = participant; }
    // The answer set being filled; null before the setup and once it has been deleted.
    Answers* answers() const;
    // Replaces the set, whose row changes are passed on from now on.
    void setAnswers(Answers* answers);

signals:
    // The answer set was replaced or its rows changed.
    void answersChanged();

private:
    QPointer<Participant> m_existingParticipant;
    QPointer<ModelContext> m_context;
    QPointer<Participant> m_participant;
    QPointer<Answers> m_answers;
};
