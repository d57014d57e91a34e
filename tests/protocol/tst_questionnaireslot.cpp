/*
 * Checks the QuestionnaireSlot helpers. fromLoose maps free-form labels to a slot, fromRawValue
 * accepts only the exact raw words, and rawValue and title turn a slot back into text. The loose
 * cases are table-driven, with -1 standing for no slot so that one QCOMPARE covers both hits and
 * misses.
 */
#include "protocol/QuestionnaireSlot.h"

#include <QtTest>

// Makes std::optional<QuestionnaireSlot> known to the Qt meta-type system.
Q_DECLARE_METATYPE(std::optional<QuestionnaireSlot>)

class TestQuestionnaireSlot : public QObject {
    Q_OBJECT
private slots:
    void loose_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected"); // -1: no slot
        QTest::newRow("Q-2") << "Q-2" << 2;
        QTest::newRow("q_2") << "q_2" << 2;
        QTest::newRow("Session 2") << "Session 2" << 2;
        QTest::newRow("Questionnaire 2") << "Questionnaire 2" << 2;
        QTest::newRow("New Participant") << "New Participant" << 0;
        QTest::newRow("INTAKE") << "INTAKE" << 0;
        QTest::newRow("0") << "0" << 0;
        // Surrounding whitespace, including a trailing newline, is ignored.
        QTest::newRow("padded q3") << "  q3\n" << 3;
        QTest::newRow("new participant questionnaire") << "new-participant.questionnaire" << 0;
        QTest::newRow("session1") << "session1" << 1;
        // Slots run only from 0 to 3. session0, q4 and a bare 4 fall outside and yield no slot. "q
        // 10" is refused as well, so an inner space is not skipped.
        QTest::newRow("session0") << "session0" << -1;
        QTest::newRow("q4") << "q4" << -1;
        QTest::newRow("4") << "4" << -1;
        QTest::newRow("questionnaire") << "questionnaire" << -1;
        QTest::newRow("q 10") << "q 10" << -1;
        QTest::newRow("empty") << "" << -1;
    }
    void loose() {
        QFETCH(QString, text);
        QFETCH(int, expected);
        const auto slot = questionnaireSlot::fromLoose(text);
        // A missing slot becomes -1 so that it compares against the table's sentinel.
        QCOMPARE(slot ? questionnaireSlot::number(*slot) : -1, expected);
    }

    void absentTextHasNoSlot() { QVERIFY(!questionnaireSlot::fromLoose(std::nullopt)); }

    void rawValuesAreExact() {
        // fromRawValue is case- and whitespace-sensitive, unlike fromLoose.
        QCOMPARE(questionnaireSlot::fromRawValue("q3"), std::optional(QuestionnaireSlot::q3));
        QVERIFY(!questionnaireSlot::fromRawValue("Q3"));
        QVERIFY(!questionnaireSlot::fromRawValue(" q3"));
        QCOMPARE(questionnaireSlot::rawValue(QuestionnaireSlot::q0), QStringLiteral("q0"));
    }

    void titles() {
        QCOMPARE(questionnaireSlot::title(QuestionnaireSlot::q0),
                 QStringLiteral("New participant questionnaire"));
        QCOMPARE(questionnaireSlot::title(QuestionnaireSlot::q1), QStringLiteral("Questionnaire 1"));
        QCOMPARE(questionnaireSlot::title(QuestionnaireSlot::q3), QStringLiteral("Questionnaire 3"));
    }
};

// Builds a main that runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestQuestionnaireSlot)
#include "tst_questionnaireslot.moc"
