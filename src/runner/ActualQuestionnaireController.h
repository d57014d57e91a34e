#pragma once

#include "catalogue/Question.h"
#include "catalogue/QuestionInfoPopup.h"
#include "catalogue/QuestionnaireCacheStore.h"
#include "protocol/KorvixDevice.h"
#include "protocol/QuestionnaireSlot.h"
#include "runner/AnswerDrafts.h"
#include "runner/AnswerKind.h"
#include "runner/Q0Intake.h"
#include "runner/RunnerPages.h"
#include "runner/RunnerRecords.h"
#include "service/KorvixServiceInterface.h"
#include "store/Answers.h"
#include "store/ModelContext.h"
#include "store/Participant.h"
#include "workflows/QuestionnaireStatusReports.h"
#include "workflows/QuestionnaireSubmission.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

// The questionnaire runner's screen: one slot answered page by page for one participant. The
// page model (RunnerPages) and the drafts of the open page (AnswerDrafts) over the records being
// filled (RunnerRecords) hold the state; the runner sets them up, moves between pages (storing a
// page's drafts when it is left and loading them when it is entered), reports to Korvix and
// finishes. QML lays its state out and forwards gestures; tests drive it without a display.
//
// Reports to Korvix run in tasks that hold values only, so they may outlive the runner. Main
// thread only.
class ActualQuestionnaireController : public QObject {
    Q_OBJECT
    // Construction parameters (set once, before the question page first appears).
    Q_PROPERTY(QString slot READ slotText WRITE setSlotText NOTIFY parametersChanged)
    Q_PROPERTY(Participant* existingParticipant READ existingParticipant WRITE
                   setExistingParticipant NOTIFY parametersChanged)
    Q_PROPERTY(bool isTestMode READ isTestMode WRITE setTestMode NOTIFY parametersChanged)
    // The shared objects the runner works with.
    Q_PROPERTY(KorvixServiceInterface* korvixService READ korvixService WRITE setKorvixService
                   NOTIFY parametersChanged)
    Q_PROPERTY(
        ModelContext* modelContext READ modelContext WRITE setModelContext NOTIFY parametersChanged)
    Q_PROPERTY(QuestionnaireCacheStore* questionnaireCache READ questionnaireCache WRITE
                   setQuestionnaireCache NOTIFY parametersChanged)

    // Screen state.
    Q_PROPERTY(Participant* participant READ participant NOTIFY stateChanged)
    Q_PROPERTY(Answers* questionnaireToSave READ questionnaireToSave NOTIFY stateChanged)
    Q_PROPERTY(
        int currentQuestion READ currentQuestion WRITE setCurrentQuestion NOTIFY stateChanged)
    Q_PROPERTY(bool showEndingView READ showEndingView NOTIFY stateChanged)
    Q_PROPERTY(bool isFinishing READ isFinishing NOTIFY stateChanged)
    Q_PROPERTY(bool isSubmitting READ isSubmitting NOTIFY stateChanged)
    Q_PROPERTY(bool submissionFailed READ submissionFailed NOTIFY stateChanged)
    Q_PROPERTY(int failedSubmissionAttempts READ failedSubmissionAttempts NOTIFY stateChanged)
    Q_PROPERTY(qint64 lastSubmissionAttemptMs READ lastSubmissionAttemptMs NOTIFY stateChanged)
    Q_PROPERTY(QString notSentLine READ notSentLine NOTIFY stateChanged)
    Q_PROPERTY(bool skipAlertIsPresented READ skipAlertIsPresented WRITE setSkipAlertIsPresented
                   NOTIFY stateChanged)
    Q_PROPERTY(bool showCamera READ showCamera WRITE setShowCamera NOTIFY stateChanged)
    Q_PROPERTY(QString openFieldScrollTarget READ openFieldScrollTargetText NOTIFY
                   openFieldScrollTargetChanged)
    Q_PROPERTY(bool showsQuestionInfo READ showsQuestionInfo NOTIFY stateChanged)
    Q_PROPERTY(QString questionInfoTitle READ questionInfoTitle NOTIFY stateChanged)
    Q_PROPERTY(QString questionInfoMessage READ questionInfoMessage NOTIFY stateChanged)

