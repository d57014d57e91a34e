// The drafts of the open page on their own: each answer kind's stored text read back into the
// drafts and written again unchanged, the intake's device choice, and the rows kept in step with
// the slot's questions.

#include "RunnerTesting.h"
#include "runner/AnswerDrafts.h"
#include "runner/RunnerPages.h"
#include "runner/RunnerRecords.h"

#include <QtTest>

using runnerTesting::device;
using runnerTesting::list;
using runnerTesting::question;

namespace {

// The drafts over an empty answer set for `slot`: one row per question of the slot.
struct Drafts {
    // Members are built in declaration order, so records exists before pages and drafts take it by
    // reference.
    RunnerFixture fixture;
    RunnerRecords records;
    RunnerPages pages{records};
    AnswerDrafts drafts{records, pages};

    // With no questions no cache is set; the intake slot q0 still offers an intake_device
    // question, as the device test relies on. syncAnswerRows then adds one row per slot question
    // to the empty answer set.
    explicit Drafts(const QByteArray& questions, QuestionnaireSlot slot = QuestionnaireSlot::q1) {
        if (!questions.isEmpty()) {
            fixture.cacheQuestions(questions);
            pages.setQuestionnaireCache(&fixture.cache);
        }
        pages.setSlot(slot);
        records.setAnswers(new Answers(QUuid::createUuid(), {}, &records));
        drafts.syncAnswerRows();
    }

    // The position of `id` among the visible questions, or -1, used to move the page to a question
    // by id.
    int indexOf(const QString& id) const {
        const QList<Question> visible = pages.visibleQuestions();
        for (int i = 0; i < visible.size(); ++i) {
            if (visible[i].id == id) {
                return i;
            }
        }
        return -1;
    }
};

} // namespace

class TestAnswerDrafts : public QObject {
    Q_OBJECT
private slots:
    // Each row gives a stored text and what the drafts should hold after reading it back: answer,
    // chosen options, one typed other, per-option typed texts and range value.
    void storedTextsReadBack_data() {
        QTest::addColumn<QByteArray>("questionJson");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<QString>("openText");
        QTest::addColumn<QVariantMap>("openTexts");
        QTest::addColumn<double>("rangeValue");

        // The multiple-choice other option keeps its colon, "Other:", while the single-choice one
        // is "Other".
        const QByteArray walking = "\"options\":[\"Walking\",\"Cycling\",\"Other:\"]";
        const QByteArray single = "\"options\":[\"No\",\"Other\"]";
        QTest::newRow("open") << question("q", "open") << " as typed "
                              << " as typed " << QStringList() << "" << QVariantMap() << 0.0;
        QTest::newRow("single choice") << question("q", "constrained-choice", single) << "No"
                                       << "No" << QStringList() << "" << QVariantMap() << 0.0;
        // "Other by bus" splits into the option "Other" and the typed text "by bus".
        QTest::newRow("single choice with a typed other")
            << question("q", "constrained-choice-open", single) << "Other by bus"
            << "Other" << QStringList() << "by bus" << QVariantMap() << 0.0;
        // "Walking; Cycling" becomes the chosen set; it is compared as a set, so the list order
        // does not matter.
        QTest::newRow("multiple choice")
            << question("q", "multi-choice", walking) << "Walking; Cycling"
            << "" << QStringList{"Cycling", "Walking"} << "" << QVariantMap() << 0.0;
        // "Other: tennis" marks "Other:" as chosen and keeps "tennis" as that option's typed text.
        QTest::newRow("multiple choice with a typed other")
            << question("q", "multi-choice-open", walking) << "Walking; Other: tennis"
            << "" << QStringList{"Other:", "Walking"} << "" << QVariantMap{{"Other:", "tennis"}}
            << 0.0;
        QTest::newRow("range") << question("q", "range", "\"range\":[1,5]") << "4"
                               << "" << QStringList() << "" << QVariantMap() << 4.0;
    }

    void storedTextsReadBack() {
        QFETCH(QByteArray, questionJson);
        QFETCH(QString, stored);
        QFETCH(QString, answer);
        QFETCH(QStringList, chosen);
        QFETCH(QString, openText);
        QFETCH(QVariantMap, openTexts);
        QFETCH(double, rangeValue);

        Drafts d(list({questionJson}));
        const Question q = d.pages.slotQuestions().constFirst();
        // Storing and then loading page 0 is what fills the drafts from the stored text.
        d.drafts.storeAnswer(stored, q);
        d.drafts.load(0);
        QCOMPARE(d.drafts.answer(), answer);
        QCOMPARE(d.drafts.selectedOptions(), QSet<QString>(chosen.begin(), chosen.end()));
        QCOMPARE(d.drafts.openText(), openText);
        QCOMPARE(d.drafts.openTexts().size(), openTexts.size());
        for (auto it = openTexts.cbegin(); it != openTexts.cend(); ++it) {
            QCOMPARE(d.drafts.openTexts().value(it.key()), it.value().toString());
        }
        QCOMPARE(d.drafts.rangeValue(), rangeValue);
        QVERIFY(d.drafts.isOpenPageAnswered());

        // Written again unchanged, and read as the question's answer.
        QCOMPARE(d.drafts.storedText(q), std::optional<QString>(stored));
        QCOMPARE(d.drafts.saveOpenPage()->id, QString("q"));
        // answerText returns the trimmed form: " as typed " reads back as "as typed", while
        // storedText above keeps the spaces.
        QCOMPARE(d.drafts.answerText("q"), std::optional<QString>(stored.trimmed()));
        QCOMPARE(AnswerDrafts::answeredQuestionIDs(d.records.answers()), QStringList{"q"});

        // Another page's load empties them first.
        d.drafts.load(5);
        QVERIFY(d.drafts.answer().isEmpty());
        QVERIFY(d.drafts.selectedOptions().isEmpty());
        QCOMPARE(d.drafts.rangeValue(), 0.0);
    }

