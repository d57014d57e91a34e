// The questionnaire runner's controller: setup, the page model, the stored texts of every answer
// kind and their reading back, the upkeep of the answer rows, the controls' draft edits, and a
// participant deleted while the runner is open.
#include "ManualClock.h"
#include "RunnerTesting.h"
#include "platform/AppPaths.h"
#include "platform/AppSettings.h"
#include "runner/AnswerText.h"
#include "runner/SubmissionAttempts.h"
#include "store/UuidText.h"

#include <QtTest>
#include <cmath>
#include <ctime>
#include <limits>

using Controller = ActualQuestionnaireController;
// Lets the data-driven tests carry AnswerKind and QuestionnaireSlot in QTest columns; QFETCH needs
// these registrations.
Q_DECLARE_METATYPE(AnswerKind)
Q_DECLARE_METATYPE(QuestionnaireSlot)

using runnerTesting::device;
using runnerTesting::list;
using runnerTesting::question;

namespace {

// The consent option of the intake's photo question. Once this option is stored, the hidden
// photo-capture question becomes visible (dependenciesReadStoredAnswersOnly).
const QString photoYes = QStringLiteral("Yes, they're ok with it");

// The time zone the tests run in (initTestCase): times on screen are local, and this zone makes
// them differ from UTC.
const QTimeZone localZone("Europe/Amsterdam");

// Gives the epoch milliseconds of a wall-clock time on a fixed day in localZone. localMs(14, 31,
// 59) is the instant the screen shows as 14:31. Because TZ is set to the same zone in
// initTestCase, Qt and the C library agree on it.
qint64 localMs(int hour, int minute, int second = 0) {
    return QDateTime(QDate(2025, 3, 3), QTime(hour, minute, second), localZone).toMSecsSinceEpoch();
}

// A linear scan of the visible questions that returns the first index whose id matches, or -1 if
// the question is hidden or absent. Tests feed the result to setCurrentQuestion, and
// dependenciesReadStoredAnswersOnly reads -1 as "hidden".
int indexOfVisible(const Controller& runner, const QString& id) {
    const QList<Question> visible = runner.visibleQuestions();
    for (int i = 0; i < visible.size(); ++i) {
        if (visible[i].id == id) {
            return i;
        }
    }
    return -1;
}

} // namespace

class RunnerControllerTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void setupIsDoneOnce();
    void setupStoresOnlyTheIntakeSet();
    void stoppedWithoutSetup();

    void storedForms_data();
    void storedForms();
    void intakeStoredForms_data();
    void intakeStoredForms();
    void reloadFromStoredText_data();
    void reloadFromStoredText();
    void rangeStoredAndRestoredAsTheSameNumber();
    void testModeStoresNothing();

    void pagesAndProgress_data();
    void pagesAndProgress();
    void nextSkipsTheRepeatedQuestion();
    void noVisibleQuestionGivesAnEmptyPage();
    void dependenciesReadStoredAnswersOnly();

    void digitsOnlyMessages_data();
    void digitsOnlyMessages();
    void answeredTest_data();
    void answeredTest();

    void syncAnswerRowsFollowsVisibility();
    void syncAnswerRowsAfterALanguageSwitch();

    void firstPageOfQ1NamesTheParticipant();
    void intakeReportsProgressWithADevice();

    void choiceListsEditTheDrafts();
    void scrollToANewOpenField();
    void rangeDrag_data();
    void rangeDrag();
    void rangeEndLabels_data();
    void rangeEndLabels();
    void answerControls_data();
    void answerControls();
    void questionInfo();

    void backLandsBeforeThePageWithItsStoredAnswer();
    void closePaths_data();
    void closePaths();
    void closingReportIsSentOnce();
    void closeWithoutAReport_data();
    void closeWithoutAReport();
    void closingKeepsAMirrorOfAnotherSlot();
    void sequenceContinuesAcrossRunnersAndRestarts();

    void finishingWithADevice_data();
    void finishingWithADevice();
    void finishingQ2WithoutADevice();
    void saveAnswersTwiceSubmitsOnce();
    void runnerClosedWhileTheSubmissionIsInFlight();
    void aRefusedMoveKeepsALaterMovesProtection();
    void finishingInTestModeOnlyLeaves();
    void failedSubmissionCanBeTriedAgain_data();
    void failedSubmissionCanBeTriedAgain();
    void tryAgainSendsOncePerPress();
    void leavingAfterAFailedSubmissionKeepsTheAnswers();
    void notSentLines_data();
    void notSentLines();
    void eachFailedAttemptSaysWhenItWasTried();
    void nothingToAnswerFinishes();

    void languageSwitchStoresTheDraftsFirst();
    void languageLabels_data();
    void languageLabels();
    void introCard_data();
    void introCard();
    void sectionExplainerBanner();

    void deletedParticipantMidPage();
    void deletedIntakeSetAndRunnerClosedWithAReportInFlight();

    void answerKinds_data();
    void answerKinds();
    void strictDecimal_data();
    void strictDecimal();
    void deviceIDFromLabel_data();
    void deviceIDFromLabel();
};

// Takes the zone id from localZone so that localMs and the controller's on-screen times use one
// zone. tzset makes the C library reread TZ before any test runs.
void RunnerControllerTest::initTestCase() {
    qputenv("TZ", localZone.id());
    tzset();
}

// --- Setup ---

void RunnerControllerTest::setupIsDoneOnce() {
    // fixture.runner has already set the runner up, so this second setupQuestionnaire must keep
    // the same answer set and participant pointers instead of building new ones.
    RunnerFixture fixture;
    auto runner = fixture.runner(QuestionnaireSlot::q0);
    Answers* answers = runner->questionnaireToSave();
    Participant* participant = runner->participant();
    QVERIFY(answers);
    QVERIFY(participant);
    runner->setupQuestionnaire();
    QCOMPARE(runner->questionnaireToSave(), answers);
    QCOMPARE(runner->participant(), participant);
    // One row per question of the slot, the hidden photo and emoji questions included.
    QCOMPARE(answers->answers().size(), Question::builtInIntake().size());
    // Of the intake's built-in questions, only 5 are visible at the start; the others wait on
    // dependencies such as the photo consent.
    QCOMPARE(runner->visibleQuestionCount(), 5);
    // A new participant: empty name, blue, a new id, not stored.
    QCOMPARE(participant->name(), QString());
    QCOMPARE(participant->color(), Participant::blue());
    QVERIFY(!participant->id().isNull());
    // The new intake participant is not in the store yet, and no status report is sent because it
    // has no device.
    QVERIFY(!fixture.context().fetchAll<Participant>().contains(participant));
    QVERIFY(fixture.service.questionnaireStatus.calls.isEmpty());
}

// Only the intake's answer set is put into the model context when it is set up. A q2 set has no
// context until finishing links and stores it, so an abandoned q2 run leaves nothing in the store.
void RunnerControllerTest::setupStoresOnlyTheIntakeSet() {
    RunnerFixture fixture;
    auto intake = fixture.runner(QuestionnaireSlot::q0);
    QVERIFY(fixture.context().fetchAll<Answers>().contains(intake->questionnaireToSave()));
    Participant* chosen = fixture.storedParticipant("Ann");
    auto q2 = fixture.runner(QuestionnaireSlot::q2, chosen);
    QCOMPARE(q2->participant(), chosen);
    QVERIFY(!fixture.context().fetchAll<Answers>().contains(q2->questionnaireToSave()));
    QVERIFY(!q2->questionnaireToSave()->modelContext());
    // A test run of the intake still puts its empty set into the context.
    auto test = fixture.runner(QuestionnaireSlot::q0, nullptr, true);
    QVERIFY(test->questionnaireToSave()->modelContext());
}

void RunnerControllerTest::stoppedWithoutSetup() {
    RunnerFixture fixture;
    // The controller is built directly, without the fixture's setup call, so it has neither a
    // participant nor an answer set.
    Controller runner(QuestionnaireSlot::q1, nullptr, false, &fixture.service, &fixture.context(),
                      &fixture.cache);
    // Construction touches nothing; without a set nothing is stored or loaded.
    QVERIFY(!runner.participant());
    QVERIFY(!runner.questionnaireToSave());
    // Each of these calls must be a no-op without an answer set, and none may create one.
    runner.setDraftAnswer("x");
    runner.saveCurrentAnswer();
    runner.syncAnswerRows();
    QVERIFY(fixture.context().fetchAll<Answers>().isEmpty());
}

// --- Stored forms ---

void RunnerControllerTest::storedForms_data() {
    QTest::addColumn<QByteArray>("questionJson");
    QTest::addColumn<QString>("draftAnswer");
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QString>("openText");
    QTest::addColumn<QVariantMap>("openTexts");
    QTest::addColumn<QVariant>("rangeValue"); // set through the slider when not null
    QTest::addColumn<QVariant>("stored");     // null: no answer

    // Three options, used to show that the stored order follows this list and not the order in
    // which options were clicked.
    const QByteArray abc = "\"options\":[\"A\",\"B\",\"C\"]";
    const QByteArray walking = "\"options\":[\"Walking\",\"Other:\"]";
    // Both "Other" and the option ending in "..." take typed text in a single-open question, while
    // "No" does not (see "single-open ordinary").
    const QByteArray single = "\"options\":[\"No\",\"Other\",\"Maybe...\"]";
    const QByteArray oneToFive = "\"range\":[1,5]";
    const QVariant none;

    QTest::newRow("open as typed") << question("q", "open") << "  hi " << QStringList() << ""
                                   << QVariantMap() << none << QVariant("  hi ");
    QTest::newRow("open spaces") << question("q", "open") << "   " << QStringList() << ""
                                 << QVariantMap() << none << QVariant("   ");
    QTest::newRow("open empty") << question("q", "open") << "" << QStringList() << ""
                                << QVariantMap() << none << none;
    QTest::newRow("textblock is open") << question("q", "textblock") << "x" << QStringList() << ""
                                       << QVariantMap() << none << QVariant("x");
    QTest::newRow("section header") << question("q", "section-header") << "x" << QStringList() << ""
                                    << QVariantMap() << none << none;
    QTest::newRow("multi in option order")
        << question("q", "multi-choice", abc) << "" << QStringList{"B", "A"} << "" << QVariantMap()
        << none << QVariant("A; B");
    QTest::newRow("multi values beyond the options")
        << question("q", "multi-choice", abc) << "" << QStringList{"Z", "C", "Y"} << ""
        << QVariantMap() << none << QVariant("C; Y; Z");
    QTest::newRow("multi nothing") << question("q", "multi-choice", abc) << "" << QStringList()
                                   << "" << QVariantMap() << none << none;
    QTest::newRow("plain multi keeps Other: bare")
        << question("q", "multi-choice", walking) << "" << QStringList{"Other:"} << ""
        << QVariantMap{{"Other:", "tennis"}} << none << QVariant("Other:");
    QTest::newRow("multi-open with typed other")
        << question("q", "multi-choice-open", walking) << "" << QStringList{"Other:", "Walking"}
        << "" << QVariantMap{{"Other:", "tennis "}} << none << QVariant("Walking; Other: tennis ");
    QTest::newRow("multi-open other without text left out")
        << question("q", "multi-choice-open", walking) << "" << QStringList{"Other:", "Walking"}
        << "" << QVariantMap() << none << QVariant("Walking");
    QTest::newRow("multi-open only an untyped other")
        << question("q", "multi-choice-open", walking) << "" << QStringList{"Other:"} << ""
        << QVariantMap{{"Other:", ""}} << none << none;
    QTest::newRow("single") << question("q", "constrained-choice", single) << "No" << QStringList()
                            << "" << QVariantMap() << none << QVariant("No");
    QTest::newRow("single empty") << question("q", "constrained-choice", single) << ""
                                  << QStringList() << "" << QVariantMap() << none << none;
    QTest::newRow("single-open other")
        << question("q", "constrained-choice-open", single) << "Other" << QStringList() << "x"
        << QVariantMap() << none << QVariant("Other x");
    QTest::newRow("single-open dots")
        << question("q", "constrained-choice-open", single) << "Maybe..." << QStringList() << "x"
        << QVariantMap() << none << QVariant("Maybe... x");
    QTest::newRow("single-open other untyped")
        << question("q", "constrained-choice-open", single) << "Maybe..." << QStringList() << ""
        << QVariantMap() << none << none;
    QTest::newRow("single-open ordinary")
        << question("q", "constrained-choice-open", single) << "No" << QStringList() << "x"
        << QVariantMap() << none << QVariant("No");
    QTest::newRow("range truncated") << question("q", "range", oneToFive) << "" << QStringList()
                                     << "" << QVariantMap() << QVariant(3.7) << QVariant("3");
    QTest::newRow("range negative toward zero")
        << question("q", "range", "\"range\":[-5,5]") << "" << QStringList() << "" << QVariantMap()
        << QVariant(-2.5) << QVariant("-2");
    QTest::newRow("range untouched") << question("q", "range", oneToFive) << "" << QStringList()
                                     << "" << QVariantMap() << none << none;
    QTest::newRow("range infinite")
        << question("q", "range", oneToFive) << "" << QStringList() << "" << QVariantMap()
        << QVariant(std::numeric_limits<double>::infinity()) << none;
    QTest::newRow("range beyond 64 bits")
        << question("q", "range", oneToFive) << "" << QStringList() << "" << QVariantMap()
        << QVariant(1e19) << none;
    QTest::newRow("camera without photo")
        << question("q", "camera") << "" << QStringList() << "" << QVariantMap() << none << none;
}

