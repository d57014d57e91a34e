// The runner's page model on its own: which questions the stored answers make visible, the
// position clamped into them, the page it falls on and the progress text.

#include "RunnerTesting.h"
#include "runner/RunnerPages.h"
#include "runner/RunnerRecords.h"

#include <QSignalSpy>
#include <QtTest>

using runnerTesting::list;

namespace {

// Builds one open question as JSON text whose text is the id plus "?"; a non-empty `extra` is
// joined after a comma as more members, so question("b", onYes("a")) gives
// {"id":"b","text":"b?","type":"open","dependencies":[...]}.
QByteArray question(const QByteArray& id, const QByteArray& extra = {}) {
    return "{\"id\":\"" + id + "\",\"text\":\"" + id + "?\",\"type\":\"open\"" +
           (extra.isEmpty() ? QByteArray() : "," + extra) + "}";
}

// Shown while the stored answer of `id` is "yes".
QByteArray onYes(const QByteArray& id) {
    // The result is a bare member fragment without braces, meant to be passed as question()'s
    // `extra`.
    return "\"dependencies\":[{\"questionId\":\"" + id +
           "\",\"condition\":{\"type\":\"equals\",\"value\":\"yes\"}}]";
}

// An answer set (not stored) with one row per entry of `stored`.
Answers* answerSet(const QVariantMap& stored, QObject* parent) {
    QList<Answer*> rows;
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        // Each key becomes both the answer's id and, with "?", its text, and the map value is
        // passed as text in the last argument; the three optional arguments stay empty.
        rows.append(new Answer(it.key(), it.key() + "?", std::nullopt, std::nullopt, std::nullopt,
                               it.value().toString()));
    }
    // A fresh uuid is made on each call.
    return new Answers(QUuid::createUuid(), rows, parent);
}

// Keeps order and duplicates, so comparing with a QStringList checks both which questions are
// visible and in what order.
QStringList ids(const QList<Question>& questions) {
    QStringList result;
    for (const Question& question : questions) {
        result.append(question.id);
    }
    return result;
}

// Members initialise in declaration order, so `records` exists before `pages` takes it, and
// `fixture` exists before the constructor body fills its cache.
struct Pages {
    RunnerFixture fixture;
    RunnerRecords records;
    RunnerPages pages{records};

    // The questions are cached before the slot and cache are handed to the pages.
    explicit Pages(const QByteArray& questions) {
        fixture.cacheQuestions(questions);
        pages.setSlot(QuestionnaireSlot::q1);
        pages.setQuestionnaireCache(&fixture.cache);
    }
};

} // namespace

class TestRunnerPages : public QObject {
    Q_OBJECT
private slots:
    // Each row gives the questions, the stored answers and the position to set, then the expected
    // visible ids, the clamped position, the first and last index of the page holding it, and the
    // progress text.
    void pageModel_data() {
        QTest::addColumn<QByteArray>("questions");
        QTest::addColumn<QVariant>("stored"); // a QVariantMap of stored answers; null: no set
        QTest::addColumn<int>("current");
        QTest::addColumn<QStringList>("visible");
        QTest::addColumn<int>("clamped");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<QString>("progress");

        const QByteArray abc = list({question("a"), question("b"), question("c")});
        const QByteArray dependent =
            list({question("a"), question("b", onYes("a")), question("c")});
        QTest::newRow("plain pages")
            << abc << QVariant(QVariantMap()) << 1 << QStringList{"a", "b", "c"} << 1 << 1 << 1
            << "Question 2 of 3";
        QTest::newRow("dependency met")
            << dependent << QVariant(QVariantMap{{"a", "yes"}}) << 1 << QStringList{"a", "b", "c"}
            << 1 << 1 << 1 << "Question 2 of 3";
        QTest::newRow("dependency unmet hides")
            << dependent << QVariant(QVariantMap{{"a", "no"}}) << 1 << QStringList{"a", "c"} << 1
            << 1 << 1 << "Question 2 of 2";
        // A null QVariant installs no answer set at all, unlike an empty map, so "b" is hidden
        // while its dependency has nothing to read.
        QTest::newRow("no set: only questions without dependencies")
            << dependent << QVariant() << 0 << QStringList{"a", "c"} << 0 << 0 << 0
            << "Question 1 of 2";
        // Position 9 with three visible questions clamps to index 2, the last, which gives
        // "Question 3 of 3".
        QTest::newRow("beyond the end clamps to the last")
            << abc << QVariant(QVariantMap()) << 9 << QStringList{"a", "b", "c"} << 2 << 2 << 2
            << "Question 3 of 3";
        // Both questions with id "a" share one page, indices 0 to 1, so position 1 lies on that
        // page and progress reads "Questions 1-2 of 3".
        QTest::newRow("one id over several questions is one page")
            << list({question("a"), question("a"), question("b")}) << QVariant(QVariantMap()) << 1
            << QStringList{"a", "a", "b"} << 1 << 0 << 1 << "Questions 1-2 of 3";
        // The only question waits on "x", which has no stored answer, so nothing is visible,
        // position and page collapse to 0, and progress is empty.
        QTest::newRow("nothing to answer")
            << list({question("a", onYes("x"))}) << QVariant(QVariantMap()) << 3 << QStringList()
            << 0 << 0 << 0 << "";
    }

