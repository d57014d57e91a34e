#pragma once

#include "protocol/KorvixDevice.h"
#include "protocol/KorvixStudyInfoReadiness.h"
#include "protocol/RecordingStartResult.h"
#include "workflows/DeviceRecording.h"
#include "workflows/IntakeRegistration.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>

#ifndef Q_MOC_RUN
#include <QCoroTask>
#endif

class AnswerDrafts;
class KorvixServiceInterface;
class Participant;
class QuestionnaireStatusReports;
class RunnerPages;
class RunnerRecords;

// The new-participant intake (slot q0) beside the runner: the devices free for a new participant
// and the choice among them, the checks and the add (the local save, then the participant's
// registration on Korvix, which its workflow carries), the progress reports, the first recording
// and the intake's ending screen. It works on the runner's records, page model, drafts and
// reports, which the runner gives it and which outlive it; its tasks hold it through a guarded
// pointer, so an intake that goes away mid-request is never touched again. Main thread only.
class Q0Intake : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isLoadingQ0Devices READ isLoadingQ0Devices NOTIFY changed)
    Q_PROPERTY(QString q0AddError READ q0AddErrorText NOTIFY changed)
    Q_PROPERTY(bool isAddingQ0Participant READ isAddingQ0Participant NOTIFY changed)
    Q_PROPERTY(bool didAddQ0Participant READ didAddQ0Participant NOTIFY changed)
    Q_PROPERTY(bool isResendingQ0StudyInfo READ isResendingQ0StudyInfo NOTIFY changed)
    Q_PROPERTY(bool canRetryStudyInfo READ canRetryStudyInfo NOTIFY changed)
    Q_PROPERTY(bool showPostAddControls READ q0ShowPostAddControls NOTIFY changed)
    Q_PROPERTY(bool canAddParticipant READ canAddParticipant NOTIFY changed)
    Q_PROPERTY(RecordingState recordingState READ recordingState NOTIFY changed)
    Q_PROPERTY(QString recordingFailureMessage READ recordingFailureMessage NOTIFY changed)
    Q_PROPERTY(QString answersKeptMessage READ answersKeptMessage NOTIFY changed)
    Q_PROPERTY(QString addBlockedReason READ addBlockedReason NOTIFY changed)
    Q_PROPERTY(QString addBlockedQuestion READ addBlockedQuestion NOTIFY changed)
    Q_PROPERTY(bool canReturnToPages READ canReturnToPages NOTIFY changed)
    Q_PROPERTY(QString nickname READ nickname NOTIFY changed)
    Q_PROPERTY(QString headline READ headline NOTIFY changed)
    Q_PROPERTY(QString headlineSymbol READ headlineSymbol NOTIFY changed)
    Q_PROPERTY(QString headlineTint READ headlineTint NOTIFY changed)
    Q_PROPERTY(QVariantList statusItems READ statusItemList NOTIFY changed)
