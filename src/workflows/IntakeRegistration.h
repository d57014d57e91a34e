#pragma once

#include "protocol/KorvixStudyInfoReadiness.h"
#include "protocol/ParticipantReference.h"
#include "protocol/RecordingAvailability.h"
#include "service/KorvixServiceInterface.h"
#include "service/WearerUpdate.h"
#include "store/Answers.h"
#include "store/Participant.h"
#include "workflows/WearerAssignment.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <optional>

#ifndef Q_MOC_RUN
#include <QCoroTask>
#endif

class QuestionnaireStatusReports;

// A participant the intake has just saved, with what Korvix is told about them. The name, study
// code, electrode distance and emoji are read from the participant record.
struct IntakeParticipant {
    QPointer<Participant> participant;
    // The intake answers: uploaded once Korvix has the wearer, else kept with the participant.
    QPointer<Answers> answers;
    qint64 deviceId = 0;
    // Sent as the participant's picture; a null image sends their emoji instead.
    QImage photo;
    // The electrode distance as the study info carries it: a positive whole number.
    QString electrodeDistance;
};

// What a registration came to.
struct IntakeRegistrationResult {
    // Korvix took the participant as the device's wearer.
    bool registered = false;
    // Korvix took the intake answers; none when they did not go up.
    std::optional<bool> uploaded;
    // What the wait for the recording found after the upload; the default without one.
    RecordingAvailability availability;
};

// A new participant on Korvix: the first registration as a device's wearer (picture and metadata
// included), the upload of the intake answers with their closing report, and the wait for the
// recording to become possible. Korvix's answers decide what stays on the tablet: accepted
// answers go, refused ones stay as the participant's intake answers, and those of a registration
// Korvix did not get wait, stored, until a resend of the details has got it through.
//
// The actions touch this object after a suspension only while it lives: a screen that goes away
// mid-request ends them. Main thread only.
class IntakeRegistration : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds availabilityTimeout{10000};

    explicit IntakeRegistration(QObject* parent = nullptr);

    void setKorvixService(KorvixServiceInterface* service);
    // The runner's status reports, which number the closing report.
    void setStatusReports(QuestionnaireStatusReports* reports) { m_reports = reports; }

    // Korvix's latest word on the participant's study info: from the registration, the wait for
    // the recording or a resend.
    const std::optional<KorvixStudyInfoReadiness>& studyInfoReadiness() const {
        return m_readiness;
    }
    void forgetStudyInfoReadiness() { m_readiness.reset(); }
    // The details can be sent again: from a registration until a resend goes through.
    bool canResend() const { return m_pendingResend.has_value(); }
    // Korvix refused the intake answers, which stay on the tablet with the participant.
    bool answersKept() const { return m_answersKept; }

    // Registers the participant as the device's wearer, and once Korvix has them uploads the
    // intake answers, reports the outcome (keeping or removing the tablet's copy) and waits for
    // the recording. Without a service nothing goes and the registration fails.
    QCoro::Task<IntakeRegistrationResult> registerParticipant(IntakeParticipant intake);
    // Sends the details of the last registration again, without picture or metadata; a failure
    // when there is nothing to resend.
    QCoro::Task<WearerUpdateResult> resend();
    // Uploads the answers a failed registration left waiting, once, as the registration would
    // have; none when none wait.
    QCoro::Task<std::optional<bool>> uploadWaitingAnswers();

signals:
    // The readiness, the resend or the kept answers changed, or an upload ended.
    void changed();

private:
    static QCoro::Task<IntakeRegistrationResult> runRegister(QPointer<IntakeRegistration> self,
                                                             IntakeParticipant intake);
    static QCoro::Task<WearerUpdateResult> runResend(QPointer<IntakeRegistration> self);
    static QCoro::Task<std::optional<bool>> upload(QPointer<IntakeRegistration> self,
                                                   QPointer<Answers> answers);
    // Links the answer set to the participant as its intake answers and saves.
    void keepWithParticipant(Answers* answers);

    QPointer<KorvixServiceInterface> m_service;
    QuestionnaireStatusReports* m_reports = nullptr;
    WearerAssignment m_wearers;
    // Of the last registration.
    QPointer<Participant> m_participant;
    qint64 m_deviceId = 0;
    ParticipantReference m_reference;
    std::optional<WearerUpdate> m_pendingResend;
    QPointer<Answers> m_waitingAnswers;
    std::optional<KorvixStudyInfoReadiness> m_readiness;
    bool m_answersKept = false;
};
