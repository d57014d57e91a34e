/*
 * Tests how Answer turns a question and its answer text into submission JSON. The data table feeds
 * answer texts against choice options and a numeric range; submission() builds the whole expected
 * object from each row and compares it with the actual one after both are normalised through
 * plain. Rows with null selected text also expect is_null true and a fixed null reason. The
 * remaining tests cover the defaults for type and options and check that selected codes are JSON
 * numbers rather than strings.
 */
#include "store/Answer.h"

#include <QtTest>
#include <nlohmann/json.hpp>

using OptionalText = std::optional<QString>;
using Options = std::optional<QStringList>;
using Range = std::optional<AnswerRange>;

namespace {

// Compares JSON by content, whatever order the object keys come in.
nlohmann::json plain(const JSONValue& value) {
    // Parsing into nlohmann::json, whose objects keep their keys sorted, gives both sides the same
    // key order before they are dumped and compared.
    return nlohmann::json::parse(value.toJson().dump());
}

} // namespace

class TestAnswers : public QObject {
    Q_OBJECT
private slots:
    void submission_data() {
        QTest::addColumn<OptionalText>("answer");
        QTest::addColumn<Options>("options");
        QTest::addColumn<Range>("range");
        QTest::addColumn<QString>("selectedText");  // JSON: a string or null
        QTest::addColumn<QString>("selectedCodes"); // JSON: an array or null
        const Options abcd(QStringList{"A", "B", "C", "D"});
        const Range oneToTen(AnswerRange{1, 10});
        // Absent and whitespace-only answers both count as unanswered, with null text and null
        // codes.
        QTest::newRow("no answer") << OptionalText() << abcd << Range() << "null"
                                   << "null";
        QTest::newRow("blank answer") << OptionalText(" \n\t") << abcd << Range() << "null"
                                      << "null";
        QTest::newRow("range 7") << OptionalText("7") << Options() << oneToTen << "\"7\""
                                 << "[7]";
        // The text is trimmed but keeps its sign, while the code is the parsed integer: " +7 "
        // gives "+7" and [7].
        QTest::newRow("range +7") << OptionalText(" +7 ") << Options() << oneToTen << "\"+7\""
                                  << "[7]";
        QTest::newRow("range -3") << OptionalText("-3") << Options() << oneToTen << "\"-3\""
                                  << "[-3]";
        // Non-integers, values outside 64 bits and a lone sign give null codes but keep the text.
        QTest::newRow("range 7.5") << OptionalText("7.5") << Options() << oneToTen << "\"7.5\""
                                   << "null";
        // The range bounds are not enforced: 42 against 1 to 10 still gives [42].
        QTest::newRow("range 42 outside") << OptionalText("42") << Options() << oneToTen << "\"42\""
                                          << "[42]";
        QTest::newRow("range beyond 64 bits") << OptionalText("9223372036854775808") << Options()
                                              << oneToTen << "\"9223372036854775808\""
                                              << "null";
        QTest::newRow("range sign only") << OptionalText("+") << Options() << oneToTen << "\"+\""
                                         << "null";
        QTest::newRow("range number falls back to options")
            << OptionalText("2") << Options(QStringList{"1", "2"}) << oneToTen << "\"2\""
            << "[2]";
        // A range answer that is not a number is matched against the options instead; "B" in A to
        // D gives the 1-based code 2.
        QTest::newRow("range text falls back to options")
            << OptionalText("B") << abcd << oneToTen << "\"B\""
            << "[2]";
        QTest::newRow("B; D") << OptionalText("B; D") << abcd << Range() << "\"B; D\""
                              << "[2,4]";
        // Pieces are split on ';' and trimmed; empty pieces are skipped, but order and duplicates
        // are kept, so "D;B;;D" gives [4,2,4].
        QTest::newRow("D;B;;D") << OptionalText("D;B;;D") << abcd << Range() << "\"D;B;;D\""
                                << "[4,2,4]";
        QTest::newRow("blank pieces") << OptionalText("A; ;C") << abcd << Range() << "\"A; ;C\""
                                      << "[1,3]";
        // Matching is case-sensitive, so "b" matches no option.
        QTest::newRow("lower-case b") << OptionalText("b") << abcd << Range() << "\"b\""
                                      << "null";
        // The answer is trimmed while the options are not, so "A " can never be matched and the
        // text becomes "A".
        QTest::newRow("option with trailing blank is never matched")
            << OptionalText("A ") << Options(QStringList{"A ", "B"}) << Range() << "\"A\""
            << "null";
        // With duplicate options the first match wins, giving 1.
        QTest::newRow("first equal option")
            << OptionalText("A") << Options(QStringList{"A", "A"}) << Range() << "\"A\""
            << "[1]";
        QTest::newRow("open text") << OptionalText("Fine") << Options() << Range() << "\"Fine\""
                                   << "null";
    }
    void submission() {
        QFETCH(OptionalText, answer);
        QFETCH(Options, options);
        QFETCH(Range, range);
        QFETCH(QString, selectedText);
        QFETCH(QString, selectedCodes);
        // The question text " How? " is expected back untrimmed.
        const Answer a("q7", " How? ", options, range, QStringLiteral("Choice"), answer);
        const bool unanswered = selectedText == "null";
        nlohmann::json expected = {
            {"id", "q7"},
            {"question", " How? "},
            {"type", "Choice"},
            {"options", nlohmann::json::parse(a.optionsJSON().toJson().dump())},
            {"selected_text", nlohmann::json::parse(selectedText.toStdString())},
            {"selected_codes", nlohmann::json::parse(selectedCodes.toStdString())},
            {"is_null", unanswered},
            {"null_reason", unanswered ? nlohmann::json("Participant did not answer this question.")
                                       : nlohmann::json()},
        };
        QCOMPARE(QString::fromStdString(plain(a.submissionJSON()).dump()),
                 QString::fromStdString(expected.dump()));
    }