public:
    // idle, starting, recording, stopping, failed (with `recordingFailureMessage`).
    enum class RecordingState { Idle, Starting, Recording, Stopping, Failed };
    Q_ENUM(RecordingState)

    Q0Intake(RunnerRecords& records, RunnerPages& pages, AnswerDrafts& drafts,
             QuestionnaireStatusReports& reports, QObject* parent = nullptr);

    // --- The runner's parameters ---
    void setKorvixService(KorvixServiceInterface* service);
    void setTestMode(bool isTestMode) { m_isTestMode = isTestMode; }

    // --- Device choice ---
    bool isLoadingQ0Devices() const { return m_isLoadingQ0Devices; }
    // Asks Korvix for a fresh status and offers its free devices; an unforced call does nothing
    // while a lookup runs.
    Q_INVOKABLE void loadQ0Devices(bool force);
    // The free devices of the status the service holds, until the participant is added.
    void refreshQ0DevicesFromStatus();
    // Keeps the first entry of each device id, and drops a choice whose device is not among them.
    void validateSelectedQ0Device(const QList<KorvixDevice>& devices);
    std::optional<qint64> selectedQ0DeviceID() const;
    // The chosen device as the service's status reports it now.
    std::optional<KorvixDevice> selectedQ0Device() const;
    void clearQ0DeviceSelection();
    // The runner's page came on screen for the first time: the first progress report, and the
    // devices unless some are offered already.
    void appeared();
    // Stores the open page's drafts and reports the intake's progress.
    void saveOpenPage();

    // --- Adding ---
    std::optional<QString> q0AddError() const { return m_q0AddError; }
    QString q0AddErrorText() const { return m_q0AddError.value_or(QString()); }
    bool isAddingQ0Participant() const { return m_isAddingQ0Participant; }
    bool didAddQ0Participant() const { return m_didAddQ0Participant; }
    bool isResendingQ0StudyInfo() const { return m_isResendingQ0StudyInfo; }
    bool canRetryStudyInfo() const { return m_registration.canResend(); }
    bool q0ShowPostAddControls() const { return m_q0ShowPostAddControls; }
    const std::optional<KorvixStudyInfoReadiness>& q0StudyInfoReadiness() const {
        return m_registration.studyInfoReadiness();
    }
    bool hasQ0PictureChoice() const;
    std::optional<QString> q0ElectrodeDistanceText() const;
    // The intake holds all that an add needs.
    bool canAddQ0Participant() const { return !failedCheck(); }
    bool canAddParticipant() const { return canAddQ0Participant() && !m_didAddQ0Participant; }
    // "Add this participant".
    Q_INVOKABLE void addQ0Participant();
    // "Retry sending study info".
    Q_INVOKABLE void resendQ0StudyInfo();
    // Said under the status rows when Korvix did not accept the intake answers, which then stay
    // on the tablet; empty otherwise.
    QString answersKeptMessage() const;

    // --- The way back to the pages, before the add ---
    // Why "Add this participant" cannot be pressed yet, and the question whose page puts it
    // right: the first check the answers fail, in the add's order.
    struct AddBlocker {
        QString reason;
        QString questionId;
    };
    std::optional<AddBlocker> addBlocker() const;
    QString addBlockedReason() const;
    QString addBlockedQuestion() const;
    // Until the participant is saved the answers can still be changed.
    bool canReturnToPages() const;
    // Leaves the ending screen for the page of `questionId` (the last page when it is empty or
    // not shown), with every answer kept.
    Q_INVOKABLE void returnToPages(const QString& questionId = QString());

    // --- Recording ---
    RecordingState recordingState() const { return m_recordingState; }
    QString recordingFailureMessage() const { return m_recordingFailureMessage; }
    Q_INVOKABLE void startQ0RecordingAfterAdd();
    Q_INVOKABLE void stopQ0Recording();
    // "Discard": the intake's answers go, the photo is forgotten, and the runner is left.
    Q_INVOKABLE void discardQuestionnaireAnswers();

    // --- The ending screen ---
    QString nickname() const;
    QString headline() const { return endingHeadline().text; }
    QString headlineSymbol() const { return endingHeadline().symbol; }
    // "blue", "green", "red" or "orange".
    QString headlineTint() const { return endingHeadline().tint; }
    // The five status rows: maps of "title", "detail" (empty for none), "state" ("good",
    // "unknown", "bad") and "muted".
    QVariantList statusItemList() const;

signals:
    void changed();
    // The intake is done (discarded, or added in a test run) and asks the runner to be left.
    void exitRequested();

private:
    KorvixServiceInterface* service() const { return m_service; }
    bool isIntake() const;
    // The progress report while the participant has a device: the ids with a stored answer.
    void reportProgress(const std::optional<QString>& lastQuestionId);
    // A device-gone message says nothing true once another device has been chosen.
    void forgetDeviceGoneOnceChosen();
    void setAddError(const std::optional<QString>& error);
    // The add ends with `error` on screen.
    void failAdd(const QString& error);
    // The first check the answers fail, in the add's order; none when an add can go.
    std::optional<AddBlocker> failedCheck() const;
    // The ending screen's headline with its symbol and tint, by the add and the recording.
    struct Headline {
        QString text;
        QString symbol;
        QString tint;
    };
    Headline endingHeadline() const;
    void setRecording(RecordingState state, const QString& failureMessage = QString());
    static std::optional<double> distanceAsDecimal(const std::optional<QString>& answer);

    static QCoro::Task<> runLoadDevices(QPointer<Q0Intake> self);
    static QCoro::Task<> runAdd(QPointer<Q0Intake> self);
    static QCoro::Task<> runResend(QPointer<Q0Intake> self);
    // Shows how a start or a stop went once `command` has ended.
    static QCoro::Task<> runRecording(QPointer<Q0Intake> self,
                                      QCoro::Task<RecordingOutcome> command);

    RunnerRecords& m_records;
    RunnerPages& m_pages;
    AnswerDrafts& m_drafts;
    QuestionnaireStatusReports& m_reports;
    QPointer<KorvixServiceInterface> m_service;
    bool m_isTestMode = false;
    DeviceRecording m_recording;
    IntakeRegistration m_registration;
    bool m_isLoadingQ0Devices = false;
    std::optional<QString> m_q0AddError;
    bool m_isAddingQ0Participant = false;
    bool m_didAddQ0Participant = false;
    bool m_isResendingQ0StudyInfo = false;
    bool m_q0ShowPostAddControls = false;
    RecordingState m_recordingState = RecordingState::Idle;
    QString m_recordingFailureMessage;
    bool m_isStartingQ0RecordingAfterAdd = false;
    bool m_isStoppingQ0Recording = false;
    // The last failure came from a stop, not a start.
    bool m_failedOnStop = false;
    // Kept from the add: the answer set may be gone afterwards, the screen still shows them.
    std::optional<QString> m_addedNickname;
    std::optional<qint64> m_addedDeviceID;
};