    void pageModel() {
        QFETCH(QByteArray, questions);
        QFETCH(QVariant, stored);
        QFETCH(int, current);
        QFETCH(QStringList, visible);
        QFETCH(int, clamped);
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(QString, progress);

        Pages p(questions);
        if (!stored.isNull()) {
            p.records.setAnswers(answerSet(stored.toMap(), &p.records));
        }
        p.pages.setCurrentQuestion(current);
        QCOMPARE(ids(p.pages.visibleQuestions()), visible);
        QCOMPARE(p.pages.hasVisibleQuestion(), !visible.isEmpty());
        QCOMPARE(p.pages.clampedCurrentQuestion(), clamped);
        // visible.value() gives an empty string when `clamped` is out of range, so on the "nothing
        // to answer" row the current question's id must be empty.
        QCOMPARE(p.pages.currentQuestionData().id, visible.value(clamped));
        // The parentheses keep the brace list's comma from splitting the QCOMPARE macro's
        // arguments.
        QCOMPARE(p.pages.currentPageRange(), (RunnerPages::PageRange{first, last}));
        QCOMPARE(p.pages.progressText(), progress);
        // The position itself stays until it is clamped.
        QCOMPARE(p.pages.currentQuestion(), current);
        // Writing the clamped value back is what makes currentQuestion() change.
        p.pages.clampCurrentQuestion();
        QCOMPARE(p.pages.currentQuestion(), clamped);
    }

    // Visibility is read from the rows the set holds now, not from a copy taken when the set was
    // installed.
    void visibilityFollowsTheAnswerSet() {
        Pages p(list({question("a"), question("b", onYes("a"))}));
        Answers* answers = answerSet({{"a", "no"}}, &p.records);
        p.records.setAnswers(answers);
        QCOMPARE(p.pages.visibleQuestionCount(), 1);

        // New rows are read at once.
        answers->setAnswers({new Answer("a", "a?", std::nullopt, std::nullopt, std::nullopt,
                                        QStringLiteral("yes"))});
        QCOMPARE(ids(p.pages.visibleQuestions()), (QStringList{"a", "b"}));
        // Only indices 0 to count-1 count as visible questions; 2 and -1 fall outside the two
        // shown here.
        QVERIFY(p.pages.visibleQuestion(1));
        QVERIFY(!p.pages.visibleQuestion(2));
        QVERIFY(!p.pages.visibleQuestion(-1));

        // Without a set again, a dependency does not hold.
        p.records.setAnswers(nullptr);
        QCOMPARE(ids(p.pages.visibleQuestions()), QStringList{"a"});
    }

    void changesAreSignalledOnce() {
        Pages p(list({question("a"), question("b")}));
        QSignalSpy changes(&p.pages, &RunnerPages::changed);
        // -4 is raised to 0, which equals the position already held, so no change is signalled.
        p.pages.setCurrentQuestion(-4); // never negative: stays at 0
        QCOMPARE(p.pages.currentQuestion(), 0);
        QCOMPARE(changes.size(), 0);
        p.pages.setCurrentQuestion(1);
        // Setting the same position a second time emits nothing more.
        p.pages.setCurrentQuestion(1);
        QCOMPARE(changes.size(), 1);
        p.pages.setShowsEnding(true);
        QVERIFY(p.pages.showsEnding());
        QCOMPARE(changes.size(), 2);

        // A language switch in the cache brings that language's questions.
        p.fixture.cacheQuestions(list({question("x")}), "nl");
        QCOMPARE(ids(p.pages.slotQuestions()), QStringList{"x"});
        // Only "more than two" is checked, since this test does not fix how many signals a cache
        // switch emits.
        QVERIFY(changes.size() > 2);
    }
};

QTEST_GUILESS_MAIN(TestRunnerPages)
#include "tst_runnerpages.moc"