// Drafts are set in one fixed order: the typed answer, toggled options, the single open text,
// per-option open texts, then the slider. Whatever the question's kind does not use must be
// ignored by saveCurrentAnswer. A section header therefore stores nothing even with a draft of
// "x".
void RunnerControllerTest::storedForms() {
    QFETCH(QByteArray, questionJson);
    QFETCH(QString, draftAnswer);
    QFETCH(QStringList, chosen);
    QFETCH(QString, openText);
    QFETCH(QVariantMap, openTexts);
    QFETCH(QVariant, rangeValue);
    QFETCH(QVariant, stored);

    RunnerFixture fixture;
    fixture.cacheQuestions(list({questionJson}));
    auto runner = fixture.runner(QuestionnaireSlot::q3);
    runner->setDraftAnswer(draftAnswer);
    for (const QString& option : chosen) {
        runner->toggleMultipleChoiceOption(option);
    }
    runner->setDraftOpenText(openText);
    for (auto it = openTexts.cbegin(); it != openTexts.cend(); ++it) {
        runner->setOpenText(it.key(), it.value().toString());
    }
    if (!rangeValue.isNull()) {
        runner->setRangeValue(rangeValue.toDouble());
    }
    runner->saveCurrentAnswer();
    // A null QVariant means the row has no answer. That is different from an empty string, which
    // counts as present elsewhere (intakeReportsProgressWithADevice).
    QCOMPARE(storedAnswer(*runner, "q"), stored);

    // A row the answer creates carries the question's options, range and type.
    const Answer* row = runner->questionnaireToSave()->answers().constFirst();
    QCOMPARE(row->id(), QString("q"));
}

// Intake questions read the draft specially. The participant id is trimmed and must be digits
// only, and Arabic-Indic digits pass as typed. The device question maps a label to a device
// number. " Red " is the alias of 7, "Device 9" is the default label of 9, and "device 12" takes
// the number in the text although no device 12 is listed. "Blue" matches nothing and stores no
// answer.
void RunnerControllerTest::intakeStoredForms_data() {
    QTest::addColumn<QString>("questionId");
    QTest::addColumn<QString>("draft");
    QTest::addColumn<QVariant>("stored");

    QTest::newRow("id trimmed") << "intake_participant_id"
                                << " 0042 " << QVariant("0042");
    QTest::newRow("id with a letter") << "intake_participant_id"
                                      << "42a" << QVariant();
    QTest::newRow("id blank") << "intake_participant_id"
                              << "  " << QVariant();
    QTest::newRow("id in Arabic-Indic digits")
        << "intake_participant_id" << QString::fromUtf8("٤٢") << QVariant(QString::fromUtf8("٤٢"));
    QTest::newRow("distance as typed") << "intake_electrode_distance_cm"
                                       << "12 4" << QVariant("12 4");
    QTest::newRow("nickname as typed") << "intake_nickname"
                                       << " Bo " << QVariant(" Bo ");
    QTest::newRow("device by alias") << "intake_device"
                                     << "Red" << QVariant("7");
    QTest::newRow("device by default label") << "intake_device"
                                             << "Device 9" << QVariant("9");
    QTest::newRow("device by number in text") << "intake_device"
                                              << "device 12" << QVariant("12");
    QTest::newRow("device unknown") << "intake_device"
                                    << "Blue" << QVariant();
}

void RunnerControllerTest::intakeStoredForms() {
    QFETCH(QString, questionId);
    QFETCH(QString, draft);
    QFETCH(QVariant, stored);

    RunnerFixture fixture;
    auto runner = fixture.runner(QuestionnaireSlot::q0);
    // Device 7 has the alias " Red " with blanks around it, and device 9 has no alias. This lets
    // the rows match on a trimmed alias and on a default label.
    runner->setQ0Devices({device(7, " Red "), device(9)});
    runner->setCurrentQuestion(indexOfVisible(*runner, questionId));
    runner->setDraftAnswer(draft);
    runner->saveCurrentAnswer();
    QCOMPARE(storedAnswer(*runner, questionId), stored);
}

// --- Reading back ---

void RunnerControllerTest::reloadFromStoredText_data() {
    QTest::addColumn<QByteArray>("questionJson");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("draftAnswer");
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QString>("openText");
    QTest::addColumn<QVariantMap>("openTexts");
    QTest::addColumn<double>("rangeValue");

    const QByteArray walking = "\"options\":[\"Walking\",\"Other:\"]";
    QTest::newRow("open") << question("q", "open") << " hi "
                          << " hi " << QStringList() << "" << QVariantMap() << 0.0;
    QTest::newRow("multi") << question("q", "multi-choice", "\"options\":[\"A\",\"B\"]") << "A; B"
                           << "" << QStringList{"A", "B"} << "" << QVariantMap() << 0.0;
    QTest::newRow("multi-open typed text trimmed")
        << question("q", "multi-choice-open", walking) << "Walking; Other: tennis  "
        << "" << QStringList{"Walking", "Other:"} << "" << QVariantMap{{"Other:", "tennis"}} << 0.0;
    QTest::newRow("multi-open value of its own")
        << question("q", "multi-choice-open", walking) << "Swim"
        << "" << QStringList{"Swim"} << "" << QVariantMap() << 0.0;
    QTest::newRow("single-open other")
        << question("q", "constrained-choice-open", "\"options\":[\"No\",\"Maybe...\"]")
        << "Maybe... x"
        << "Maybe..." << QStringList() << "x" << QVariantMap() << 0.0;
    QTest::newRow("range number") << question("q", "range", "\"range\":[1,5]") << "4"
                                  << "" << QStringList() << "" << QVariantMap() << 4.0;
    QTest::newRow("range exponent") << question("q", "range", "\"range\":[1,5]") << "+2.5e0"
                                    << "" << QStringList() << "" << QVariantMap() << 2.5;
    QTest::newRow("range not a number: lower bound")
        << question("q", "range", "\"range\":[1,5]") << "abc"
        << "" << QStringList() << "" << QVariantMap() << 1.0;
    QTest::newRow("range not a number below zero: zero")
        << question("q", "range", "\"range\":[-5,5]") << "abc"
        << "" << QStringList() << "" << QVariantMap() << 0.0;
    // " 40" fails the strict parse because of its leading space, so the lower bound 16 is used and
    // not 40.
    QTest::newRow("range with spaces: lower bound")
        << question("q", "range", "\"range\":[16,80]") << " 40"
        << "" << QStringList() << "" << QVariantMap() << 16.0;
    QTest::newRow("range overflowing: lower bound")
        << question("q", "range", "\"range\":[16,80]") << "1e999"
        << "" << QStringList() << "" << QVariantMap() << 16.0;
    QTest::newRow("range without a scale") << question("q", "range") << "nan"
                                           << "" << QStringList() << "" << QVariantMap() << 0.0;
}

void RunnerControllerTest::reloadFromStoredText() {
    QFETCH(QByteArray, questionJson);
    QFETCH(QString, stored);
    QFETCH(QString, draftAnswer);
    QFETCH(QStringList, chosen);
    QFETCH(QString, openText);
    QFETCH(QVariantMap, openTexts);
    QFETCH(double, rangeValue);

    RunnerFixture fixture;
    fixture.cacheQuestions(list({questionJson}));
    auto runner = fixture.runner(QuestionnaireSlot::q1);
    // storeAnswer writes the row directly, bypassing the drafts. The "left over" draft then proves
    // that loadDrafts replaces every draft field with what the row holds.
    runner->storeAnswer(stored, runner->currentQuestionData());
    runner->setDraftAnswer("left over");
    runner->loadDrafts(0);
    QCOMPARE(runner->draftAnswer(), draftAnswer);
    QCOMPARE(runner->draftSelectedOptions(), QSet<QString>(chosen.begin(), chosen.end()));
    QCOMPARE(runner->draftOpenText(), openText);
    QCOMPARE(runner->draftOpenTextMap(), openTexts);
    QCOMPARE(runner->draftRangeValue(), rangeValue);
    // Loading a page never counts its slider as touched.
    QVERIFY(runner->touchedRangeQuestionIDs().isEmpty());
}

// The first built-in q2 question is a -5 to 5 scale. Storing 4 and moving on resets the slider to
// 0 for the next page. Going back shows 4 again, and the page counts as answered because of its
// stored value even though the slider was not touched after loading.
void RunnerControllerTest::rangeStoredAndRestoredAsTheSameNumber() {
    RunnerFixture fixture;
    auto runner = fixture.runner(QuestionnaireSlot::q2); // built-in: two -5 … 5 scales
    runner->setRangeValue(4);
    runner->proceedToNextPage();
    QCOMPARE(storedAnswer(*runner, "mq_stress"), QVariant("4"));
    QCOMPARE(runner->currentQuestion(), 1);
    QCOMPARE(runner->draftRangeValue(), 0.0);
    // Back on the first page: the stored value, and a later save rewrites it from the slider.
    runner->setCurrentQuestion(0);
    runner->loadDrafts(0);
    QCOMPARE(runner->draftRangeValue(), 4.0);
    QVERIFY(runner->isCurrentPageAnswered());
    runner->setRangeValue(-3);
    runner->saveCurrentAnswer();
    QCOMPARE(storedAnswer(*runner, "mq_stress"), QVariant("-3"));
}

// In test mode the answer set receives nothing, the participant's name on the first q1 page is not
// overwritten, and no status report goes out, even for a participant with device 12.
void RunnerControllerTest::testModeStoresNothing() {
    RunnerFixture fixture;
    Participant* chosen = fixture.storedParticipant("Ann", 12);
    fixture.cacheQuestions(list({question("name", "open")}));
    auto runner = fixture.runner(QuestionnaireSlot::q1, chosen, true);
    runner->setDraftAnswer("Bea");
    runner->saveCurrentAnswer();
    QCOMPARE(storedAnswer(*runner, "name"), QVariant());
    QCOMPARE(chosen->name(), QString("Ann"));
    QVERIFY(fixture.service.questionnaireStatus.calls.isEmpty());
}

// --- Pages ---