    // The page model.
    Q_PROPERTY(bool isSetUp READ isSetUp NOTIFY stateChanged)
    Q_PROPERTY(bool hasVisibleQuestion READ hasVisibleQuestion NOTIFY stateChanged)
    Q_PROPERTY(int visibleQuestionCount READ visibleQuestionCount NOTIFY stateChanged)
    Q_PROPERTY(int currentPageLast READ currentPageLast NOTIFY stateChanged)
    Q_PROPERTY(QString progressText READ progressText NOTIFY stateChanged)
    Q_PROPERTY(QString questionId READ questionId NOTIFY stateChanged)
    Q_PROPERTY(QString questionText READ questionText NOTIFY stateChanged)
    Q_PROPERTY(QString questionStem READ questionStem NOTIFY stateChanged)
    Q_PROPERTY(bool hasQuestionStem READ hasQuestionStem NOTIFY stateChanged)
    Q_PROPERTY(bool hasAdditionalInfo READ hasAdditionalInfo NOTIFY stateChanged)
    Q_PROPERTY(bool isTextblockEnd READ isTextblockEnd NOTIFY stateChanged)
    Q_PROPERTY(AnswerControl answerControl READ answerControl NOTIFY stateChanged)
    Q_PROPERTY(bool allowsOpenField READ allowsOpenField NOTIFY stateChanged)
    Q_PROPERTY(QStringList answerOptions READ answerOptions NOTIFY stateChanged)
    // The options are emoji (the intake's emoji question): drawn in the colour emoji font.
    Q_PROPERTY(bool answerOptionsAreEmoji READ answerOptionsAreEmoji NOTIFY stateChanged)
    Q_PROPERTY(QString textFieldPlaceholder READ textFieldPlaceholder NOTIFY stateChanged)
    Q_PROPERTY(bool isDigitsOnlyQuestion READ isDigitsOnlyQuestion NOTIFY stateChanged)
    Q_PROPERTY(QString digitsOnlyValidationMessage READ digitsOnlyValidationMessageText NOTIFY
                   stateChanged)
    Q_PROPERTY(bool isCurrentPageAnswered READ isCurrentPageAnswered NOTIFY stateChanged)
    Q_PROPERTY(double rangeLower READ rangeLower NOTIFY stateChanged)
    Q_PROPERTY(double rangeUpper READ rangeUpper NOTIFY stateChanged)
    Q_PROPERTY(QString rangeLowLabel READ rangeLowLabel NOTIFY stateChanged)
    Q_PROPERTY(QString rangeHighLabel READ rangeHighLabel NOTIFY stateChanged)
    Q_PROPERTY(QString rangeReadout READ rangeReadout NOTIFY stateChanged)
    Q_PROPERTY(QStringList q0DeviceLabels READ q0DeviceLabels NOTIFY stateChanged)
    // The device-list row of the device chosen on the open page; -1 for none.
    Q_PROPERTY(int selectedQ0DeviceRow READ selectedQ0DeviceRow NOTIFY stateChanged)

    // The page frame.
    Q_PROPERTY(QString sectionExplainerText READ sectionExplainerText NOTIFY stateChanged)
    Q_PROPERTY(QString introText READ introText NOTIFY stateChanged)
    Q_PROPERTY(QString questionnaireLanguage READ questionnaireLanguage WRITE
                   setQuestionnaireLanguage NOTIFY stateChanged)
    Q_PROPERTY(QStringList supportedLanguages READ supportedLanguages CONSTANT)

