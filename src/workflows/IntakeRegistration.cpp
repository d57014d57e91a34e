/*
 * Registers a new participant on Korvix in a fixed order. runRegister builds the full wearer
 * update, records the participant, device and reference that later steps reuse, registers through
 * the wearer assignment, then uploads the intake answers and waits for recording availability. The
 * public actions hand a QPointer to this object to static coroutines, which check it after each
 * suspension and stop once it is gone. The last registration's reduced update stays in
 * m_pendingResend for resend(), and answers of a failed registration wait in m_waitingAnswers for
 * uploadWaitingAnswers(). upload decides the answers' fate: Korvix accepts them and they are
 * removed from the store, or it refuses them and they are linked to the participant.
 */
#include "workflows/IntakeRegistration.h"

#include "service/TaskHandle.h"
#include "store/ModelContext.h"
#include "store/UuidText.h"
#include "store/WearerRegistrations.h"
#include "workflows/ParticipantPictures.h"
#include "workflows/QuestionnaireStatusReports.h"
#include "workflows/QuestionnaireSubmission.h"

#include <utility>

namespace {

// The questionnaire slot that both the submission and its status report name.
const QString intakeSlot = QStringLiteral("q0");

// The first registration: the wearer with their picture, the intake's metadata and the study info.
WearerUpdate firstRegistration(const IntakeParticipant& intake, const Participant& participant) {
    // A participant without a study code still sends participant_id, as an empty string.
    const QString code = participant.participantCode().value_or(QString());
    const std::optional<double> distance = participant.electrodeDistanceCm();
    // In the order Korvix is told them (the service's map writes its keys sorted).
    JSONValueMap metadata;
    metadata.insert(QStringLiteral("participant_id"), JSONValue::string(code));
    metadata.insert(QStringLiteral("intake_source"), JSONValue::string("vantaline_q0"));
    // The distance goes into the metadata only when the record has one, written with one decimal:
    // 6 becomes "6.0".
    if (distance) {
        metadata.insert(QStringLiteral("electrode_distance_cm"),
                        JSONValue::string(QString::number(*distance, 'f', 1)));
    }
    WearerUpdate update;
    update.deviceId = intake.deviceId;
    // Korvix gets the record's id as uppercase UUID text for participantCode, while participantId
    // carries the study code.
    update.participantCode = uppercaseUuidText(participant.id());
    update.wearerName = participant.name();
    update.stage = Phase::onboarding;
    update.participantId = code;
    // A null photo falls back to the emoji, which goes both into the metadata and, drawn, as the
    // profile image; an empty emoji still records "emoji" but sends no image, since
    // emojiImageDataURL returns none for an empty string.
    if (!intake.photo.isNull()) {
        metadata.insert(QStringLiteral("visual_identity"), JSONValue::string("photo"));
        update.profileImageDataUrl = ParticipantPictures::photoDataURL(intake.photo);
    } else {
        const QString emoji = participant.emoji().value_or(QString());
        metadata.insert(QStringLiteral("visual_identity"), JSONValue::string("emoji"));
        metadata.insert(QStringLiteral("emoji"), JSONValue::string(emoji));
        update.profileImageDataUrl = ParticipantPictures::emojiImageDataURL(emoji);
    }
    update.metadata = metadata;
    if (distance) {
        update.electrodeDistanceCm = float(*distance);
    }
    // The study info carries the intake's whole-number text, not the decimal distance used above.
    update.studyInfo = StudyInfoInput{std::nullopt, intake.electrodeDistance};
    return update;
}

// The details again, without the picture and the metadata, which Korvix already has or does not
// need to get the wearer through.
WearerUpdate resendOf(const WearerUpdate& first) {
    WearerUpdate update;
    update.deviceId = first.deviceId;
    update.participantCode = first.participantCode;
    update.wearerName = first.wearerName;
    update.stage = Phase::onboarding;
    update.participantId = first.participantId;
    update.electrodeDistanceCm = first.electrodeDistanceCm.value_or(0);
    update.studyInfo = first.studyInfo;
    return update;
}

} // namespace

IntakeRegistration::IntakeRegistration(QObject* parent) : QObject(parent) {}

void IntakeRegistration::setKorvixService(KorvixServiceInterface* service) {
    m_service = service;
    m_wearers.setKorvixService(service);
}

QCoro::Task<IntakeRegistrationResult>
IntakeRegistration::registerParticipant(IntakeParticipant intake) {
    // The static coroutine gets a QPointer, so it can tell after each co_await whether this object
    // still exists.
    return runRegister(this, std::move(intake));
}

QCoro::Task<WearerUpdateResult> IntakeRegistration::resend() {
    return runResend(this);
}

QCoro::Task<std::optional<bool>> IntakeRegistration::uploadWaitingAnswers() {
    // std::exchange clears the waiting set before the upload starts, so a second call finds none
    // and returns nullopt.
    return upload(this, std::exchange(m_waitingAnswers, nullptr));
}