void RunnerControllerTest::pagesAndProgress_data() {
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<QString>("progress");
    QTest::addColumn<QString>("currentId");

    const QStringList seven{"a", "b", "c", "d", "e", "f", "g"};
    const QStringList repeated{"A", "B", "A", "C"};
    QTest::newRow("unique ids") << seven << 2 << 2 << 2 << "Question 3 of 7"
                                << "c";
    QTest::newRow("repeated id, first") << repeated << 0 << 0 << 2 << "Questions 1-3 of 4"
                                        << "A";
    QTest::newRow("repeated id, second") << repeated << 2 << 0 << 2 << "Questions 1-3 of 4"
                                         << "A";
    QTest::newRow("between the two") << repeated << 1 << 1 << 1 << "Question 2 of 4"
                                     << "B";
    QTest::newRow("after them") << repeated << 3 << 3 << 3 << "Question 4 of 4"
                                << "C";
    QTest::newRow("index beyond the end")
        << QStringList{"a", "b", "c", "d", "e"} << 9 << 4 << 4 << "Question 5 of 5"
        << "e";
}

void RunnerControllerTest::pagesAndProgress() {
    QFETCH(QStringList, ids);
    QFETCH(int, current);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(QString, progress);
    QFETCH(QString, currentId);

    QList<QByteArray> questions;
    for (const QString& id : ids) {
        questions.append(question(id.toUtf8(), "open"));
    }
    RunnerFixture fixture;
    fixture.cacheQuestions(list(questions));
    auto runner = fixture.runner(QuestionnaireSlot::q1);
    runner->setCurrentQuestion(current);
    // PageRange is inclusive at both ends, so a single-question page has first equal to last.
    QCOMPARE(runner->currentPageRange(), (Controller::PageRange{first, last}));
    QCOMPARE(runner->progressText(), progress);
    QCOMPARE(runner->currentQuestionData().id, currentId);
}

// From the page {0,2} that holds both A rows, "next" jumps past the whole range to index 3 and
// never stops on B.
void RunnerControllerTest::nextSkipsTheRepeatedQuestion() {
    RunnerFixture fixture;
    fixture.cacheQuestions(list({question("A", "open"), question("B", "open"),
                                 question("A", "open"), question("C", "open")}));
    auto runner = fixture.runner(QuestionnaireSlot::q1);
    runner->setDraftAnswer("x");
    runner->goToNextPage();
    QCOMPARE(runner->currentQuestion(), 3);
    QCOMPARE(runner->progressText(), QString("Question 4 of 4"));
    // The last page: an unanswered one asks first; passing it opens the ending.
    runner->goToNextPage();
    QVERIFY(runner->skipAlertIsPresented());
    QVERIFY(!runner->showEndingView());
    runner->setSkipAlertIsPresented(false);
    runner->proceedToNextPage();
    QVERIFY(runner->showEndingView());
    QCOMPARE(runner->currentQuestion(), 3);
}

// Both questions depend on an id that does not exist, so none is ever visible. The page has no
// control, and saving with drafts stores nothing. Loading gives empty drafts, and "next" goes
// straight to the ending without a skip alert.
void RunnerControllerTest::noVisibleQuestionGivesAnEmptyPage() {
    RunnerFixture fixture;
    const QByteArray never = "\"dependencies\":[{\"questionId\":\"missing\",\"condition\":"
                             "{\"type\":\"equals\",\"value\":\"x\"}}]";
    fixture.cacheQuestions(list({question("a", "open", never), question("b", "range", never)}));
    auto runner = fixture.runner(QuestionnaireSlot::q1);
    QVERIFY(!runner->hasVisibleQuestion());
    QCOMPARE(runner->currentPageRange(), (Controller::PageRange{0, 0}));
    // No count of questions that are not there: the page says there is nothing to answer.
    QCOMPARE(runner->progressText(), QString());
    QCOMPARE(runner->answerControl(), Controller::AnswerControl::None);
    QVERIFY(!runner->isCurrentPageAnswered());
    runner->setDraftAnswer("x");
    runner->setRangeValue(3);
    runner->saveCurrentAnswer();
    QCOMPARE(storedAnswer(*runner, "a"), QVariant());
    runner->loadDrafts(0);
    QCOMPARE(runner->draftAnswer(), QString());
    runner->goToNextPage();
    QVERIFY(runner->showEndingView());
}

// Visibility reads stored answers only. Selecting the consent option leaves capture hidden until
// proceedToNextPage stores it, and the next page is then the photo capture. The emoji question
// stays hidden at that point.
void RunnerControllerTest::dependenciesReadStoredAnswersOnly() {
    RunnerFixture fixture;
    auto runner = fixture.runner(QuestionnaireSlot::q0);
    const int consent = indexOfVisible(*runner, "intake_photo_consent");
    runner->setCurrentQuestion(consent);
    runner->selectSingleChoiceOption(photoYes);
    // Drafted only: the photo question stays hidden.
    QCOMPARE(indexOfVisible(*runner, "intake_photo_capture"), -1);
    runner->proceedToNextPage();
    QCOMPARE(runner->currentQuestionData().id, QString("intake_photo_capture"));
    QCOMPARE(runner->answerControl(), Controller::AnswerControl::PhotoSection);
    QCOMPARE(indexOfVisible(*runner, "intake_emoji_choice"), -1);
}

// --- Digits only and the answered test ---

void RunnerControllerTest::digitsOnlyMessages_data() {
    QTest::addColumn<QString>("questionId");
    QTest::addColumn<QString>("draft");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("answered");

    const QString spaces = "Spaces are not allowed. Use digits only.";
    QTest::newRow("space") << "intake_participant_id"
                           << "12 4" << spaces << false;
    QTest::newRow("tab") << "intake_electrode_distance_cm"
                         << "12\t" << spaces << false;
    QTest::newRow("letter") << "intake_participant_id"
                            << "12a"
                            << "\"a\" is not allowed. Use digits only." << false;
    QTest::newRow("first bad character only") << "intake_participant_id"
                                              << "1-2 b"
                                              << "\"-\" is not allowed. Use digits only." << false;
    QTest::newRow("emoji whole") << "intake_participant_id" << QString::fromUtf8("1👍🏽")
                                 << QString::fromUtf8(
                                        "\"👍🏽\" is not allowed. Use digits only.")
                                 << false;
    QTest::newRow("empty") << "intake_participant_id"
                           << ""
                           << "" << false;
    QTest::newRow("leading zeros") << "intake_participant_id"
                                   << "007"
                                   << "" << true;
    QTest::newRow("vulgar fraction")
        << "intake_electrode_distance_cm" << QString::fromUtf8("4½") << "" << true;
    QTest::newRow("Arabic-Indic") << "intake_participant_id" << QString::fromUtf8("١٢") << ""
                                  << true;
    QTest::newRow("nickname not checked") << "intake_nickname"
                                          << "Bo 1"
                                          << "" << true;
}

void RunnerControllerTest::digitsOnlyMessages() {
    QFETCH(QString, questionId);
    QFETCH(QString, draft);
    QFETCH(QString, message);
    QFETCH(bool, answered);

    RunnerFixture fixture;
    auto runner = fixture.runner(QuestionnaireSlot::q0);
    runner->setCurrentQuestion(indexOfVisible(*runner, questionId));
    runner->setDraftAnswer(draft);
    QCOMPARE(runner->digitsOnlyValidationMessageText(), message);
    QCOMPARE(runner->isCurrentPageAnswered(), answered);
}

// The answered rule by kind. A section header always counts as answered. A slider counts only once
// it is touched. A multi-open list with an untyped "Other:" is unanswered even when another option
// is also chosen. A single-open "Other:" without text is unanswered, and so is a camera question
// without a photo.
void RunnerControllerTest::answeredTest_data() {
    QTest::addColumn<QByteArray>("questionJson");
    QTest::addColumn<QString>("draftAnswer");
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QVariantMap>("openTexts");
    QTest::addColumn<bool>("touchSlider");
    QTest::addColumn<bool>("answered");

    const QByteArray walking = "\"options\":[\"Walking\",\"Other:\"]";
    QTest::newRow("section header")
        << question("q", "section-header") << "" << QStringList() << QVariantMap() << false << true;
    QTest::newRow("range untouched") << question("q", "range", "\"range\":[1,5]") << ""
                                     << QStringList() << QVariantMap() << false << false;
    QTest::newRow("range touched") << question("q", "range", "\"range\":[1,5]") << ""
                                   << QStringList() << QVariantMap() << true << true;
    QTest::newRow("multi-open other untyped")
        << question("q", "multi-choice-open", walking) << "" << QStringList{"Walking", "Other:"}
        << QVariantMap() << false << false;
    QTest::newRow("multi-open ordinary only")
        << question("q", "multi-choice-open", walking) << "" << QStringList{"Walking"}
        << QVariantMap() << false << true;
    QTest::newRow("multi-open other typed")
        << question("q", "multi-choice-open", walking) << "" << QStringList{"Other:"}
        << QVariantMap{{"Other:", "x"}} << false << true;
    QTest::newRow("single-open other untyped")
        << question("q", "constrained-choice-open", walking) << "Other:" << QStringList()
        << QVariantMap() << false << false;
    QTest::newRow("camera without photo")
        << question("q", "camera") << "" << QStringList() << QVariantMap() << false << false;
}

void RunnerControllerTest::answeredTest() {
    QFETCH(QByteArray, questionJson);
    QFETCH(QString, draftAnswer);
    QFETCH(QStringList, chosen);
    QFETCH(QVariantMap, openTexts);
    QFETCH(bool, touchSlider);
    QFETCH(bool, answered);

    RunnerFixture fixture;
    fixture.cacheQuestions(list({questionJson}));
    auto runner = fixture.runner(QuestionnaireSlot::q1);
    runner->setDraftAnswer(draftAnswer);
    for (const QString& option : chosen) {
        runner->toggleMultipleChoiceOption(option);
    }
    for (auto it = openTexts.cbegin(); it != openTexts.cend(); ++it) {
        runner->setOpenText(it.key(), it.value().toString());
    }
    if (touchSlider) {
        runner->markRangeTouched();
    }
    QCOMPARE(runner->isCurrentPageAnswered(), answered);
    // goToNextPage raises the skip alert exactly when the page is unanswered, so both checks must
    // agree for every row.
    runner->goToNextPage();
    QCOMPARE(runner->skipAlertIsPresented(), !answered);
}

// --- Answer rows ---

void RunnerControllerTest::syncAnswerRowsFollowsVisibility() {
    RunnerFixture fixture;
    const QByteArray onYes = "\"dependencies\":[{\"questionId\":\"a\",\"condition\":"
                             "{\"type\":\"equals\",\"value\":\"Yes\"}}]";
    fixture.cacheQuestions(
        list({question("a", "constrained-choice", "\"options\":[\"Yes\",\"No\"]"),
              question("b", "open", onYes), question("c", "open")}));
    auto runner = fixture.runner(QuestionnaireSlot::q1);
    Answers* answers = runner->questionnaireToSave();
    QCOMPARE(answers->answers().size(), 3);
    QCOMPARE(runner->visibleQuestionCount(), 2);

    runner->selectSingleChoiceOption("Yes");
    runner->proceedToNextPage();
    QCOMPARE(runner->currentQuestionData().id, QString("b"));
    runner->setDraftAnswer("because");
    runner->proceedToNextPage();
    QCOMPARE(storedAnswer(*runner, "b"), QVariant("because"));

    // An empty row of no question goes; an answered one stays; a missing row comes back.
    answers->setAnswers(answers->answers()
                        << new Answer("old", "Old?", {}, {}, {}, std::nullopt)
                        << new Answer("kept", "Kept?", {}, {}, {}, QString("yes")));
    auto rows = answers->answers();
    rows.removeAt(2); // the row of "c"
    // The pointer is taken before setAnswers replaces the list. The test deletes the dropped row
    // itself after it is out of the list.
    Answer* removed = answers->answers().at(2);
    answers->setAnswers(rows);
    delete removed;

    // "a" becomes No: "b" is hidden and its answer goes at the next sync.
    runner->storeAnswer(QString("No"), runner->slotQuestions().at(0));
    runner->syncAnswerRows();
    QStringList ids;
    for (const Answer* row : answers->answers()) {
        ids.append(row->id());
    }
    // Existing rows keep their order, and the missing "c" row is added at the end. The hidden "b"
    // keeps its row but loses its answer, and "old" is gone.
    QCOMPARE(ids, (QStringList{"a", "b", "kept", "c"}));
    QCOMPARE(storedAnswer(*runner, "b"), QVariant());
    QCOMPARE(storedAnswer(*runner, "kept"), QVariant("yes"));
    // answeredQuestionIDs lists only rows that hold an answer, in row order, so the now-empty "b"
    // is left out.
    QCOMPARE(Controller::answeredQuestionIDs(answers), (QStringList{"a", "kept"}));
}