    // The drafts of the open page.
    Q_PROPERTY(QString draftAnswer READ draftAnswer WRITE setDraftAnswer NOTIFY stateChanged)
    Q_PROPERTY(QStringList draftSelectedOptions READ draftSelectedOptionList NOTIFY stateChanged)
    Q_PROPERTY(QString draftOpenText READ draftOpenText WRITE setDraftOpenText NOTIFY stateChanged)
    Q_PROPERTY(QVariantMap draftOpenTexts READ draftOpenTextMap NOTIFY stateChanged)
    // The range binding: a write marks the question as touched first.
    Q_PROPERTY(double draftRangeValue READ draftRangeValue WRITE setRangeValue NOTIFY stateChanged)
    Q_PROPERTY(bool hasCapturedCameraImage READ hasCapturedCameraImage NOTIFY stateChanged)
    Q_PROPERTY(QImage capturedCameraImage READ capturedCameraImage NOTIFY stateChanged)
    // The intake's device list, add, recording and ending (slot q0 only; null otherwise).
    Q_PROPERTY(Q0Intake* intake READ intake CONSTANT)

public:
    // The control that answers the current question; `None` for a section header and for the
    // closing text block.
    enum class AnswerControl {
        None,
        IntakeNumberField,
        OpenTextField,
        RangeSlider,
        MultipleChoiceList,
        SingleChoiceList,
        IntakeDeviceList,
        PhotoSection,
    };
    Q_ENUM(AnswerControl)

    using PageRange = RunnerPages::PageRange;

    // For QML, which sets the parameters as properties.
    explicit ActualQuestionnaireController(QObject* parent = nullptr);
    // The one call of every caller: the slot, the participant chosen (none for the intake and
    // the test run) and whether this is the settings card's test run, over the shared objects.
    ActualQuestionnaireController(QuestionnaireSlot slot, Participant* existingParticipant,
                                  bool isTestMode, KorvixServiceInterface* korvixService,
                                  ModelContext* modelContext,
                                  QuestionnaireCacheStore* questionnaireCache,
                                  QObject* parent = nullptr);
    ~ActualQuestionnaireController() override;

    // --- Parameters ---
    QuestionnaireSlot slot() const { return m_pages.slot(); }
    QString slotText() const;
    // "q0" to "q3"; any other text is refused with a warning.
    void setSlotText(const QString& text);
    Participant* existingParticipant() const { return m_records.existingParticipant(); }
    void setExistingParticipant(Participant* participant);
    bool isTestMode() const { return m_isTestMode; }
    void setTestMode(bool isTestMode);
    KorvixServiceInterface* korvixService() const { return m_reports.korvixService(); }
    void setKorvixService(KorvixServiceInterface* service);
    ModelContext* modelContext() const { return m_records.modelContext(); }
    void setModelContext(ModelContext* context);
    QuestionnaireCacheStore* questionnaireCache() const { return m_pages.questionnaireCache(); }
    void setQuestionnaireCache(QuestionnaireCacheStore* cache);

    // --- Lifecycle ---
    // The setup when the question page first comes on screen; later calls do nothing. One row
    // (question id and text) per question of the slot, hidden ones included, in a new answer
    // set, which joins the store's context at once only for the intake; the given participant
    // or a new one that is not stored.
    Q_INVOKABLE void setupQuestionnaire();
    bool isSetUp() const { return m_isSetUp; }

    // --- State ---
    // The participant answered for; null before the setup and once it has been deleted.
    Participant* participant() const { return m_records.participant(); }
    // The answer set being filled; null before the setup and once it has been deleted.
    Answers* questionnaireToSave() const { return m_records.answers(); }
    int currentQuestion() const { return m_pages.currentQuestion(); }
    // The navigation's position; never negative.
    void setCurrentQuestion(int index) { m_pages.setCurrentQuestion(index); }
    bool showEndingView() const { return m_pages.showsEnding(); }
    bool skipAlertIsPresented() const { return m_skipAlertIsPresented; }
    void setSkipAlertIsPresented(bool presented);
    bool showCamera() const { return m_showCamera; }
    void setShowCamera(bool shown);
    const std::optional<QString>& openFieldScrollTarget() const { return m_openFieldScrollTarget; }
    QString openFieldScrollTargetText() const {
        return m_openFieldScrollTarget.value_or(QString());
    }
    const std::optional<QuestionInfoPopup>& activeQuestionInfo() const {
        return m_activeQuestionInfo;
    }
    bool showsQuestionInfo() const { return m_activeQuestionInfo.has_value(); }
    QString questionInfoTitle() const;
    QString questionInfoMessage() const;
    // The sequence number last used by this runner per report key (device id, "-", slot text).
    // The numbers themselves continue from earlier runners (QuestionnaireStatusSequence).
    const QHash<QString, qint64>& questionnaireStatusSeq() const { return m_reports.sequences(); }
    const QList<KorvixDevice>& q0Devices() const { return m_drafts.offeredDevices(); }
    void setQ0Devices(const QList<KorvixDevice>& devices) { m_drafts.setOfferedDevices(devices); }
    const QImage& capturedCameraImage() const { return m_drafts.photo(); }
    // The camera cover's photo; a null image clears it.
    Q_INVOKABLE void setCapturedCameraImage(const QImage& image) { m_drafts.setPhoto(image); }
    Q0Intake* intake() const { return m_intake; }
    bool hasCapturedCameraImage() const { return m_drafts.hasPhoto(); }
    const QSet<QString>& touchedRangeQuestionIDs() const {
        return m_drafts.touchedRangeQuestionIDs();
    }

