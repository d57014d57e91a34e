#pragma once

#include "protocol/QuestionnaireSlot.h"
#include "service/KorvixServiceInterface.h"
#include "store/Answers.h"
#include "store/ModelContext.h"
#include "store/Participant.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

#include <QCoroTask>

// A finished questionnaire on its way to Korvix: the values the submission takes with it, fixed
// when finishing hands it over. The same values serve every attempt, so that a second attempt
// is the same submission (Korvix knows it by the device, the slot, the participant and the set).
struct SubmittedQuestionnaire {
    // Re-checked after every request: a reconciliation may delete them meanwhile.
    QPointer<Participant> participant;
    QPointer<Answers> answers;
    qint64 deviceId = 0;
    // "q1", "q2" or "q3".
    QString slot;
    // The participant's UUID text.
    QString participantId;
    std::optional<QString> participantCode;
    QString participantName;
    bool isQ2 = false;
    std::optional<double> electrodeDistanceCm;
};

// What one attempt at a submission came to.
struct SubmissionOutcome {
    // Korvix took the answers.
    bool uploaded = false;
    // The closing report went through, or none was due (the participant is gone).
    bool reported = false;
    // The closing report's key and number, when one was numbered; an empty key otherwise.
    QString reportKey{};
    qint64 reportSequence = 0;
    // After q2, on the first attempt only: whether the stage move and the wearer resend went
    // through (none when they were not sent).
    std::optional<bool> moved{};
    std::optional<bool> wearerResent{};

    // Korvix has the answers and knows they were submitted.
    bool succeeded() const { return uploaded && reported; }
};

// Finishing a questionnaire (q1 to q3) and handing it to Korvix: the answers linked to the
// participant, stored and exported, then uploaded with a closing report and, after q2, the
// participant moved to the presentation phase on Korvix with the wearer's details resent. A
// failed upload or report can be tried again with the same submission.
//
// The actions that talk to Korvix take the service they use when they start and never touch this
// object after their first suspension, so the runner may go away while a submission is under
// way. Main thread only.
class QuestionnaireSubmission : public QObject {
    Q_OBJECT
public:
    // Writes the answer file of a finished questionnaire; the runner's exporter.
    using Exporter = std::function<void(const Answers*, QuestionnaireSlot, const Participant*)>;

    static inline const QString rejectedCode = QStringLiteral("submit_rejected");
    static inline const QString rejectedMessage =
        QStringLiteral("Korvix rejected the questionnaire submission");

    explicit QuestionnaireSubmission(QObject* parent = nullptr);

    void setKorvixService(KorvixServiceInterface* service) { m_service = service; }
    void setModelContext(ModelContext* context) { m_context = context; }
    void setExporter(Exporter exporter) { m_exporter = std::move(exporter); }

    // Links the set to the participant's slot (after q2 also the presentation phase and no queue
    // position), updates the questionnaire mirrors, stores the participant when it is new
    // (`isNew`), saves and writes the answer file. A failed save is the store's to log; the rest
    // goes on. Without a device it writes the skipped line and hands nothing over; with one, it
    // protects a q2 device's move to presentation and returns the submission to send.
    std::optional<SubmittedQuestionnaire> finish(Participant* participant, Answers* answers,
                                                 QuestionnaireSlot slot, bool isNew);

    // The first attempt: the upload, then the closing report by its result and, after q2 and
    // whatever the upload's result, the stage move and (when it went through) the wearer resend.
    // The move does not wait for the report.
    QCoro::Task<SubmissionOutcome> submit(SubmittedQuestionnaire submission);
    // "Try again": the same upload and a new closing report; the q2 move is not repeated.
    QCoro::Task<SubmissionOutcome> resubmit(SubmittedQuestionnaire submission);

    // The ids of the rows whose answer is present (an empty text too), in the set's order.
    static QStringList presentAnswerIds(const Answers* answers);

private:
    static QCoro::Task<SubmissionOutcome> send(QPointer<KorvixServiceInterface> service,
                                               SubmittedQuestionnaire submission, bool withMove);
    static QCoro::Task<bool> report(QPointer<KorvixServiceInterface> service,
                                    SubmittedQuestionnaire submission, bool uploaded,
                                    QStringList answered, qint64 sequence);

    QPointer<KorvixServiceInterface> m_service;
    QPointer<ModelContext> m_context;
    Exporter m_exporter;
};