// An answer saved under the English text keeps its row, with the text it was asked with ("a?").
// After the switch, syncAnswerRows adds rows with the Dutch texts and drops the unanswered English
// "b?" row, which gives three rows. The stored answer for "a" still reads the English one.
void RunnerControllerTest::syncAnswerRowsAfterALanguageSwitch() {
    RunnerFixture fixture;
    const QByteArray nl = "[{\"id\":\"a\",\"text\":\"a (nl)?\",\"type\":\"open\"},"
                          "{\"id\":\"b\",\"text\":\"b (nl)?\",\"type\":\"open\"}]";
    fixture.cacheQuestions(nl, "nl");
    fixture.cacheQuestions(list({question("a", "open"), question("b", "open")}), "en");
    auto runner = fixture.runner(QuestionnaireSlot::q1);
    runner->setDraftAnswer("answered in English");
    runner->saveCurrentAnswer();
    fixture.cache.setActiveLanguage("nl");
    QCOMPARE(runner->questionText(), QString("a (nl)?"));
    runner->syncAnswerRows();
    QStringList rows;
    for (const Answer* row : runner->questionnaireToSave()->answers()) {
        rows.append(row->questionText());
    }
    QCOMPARE(rows, (QStringList{"a?", "a (nl)?", "b (nl)?"}));
    QCOMPARE(storedAnswer(*runner, "a"), QVariant("answered in English"));
}

// --- Side effects of storing ---

void RunnerControllerTest::firstPageOfQ1NamesTheParticipant() {
    RunnerFixture fixture;
    fixture.cacheQuestions(list({question("name", "open"), question("age", "open")}));
    Participant* chosen = fixture.storedParticipant("Ann");
    auto runner = fixture.runner(QuestionnaireSlot::q1, chosen);
    runner->setDraftAnswer(" Bea ");
    runner->proceedToNextPage();
    QCOMPARE(chosen->name(), QString(" Bea "));
    runner->setDraftAnswer("40");
    runner->saveCurrentAnswer();
    QCOMPARE(chosen->name(), QString(" Bea "));
    // An empty first answer leaves the name as it is.
    runner->setCurrentQuestion(0);
    runner->loadDrafts(0);
    runner->setDraftAnswer("");
    runner->saveCurrentAnswer();
    QCOMPARE(chosen->name(), QString(" Bea "));
}

// No report is sent while the intake participant has no device. With device 12, each save sends
// "in_progress" with the answered ids so far and a sequence that rises by one for each report. The
// counter is kept under the key "12-q0", built as device-slot. An empty-string answer still counts
// as answered.
void RunnerControllerTest::intakeReportsProgressWithADevice() {
    RunnerFixture fixture;
    auto runner = fixture.runner(QuestionnaireSlot::q0);
    runner->setDraftAnswer("unused");
    runner->saveCurrentAnswer();
    QVERIFY(fixture.service.questionnaireStatus.calls.isEmpty()); // no device yet

    runner->participant()->setDeviceID(12);
    runner->setCurrentQuestion(1);
    runner->setDraftAnswer("0042");
    runner->saveCurrentAnswer();
    runner->storeAnswer(QString(), runner->slotQuestions().at(2)); // present, though empty
    runner->saveCurrentAnswer();
    const auto& calls = fixture.service.questionnaireStatus.calls;
    QCOMPARE(calls.size(), 2);
    QCOMPARE(calls[0].deviceId, 12);
    QCOMPARE(calls[0].slot, QString("q0"));
    QCOMPARE(calls[0].state, QString("in_progress"));
    QCOMPARE(calls[0].participantId, uppercaseUuidText(runner->participant()->id()));
    QCOMPARE(calls[0].answeredQuestionIds, QStringList{"intake_participant_id"});
    QCOMPARE(calls[0].lastQuestionId, QString("intake_participant_id"));
    QCOMPARE(calls[0].sequence, 1);
    QCOMPARE(calls[1].answeredQuestionIds,
             (QStringList{"intake_participant_id", "intake_nickname"}));
    QCOMPARE(calls[1].sequence, 2);
    QVERIFY(!calls[1].errorCode && !calls[1].errorMessage);
    QCOMPARE(runner->questionnaireStatusSeq().value("12-q0"), 2);
}

// --- The controls ---

void RunnerControllerTest::choiceListsEditTheDrafts() {
    RunnerFixture fixture;
    fixture.cacheQuestions(list(
        {question("m", "multi-choice-open", "\"options\":[\"Walking\",\"Other:\",\"Walking\"]"),
         question("s", "constrained-choice-open", "\"options\":[\"Other\",\"No\",\"Else...\"]")}));
    auto runner = fixture.runner(QuestionnaireSlot::q1);
    runner->toggleMultipleChoiceOption("Other:");
    runner->setOpenText("Other:", "tennis");
    QVERIFY(runner->isOptionSelected("Other:"));
    QCOMPARE(runner->openText("Other:"), QString("tennis"));
    // Deselecting drops the typed text; selecting again starts empty.
    runner->toggleMultipleChoiceOption("Other:");
    QVERIFY(!runner->draftOpenTexts().contains("Other:"));
    runner->toggleMultipleChoiceOption("Other:");
    QCOMPARE(runner->openText("Other:"), QString());
    // Two options with one text are one choice, listed at each of their places.
    runner->toggleMultipleChoiceOption("Walking");
    QCOMPARE(runner->draftSelectedOptions(), (QSet<QString>{"Walking", "Other:"}));
    QCOMPARE(runner->draftSelectedOptionList(), (QStringList{"Walking", "Other:", "Walking"}));

    runner->setCurrentQuestion(1);
    runner->loadDrafts(1);
    runner->selectSingleChoiceOption("Other");
    runner->setDraftOpenText("x");
    runner->selectSingleChoiceOption("Else...");
    QCOMPARE(runner->draftOpenText(), QString("x")); // shared by the "Other" options
    runner->selectSingleChoiceOption("No");
    QCOMPARE(runner->draftOpenText(), QString());
    QVERIFY(runner->isOptionSelected("No"));
    QVERIFY(!runner->isOptionSelected("Other"));
}

// Opening an "Other:" field sets the scroll target later, not during the toggle, so QTRY waits for
// it. The target text reads "open-field-<question id>-<option>". A plain multi-choice list emits
// nothing. Choosing the same single-open option again gives two change signals, so the view
// scrolls again.
void RunnerControllerTest::scrollToANewOpenField() {
    RunnerFixture fixture;
    fixture.cacheQuestions(
        list({question("m", "multi-choice-open", "\"options\":[\"Other:\"]"),
              question("p", "multi-choice", "\"options\":[\"Other:\"]"),
              question("s", "constrained-choice-open", "\"options\":[\"Other\"]")}));
    auto runner = fixture.runner(QuestionnaireSlot::q1);
    QSignalSpy changes(runner.get(), &Controller::openFieldScrollTargetChanged);
    runner->toggleMultipleChoiceOption("Other:");
    QVERIFY(!runner->openFieldScrollTarget());
    QTRY_COMPARE(runner->openFieldScrollTargetText(), QString("open-field-m-Other:"));

    runner->setCurrentQuestion(1);
    changes.clear();
    runner->toggleMultipleChoiceOption("Other:"); // no field in a plain list
    QCoreApplication::processEvents();
    QCOMPARE(changes.count(), 0);

    // The same field asked for again is announced again.
    runner->setCurrentQuestion(2);
    runner->selectSingleChoiceOption("Other");
    QTRY_COMPARE(runner->openFieldScrollTargetText(), QString("open-field-s-Other"));
    changes.clear();
    runner->selectSingleChoiceOption("Other");
    QTRY_COMPARE(changes.count(), 2);
    QCOMPARE(runner->openFieldScrollTargetText(), QString("open-field-s-Other"));
}

// The drag position maps across the track, minus an end margin, onto the scale and rounds half
// away from zero. In the middle of 328 px the fraction is 0.5: [1,5] gives 3, [1,4] gives 2.5,
// rounded to 3, and [-4,-1] gives -2.5, rounded to -3. x = 14 still falls in the margin and gives
// -5. Without a scale the range is 0 to 10, and a track narrower than its margins gives the lower
// bound.
void RunnerControllerTest::rangeDrag_data() {
    QTest::addColumn<QByteArray>("rangeJson");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("value");

    QTest::newRow("left end") << QByteArray("\"range\":[-5,5]") << 0.0 << 328.0 << -5.0;
    QTest::newRow("within the end margin")
        << QByteArray("\"range\":[-5,5]") << 14.0 << 328.0 << -5.0;
    QTest::newRow("right end") << QByteArray("\"range\":[-5,5]") << 328.0 << 328.0 << 5.0;
    QTest::newRow("beyond the track") << QByteArray("\"range\":[-5,5]") << 900.0 << 328.0 << 5.0;
    QTest::newRow("middle of 1-5") << QByteArray("\"range\":[1,5]") << 164.0 << 328.0 << 3.0;
    QTest::newRow("middle of 1-4 rounds up")
        << QByteArray("\"range\":[1,4]") << 164.0 << 328.0 << 3.0;
    QTest::newRow("negative half away from zero")
        << QByteArray("\"range\":[-4,-1]") << 164.0 << 328.0 << -3.0;
    QTest::newRow("no scale: 0 to 10") << QByteArray() << 164.0 << 328.0 << 5.0;
    QTest::newRow("track narrower than its margins")
        << QByteArray("\"range\":[1,5]") << 10.0 << 20.0 << 1.0;
}

void RunnerControllerTest::rangeDrag() {
    QFETCH(QByteArray, rangeJson);
    QFETCH(double, x);
    QFETCH(double, width);
    QFETCH(double, value);

    RunnerFixture fixture;
    fixture.cacheQuestions(list({question("r", "range", rangeJson)}));
    auto runner = fixture.runner(QuestionnaireSlot::q1);
    QCOMPARE(runner->rangeValueForDragAt(x, width), value);
}

// End labels print a bound with one decimal unless rangeLabels replaces them. The readout starts
// from zero clamped into the scale and is shown truncated: [1.5,5] starts at 1.5 and reads "1",
// and [16,80] reads "16".
void RunnerControllerTest::rangeEndLabels_data() {
    QTest::addColumn<QByteArray>("extra");
    QTest::addColumn<QString>("low");
    QTest::addColumn<QString>("high");
    QTest::addColumn<QString>("readout");

    QTest::newRow("no scale") << QByteArray() << "0.0"
                              << "10.0"
                              << "0";
    QTest::newRow("numbers") << QByteArray("\"range\":[-5,5]") << "-5.0"
                             << "5.0"
                             << "0";
    QTest::newRow("fractional bound") << QByteArray("\"range\":[1.5,5]") << "1.5"
                                      << "5.0"
                                      << "1";
    QTest::newRow("labels") << QByteArray("\"range\":[16,80],\"rangeLabels\":[\"young\",\"old\"]")
                            << "young"
                            << "old"
                            << "16";
}