    // --- Page model ---
    const QList<Question>& slotQuestions() const { return m_pages.slotQuestions(); }
    QList<Question> visibleQuestions() const { return m_pages.visibleQuestions(); }
    int visibleQuestionCount() const { return m_pages.visibleQuestionCount(); }
    bool hasVisibleQuestion() const { return m_pages.hasVisibleQuestion(); }
    int clampedCurrentQuestion() const { return m_pages.clampedCurrentQuestion(); }
    void clampCurrentQuestion() { m_pages.clampCurrentQuestion(); }
    const Question& currentQuestionData() const { return m_pages.currentQuestionData(); }
    PageRange currentPageRange() const { return m_pages.currentPageRange(); }
    int currentPageLast() const { return currentPageRange().last; }
    QString progressText() const { return m_pages.progressText(); }
    bool isDigitsOnlyQuestion() const { return m_pages.isDigitsOnlyQuestion(); }
    std::optional<QString> digitsOnlyValidationMessage() const {
        return m_drafts.digitsOnlyValidationMessage();
    }
    QString digitsOnlyValidationMessageText() const {
        return digitsOnlyValidationMessage().value_or(QString());
    }
    QStringList q0DeviceLabels() const;
    bool isCurrentPageAnswered() const { return m_drafts.isOpenPageAnswered(); }

    QString questionId() const { return currentQuestionData().id; }
    QString questionText() const { return currentQuestionData().questionText; }
    QString questionStem() const { return currentQuestionData().questionStem.value_or(QString()); }
    bool hasQuestionStem() const;
    bool hasAdditionalInfo() const;
    bool isTextblockEnd() const;
    AnswerControl answerControl() const;
    bool allowsOpenField() const;
    QStringList answerOptions() const;
    bool answerOptionsAreEmoji() const;
    QString textFieldPlaceholder() const;
    double rangeLower() const;
    double rangeUpper() const;
    QString rangeLowLabel() const;
    QString rangeHighLabel() const;
    // The read-out of the slider: the value's whole number, or empty for a value that has none.
    QString rangeReadout() const;

    // --- Drafts ---
    QString draftAnswer() const { return m_drafts.answer(); }
    void setDraftAnswer(const QString& text) { m_drafts.setAnswer(text); }
    const QSet<QString>& draftSelectedOptions() const { return m_drafts.selectedOptions(); }
    QStringList draftSelectedOptionList() const;
    QString draftOpenText() const { return m_drafts.openText(); }
    void setDraftOpenText(const QString& text) { m_drafts.setOpenText(text); }
    const QHash<QString, QString>& draftOpenTexts() const { return m_drafts.openTexts(); }
    QVariantMap draftOpenTextMap() const;
    double draftRangeValue() const { return m_drafts.rangeValue(); }

