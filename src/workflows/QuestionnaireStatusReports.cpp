#include "workflows/QuestionnaireStatusReports.h"

#include "workflows/QuestionnaireStatusSequence.h"

void QuestionnaireStatusReports::send(const QuestionnaireStatusReport& report) {
    const QString key = questionnaireStatusSequence::key(report.deviceId, report.slot);
    // Korvix drops a report whose idempotency key (which holds the number) it has seen.
    const qint64 sequence = questionnaireStatusSequence::take(key);
    m_sequences.insert(key, sequence);
    run(m_service, report, sequence);
}

QCoro::Task<> QuestionnaireStatusReports::run(QPointer<KorvixServiceInterface> service,
                                              QuestionnaireStatusReport report, qint64 sequence) {
    if (!service) {
        co_return;
    }
    // The outcome is the service's to log and publish; the runner may be gone by now.
    co_await service->sendQuestionnaireStatus(report.deviceId, report.slot, report.participantId,
                                              report.state, report.answeredQuestionIds,
                                              report.lastQuestionId, report.errorCode,
                                              report.errorMessage, sequence);
}