void RunnerControllerTest::rangeEndLabels() {
    QFETCH(QByteArray, extra);
    QFETCH(QString, low);
    QFETCH(QString, high);
    QFETCH(QString, readout);

    RunnerFixture fixture;
    fixture.cacheQuestions(list({question("r", "range", extra)}));
    auto runner = fixture.runner(QuestionnaireSlot::q1);
    QCOMPARE(runner->rangeLowLabel(), low);
    QCOMPARE(runner->rangeHighLabel(), high);
    QCOMPARE(runner->rangeReadout(), readout);
}

// The control depends on the answer type, with some exceptions. Unknown types and "textblock" get
// a text field. The id "textblock_end" gets no control whatever its type. "intake_device" is an
// ordinary single-choice list outside the intake. "camera" gets the photo section in any slot.
// Only the two "-open" types allow an open field.
void RunnerControllerTest::answerControls_data() {
    QTest::addColumn<QByteArray>("questionJson");
    QTest::addColumn<Controller::AnswerControl>("control");
    QTest::addColumn<bool>("allowsOpenField");

    using C = Controller::AnswerControl;
    QTest::newRow("open") << question("q", "open") << C::OpenTextField << false;
    QTest::newRow("unknown type") << question("q", "slider") << C::OpenTextField << false;
    QTest::newRow("textblock") << question("q", "textblock") << C::OpenTextField << false;
    QTest::newRow("closing text") << question("textblock_end", "range") << C::None << false;
    QTest::newRow("section header") << question("q", "section-header") << C::None << false;
    QTest::newRow("range") << question("q", "range") << C::RangeSlider << false;
    QTest::newRow("multi") << question("q", "multi-choice") << C::MultipleChoiceList << false;
    QTest::newRow("multi-open") << question("q", "multi-choice-open") << C::MultipleChoiceList
                                << true;
    QTest::newRow("single") << question("q", "constrained-choice") << C::SingleChoiceList << false;
    QTest::newRow("single-open") << question("q", "constrained-choice-open") << C::SingleChoiceList
                                 << true;
    QTest::newRow("device id outside the intake")
        << question("intake_device", "constrained-choice") << C::SingleChoiceList << false;
    QTest::newRow("camera in any slot") << question("q", "camera") << C::PhotoSection << false;
}

void RunnerControllerTest::answerControls() {
    QFETCH(QByteArray, questionJson);
    QFETCH(Controller::AnswerControl, control);
    QFETCH(bool, allowsOpenField);

    RunnerFixture fixture;
    fixture.cacheQuestions(list({questionJson}));
    auto runner = fixture.runner(QuestionnaireSlot::q1);
    QCOMPARE(runner->answerControl(), control);
    QCOMPARE(runner->allowsOpenField(), allowsOpenField);
}

// The information title is fixed text. An infoBody of only blanks counts as no information, while
// a stem of only blanks still counts as a stem.
void RunnerControllerTest::questionInfo() {
    RunnerFixture fixture;
    fixture.cacheQuestions(list({question("q", "open", "\"infoBody\":\"Why we ask.\""),
                                 question("r", "open", "\"stem\":\"  \",\"infoBody\":\"  \"")}));
    auto runner = fixture.runner(QuestionnaireSlot::q1);
    QVERIFY(runner->hasAdditionalInfo());
    runner->showQuestionInfo();
    QCOMPARE(runner->questionInfoTitle(), QString("More information:"));
    QCOMPARE(runner->questionInfoMessage(), QString("Why we ask."));
    runner->dismissQuestionInfo();
    QVERIFY(!runner->showsQuestionInfo());
    // A stem of spaces is shown; an information text of spaces is not.
    runner->setCurrentQuestion(1);
    QVERIFY(runner->hasQuestionStem());
    QVERIFY(!runner->hasAdditionalInfo());
}

// --- Records deleted while the runner is open ---

void RunnerControllerTest::deletedParticipantMidPage() {
    RunnerFixture fixture;
    fixture.cacheQuestions(list({question("name", "open"), question("age", "open")}));
    Participant* chosen = fixture.storedParticipant("Ann", 12);
    auto runner = fixture.runner(QuestionnaireSlot::q1, chosen);
    runner->setDraftAnswer("Bea");
    // A reconciliation deletes the participant while the page is open.
    fixture.context().remove(chosen);
    fixture.context().save();
    QVERIFY(!runner->participant());
    runner->proceedToNextPage();
    QCOMPARE(chosen->name(), QString("Ann"));
    QCOMPARE(storedAnswer(*runner, "name"), QVariant("Bea"));
    QCOMPARE(runner->currentQuestion(), 1);
}

// The held report keeps the first "in_progress" report pending. After the participant and the set
// are deleted, every later call must send nothing and touch nothing. Releasing the report after
// the runner is destroyed must neither crash nor send a second report, so exactly one call with
// sequence 1 remains.
void RunnerControllerTest::deletedIntakeSetAndRunnerClosedWithAReportInFlight() {
    RunnerFixture fixture;
    auto runner = fixture.runner(QuestionnaireSlot::q0);
    // The intake's participant is stored with its device, as adding it does.
    Participant* added = runner->participant();
    added->setDeviceID(12);
    fixture.context().insert(added);
    fixture.context().save();

    fixture.service.questionnaireStatus.holds = true;
    runner->setCurrentQuestion(1);
    runner->setDraftAnswer("0042");
    runner->saveCurrentAnswer();
    QCOMPARE(fixture.service.questionnaireStatus.heldCount(), 1);

    // The participant and the intake's set are deleted mid-page, then the runner is closed while
    // the report is still in flight.
    fixture.context().remove(added);
    fixture.context().remove(runner->questionnaireToSave());
    fixture.context().save();
    QVERIFY(!runner->participant());
    QVERIFY(!runner->questionnaireToSave());
    runner->setDraftAnswer("0043");
    runner->saveCurrentAnswer();
    runner->syncAnswerRows();
    runner->loadDrafts(0);
    QCOMPARE(fixture.service.questionnaireStatus.calls.size(), 1);
    runner.reset();

    fixture.service.questionnaireStatus.release();
    QCoreApplication::processEvents();
    QCOMPARE(fixture.service.questionnaireStatus.calls.size(), 1);
    QCOMPARE(fixture.service.questionnaireStatus.calls[0].sequence, 1);
}

// --- Back, closing and the page frame ---

void RunnerControllerTest::backLandsBeforeThePageWithItsStoredAnswer() {
    RunnerFixture fixture;
    fixture.cacheQuestions(list({question("A", "open"), question("B", "open"),
                                 question("A", "open"), question("C", "open")}));
    auto runner = fixture.runner(QuestionnaireSlot::q1);
    runner->setDraftAnswer("x");
    runner->goToNextPage();
    QCOMPARE(runner->currentQuestion(), 3);
    runner->setDraftAnswer("c");
    runner->goToPreviousPage();
    // Index 2 repeats A, whose page starts at index 0; B (index 1) is never shown.
    QCOMPARE(runner->currentQuestion(), 2);
    QCOMPARE(runner->currentPageRange(), (Controller::PageRange{0, 2}));
    QCOMPARE(runner->draftAnswer(), QString("x"));
    QCOMPARE(storedAnswer(*runner, "C"), QVariant("c"));
    QSignalSpy exits(runner.get(), &Controller::exitRequested);
    runner->goToPreviousPage();
    QCOMPARE(runner->currentQuestion(), 2); // the first page: the runner closes instead
    QCOMPARE(exits.count(), 0);             // after the button's action has returned
    QTRY_COMPARE(exits.count(), 1);
}

// Each way of closing before the final submission sends its own error code and message. Only the
// close button and Back emit exitRequested.
void RunnerControllerTest::closePaths_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("errorCode");
    QTest::addColumn<QString>("errorMessage");
    QTest::addColumn<int>("exits");
    QTest::newRow("close button") << "close"
                                  << "questionnaire_closed"
                                  << "Questionnaire closed before final submission." << 1;
    // The home button goes home itself once the report has been started.
    QTest::newRow("home button") << "home"
                                 << "questionnaire_home"
                                 << "Questionnaire closed with the home button." << 0;
    QTest::newRow("back on the first page") << "back"
                                            << "questionnaire_back"
                                            << "Questionnaire closed from the first page." << 1;
}

// Opening the runner with device 7 marks the participant's active slot "q2" and sends
// "in_progress" with sequence 1, before anything is answered. Each close path first stores the
// open page, then reports "failed" with sequence 2 and clears the active slot. Back needs QTRY
// because its exit is queued.
void RunnerControllerTest::closePaths() {
    QFETCH(QString, path);
    QFETCH(QString, errorCode);
    QFETCH(QString, errorMessage);
    QFETCH(int, exits);
    RunnerFixture fixture;
    fixture.cacheQuestions(list({question("A", "open"), question("B", "open")}));
    Participant* participant = fixture.storedParticipant("Ann", 7);
    auto runner = fixture.runner(QuestionnaireSlot::q2, participant);
    QCOMPARE(participant->activeKorvixQuestionnaireSlotRaw(), QString("q2"));
    QSignalSpy exitSpy(runner.get(), &Controller::exitRequested);

    runner->setDraftAnswer("typed");
    if (path == "close") {
        runner->closeBeforeFinalSubmission();
    } else if (path == "home") {
        runner->closeWithHomeButton();
    } else {
        runner->goToPreviousPage();
        QTRY_COMPARE(exitSpy.count(), 1);
    }
    QCOMPARE(exitSpy.count(), exits);

    const auto& calls = fixture.service.questionnaireStatus.calls;
    QCOMPARE(calls.size(), 2);
    QCOMPARE(calls[0].state, QString("in_progress"));
    QCOMPARE(calls[0].sequence, 1);
    QCOMPARE(calls[0].answeredQuestionIds, QStringList());
    QCOMPARE(calls[0].lastQuestionId, QString("A"));
    QCOMPARE(calls[1].deviceId, 7);
    QCOMPARE(calls[1].slot, QString("q2"));
    QCOMPARE(calls[1].participantId, uppercaseUuidText(participant->id()));
    QCOMPARE(calls[1].state, QString("failed"));
    QCOMPARE(calls[1].errorCode, errorCode);
    QCOMPARE(calls[1].errorMessage, errorMessage);
    QCOMPARE(calls[1].sequence, 2);
    // The open page is stored before the report.
    QCOMPARE(calls[1].answeredQuestionIds, QStringList{"A"});
    QCOMPARE(runner->questionnaireStatusSeq().value("7-q2"), 2);
    QVERIFY(!participant->activeKorvixQuestionnaireSlotRaw());
}

// After the first close, the next two close calls are ignored. The count of 2 is the start report
// plus one end report, and didSendQuestionnaireEnd records that the end report was sent.
void RunnerControllerTest::closingReportIsSentOnce() {
    RunnerFixture fixture;
    fixture.cacheQuestions(list({question("A", "open")}));
    Participant* participant = fixture.storedParticipant("Ann", 7);
    auto runner = fixture.runner(QuestionnaireSlot::q1, participant);
    runner->closeBeforeFinalSubmission();
    runner->closeWithHomeButton();
    runner->closeFromFirstPage();
    QCOMPARE(fixture.service.questionnaireStatus.calls.size(), 2);
    QVERIFY(runner->didSendQuestionnaireEnd());
}

void RunnerControllerTest::closeWithoutAReport_data() {
    QTest::addColumn<bool>("hasDevice");
    QTest::addColumn<bool>("isTestMode");
    QTest::newRow("no device") << false << false;
    QTest::newRow("test mode") << true << true;
}