    // --- Storing ---
    // Writes the current question's drafts into its row, then renames the participant from the
    // first page of q1 and reports the intake's progress. Nothing in test mode.
    Q_INVOKABLE void saveCurrentAnswer();
    void storeAnswer(const std::optional<QString>& text, const Question& question) {
        m_drafts.storeAnswer(text, question);
    }
    Q_INVOKABLE void loadDrafts(int index) { m_drafts.load(index); }
    Q_INVOKABLE void resetDrafts() { m_drafts.reset(); }
    Q_INVOKABLE void syncAnswerRows() { m_drafts.syncAnswerRows(); }
    static QStringList answeredQuestionIDs(const Answers* answers) {
        return AnswerDrafts::answeredQuestionIDs(answers);
    }
    // A tap on the device list's row `index`: that row's device is chosen.
    Q_INVOKABLE void selectQ0Device(int index) { m_drafts.selectDevice(index); }
    Q_INVOKABLE bool isQ0DeviceSelected(int index) const {
        return m_drafts.isDeviceSelected(index);
    }
    int selectedQ0DeviceRow() const { return m_drafts.selectedDeviceRow(); }

    // --- Navigation ---
    // "Next": moves on when the page counts as answered (or closes the text), else asks first.
    Q_INVOKABLE void goToNextPage();
    // Stores the page and moves to the next page, or past the last to the ending.
    Q_INVOKABLE void proceedToNextPage();
    // "Back": stores the page and moves to the question before it; on the first page it closes
    // the questionnaire, after the button's action has returned.
    Q_INVOKABLE void goToPreviousPage();

    // --- Reports and closing ---
    // The start report of q1 to q3: once, for a participant with a device, outside test mode.
    void sendQuestionnaireStarted();
    // The one closing report of q1 to q3, after the start report. The error code and message are
    // sent only together.
    void sendQuestionnaireStatus(const QString& state, const std::optional<QString>& errorCode,
                                 const std::optional<QString>& message);
    bool didSendQuestionnaireStart() const { return m_didSendQuestionnaireStart; }
    bool didSendQuestionnaireEnd() const { return m_didSendQuestionnaireEnd; }
    // The close button of the top bar: reports the close, then asks to leave (`exitRequested`).
    Q_INVOKABLE void closeBeforeFinalSubmission();
    // The close button's tap: the close runs after the tap has been handled, as leaving may
    // destroy the button.
    Q_INVOKABLE void startCloseBeforeFinalSubmission();
    // The home button's action: reports the close; the button itself goes home afterwards.
    Q_INVOKABLE void closeWithHomeButton();
    // Back on the first page: reports the close, then asks to leave.
    Q_INVOKABLE void closeFromFirstPage();

    // --- Finishing ---
    // "Save answers": links the set to the participant, saves, exports, then submits it to
    // Korvix when the participant has a device. Leaves once Korvix has the answers (at once
    // without a device); when the upload or its report fails, the ending stays and says so.
    // Runs once: a second tap while the first run goes on does nothing.
    Q_INVOKABLE void finishQuestionnaire();
    bool isFinishing() const { return m_isFinishing; }
    // A submission to Korvix is under way (the first or a retry).
    bool isSubmitting() const { return m_isSubmitting; }
    // The last submission did not reach Korvix; the answers are stored on the tablet.
    bool submissionFailed() const { return m_submissionFailed; }
    // The attempts at the submission that did not reach Korvix, the first and each retry.
    int failedSubmissionAttempts() const { return m_failedSubmissionAttempts; }
    // When the last attempt ended (the shared clock's wall time); 0 before any has ended.
    qint64 lastSubmissionAttemptMs() const { return m_lastSubmissionAttemptMs; }
    // While the last attempt stands failed: when it was tried, and whether it was a retry
    // (submissionAttempts::notSentLine). Empty otherwise.
    QString notSentLine() const;
    // "Try again" after a failed submission: the same submission once more; nothing while one
    // is under way or when none failed.
    Q_INVOKABLE void tryAgainSubmission();
    // Leaves the ending after a failed submission, the answers kept on the tablet.
    Q_INVOKABLE void leaveWithoutSending();