QCoro::Task<IntakeRegistrationResult>
IntakeRegistration::runRegister(QPointer<IntakeRegistration> self, IntakeParticipant intake) {
    IntakeRegistrationResult result;
    Participant* participant = intake.participant;
    // A participant record that is already gone yields the all-false result before any state
    // changes.
    if (!participant) {
        co_return result;
    }
    const WearerUpdate update = firstRegistration(intake, *participant);
    // These are set before the first suspension, so upload, resend and the getters refer to this
    // registration even while it is under way.
    self->m_participant = participant;
    self->m_deviceId = intake.deviceId;
    self->m_reference = {update.participantCode, update.participantId, update.wearerName};
    self->m_answersKept = false;
    emit self->changed();

    // Copied before the await and checked after it, so a service that went away during the
    // registration ends the flow.
    const QPointer<KorvixServiceInterface> service = self->m_service;
    // Until Korvix shows the new wearer (or its resend succeeds), a status that lists the device
    // without one must not make the reconciliation delete the participant just saved.
    self->m_wearers.setRegistrations(WearerRegistrations::installed());
    const WearerUpdateResult registered =
        co_await self->m_wearers.registerWearer(participant, update);
    // The object may have been deleted while the registration was in flight; nothing on it is
    // touched then.
    if (!self) {
        co_return result;
    }
    self->m_readiness = registered.studyInfoReadiness;
    // Stored on success as well, so canResend() stays true until a resend itself succeeds.
    self->m_pendingResend = resendOf(update);
    // A service gone during the await counts as a failure even when Korvix took the wearer.
    if (!registered.didSucceed || !service) {
        // Korvix has not got the participant, so it cannot take the answers yet: they wait with
        // the participant, stored, and go up once a resend has got it through.
        self->keepWithParticipant(intake.answers);
        self->m_waitingAnswers = intake.answers;
        emit self->changed();
        co_return result;
    }
    result.registered = true;
    emit self->changed();

    // upload reads the service, device and reference from this object again; nullopt here means
    // nothing went up, not a refusal.
    result.uploaded = co_await upload(self, intake.answers);
    if (!self || !service) {
        co_return result;
    }
    const ParticipantReference reference = self->m_reference;
    // A default handle, so the wait runs until availabilityTimeout with nothing to cancel it
    // early.
    const TaskHandle uncancelled;
    result.availability = co_await service->waitForRecordingAvailability(
        intake.deviceId, reference, availabilityTimeout, uncancelled);
    if (!self) {
        co_return result;
    }
    // Overwritten only when the wait brought a readiness; otherwise the registration's value is
    // kept.
    if (result.availability.studyInfoReadiness) {
        self->m_readiness = result.availability.studyInfoReadiness;
    }
    emit self->changed();
    co_return result;
}

QCoro::Task<WearerUpdateResult> IntakeRegistration::runResend(QPointer<IntakeRegistration> self) {
    // Without a pending update, the default result comes back and nothing is sent.
    if (!self->m_pendingResend) {
        co_return WearerUpdateResult{};
    }
    const WearerUpdate update = *self->m_pendingResend;
    const WearerUpdateResult result = co_await self->m_wearers.resend(update);
    if (!self) {
        co_return result;
    }
    self->m_readiness = result.studyInfoReadiness;
    if (result.didSucceed) {
        // Cleared only on success, so a failed resend can be tried again.
        self->m_pendingResend.reset();
    }
    emit self->changed();
    co_return result;
}

QCoro::Task<std::optional<bool>> IntakeRegistration::upload(QPointer<IntakeRegistration> self,
                                                            QPointer<Answers> answers) {
    const QPointer<KorvixServiceInterface> service = self->m_service;
    // No service, or a missing or deleted answer set, sends nothing and returns nullopt, leaving
    // the set where it is.
    if (!service || !answers || answers->isDeleted()) {
        co_return std::nullopt;
    }
    const qint64 deviceId = self->m_deviceId;
    const ParticipantReference reference = self->m_reference;
    const std::optional<QString> status = QStringLiteral("completed");
    const Answers& set = *answers;
    const bool accepted =
        co_await service->submitQuestionnaire(deviceId, intakeSlot, reference, set, status);
    // Answers deleted during the submission leave nothing to report, remove or keep; Korvix's
    // verdict is still returned.
    if (!self || !answers || answers->isDeleted()) {
        co_return accepted;
    }
    const Participant* participant = self->m_participant;
    // The report needs a reports sink and a live participant; its state is "submitted" or
    // "failed", with the rejection code only on failure.
    if (self->m_reports && participant && !participant->isDeleted()) {
        QuestionnaireStatusReport report;
        report.deviceId = deviceId;
        report.slot = intakeSlot;
        report.participantId = reference.participantId;
        report.state = accepted ? QStringLiteral("submitted") : QStringLiteral("failed");
        report.answeredQuestionIds = QuestionnaireSubmission::presentAnswerIds(answers);
        if (!accepted) {
            report.errorCode = QuestionnaireSubmission::rejectedCode;
            report.errorMessage = QStringLiteral("Korvix rejected the Q0 submission");
        }
        self->m_reports->send(report);
    }
    ModelContext* context = answers->modelContext();
    // An accepted set without a model context stays where it is.
    if (accepted && context) {
        // Korvix has the answers: the tablet's copy goes.
        context->remove(answers);
        context->save();
    } else if (!accepted) {
        // Korvix does not have them: they stay, as the participant's intake answers.
        self->keepWithParticipant(answers);
        // Set only on refusal; runRegister resets it to false at the start of each registration.
        self->m_answersKept = true;
    }
    emit self->changed();
    co_return accepted;
}

void IntakeRegistration::keepWithParticipant(Answers* answers) {
    if (!answers || answers->isDeleted()) {
        return;
    }
    if (m_participant && !m_participant->isDeleted()) {
        // The link is made only while the registration's participant lives; the save still runs
        // for the context the answers belong to.
        m_participant->setQuestionnaire0(answers);
    }
    if (ModelContext* context = answers->modelContext()) {
        context->save();
    }
}