// Without a device, or in test mode, no report goes out and the open page is not stored. The close
// button still emits one exit, and, as closePaths shows, the home button emits none.
void RunnerControllerTest::closeWithoutAReport() {
    QFETCH(bool, hasDevice);
    QFETCH(bool, isTestMode);
    RunnerFixture fixture;
    fixture.cacheQuestions(list({question("A", "open")}));
    Participant* participant =
        fixture.storedParticipant("Ann", hasDevice ? std::optional<qint64>(7) : std::nullopt);
    auto runner = fixture.runner(QuestionnaireSlot::q1, participant, isTestMode);
    QSignalSpy exits(runner.get(), &Controller::exitRequested);
    runner->setDraftAnswer("typed");
    runner->closeBeforeFinalSubmission();
    runner->closeWithHomeButton();
    QCOMPARE(exits.count(), 1);
    QVERIFY(fixture.service.questionnaireStatus.calls.isEmpty());
    // The close stores nothing when it sends nothing.
    QVERIFY(storedAnswer(*runner, "A").isNull());
    QVERIFY(!participant->activeKorvixQuestionnaireSlotRaw());
}

// Another part of the app sets the active slot to "q3" while q1 is open. Closing clears the active
// slot only if it still names the runner's own slot, so "q3" survives.
void RunnerControllerTest::closingKeepsAMirrorOfAnotherSlot() {
    RunnerFixture fixture;
    fixture.cacheQuestions(list({question("A", "open")}));
    Participant* participant = fixture.storedParticipant("Ann", 7);
    auto runner = fixture.runner(QuestionnaireSlot::q1, participant);
    participant->setActiveKorvixQuestionnaireSlotRaw(QString("q3"));
    runner->closeBeforeFinalSubmission();
    QCOMPARE(fixture.service.questionnaireStatus.calls.size(), 2);
    QCOMPARE(participant->activeKorvixQuestionnaireSlotRaw(), QString("q3"));
}

// Every runner opened with a device sends a start report that takes the next number under
// "device-slot". The first runner uses 1 and 2 with its close, and the second takes 3. Reloading
// the settings file keeps the counter at 4, which shows it is persisted. The "7-q3" key starts its
// own count at 1.
void RunnerControllerTest::sequenceContinuesAcrossRunnersAndRestarts() {
    RunnerFixture fixture;
    fixture.cacheQuestions(list({question("A", "open")}));
    Participant* participant = fixture.storedParticipant("Ann", 7);
    const auto& calls = fixture.service.questionnaireStatus.calls;
    {
        auto first = fixture.runner(QuestionnaireSlot::q2, participant);
        first->closeBeforeFinalSubmission();
    }
    // A second runner for the same participant and slot goes on where the first stopped.
    auto second = fixture.runner(QuestionnaireSlot::q2, participant);
    QCOMPARE(calls.size(), 3);
    QCOMPARE(calls[2].sequence, 3);
    QCOMPARE(second->questionnaireStatusSeq().value("7-q2"), 3);
    second.reset();

    // A restart reads the settings afresh from their file.
    AppSettings::useFile({});
    AppSettings::useFile(fixture.environment.settingsFile());
    auto afterRestart = fixture.runner(QuestionnaireSlot::q2, participant);
    QCOMPARE(calls.size(), 4);
    QCOMPARE(calls[3].sequence, 4);
    // Other keys have counters of their own.
    auto otherSlot = fixture.runner(QuestionnaireSlot::q3, participant);
    QCOMPARE(calls.size(), 5);
    QCOMPARE(calls[4].sequence, 1);
}

// --- Finishing ---

void RunnerControllerTest::finishingWithADevice_data() {
    QTest::addColumn<QuestionnaireSlot>("slot");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("moved");
    QTest::addColumn<bool>("wearerUpdated");
    QTest::addColumn<int>("wearerUpdates");
    QTest::addColumn<bool>("protectionStays");
    QTest::newRow("q2, all accepted") << QuestionnaireSlot::q2 << true << true << true << 1 << true;
    QTest::newRow("q2, upload refused: the move still goes")
        << QuestionnaireSlot::q2 << false << true << true << 1 << true;
    QTest::newRow("q2, move refused")
        << QuestionnaireSlot::q2 << true << false << true << 0 << false;
    QTest::newRow("q2, wearer resend refused")
        << QuestionnaireSlot::q2 << true << true << false << 1 << false;
    QTest::newRow("q1: upload and report only")
        << QuestionnaireSlot::q1 << true << true << true << 0 << false;
    QTest::newRow("q3, refused") << QuestionnaireSlot::q3 << false << true << true << 0 << false;
}

// "A" is stored as an empty string and still counts as answered, so the outcome report lists A and
// B with no last question. For q2 the participant is linked to the set, becomes "active" and
// leaves the queue. The device moves to presentation, protected from the first protection call
// onward. Other slots never move the device or touch the queue position.
void RunnerControllerTest::finishingWithADevice() {
    QFETCH(QuestionnaireSlot, slot);
    QFETCH(bool, accepted);
    QFETCH(bool, moved);
    QFETCH(bool, wearerUpdated);
    QFETCH(int, wearerUpdates);
    QFETCH(bool, protectionStays);
    RunnerFixture fixture;
    fixture.cacheQuestions(list({question("A", "open"), question("B", "open")}));
    fixture.service.submission.answer = accepted;
    fixture.service.stageMove.answer = moved;
    fixture.service.wearerUpdate.answer.didSucceed = wearerUpdated;
    Participant* participant = fixture.storedParticipant("Ann", 7);
    participant->setParticipantCode(QString("  "));
    participant->setQueuePosition(3);
    auto runner = fixture.runner(slot, participant);
    QSignalSpy exits(runner.get(), &Controller::exitRequested);
    // Q1 and q3 never send a wearer resend; q2 sends one only after an accepted move.
    runner->storeAnswer(QString(), runner->slotQuestions().at(0)); // present, though empty
    runner->setCurrentQuestion(1);
    runner->setDraftAnswer("b");
    runner->proceedToNextPage();
    QVERIFY(runner->showEndingView());
    runner->finishQuestionnaire();
    // A refused upload keeps the ending on screen, saying so, with "Try again".
    QCOMPARE(exits.count(), accepted ? 1 : 0);
    QCOMPARE(runner->submissionFailed(), !accepted);
    QVERIFY(!runner->isSubmitting());

    const QString slotText = questionnaireSlot::rawValue(slot);
    const auto& uploads = fixture.service.submission.calls;
    QCOMPARE(uploads.size(), 1);
    QCOMPARE(uploads[0].deviceId, 7);
    QCOMPARE(uploads[0].slot, slotText);
    QCOMPARE(uploads[0].participant.participantId, uppercaseUuidText(participant->id()));
    QCOMPARE(uploads[0].participant.participantName, QString("Ann"));
    QCOMPARE(uploads[0].status, QString("completed"));

    const auto& reports = fixture.service.questionnaireStatus.calls;
    QCOMPARE(reports.size(), 2); // the start, then the outcome
    QCOMPARE(reports[1].state, QString(accepted ? "submitted" : "failed"));
    QCOMPARE(reports[1].answeredQuestionIds, (QStringList{"A", "B"}));
    QCOMPARE(reports[1].lastQuestionId, std::nullopt);
    QCOMPARE(reports[1].sequence, 2);
    if (accepted) {
        QVERIFY(!reports[1].errorCode && !reports[1].errorMessage);
    } else {
        QCOMPARE(reports[1].errorCode, QString("submit_rejected"));
        QCOMPARE(reports[1].errorMessage, QString("Korvix rejected the questionnaire submission"));
    }

    QCOMPARE(participant->latestKorvixQuestionnaireSlotRaw(), slotText);
    QVERIFY(!participant->activeKorvixQuestionnaireSlotRaw());
    const bool isQ2 = slot == QuestionnaireSlot::q2;
    const auto& moves = fixture.service.stageMove.calls;
    QCOMPARE(moves.size(), isQ2 ? 1 : 0);
    QCOMPARE(fixture.service.wearerUpdate.calls.size(), wearerUpdates);
    if (isQ2) {
        QCOMPARE(participant->questionnaire2(), runner->questionnaireToSave());
        QCOMPARE(participant->currentPhase(), QString("active"));
        QCOMPARE(participant->queuePosition(), std::nullopt);
        QCOMPARE(moves[0].to, Phase::presentation);
        // A blank code: the mover's id is the UUID text; the code goes as it is stored.
        QCOMPARE(moves[0].participant->participantId, uppercaseUuidText(participant->id()));
        QCOMPARE(moves[0].participant->participantCode, QString("  "));
        QCOMPARE(moves[0].queuePosition, std::nullopt);
        const auto& protections = fixture.service.protectionCalls;
        QVERIFY(!protections.isEmpty());
        QCOMPARE(protections.first(),
                 (std::pair<qint64, std::optional<Phase>>{7, Phase::presentation}));
        QCOMPARE(protections.last().second.has_value(), protectionStays);
        if (wearerUpdates > 0) {
            const WearerUpdate& update = fixture.service.wearerUpdate.calls[0];
            QCOMPARE(update.participantCode, uppercaseUuidText(participant->id()));
            QCOMPARE(update.participantId, QString("  "));
            QCOMPARE(update.stage, Phase::presentation);
            QCOMPARE(update.wearerName, QString("Ann"));
            QVERIFY(!update.queuePosition);
        }
    } else {
        QVERIFY(fixture.service.protectionCalls.isEmpty());
        QCOMPARE(participant->queuePosition(), 3);
    }
}

// Without a participant, setup creates one. Finishing q2 links the set to it, inserts it into the
// store and writes one export into "no_PPID", since it has no code. It sends nothing, because it
// has no device.
void RunnerControllerTest::finishingQ2WithoutADevice() {
    RunnerFixture fixture;
    fixture.cacheQuestions(list({question("A", "open")}));
    // With the store, as the app opens it: finishing stores the new participant.
    auto runner =
        std::make_unique<Controller>(QuestionnaireSlot::q2, nullptr, false, &fixture.service,
                                     &fixture.context(), &fixture.cache);
    runner->setupQuestionnaire();
    QSignalSpy exits(runner.get(), &Controller::exitRequested);
    runner->setDraftAnswer("a");
    runner->proceedToNextPage();
    runner->finishQuestionnaire();
    QCOMPARE(exits.count(), 1);
    Participant* participant = runner->participant();
    QVERIFY(participant);
    QCOMPARE(participant->questionnaire2(), runner->questionnaireToSave());
    QCOMPARE(participant->currentPhase(), QString("active"));
    // The new participant joined the store, and the export was written.
    QVERIFY(fixture.context().fetchAll<Participant>().contains(participant));
    const QDir folder(QDir(AppPaths::documents()).filePath("KorvixVantaline/no_PPID"));
    QCOMPARE(folder.entryList(QDir::Files).size(), 1);
    QVERIFY(fixture.service.submission.calls.isEmpty());
    QVERIFY(fixture.service.questionnaireStatus.calls.isEmpty());
    QVERIFY(fixture.service.protectionCalls.isEmpty());
}

// While the held upload is pending, isFinishing stays true, and a second finish press sends no
// second upload. The release then delivers the one outcome report after the start report.
void RunnerControllerTest::saveAnswersTwiceSubmitsOnce() {
    RunnerFixture fixture;
    fixture.cacheQuestions(list({question("A", "open")}));
    Participant* participant = fixture.storedParticipant("Ann", 7);
    auto runner = fixture.runner(QuestionnaireSlot::q1, participant);
    fixture.service.submission.holds = true;
    runner->proceedToNextPage();
    runner->finishQuestionnaire();
    QVERIFY(runner->isFinishing());
    runner->finishQuestionnaire();
    QCOMPARE(fixture.service.submission.calls.size(), 1);
    fixture.service.submission.release();
    QCOMPARE(fixture.service.questionnaireStatus.calls.size(), 2);
}

