#pragma once

#include "service/KorvixServiceInterface.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <optional>

#ifndef Q_MOC_RUN
#include <QCoroTask>
#endif

// One questionnaire status report to Korvix: where a participant's questionnaire stands.
struct QuestionnaireStatusReport {
    qint64 deviceId = 0;
    QString slot;
    QString participantId;
    QString state;
    QStringList answeredQuestionIds;
    std::optional<QString> lastQuestionId;
    // Sent only together.
    std::optional<QString> errorCode;
    std::optional<QString> errorMessage;
};

// The status reports of one questionnaire runner: each numbered past every earlier report of its
// key (device id, "-", slot text), also those of earlier runners and runs of the app, and sent in
// a task that holds values only, so that it may outlive the runner. Main thread only.
class QuestionnaireStatusReports {
public:
    KorvixServiceInterface* korvixService() const { return m_service; }
    void setKorvixService(KorvixServiceInterface* service) { m_service = service; }

    // Takes the report's sequence number and starts its task without waiting for it.
    void send(const QuestionnaireStatusReport& report);
    // A number taken for `key` elsewhere (by a submission's closing report).
    void recordSequence(const QString& key, qint64 sequence) { m_sequences.insert(key, sequence); }
    // The sequence number last used by this runner per report key.
    const QHash<QString, qint64>& sequences() const { return m_sequences; }

private:
    static QCoro::Task<> run(QPointer<KorvixServiceInterface> service,
                             QuestionnaireStatusReport report, qint64 sequence);

    QPointer<KorvixServiceInterface> m_service;
    QHash<QString, qint64> m_sequences;
};