    void anUntouchedRangeOrAMissingPhotoIsNoAnswer() {
        Drafts d(list({question("r", "range", "\"range\":[2,5]"), question("p", "camera")}));
        d.drafts.load(0);
        // A range starts at its lower bound but counts as no answer until set, even to that same
        // value: setRangeValue(2) marks it touched and only then stores "2".
        QCOMPARE(d.drafts.rangeValue(), 2.0); // the lower bound until it is moved
        QVERIFY(!d.drafts.isOpenPageAnswered());
        QVERIFY(!d.drafts.storedText(d.pages.currentQuestionData()));
        d.drafts.setRangeValue(2);
        QCOMPARE(d.drafts.touchedRangeQuestionIDs(), QSet<QString>{"r"});
        QCOMPARE(d.drafts.storedText(d.pages.currentQuestionData()), std::optional<QString>("2"));

        d.pages.setCurrentQuestion(1);
        QVERIFY(!d.drafts.isOpenPageAnswered());
        QImage photo(4, 4, QImage::Format_RGB32);
        photo.fill(Qt::red);
        // A camera question counts as answered only once a photo is set, and stores "photo_taken"
        // in place of the image.
        d.drafts.setPhoto(photo);
        QVERIFY(d.drafts.isOpenPageAnswered());
        QCOMPARE(d.drafts.storedText(d.pages.currentQuestionData()),
                 std::optional<QString>("photo_taken"));
    }

    void theIntakeDeviceIsStoredByIdAndReadBackByRow() {
        Drafts d({}, QuestionnaireSlot::q0);
        // Device 7 carries the label "7" and device 12 has none, so a label can read as an id.
        d.drafts.setOfferedDevices({device(7, QStringLiteral("7")), device(12), device(3, "Lab")});
        d.pages.setCurrentQuestion(d.indexOf("intake_device"));
        QVERIFY(d.indexOf("intake_device") >= 0);

        // The row tapped decides, even where a label reads as another device's id.
        d.drafts.selectDevice(0);
        QCOMPARE(d.drafts.selectedDeviceRow(), 0);
        QCOMPARE(d.drafts.deviceID(), std::optional<qint64>(7));
        d.drafts.saveOpenPage();
        QCOMPARE(d.drafts.answerText("intake_device"), std::optional<QString>("7"));

        // A new list puts device 7 second with label "Red"; loading reads the stored id 7 back to
        // its label and row 1.
        d.drafts.setOfferedDevices({device(3, "Lab"), device(7, QStringLiteral("Red"))});
        d.drafts.load(d.pages.clampedCurrentQuestion());
        QCOMPARE(d.drafts.answer(), QString("Red"));
        QCOMPARE(d.drafts.selectedDeviceRow(), 1);

        // A label typed names its device; forgetting the choice clears the draft and the row.
        d.drafts.setAnswer("Lab");
        // Typing a label picks the device it names: "Lab" gives id 3.
        QCOMPARE(d.drafts.deviceID(), std::optional<qint64>(3));
        d.drafts.clearDevice();
        d.drafts.clearStoredAnswer("intake_device");
        QCOMPARE(d.drafts.selectedDeviceRow(), -1);
        QVERIFY(!d.drafts.answerText("intake_device"));
    }

    void rowsFollowTheSlotsQuestions() {
        // Question b is shown only while a's answer equals "yes".
        const QByteArray onYes = "\"dependencies\":[{\"questionId\":\"a\",\"condition\":"
                                 "{\"type\":\"equals\",\"value\":\"yes\"}}]";
        Drafts d(list({question("a", "open"), question("b", "open", onYes)}));
        QCOMPARE(d.records.answers()->answers().size(), 2);
        const Question a = d.pages.slotQuestions()[0];
        const Question b = d.pages.slotQuestions()[1];
        d.drafts.storeAnswer(QStringLiteral("yes"), a);
        d.drafts.storeAnswer(QStringLiteral("kept while shown"), b);
        d.drafts.syncAnswerRows();
        QVERIFY(d.drafts.hasAnswer(b));

        // A hidden question's row loses its answer; a blank row of no question goes.
        d.drafts.storeAnswer(QStringLiteral("no"), a);
        // An extra row "gone" with a blank answer that no question matches.
        Answers* answers = d.records.answers();
        answers->setAnswers(answers->answers()
                            << new Answer("gone", "gone?", std::nullopt, std::nullopt, std::nullopt,
                                          QStringLiteral(" ")));
        d.drafts.syncAnswerRows();
        // With a answered "no", b is hidden and loses its answer, and the question-less "gone" row
        // is dropped, leaving the 2 rows.
        QVERIFY(!d.drafts.hasAnswer(b));
        QCOMPARE(answers->answers().size(), 2);
        QCOMPARE(AnswerDrafts::answeredQuestionIDs(answers), QStringList{"a"});
    }
};

QTEST_MAIN(TestAnswerDrafts)
#include "tst_answerdrafts.moc"
