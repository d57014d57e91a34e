/*
 * Creates a run's answer set and participant and holds both through guarded pointers. open builds
 * one empty row per question, inserts the set into the context only when asked, and reuses the
 * chosen participant or makes a blue one that is not stored. The getters return null for anything
 * the store has marked deleted.
 */
#include "runner/RunnerRecords.h"

#include <QUuid>

void RunnerRecords::open(const QList<Question>& questions, bool stored) {
    QList<Answer*> rows;
    for (const Question& question : questions) {
        rows.append(new Answer(question.id, question.questionText, std::nullopt, std::nullopt,
                               std::nullopt, std::nullopt));
    }
    auto* answers = new Answers(QUuid::createUuid(), rows, this);
    // Without a context the set stays out of the store, even when stored is true.
    if (stored && m_context) {
        m_context->insert(answers);
    }
    Participant* participant = m_existingParticipant;
    if (participant == nullptr) {
        participant = new Participant(QUuid::createUuid(), QString(), Participant::blue(),
                                      std::nullopt, this);
    }
    m_participant = participant;
    setAnswers(answers);
}

Participant* RunnerRecords::participant() const {
    return m_participant && !m_participant->isDeleted() ? m_participant.data() : nullptr;
}

Answers* RunnerRecords::answers() const {
    return m_answers && !m_answers->isDeleted() ? m_answers.data() : nullptr;
}

void RunnerRecords::setAnswers(Answers* answers) {
    // The old set's forwarding is cut before the new set is connected, so only the current set's
    // row changes reach answersChanged.
    if (m_answers) {
        disconnect(m_answers, nullptr, this, nullptr);
    }
    m_answers = answers;
    if (answers) {
        connect(answers, &Answers::answersChanged, this, &RunnerRecords::answersChanged);
    }
    // This is emitted even for a null set, so the pages still drop their visible questions.
    emit answersChanged();
}
