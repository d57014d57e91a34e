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
// The answer set carries what is still missing, in the store: answers handed to Korvix are
// marked not sent in the same save that links them, and the mark goes (and is saved) only when
// an attempt succeeds, whoever made it (the runner's "Try again", the status sheet's send); the
// export is marked pending in that save too and the mark goes once the file is written, so that
// a kill in between leaves the file to the next start. Nothing is ever sent by itself.
//
// The actions that talk to Korvix take the service they use when they start and never touch this
// object after their first suspension, so the runner may go away while a submission is under
// way. Main thread only.
class QuestionnaireSubmission : public QObject {
    Q_OBJECT
public:
    // Writes the answer file of a finished questionnaire and says whether it was written; the
    // runner's exporter.
    using Exporter = std::function<bool(const Answers*, QuestionnaireSlot, const Participant*)>;

    static inline const QString rejectedCode = QStringLiteral("submit_rejected");
    static inline const QString rejectedMessage =
        QStringLiteral("Korvix rejected the questionnaire submission");

    explicit QuestionnaireSubmission(QObject* parent = nullptr);

    void setKorvixService(KorvixServiceInterface* service) { m_service = service; }
    void setModelContext(ModelContext* context) { m_context = context; }
    void setExporter(Exporter exporter) { m_exporter = std::move(exporter); }

    // Links the set to the participant's slot (after q2 also the presentation phase and no queue
    // position), updates the questionnaire mirrors, stores the participant when it is new
    // (`isNew`), saves with the set's marks (export pending; not sent to Korvix when there is a
    // device to send with) and writes the answer file, then saves the export's mark gone. A
    // failed save is the store's to log; the rest goes on. Without a device it writes the skipped
    // line and hands nothing over; with one, it protects a q2 device's move to presentation and
    // returns the submission to send.
    std::optional<SubmittedQuestionnaire> finish(Participant* participant, Answers* answers,
                                                 QuestionnaireSlot slot, bool isNew);

    // The first attempt: the upload, then the closing report by its result and, after q2 and
    // whatever the upload's result, the stage move and (when it went through) the wearer resend.
    // The move does not wait for the report.
    QCoro::Task<SubmissionOutcome> submit(SubmittedQuestionnaire submission);
    // "Try again": the same upload and a new closing report; the q2 move is not repeated.
    QCoro::Task<SubmissionOutcome> resubmit(SubmittedQuestionnaire submission);

    // The submission of the stored answers of `slot` (q1 to q3) that Korvix has not taken, made
    // again from the participant as it is now (its device, name and code); sent with
    // `resubmit`. None when there are no such answers or the participant has no device.
    static std::optional<SubmittedQuestionnaire> unsentSubmission(Participant* participant,
                                                                  QuestionnaireSlot slot);
    // Writes the file of every linked q1 to q3 set whose export is still pending (the app was
    // ended before it was written) and saves the marks of those written gone. Returns how many
    // were written. For the start, once the store is open: only marks saved in the file count,
    // and without any, no record is read.
    int writePendingExports();

    // "Questionnaire 1 not sent to Korvix", "Questionnaires 1 and 3 not sent to Korvix"; empty
    // for no slots.
    static QString notSentText(const QList<QuestionnaireSlot>& questionnaires);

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