    // --- The page frame ---
    // The explainer of the current question's section while its banner is due: until the banner
    // has been shown, and for the rest of the page on which it came up. Empty otherwise.
    QString sectionExplainerText() const;
    // The banner is on screen: its section counts as explained.
    Q_INVOKABLE void recordSectionExplainerShown();
    const std::optional<QString>& sectionExplainerShown() const { return m_sectionExplainerShown; }
    // The slot's introduction, untrimmed, on the first question outside test mode; empty when it
    // is blank or there is none.
    QString introText() const;
    QString questionnaireLanguage() const;
    // Stores the drafts of the open page, then switches the questionnaire language.
    void setQuestionnaireLanguage(const QString& code);
    static QStringList supportedLanguages();
    // "EN", "NL", or any other code upper-cased.
    Q_INVOKABLE static QString languageLabel(const QString& code);

    // --- The controls ---
    Q_INVOKABLE static bool isOpenFieldOption(const QString& option);
    Q_INVOKABLE QString openFieldID(const QString& option) const;
    Q_INVOKABLE bool isOptionSelected(const QString& option) const;
    Q_INVOKABLE void toggleMultipleChoiceOption(const QString& option);
    Q_INVOKABLE void selectSingleChoiceOption(const QString& option);
    // The typed text of a multiple-choice "Other" option.
    Q_INVOKABLE QString openText(const QString& option) const {
        return m_drafts.openTexts().value(option);
    }
    Q_INVOKABLE void setOpenText(const QString& option, const QString& text) {
        m_drafts.setOpenText(option, text);
    }
    Q_INVOKABLE void requestOpenFieldScroll(const QString& option);
    Q_INVOKABLE void markRangeTouched() { m_drafts.markRangeTouched(); }
    void setRangeValue(double value) { m_drafts.setRangeValue(value); }
    // The slider value under a touch at `x` on a track `width` points wide.
    Q_INVOKABLE double rangeValueForDragAt(double x, double width) const;
    Q_INVOKABLE void showQuestionInfo();
    Q_INVOKABLE void dismissQuestionInfo();

signals:
    void parametersChanged();
    void stateChanged();
    void openFieldScrollTargetChanged();
    // The runner is done and asks its screen to be left.
    void exitRequested();

private:
    void changed();
    void setOpenFieldScrollTarget(const std::optional<QString>& target);
    // A report of q1 to q3 on where the participant's questionnaire stands now.
    QuestionnaireStatusReport report(const Participant& participant, const QString& state) const;
    // The current question's id when a question is visible.
    std::optional<QString> lastQuestionId() const;
    // Runs `close` after the current button action has returned, while the runner lives.
    void later(void (ActualQuestionnaireController::*close)());
    // Waits for a submission attempt and shows its outcome while the runner lives.
    static QCoro::Task<> awaitSubmission(QPointer<ActualQuestionnaireController> runner,
                                         QCoro::Task<SubmissionOutcome> attempt);

    bool m_isTestMode = false;

    bool m_isSetUp = false;
    std::optional<QString> m_openFieldScrollTarget;
    bool m_showCamera = false;
    std::optional<QuestionInfoPopup> m_activeQuestionInfo;
    bool m_skipAlertIsPresented = false;
    bool m_isFinishing = false;
    QuestionnaireSubmission* m_submission = new QuestionnaireSubmission(this);
    // The submission handed to Korvix, kept for "Try again".
    std::optional<SubmittedQuestionnaire> m_pendingSubmission;
    bool m_isSubmitting = false;
    bool m_submissionFailed = false;
    int m_failedSubmissionAttempts = 0;
    qint64 m_lastSubmissionAttemptMs = 0;
    bool m_didSendQuestionnaireStart = false;
    bool m_didSendQuestionnaireEnd = false;
    std::optional<QString> m_sectionExplainerShown;
    // The page index on which the last banner came up; it stays for that page.
    int m_sectionBannerIndex = -1;

    RunnerRecords m_records{this};
    RunnerPages m_pages{m_records, this};
    AnswerDrafts m_drafts{m_records, m_pages, this};
    QuestionnaireStatusReports m_reports;
    // Works on the objects above: the destructor deletes it before they go (as a child alone it
    // would go only after them).
    Q0Intake* m_intake = new Q0Intake(m_records, m_pages, m_drafts, m_reports, this);
};