// Destroying the runner mid-upload must not lose the rest of the chain. Once the upload resolves,
// the report, the stage move and the wearer resend still run.
void RunnerControllerTest::runnerClosedWhileTheSubmissionIsInFlight() {
    RunnerFixture fixture;
    fixture.cacheQuestions(list({question("A", "open")}));
    Participant* participant = fixture.storedParticipant("Ann", 7);
    auto runner = fixture.runner(QuestionnaireSlot::q2, participant);
    fixture.service.submission.holds = true;
    fixture.service.stageMove.answer = true;
    fixture.service.wearerUpdate.answer.didSucceed = true;
    runner->proceedToNextPage();
    runner->finishQuestionnaire();
    runner.reset();
    fixture.service.submission.resume(true);
    // The report, the move and the resend still go out after the runner has gone.
    QCOMPARE(fixture.service.questionnaireStatus.calls.size(), 2);
    QCOMPARE(fixture.service.questionnaireStatus.calls[1].state, QString("submitted"));
    QCOMPARE(fixture.service.stageMove.calls.size(), 1);
    QCOMPARE(fixture.service.wearerUpdate.calls.size(), 1);
}

// The q2 move is held while the device is protected for cooldown. When the q2 move is then
// refused, that later protection must stay, and no wearer resend is sent.
void RunnerControllerTest::aRefusedMoveKeepsALaterMovesProtection() {
    RunnerFixture fixture;
    fixture.cacheQuestions(list({question("A", "open")}));
    Participant* participant = fixture.storedParticipant("Ann", 7);
    auto runner = fixture.runner(QuestionnaireSlot::q2, participant);
    fixture.service.submission.answer = true;
    fixture.service.stageMove.holds = true;
    runner->proceedToNextPage();
    runner->finishQuestionnaire();
    QCOMPARE(fixture.service.stageMove.calls.size(), 1);
    // The researcher moves the device on while the q2 move is still under way; then Korvix
    // refuses the q2 move.
    fixture.service.protectLocalStageMove(7, Phase::cooldown);
    fixture.service.stageMove.resume(false);
    QCOMPARE(fixture.service.protectedPhases.value(7), Phase::cooldown);
    QVERIFY(fixture.service.wearerUpdate.calls.isEmpty());
}

// In test mode, finishing only emits the exit. It does not link the set to the participant, and no
// export root is created.
void RunnerControllerTest::finishingInTestModeOnlyLeaves() {
    RunnerFixture fixture;
    fixture.cacheQuestions(list({question("A", "open")}));
    auto runner = fixture.runner(QuestionnaireSlot::q2, nullptr, true);
    QSignalSpy exits(runner.get(), &Controller::exitRequested);
    runner->finishQuestionnaire();
    QCOMPARE(exits.count(), 1);
    QVERIFY(!runner->participant()->questionnaire2());
    QVERIFY(!QFileInfo::exists(QDir(AppPaths::documents()).filePath("KorvixVantaline")));
}

// Each row makes a different step fail: the upload, the outcome report, or both (the service is
// unreachable). The stage move is also refused, so it is sent only once even in q2.
void RunnerControllerTest::failedSubmissionCanBeTriedAgain_data() {
    QTest::addColumn<QuestionnaireSlot>("slot");
    QTest::addColumn<bool>("uploadTaken");
    QTest::addColumn<bool>("reportTaken");
    QTest::newRow("q1, upload refused") << QuestionnaireSlot::q1 << false << true;
    QTest::newRow("q3, report refused") << QuestionnaireSlot::q3 << true << false;
    QTest::newRow("q2, Korvix unreachable") << QuestionnaireSlot::q2 << false << false;
}

// A failed send still stores and links the answers, with no unsaved changes left in the context. A
// second finish press repeats none of it. "Try again" resends the same answers, participant and
// slot. Its report takes sequence 3, after the start report and the failed attempt's report. The
// q2 move is not sent again.
void RunnerControllerTest::failedSubmissionCanBeTriedAgain() {
    QFETCH(QuestionnaireSlot, slot);
    QFETCH(bool, uploadTaken);
    QFETCH(bool, reportTaken);
    RunnerFixture fixture;
    fixture.cacheQuestions(list({question("A", "open")}));
    fixture.service.submission.answer = uploadTaken;
    fixture.service.questionnaireStatus.answer = reportTaken;
    fixture.service.stageMove.answer = false;
    Participant* participant = fixture.storedParticipant("Ann", 7);
    auto runner = fixture.runner(slot, participant);
    QSignalSpy exits(runner.get(), &Controller::exitRequested);
    runner->setDraftAnswer("a");
    runner->proceedToNextPage();
    runner->finishQuestionnaire();

    // Stored and linked on the tablet, the ending still on screen, saying it was not sent.
    QCOMPARE(exits.count(), 0);
    QVERIFY(runner->showEndingView());
    QVERIFY(runner->submissionFailed());
    QVERIFY(!runner->isSubmitting());
    QCOMPARE(participant->latestKorvixQuestionnaireSlotRaw(), questionnaireSlot::rawValue(slot));
    QVERIFY(!fixture.context().hasChanges());
    // A second "Save answers" does not link, store or send again.
    runner->finishQuestionnaire();
    QCOMPARE(fixture.service.submission.calls.size(), 1);
    const int moves = int(fixture.service.stageMove.calls.size());
    QCOMPARE(moves, slot == QuestionnaireSlot::q2 ? 1 : 0);

    // Korvix is back: the same submission once more, under way on the button until it ends.
    fixture.service.submission.answer = true;
    fixture.service.questionnaireStatus.answer = true;
    fixture.service.submission.holds = true;
    runner->tryAgainSubmission();
    QVERIFY(runner->isSubmitting());
    QCOMPARE(fixture.service.submission.calls.size(), 2);
    fixture.service.submission.release();
    QCOMPARE(exits.count(), 1);
    QVERIFY(!runner->isSubmitting());
    QVERIFY(!runner->submissionFailed());
    const auto& uploads = fixture.service.submission.calls;
    QCOMPARE(uploads[1].answers, uploads[0].answers);
    QCOMPARE(uploads[1].participant, uploads[0].participant);
    QCOMPARE(uploads[1].slot, uploads[0].slot);
    const auto& reports = fixture.service.questionnaireStatus.calls;
    QCOMPARE(reports.size(), 3); // the start, the failed attempt's, the retry's
    QCOMPARE(reports[2].state, QString("submitted"));
    const QString key = "7-" + questionnaireSlot::rawValue(slot);
    QCOMPARE(reports[2].sequence, 3);
    QCOMPARE(runner->questionnaireStatusSeq().value(key), 3);
    // The move after q2 is not sent again.
    QCOMPARE(fixture.service.stageMove.calls.size(), moves);
}

// tryAgainSubmission is ignored before any failure and while an upload is in flight. After a
// failure, a double press sends only one retry.
void RunnerControllerTest::tryAgainSendsOncePerPress() {
    RunnerFixture fixture;
    fixture.cacheQuestions(list({question("A", "open")}));
    Participant* participant = fixture.storedParticipant("Ann", 7);
    auto runner = fixture.runner(QuestionnaireSlot::q1, participant);
    QSignalSpy exits(runner.get(), &Controller::exitRequested);
    // Nothing to try again before a submission failed.
    runner->tryAgainSubmission();
    QVERIFY(fixture.service.submission.calls.isEmpty());
    runner->proceedToNextPage();
    fixture.service.submission.holds = true;
    runner->finishQuestionnaire();
    QVERIFY(runner->isSubmitting());
    runner->tryAgainSubmission();
    QCOMPARE(fixture.service.submission.calls.size(), 1);
    QVERIFY(fixture.service.submission.resume(false));
    QVERIFY(runner->submissionFailed());

    runner->tryAgainSubmission();
    runner->tryAgainSubmission();
    QCOMPARE(fixture.service.submission.calls.size(), 2);
    QVERIFY(fixture.service.submission.resume(false));
    QVERIFY(runner->submissionFailed());
    QCOMPARE(exits.count(), 0);
}

// Leaving without sending only works after a failed submission. Earlier it does nothing. After a
// failure it queues the exit and keeps the stored, linked answers and the export file, without
// another upload.
void RunnerControllerTest::leavingAfterAFailedSubmissionKeepsTheAnswers() {
    RunnerFixture fixture;
    fixture.cacheQuestions(list({question("A", "open")}));
    Participant* participant = fixture.storedParticipant("Ann", 7);
    auto runner = fixture.runner(QuestionnaireSlot::q1, participant);
    QSignalSpy exits(runner.get(), &Controller::exitRequested);
    runner->setDraftAnswer("a");
    runner->proceedToNextPage();
    // Only a failed submission can be left this way.
    runner->leaveWithoutSending();
    QCoreApplication::processEvents();
    QCOMPARE(exits.count(), 0);
    runner->finishQuestionnaire();
    QVERIFY(runner->submissionFailed());
    runner->leaveWithoutSending();
    QCOMPARE(exits.count(), 0); // after the tap has been handled
    QTRY_COMPARE(exits.count(), 1);
    QCOMPARE(participant->questionnaire1(), runner->questionnaireToSave());
    QCOMPARE(storedAnswer(*runner, "A"), QVariant("a"));
    const QDir folder(QDir(AppPaths::documents()).filePath("KorvixVantaline/no_PPID"));
    QCOMPARE(folder.entryList(QDir::Files).size(), 1);
    QCOMPARE(fixture.service.submission.calls.size(), 1);
}

// The first failure reads "Not sent" and later ones "Still not sent". The time is local, in
// 24-hour HH:mm with the seconds dropped, not rounded: 14:31:59 shows as 14:31, and midnight shows
// as 00:00.
void RunnerControllerTest::notSentLines_data() {
    QTest::addColumn<int>("failedAttempts");
    QTest::addColumn<qint64>("endedMs");
    QTest::addColumn<QString>("line");
    QTest::newRow("nothing failed") << 0 << localMs(14, 31) << QString();
    QTest::newRow("the first failure") << 1 << localMs(14, 31, 59) << "Not sent, tried at 14:31";
    QTest::newRow("a failed retry") << 2 << localMs(14, 32) << "Still not sent, tried at 14:32";
    QTest::newRow("many retries") << 7 << localMs(23, 59, 59) << "Still not sent, tried at 23:59";
    QTest::newRow("morning, 24-hour") << 1 << localMs(9, 5) << "Not sent, tried at 09:05";
    QTest::newRow("after midnight") << 3 << localMs(0, 0) << "Still not sent, tried at 00:00";
}

void RunnerControllerTest::notSentLines() {
    QFETCH(int, failedAttempts);
    QFETCH(qint64, endedMs);
    QFETCH(QString, line);
    QCOMPARE(submissionAttempts::notSentLine(failedAttempts, endedMs), line);
}