    // A missing type becomes "Open" and missing options become an empty array, but an empty type
    // string stays empty; option strings such as " No" are kept as given.
    void typeAndOptionsDefaults() {
        const Answer untyped("q1", "Q", std::nullopt, std::nullopt, std::nullopt, "x");
        QCOMPARE(plain(untyped.submissionJSON())["type"], nlohmann::json("Open"));
        QCOMPARE(plain(untyped.submissionJSON())["options"], nlohmann::json::array());
        const Answer emptyType("q1", "Q", QStringList{}, std::nullopt, QString(""), "x");
        QCOMPARE(plain(emptyType.submissionJSON())["type"], nlohmann::json(""));
        QCOMPARE(plain(emptyType.optionsJSON()), nlohmann::json::array());
        const Answer choices("q1", "Q", QStringList{"Yes", " No"}, std::nullopt, std::nullopt, "");
        QCOMPARE(plain(choices.optionsJSON()), nlohmann::json::array({"Yes", " No"}));
    }

    void codesAreJsonNumbers() {
        const Answer a("q1", "Q", QStringList{"A", "B"}, std::nullopt, std::nullopt, "B");
        // The JSONValue is inspected directly, not through plain, so the number kind of the code
        // is checked before any conversion; "B" among A and B gives 2.
        const auto codes = a.submissionJSON().objectMembers();
        const auto it = std::find_if(codes.begin(), codes.end(),
                                     [](const auto& m) { return m.first == "selected_codes"; });
        QVERIFY(it != codes.end());
        QCOMPARE(it->second.kind(), JSONValue::Kind::Array);
        QCOMPARE(it->second.arrayElements().first().kind(), JSONValue::Kind::Number);
        QCOMPARE(it->second.arrayElements().first().numberValue(), 2.0);
        QCOMPARE(a.selectedCodes(""), QList<qint64>{});
    }
};

QTEST_GUILESS_MAIN(TestAnswers)
#include "tst_answers.moc"
