#include "runner/RunnerRecords.h"

Participant* RunnerRecords::participant() const {
    return m_participant && !m_participant->isDeleted() ? m_participant.data() : nullptr;
}

Answers* RunnerRecords::answers() const {
    return m_answers && !m_answers->isDeleted() ? m_answers.data() : nullptr;
}

void RunnerRecords::setAnswers(Answers* answers) {
    if (m_answers) {
        disconnect(m_answers, nullptr, this, nullptr);
    }
    m_answers = answers;
    if (answers) {
        connect(answers, &Answers::answersChanged, this, &RunnerRecords::answersChanged);
    }
    emit answersChanged();
}