// The clock starts at 14:30:40, and the first attempt ends 30 s later at 14:31:10. The failure
// count rises only when an attempt ends, not when it starts. Each later failure shows the time its
// own attempt ended, one minute apart. Success clears the line and leaves after four uploads.
void RunnerControllerTest::eachFailedAttemptSaysWhenItWasTried() {
    SharedManualClock clock(localMs(14, 30, 40));
    RunnerFixture fixture;
    fixture.cacheQuestions(list({question("A", "open")}));
    Participant* participant = fixture.storedParticipant("Ann", 7);
    auto runner = fixture.runner(QuestionnaireSlot::q1, participant);
    QSignalSpy exits(runner.get(), &Controller::exitRequested);
    runner->setDraftAnswer("a");
    runner->proceedToNextPage();
    QCOMPARE(runner->notSentLine(), QString());

    // Korvix refuses; the line gives the time the attempt ended, not when it started.
    fixture.service.submission.answer = false;
    fixture.service.submission.holds = true;
    runner->finishQuestionnaire();
    QCOMPARE(runner->failedSubmissionAttempts(), 0);
    QCOMPARE(runner->notSentLine(), QString());
    clock.advance(std::chrono::seconds(30));
    QVERIFY(fixture.service.submission.resume(false));
    QVERIFY(runner->submissionFailed());
    QCOMPARE(runner->failedSubmissionAttempts(), 1);
    QCOMPARE(runner->lastSubmissionAttemptMs(), localMs(14, 31, 10));
    QCOMPARE(runner->notSentLine(), QString("Not sent, tried at 14:31"));

    // A retry that fails again reads differently, with its own time.
    clock.advance(std::chrono::minutes(1));
    runner->tryAgainSubmission();
    QVERIFY(runner->isSubmitting());
    QVERIFY(fixture.service.submission.resume(false));
    QCOMPARE(runner->failedSubmissionAttempts(), 2);
    QCOMPARE(runner->notSentLine(), QString("Still not sent, tried at 14:32"));
    clock.advance(std::chrono::minutes(1));
    runner->tryAgainSubmission();
    QVERIFY(fixture.service.submission.resume(false));
    QCOMPARE(runner->failedSubmissionAttempts(), 3);
    QCOMPARE(runner->notSentLine(), QString("Still not sent, tried at 14:33"));
    QCOMPARE(exits.count(), 0);

    // Korvix takes them at last: nothing stands failed, and the runner leaves.
    runner->tryAgainSubmission();
    QVERIFY(fixture.service.submission.resume(true));
    QCOMPARE(exits.count(), 1);
    QVERIFY(!runner->submissionFailed());
    QCOMPARE(runner->notSentLine(), QString());
    QCOMPARE(fixture.service.submission.calls.size(), 4);
}

// With no visible question the runner is still set up, goes straight to the ending without a skip
// alert, and finishing submits and links the empty set.
void RunnerControllerTest::nothingToAnswerFinishes() {
    RunnerFixture fixture;
    const QByteArray never = "\"dependencies\":[{\"questionId\":\"missing\",\"condition\":"
                             "{\"type\":\"equals\",\"value\":\"x\"}}]";
    fixture.cacheQuestions(list({question("a", "open", never)}));
    Participant* participant = fixture.storedParticipant("Ann", 7);
    fixture.service.submission.answer = true;
    auto runner = fixture.runner(QuestionnaireSlot::q1, participant);
    QSignalSpy exits(runner.get(), &Controller::exitRequested);
    QVERIFY(runner->isSetUp());
    QVERIFY(!runner->hasVisibleQuestion());
    QCOMPARE(runner->progressText(), QString());
    runner->goToNextPage();
    QVERIFY(!runner->skipAlertIsPresented());
    QVERIFY(runner->showEndingView());
    runner->finishQuestionnaire();
    QCOMPARE(exits.count(), 1);
    QCOMPARE(participant->questionnaire1(), runner->questionnaireToSave());
    QCOMPARE(fixture.service.submission.calls.size(), 1);
}

// Switching language first stores the current drafts, then switches the cache. The drafts stay as
// typed and are not reloaded. The languages are listed as en then nl, although nl was cached
// first.
void RunnerControllerTest::languageSwitchStoresTheDraftsFirst() {
    RunnerFixture fixture;
    fixture.cacheQuestions(list({question("A", "open")}), "nl");
    fixture.cacheQuestions(list({question("A", "open")}), "en");
    auto runner = fixture.runner(QuestionnaireSlot::q1);
    QCOMPARE(runner->questionnaireLanguage(), QString("en"));
    QCOMPARE(runner->supportedLanguages(), (QStringList{"en", "nl"}));
    runner->setDraftAnswer("typed");
    runner->setQuestionnaireLanguage("nl");
    QCOMPARE(fixture.cache.activeLanguage(), QString("nl"));
    QCOMPARE(runner->questionnaireLanguage(), QString("nl"));
    const QVariant stored = storedAnswer(*runner, "A");
    QCOMPARE(stored, QVariant("typed"));
    // The drafts are not reloaded at the switch.
    QCOMPARE(runner->draftAnswer(), QString("typed"));
}

void RunnerControllerTest::languageLabels_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("label");
    QTest::newRow("en") << "en"
                        << "EN";
    QTest::newRow("nl") << "nl"
                        << "NL";
    QTest::newRow("other") << "de"
                           << "DE";
}

// A language label is its code in upper case, including codes beyond en and nl.
void RunnerControllerTest::languageLabels() {
    QFETCH(QString, code);
    QFETCH(QString, label);
    QCOMPARE(Controller::languageLabel(code), label);
}

// The slot's intro text is shown untrimmed. Text of only blanks and line breaks counts as none,
// and test mode hides it. It appears only on the first question.
void RunnerControllerTest::introCard_data() {
    QTest::addColumn<QByteArray>("slotExtra");
    QTest::addColumn<bool>("isTestMode");
    QTest::addColumn<QString>("expected");
    QTest::newRow("text kept untrimmed")
        << QByteArray(R"("introText":" Welcome\n")") << false << " Welcome\n";
    QTest::newRow("blanks and line breaks") << QByteArray(R"("introText":" \n\t ")") << false << "";
    QTest::newRow("none") << QByteArray() << false << "";
    QTest::newRow("test mode") << QByteArray(R"("introText":"Welcome")") << true << "";
}

void RunnerControllerTest::introCard() {
    QFETCH(QByteArray, slotExtra);
    QFETCH(bool, isTestMode);
    QFETCH(QString, expected);
    RunnerFixture fixture;
    fixture.cacheQuestions(list({question("A", "open"), question("B", "open")}), "en", slotExtra);
    auto runner = fixture.runner(QuestionnaireSlot::q1, nullptr, isTestMode);
    QCOMPARE(runner->introText(), expected);
    runner->proceedToNextPage();
    QCOMPARE(runner->introText(), QString()); // only on the first question
}

// The explainer of section "s1" shows on the first page and is recorded as shown. The next "s1"
// question gets no banner. The empty section name never gets one, even though the map has an ""
// key. A section with no entry gets none either.
void RunnerControllerTest::sectionExplainerBanner() {
    RunnerFixture fixture;
    fixture.cacheQuestions(
        list({question("A", "open", R"("section":"s1")"),
              question("B", "open", R"("section":"s1")"), question("C", "open", R"("section":"")"),
              question("D", "open", R"("section":"s2")")}),
        "en", R"("explainerMap":{"s1":"About s1","":"Empty key"})");
    auto runner = fixture.runner(QuestionnaireSlot::q1);
    QCOMPARE(runner->sectionExplainerText(), QString("About s1"));
    runner->recordSectionExplainerShown();
    QCOMPARE(runner->sectionExplainerShown(), QString("s1"));
    // It stays for the page it came up on, and not for the next question of its section.
    QCOMPARE(runner->sectionExplainerText(), QString("About s1"));
    runner->proceedToNextPage();
    QCOMPARE(runner->sectionExplainerText(), QString());
    runner->proceedToNextPage(); // section "": never a banner
    QCOMPARE(runner->sectionExplainerText(), QString());
    runner->proceedToNextPage(); // a section without an explainer
    QCOMPARE(runner->sectionExplainerText(), QString());
    QCOMPARE(runner->sectionExplainerShown(), QString("s1"));
}

// --- The readings of typed and stored text ---

void RunnerControllerTest::answerKinds_data() {
    QTest::addColumn<QVariant>("answerType");
    QTest::addColumn<AnswerKind>("kind");

    QTest::newRow("section header, any case and spacing")
        << QVariant(" Section-Header\n") << AnswerKind::sectionHeader;
    QTest::newRow("built-in capitalised")
        << QVariant("Constrained-choice") << AnswerKind::constrainedChoice;
    QTest::newRow("textblock") << QVariant("textblock") << AnswerKind::open;
    QTest::newRow("unknown") << QVariant("slider") << AnswerKind::open;
    QTest::newRow("absent") << QVariant() << AnswerKind::open;
}

void RunnerControllerTest::answerKinds() {
    QFETCH(QVariant, answerType);
    QFETCH(AnswerKind, kind);
    Question q;
    if (!answerType.isNull()) {
        q.answerType = answerType.toString();
    }
    QCOMPARE(answerKind::of(q), kind);
}

// The whole text must be one decimal number. An optional sign, a bare leading or trailing point
// and an exponent are accepted. Surrounding spaces, inf, nan, hex, two signs, a bare exponent and
// values that overflow a double are all rejected.
void RunnerControllerTest::strictDecimal_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("value");

    QTest::newRow("whole") << "4" << QVariant(4.0);
    QTest::newRow("signed") << "-2.5" << QVariant(-2.5);
    QTest::newRow("plus") << "+3" << QVariant(3.0);
    QTest::newRow("leading point") << ".5" << QVariant(0.5);
    QTest::newRow("trailing point") << "5." << QVariant(5.0);
    QTest::newRow("exponent") << "1e2" << QVariant(100.0);
    QTest::newRow("space before") << " 4" << QVariant();
    QTest::newRow("space after") << "4 " << QVariant();
    QTest::newRow("empty") << "" << QVariant();
    QTest::newRow("word") << "abc" << QVariant();
    QTest::newRow("infinity") << "inf" << QVariant();
    QTest::newRow("nan") << "nan" << QVariant();
    QTest::newRow("hexadecimal") << "0x10" << QVariant();
    QTest::newRow("overflow") << "1e400" << QVariant();
    QTest::newRow("two signs") << "+-1" << QVariant();
    QTest::newRow("bare exponent") << "1e" << QVariant();
}

void RunnerControllerTest::strictDecimal() {
    QFETCH(QString, text);
    QFETCH(QVariant, value);
    const auto read = answerText::strictDecimal(text);
    QCOMPARE(read ? QVariant(*read) : QVariant(), value);
}

// The label is trimmed, and an alias shared by two devices picks the first one listed (3, not 5).
// "Device 4" matches device 4, whose alias is blank. A number in the text is taken even when no
// such device exists, including negative ones. Numbers beyond 64 bits, and digits outside ASCII,
// give nothing.
void RunnerControllerTest::deviceIDFromLabel_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<QVariant>("id");

    QTest::newRow("alias trimmed") << " Red " << QVariant(qint64(7));
    QTest::newRow("shared alias: first listed") << "Twin" << QVariant(qint64(3));
    QTest::newRow("default label") << "Device 4" << QVariant(qint64(4));
    QTest::newRow("word and number") << "Device 12" << QVariant(qint64(12));
    QTest::newRow("digit between spaces") << " 7 " << QVariant(qint64(7));
    QTest::newRow("negative") << "-3" << QVariant(qint64(-3));
    QTest::newRow("device alone") << "Device" << QVariant();
    QTest::newRow("no digits, no device") << "Blue" << QVariant();
    QTest::newRow("beyond 64 bits") << "99999999999999999999" << QVariant();
    QTest::newRow("device with other digits") << QString::fromUtf8("device ٣") << QVariant();
}

void RunnerControllerTest::deviceIDFromLabel() {
    QFETCH(QString, label);
    QFETCH(QVariant, id);
    // The list order matters. The two devices called "Twin" decide the shared-alias row, and
    // device 4's blank alias makes "Device 4" its label.
    const QList<KorvixDevice> devices{device(7, "Red"), device(3, "Twin"), device(5, "Twin"),
                                      device(4, "  ")};
    const auto found = answerText::deviceID(label, devices);
    QCOMPARE(found ? QVariant(*found) : QVariant(), id);
}

// Runs the runner tests with a QCoreApplication and no GUI. The signal spies and the QTRY waits
// still get an event loop.
QTEST_GUILESS_MAIN(RunnerControllerTest)
#include "tst_runnercontroller.moc"
