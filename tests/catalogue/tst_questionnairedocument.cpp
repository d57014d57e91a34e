/*
 * Tests how questionnaire documents are read from and written to JSON. Most tests take the English
 * fixture, edit or remove one value addressed by a JSON pointer, and decode the result. They check
 * whether the edit is accepted and what it decodes to. The rest decode the whole fixture and write
 * it back with the prettySorted layout. They compare the output with a cache-file fixture, check
 * that a second read and write leaves it unchanged, and cover how numbers, dates and question
 * types are written.
 */
#include "TestEnvironment.h"
#include "catalogue/InternetDateTime.h"
#include "catalogue/QuestionnairePayload.h"
#include "protocol/JsonWriting.h"

#include <QtTest>

// Lets the enum serve as a QTest data column in questionTypes_data.
Q_DECLARE_METATYPE(QuestionnaireQuestionType)

namespace {

// Sentinel meaning "erase this key" instead of JSON text. It is also used as a row name.
const char* const removeKey = "<remove>";

// Parses the fixture into an editable Json tree.
Json fixtureJson() {
    return parseJson(readFixture("questionnaires/document_en.json"));
}

// The fixture document with the value at `pointer` replaced by `replacement` (JSON text), or
// removed when `replacement` is `removeKey`.
Decoded<QuestionnairePayload> decodeEdited(const QString& pointer, const QString& replacement) {
    // A fresh copy on each call, so edits never accumulate between rows.
    Json document = fixtureJson();
    const Json::json_pointer at(pointer.toStdString());
    if (replacement == QLatin1String(removeKey)) {
        // Erases the pointer's last token from its parent object. at() requires the parent path to
        // exist.
        document.at(at.parent_pointer()).erase(at.back());
    } else {
        // operator[] with a pointer creates keys that are missing, so "/extra" adds a new member.
        // The empty pointer stands for the root, so the "document is a list" row replaces the
        // whole document.
        document[at] = parseJson(replacement.toUtf8());
    }
    // Decodes from the edited Json tree, not from bytes.
    return decodeJsonValue<QuestionnairePayload>(document);
}

// Aborts the run when the unedited fixture does not decode, since every test built on it would be
// meaningless.
QuestionnairePayload decodedFixture() {
    auto decoded = decodeJson<QuestionnairePayload>(readFixture("questionnaires/document_en.json"));
    if (!decoded) {
        qFatal("fixture unreadable: %s", qPrintable(decoded.error()));
    }
    return std::move(decoded).value();
}

// Aborts when encoding yields no bytes, printing the encoder's error.
QByteArray written(const QuestionnairePayload& payload) {
    const Encoded encoded = encodeJson(payload.toJson(), JsonLayout::prettySorted);
    if (!encoded.bytes) {
        qFatal("document not writable: %s", qPrintable(encoded.error));
    }
    return *encoded.bytes;
}

// True when every object in `value` lists its keys in ascending order.
bool keysSorted(const Json& value) {
    // Recurses into object members and array elements; scalars count as sorted.
    if (value.is_object()) {
        std::string previous;
        bool first = true;
        for (const auto& [key, member] : value.get_ref<const Json::object_t&>()) {
            // std::string compares bytewise, so order is by byte value, for example "Z" before
            // "a". Equal neighbours also fail.
            if (!first && !(previous < key)) {
                return false;
            }
            previous = key;
            first = false;
            if (!keysSorted(member)) {
                return false;
            }
        }
    } else if (value.is_array()) {
        for (const Json& element : value) {
            if (!keysSorted(element)) {
                return false;
            }
        }
    }
    return true;
}

// The question at position index in slot number slot. QList::at expects both indexes in range.
const QuestionnaireQuestion& questionOf(const QuestionnairePayload& p, int slot, int index) {
    return p.slotList.at(slot).questions.at(index);
}

} // namespace

class TestQuestionnaireDocument : public QObject {
    Q_OBJECT
private slots:
    void readsEveryField() {
        const QuestionnairePayload p = decodedFixture();
        QCOMPARE(p.version, qint64(6));
        QCOMPARE(p.language, QStringLiteral("en"));
        QCOMPARE(p.title, QStringLiteral("Study questionnaires"));
        // The fixture's timestamp is read as a UTC instant.
        QCOMPARE(p.fetchedAt, std::optional(QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC)));
        QCOMPARE(p.slotList.size(), 3);

        const QuestionnairePayloadSlot& q1 = p.slotList.at(0);
        QCOMPARE(q1.id, QStringLiteral("q1"));
        QCOMPARE(q1.title, QStringLiteral("Session 1"));
        QCOMPARE(q1.introText,
                 std::optional<QString>(QStringLiteral("Thank you for taking part.")));
        QCOMPARE(q1.explainerMap->value("stress"), QStringLiteral("Think of the last month."));
        QCOMPARE(q1.explainerMap->size(), 2);
        QCOMPARE(q1.questions.size(), 5);

        const QuestionnaireQuestion& stress = questionOf(p, 0, 1);
        QCOMPARE(stress.id, QStringLiteral("s1_stress"));
        QCOMPARE(stress.text, QStringLiteral("How stressed were you?"));
        QCOMPARE(stress.stem, std::optional<QString>(QStringLiteral("In the last month")));
        QCOMPARE(stress.infoTitle, std::optional<QString>(QStringLiteral("Stress")));
        QCOMPARE(stress.infoBody,
                 std::optional<QString>(QStringLiteral("Any kind of pressure counts.")));
        QCOMPARE(stress.validation, std::optional<QString>(QStringLiteral("required")));
        QCOMPARE(stress.section, std::optional<QString>(QStringLiteral("stress")));
        QCOMPARE(stress.notes, std::optional<QString>(QStringLiteral("from the PSS")));
        QCOMPARE(stress.type, QuestionnaireQuestionType::range);
        QCOMPARE(stress.range, std::optional(QList<double>{1.0, 5.0}));
        QVERIFY(stress.rangeLabels == (QuestionnaireRangeLabel{"not at all", "very much"}));
        // This question has neither options nor dependencies, and both stay absent rather than
        // empty.
        QVERIFY(!stress.options);
        QVERIFY(!stress.dependencies);
        QCOMPARE(stress.answerFields->value("unit"), QStringLiteral("points"));

        const QuestionnaireQuestion& why = questionOf(p, 0, 3);
        QCOMPARE(why.dependencies->size(), 2);
        QVERIFY(
            why.dependencies->at(0) ==
            (QuestionnaireDependency{"s1_hair", QuestionnaireDependencyCondition::equals("No")}));
        QVERIFY(why.dependencies->at(1).condition ==
                QuestionnaireDependencyCondition::notEquals("1"));
        const QuestionnaireQuestion& other = questionOf(p, 0, 4);
        // An empty options list decodes as present and empty, unlike a missing one.
        QCOMPARE(other.options, std::optional(QStringList{}));
        QVERIFY(other.dependencies->at(0).condition ==
                QuestionnaireDependencyCondition::containsAny({"Other", "Maybe"}));

        // Tolerant rules: a longer range is kept whole, a longer label list gives its first two.
        const QuestionnaireQuestion& mq = questionOf(p, 1, 0);
        QCOMPARE(mq.range, std::optional(QList<double>{-5.0, 5.5, 9.0}));
        QVERIFY(mq.rangeLabels == (QuestionnaireRangeLabel{"calm", "tense"}));
        // Slot 1 has neither intro nor explainers. Slot 2 has an empty intro, which counts as
        // present, and no questions.
        QVERIFY(!p.slotList.at(1).introText);
        QVERIFY(!p.slotList.at(1).explainerMap);
        QCOMPARE(p.slotList.at(2).introText, std::optional<QString>(QString("")));
        QVERIFY(p.slotList.at(2).questions.isEmpty());
    }

    // Raw values must match exactly. Case changes, padding, unknown words and the empty string all
    // decode as open instead of failing the document.
    void questionTypes_data() {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QuestionnaireQuestionType>("type");
        QTest::newRow("open") << "open" << QuestionnaireQuestionType::open;
        QTest::newRow("range") << "range" << QuestionnaireQuestionType::range;
        QTest::newRow("multi-choice") << "multi-choice" << QuestionnaireQuestionType::multiChoice;
        QTest::newRow("multi-choice-open")
            << "multi-choice-open" << QuestionnaireQuestionType::multiChoiceOpen;
        QTest::newRow("constrained-choice")
            << "constrained-choice" << QuestionnaireQuestionType::constrainedChoice;
        QTest::newRow("constrained-choice-open")
            << "constrained-choice-open" << QuestionnaireQuestionType::constrainedChoiceOpen;
        QTest::newRow("camera") << "camera" << QuestionnaireQuestionType::camera;
        QTest::newRow("section-header")
            << "section-header" << QuestionnaireQuestionType::sectionHeader;
        QTest::newRow("textblock") << "textblock" << QuestionnaireQuestionType::textblock;
        QTest::newRow("Range is no raw value") << "Range" << QuestionnaireQuestionType::open;
        QTest::newRow("padded") << " range" << QuestionnaireQuestionType::open;
        QTest::newRow("unknown") << "slider" << QuestionnaireQuestionType::open;
        QTest::newRow("empty") << "" << QuestionnaireQuestionType::open;
    }
    void questionTypes() {
        QFETCH(QString, raw);
        QFETCH(QuestionnaireQuestionType, type);
        // Replaces the type of the first question in the first slot with the raw text as a JSON
        // string.
        const auto decoded = decodeEdited("/slots/0/questions/0/type", "\"" + raw + "\"");
        QVERIFY2(decoded.ok(), qPrintable(decoded.error()));
        QCOMPARE(questionOf(*decoded, 0, 0).type, type);
    }

    // allCases lists the enum values 0, 1, 2 and so on in raw-value order. Unlike decoding,
    // fromRawValue gives nothing for an unmatched string instead of open.
    void rawValuesAndAllCases() {
        const QStringList raws{"open",
                               "range",
                               "multi-choice",
                               "multi-choice-open",
                               "constrained-choice",
                               "constrained-choice-open",
                               "camera",
                               "section-header",
                               "textblock"};
        const auto& cases = questionnaireQuestionType::allCases();
        QCOMPARE(cases.size(), raws.size());
        for (qsizetype i = 0; i < cases.size(); ++i) {
            QCOMPARE(static_cast<int>(cases[i]), int(i));
            QCOMPARE(questionnaireQuestionType::rawValue(cases[i]), raws[i]);
            QCOMPARE(questionnaireQuestionType::fromRawValue(raws[i]), std::optional(cases[i]));
        }
        QVERIFY(!questionnaireQuestionType::fromRawValue("Camera"));
    }

    // Missing or null means no labels. Two or more strings give the first two. Fewer than two, a
    // non-list, or any non-string element, even past the first two, fails the document.
    void rangeLabels_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("labels"); // empty: no labels
        QTest::newRow("two") << "[\"low\", \"high\"]" << true << QStringList{"low", "high"};
        QTest::newRow("three: first two")
            << "[\"a\", \"b\", \"c\"]" << true << QStringList{"a", "b"};
        QTest::newRow("null") << "null" << true << QStringList{};
        QTest::newRow(removeKey) << removeKey << true << QStringList{};
        QTest::newRow("one") << "[\"a\"]" << false << QStringList{};
        QTest::newRow("empty") << "[]" << false << QStringList{};
        QTest::newRow("object") << "{\"low\": \"a\", \"high\": \"b\"}" << false << QStringList{};
        QTest::newRow("string") << "\"a,b\"" << false << QStringList{};
        QTest::newRow("number inside") << "[\"a\", 2]" << false << QStringList{};
        QTest::newRow("number after two") << "[\"a\", \"b\", 3]" << false << QStringList{};
    }
    void rangeLabels() {
        QFETCH(QString, json);
        QFETCH(bool, ok);
        QFETCH(QStringList, labels);
        const auto decoded = decodeEdited("/slots/0/questions/1/rangeLabels", json);
        QCOMPARE(decoded.ok(), ok);
        if (ok) {
            const auto& read = questionOf(*decoded, 0, 1).rangeLabels;
            // An empty labels column stands for "no labels expected".
            QCOMPARE(read.has_value(), !labels.isEmpty());
            if (read) {
                QCOMPARE((QStringList{read->low, read->high}), labels);
            }
        }
    }

    // A number list of any length is kept whole, even an empty one, and integers become doubles. A
    // non-number element or a non-list fails the document.
    void ranges_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QList<double>>("range");
        QTest::newRow("integers read as doubles") << "[1, 5]" << true << QList<double>{1.0, 5.0};
        QTest::newRow("three kept") << "[0, 5, 10]" << true << QList<double>{0, 5, 10};
        QTest::newRow("one kept") << "[3]" << true << QList<double>{3};
        QTest::newRow("empty kept") << "[]" << true << QList<double>{};
        QTest::newRow("fractions") << "[-0.5, 2.25]" << true << QList<double>{-0.5, 2.25};
        QTest::newRow("string inside") << "[1, \"5\"]" << false << QList<double>{};
        QTest::newRow("not a list") << "\"1-5\"" << false << QList<double>{};
    }
    void ranges() {
        QFETCH(QString, json);
        QFETCH(bool, ok);
        QFETCH(QList<double>, range);
        const auto decoded = decodeEdited("/slots/0/questions/1/range", json);
        QCOMPARE(decoded.ok(), ok);
        if (ok) {
            QCOMPARE(questionOf(*decoded, 0, 1).range, std::optional(range));
        }
    }

    void overflowingNumberFailsTheDocument() {
        QByteArray text = readFixture("questionnaires/document_en.json");
        // Confirms the fixture still holds this exact text, so the replace below changes
        // something.
        QVERIFY(text.contains("\"range\": [1, 5]"));
        // 1e400 lies beyond the range of a double, and the whole document must then fail.
        text.replace("\"range\": [1, 5]", "\"range\": [1, 1e400]");
        QVERIFY(!decodeJson<QuestionnairePayload>(text).ok());
    }

    // The type must be exactly equals, notEquals or containsAny. equals and notEquals take a
    // string, which may be empty, and containsAny takes a list. Extra keys are ignored.
    void conditions_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("ok");
        QTest::newRow("equals") << "{\"type\": \"equals\", \"value\": \"x\"}" << true;
        QTest::newRow("notEquals") << "{\"type\": \"notEquals\", \"value\": \"\"}" << true;
        QTest::newRow("containsAny") << "{\"type\": \"containsAny\", \"value\": []}" << true;
        QTest::newRow("extra key ignored")
            << "{\"type\": \"equals\", \"value\": \"x\", \"note\": 1}" << true;
        QTest::newRow("contains") << "{\"type\": \"contains\", \"value\": \"x\"}" << false;
        QTest::newRow("Equals") << "{\"type\": \"Equals\", \"value\": \"x\"}" << false;
        QTest::newRow("containsAny with a string")
            << "{\"type\": \"containsAny\", \"value\": \"x\"}" << false;
        QTest::newRow("equals with a list")
            << "{\"type\": \"equals\", \"value\": [\"x\"]}" << false;
        QTest::newRow("equals with a number") << "{\"type\": \"equals\", \"value\": 1}" << false;
        QTest::newRow("value missing") << "{\"type\": \"equals\"}" << false;
        QTest::newRow("value null") << "{\"type\": \"equals\", \"value\": null}" << false;
        QTest::newRow("type missing") << "{\"value\": \"x\"}" << false;
        QTest::newRow("a string") << "\"equals x\"" << false;
    }
    void conditions() {
        QFETCH(QString, json);
        QFETCH(bool, ok);
        // Edits the first dependency of the fourth question in the first slot.
        const auto decoded = decodeEdited("/slots/0/questions/3/dependencies/0/condition", json);
        QVERIFY2(decoded.ok() == ok, qPrintable(decoded.error()));
    }

    // Accepted forms are a whole-second time with "Z" or a ±hh:mm offset, converted to UTC.
    // Missing or null means none. Any other shape, an impossible date or time, or a result before
    // year 1 in UTC fails the document.
    void fetchedAt_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QDateTime>("instant"); // invalid: none
        const QDateTime nineThirty(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC);
        QTest::newRow("UTC") << "\"2025-03-01T09:30:00Z\"" << true << nineThirty;
        QTest::newRow("east of UTC") << "\"2025-03-01T11:30:00+02:00\"" << true << nineThirty;
        QTest::newRow("west of UTC") << "\"2025-03-01T04:00:00-05:30\"" << true << nineThirty;
        // The +01:00 offset pushes the instant back into the previous year: 00:30 local is 23:30
        // UTC on the day before.
        QTest::newRow("across the year") << "\"2025-01-01T00:30:00+01:00\"" << true
                                         << QDateTime(QDate(2024, 12, 31), QTime(23, 30), Qt::UTC);
        QTest::newRow("leap day") << "\"2024-02-29T00:00:00Z\"" << true
                                  << QDateTime(QDate(2024, 2, 29), QTime(0, 0), Qt::UTC);
        QTest::newRow("null") << "null" << true << QDateTime();
        QTest::newRow(removeKey) << removeKey << true << QDateTime();
        QTest::newRow("fractional seconds") << "\"2025-03-01T09:30:00.5Z\"" << false << QDateTime();
        QTest::newRow("no zone") << "\"2025-03-01T09:30:00\"" << false << QDateTime();
        QTest::newRow("date only") << "\"2025-03-01\"" << false << QDateTime();
        QTest::newRow("space for T") << "\"2025-03-01 09:30:00Z\"" << false << QDateTime();
        QTest::newRow("lowercase z") << "\"2025-03-01T09:30:00z\"" << false << QDateTime();
        QTest::newRow("offset without colon")
            << "\"2025-03-01T09:30:00+0100\"" << false << QDateTime();
        QTest::newRow("no such day") << "\"2025-02-29T09:30:00Z\"" << false << QDateTime();
        QTest::newRow("hour 24") << "\"2025-03-01T24:00:00Z\"" << false << QDateTime();
        QTest::newRow("leap second") << "\"2025-03-01T23:59:60Z\"" << false << QDateTime();
        QTest::newRow("year 0") << "\"0000-06-01T00:00:00Z\"" << false << QDateTime();
        // Valid as written, but the +01:00 offset moves the instant before year 1 in UTC, so it is
        // rejected.
        QTest::newRow("before year 1 in UTC")
            << "\"0001-01-01T00:00:00+01:00\"" << false << QDateTime();
        // The last seconds digit is not an ASCII digit.
        QTest::newRow("non-ASCII digit") << "\"2025-03-01T09:30:0\u0661Z\"" << false << QDateTime();
        // Only strings are accepted, never a bare number.
        QTest::newRow("a number") << "1740821400" << false << QDateTime();
    }
    void fetchedAt() {
        QFETCH(QString, json);
        QFETCH(bool, ok);
        QFETCH(QDateTime, instant);
        const auto decoded = decodeEdited("/fetchedAt", json);
        QVERIFY2(decoded.ok() == ok, qPrintable(decoded.error()));
        if (ok) {
            // An invalid QDateTime in the column means fetchedAt must be absent.
            QCOMPARE(decoded->fetchedAt.has_value(), instant.isValid());
            if (instant.isValid()) {
                QCOMPARE(*decoded->fetchedAt, instant);
            }
        }
    }

    // Keys every record must have, keys that must not be null, and values of the wrong kind.
    void invalidDocuments_data() {
        QTest::addColumn<QString>("pointer");
        QTest::addColumn<QString>("json");
        // Each required key gets two rows, one with the key missing and one with it null, and both
        // must fail.
        const char* required[] = {
            "/version",
            "/language",
            "/title",
            "/slots",
            "/slots/0/id",
            "/slots/0/title",
            "/slots/0/questions",
            "/slots/0/questions/1/id",
            "/slots/0/questions/1/text",
            "/slots/0/questions/1/type",
            "/slots/0/questions/3/dependencies/0/questionId",
            "/slots/0/questions/3/dependencies/0/condition",
        };
        for (const char* pointer : required) {
            QTest::addRow("%s missing", pointer) << pointer << removeKey;
            QTest::addRow("%s null", pointer) << pointer << "null";
        }
        struct Row {
            const char* pointer;
            const char* json;
        };
        // Each row sets a value of the wrong kind. For example, version "6.5" is not whole and
        // fails, while "6.0" is accepted further down. Explainer and answerFields values must be
        // strings, as must the option elements.
        const Row wrongKinds[] = {
            {"/version", "\"6\""},
            {"/version", "6.5"},
            {"/language", "1"},
            {"/title", "[]"},
            {"/slots", "{}"},
            {"/slots/0", "\"q1\""},
            {"/slots/0/id", "1"},
            {"/slots/0/introText", "5"},
            {"/slots/0/explainerMap", "\"x\""},
            {"/slots/0/explainerMap", "{\"a\": null}"},
            {"/slots/0/explainerMap", "{\"a\": 1}"},
            {"/slots/0/questions", "{}"},
            {"/slots/0/questions/1/text", "true"},
            {"/slots/0/questions/1/type", "3"},
            {"/slots/0/questions/1/stem", "5"},
            {"/slots/0/questions/1/infoTitle", "false"},
            {"/slots/0/questions/1/infoBody", "[]"},
            {"/slots/0/questions/1/validation", "{}"},
            {"/slots/0/questions/1/section", "1"},
            {"/slots/0/questions/1/notes", "2"},
            {"/slots/0/questions/1/options", "\"A\""},
            {"/slots/0/questions/1/options", "[1]"},
            {"/slots/0/questions/1/dependencies", "{}"},
            {"/slots/0/questions/1/answerFields", "[\"x\"]"},
            {"/slots/0/questions/1/answerFields", "{\"a\": 1}"},
            {"/slots/0/questions/3/dependencies/0/questionId", "7"},
            {"/slots/0/questions/3/dependencies/0", "[]"},
        };
        for (const Row& row : wrongKinds) {
            QTest::addRow("%s = %s", row.pointer, row.json) << row.pointer << row.json;
        }
        // The empty pointer replaces the whole document with a list.
        QTest::newRow("document is a list") << ""
                                            << "[]";
    }
    void invalidDocuments() {
        QFETCH(QString, pointer);
        QFETCH(QString, json);
        const auto decoded = decodeEdited(pointer, json);
        QVERIFY(!decoded.ok());
        QVERIFY(!decoded.error().isEmpty());
    }

    // Empty slot and question lists are accepted. Version and language values are not checked
    // against anything, and unknown keys are ignored.
    void acceptedDocuments_data() {
        QTest::addColumn<QString>("pointer");
        QTest::addColumn<QString>("json");
        QTest::newRow("no slots") << "/slots"
                                  << "[]";
        QTest::newRow("slot without questions") << "/slots/0/questions"
                                                << "[]";
        QTest::newRow("whole version as a double") << "/version"
                                                   << "6.0";
        QTest::newRow("other version") << "/version"
                                       << "5";
        QTest::newRow("other language") << "/language"
                                        << "\"fr\"";
        QTest::newRow("unknown key") << "/extra"
                                     << "{\"deep\": [1, 2]}";
        // Each optional key may be missing or null without failing the document.
        const char* optional[] = {
            "/slots/0/introText",
            "/slots/0/explainerMap",
            "/slots/0/questions/1/stem",
            "/slots/0/questions/1/infoTitle",
            "/slots/0/questions/1/infoBody",
            "/slots/0/questions/1/validation",
            "/slots/0/questions/1/section",
            "/slots/0/questions/1/notes",
            "/slots/0/questions/1/range",
            "/slots/0/questions/1/answerFields",
            "/slots/0/questions/2/options",
            "/slots/0/questions/3/dependencies",
        };
        for (const char* pointer : optional) {
            QTest::addRow("%s missing", pointer) << pointer << removeKey;
            QTest::addRow("%s null", pointer) << pointer << "null";
        }
    }
    void acceptedDocuments() {
        QFETCH(QString, pointer);
        QFETCH(QString, json);
        const auto decoded = decodeEdited(pointer, json);
        QVERIFY2(decoded.ok(), qPrintable(decoded.error()));
    }

    // "Version" does not stand in for the required "version", so the document fails.
    void keysAreCaseSensitive() {
        Json document = fixtureJson();
        document["Version"] = document["version"];
        document.erase("version");
        QVERIFY(!decodeJsonValue<QuestionnairePayload>(document).ok());
    }

    void roundTripKeepsTheDocument() {
        const QuestionnairePayload original = decodedFixture();
        // Decodes, writes, rereads and writes again. The reread must equal the original and the
        // second write must match the first byte for byte.
        const QByteArray once = written(original);
        const auto reread = decodeJson<QuestionnairePayload>(once);
        QVERIFY2(reread.ok(), qPrintable(reread.error()));
        QVERIFY(*reread == original);
        QCOMPARE(written(*reread), once);
        // The one change a round trip makes: an unknown type comes back as "open".
        QCOMPARE(questionOf(*reread, 1, 4).type, QuestionnaireQuestionType::open);
    }

    void roundTripComparesNumbersByValue() {
        QuestionnairePayload payload = decodedFixture();
        // -0.0 goes through writing and reading.
        payload.slotList[0].questions[1].range = QList<double>{-0.0, 5};
        const auto reread = decodeJson<QuestionnairePayload>(written(payload));
        // It reads back as 0.0, and equality compares numbers by value, so the payload holding
        // -0.0 still matches. A real difference such as 0.5 does not.
        QCOMPARE(reread->slotList[0].questions[1].range->at(0), 0.0);
        QVERIFY(*reread == payload);
        payload.slotList[0].questions[1].range = QList<double>{0.5, 5};
        QVERIFY(!(*reread == payload));
    }

    void cacheFileLayout() {
        const QByteArray bytes = written(decodedFixture());
        // Writing the decoded fixture reproduces the cache fixture exactly, apart from the
        // trailing whitespace that trimmed() removes.
        QCOMPARE(bytes, readFixture("questionnaires/cache_en.json").trimmed());

        const Json reparsed = parseJson(bytes);
        QVERIFY(keysSorted(reparsed));
        // Null and absent optional values are left out, and no "publisher" key appears in the
        // output.
        QVERIFY(!bytes.contains("null"));
        QVERIFY(!bytes.contains("publisher"));
        // fetchedAt is a top-level member indented by two spaces, written in UTC with "Z".
        QVERIFY(bytes.contains("\n  \"fetchedAt\": \"2025-03-01T09:30:00Z\""));
        QCOMPARE(reparsed["slots"][1]["questions"][4]["type"], Json("open"));
        // Whole doubles are written without a fraction: [1,5], not [1.0,5.0].
        QCOMPARE(reparsed["slots"][0]["questions"][1]["range"].dump(), std::string("[1,5]"));
        QCOMPARE(reparsed["slots"][1]["questions"][0]["rangeLabels"].dump(),
                 std::string("[\"calm\",\"tense\"]"));
        // An absent intro is left out, while an empty intro is written as "".
        QVERIFY(!reparsed["slots"][1].contains("introText"));
        QCOMPARE(reparsed["slots"][2]["introText"], Json(""));
    }

    void documentWithoutDateWritesNone() {
        auto decoded = decodeJson<QuestionnairePayload>(
            readFixture("questionnaires/document_minimal_en.json"));
        QVERIFY(decoded.ok());
        QVERIFY(!decoded->fetchedAt);
        const QByteArray bytes = written(*decoded);
        QVERIFY(!bytes.contains("fetchedAt"));
        QVERIFY(*decodeJson<QuestionnairePayload>(bytes) == *decoded);
    }

    void nonFiniteRangeIsNotWritten() {
        QuestionnairePayload payload = decodedFixture();
        // An infinite number cannot be encoded, so the encoder returns no bytes.
        payload.slotList[0].questions[1].range = QList<double>{1, qInf()};
        QVERIFY(!encodeJson(payload.toJson(), JsonLayout::prettySorted).bytes);
    }

    void datesAreWrittenInUtc() {
        // 12:00:05.900 at +7200 s (+02:00) is written as 10:00:05Z, converted to UTC with the
        // milliseconds dropped.
        const QDateTime local(QDate(2025, 6, 1), QTime(12, 0, 5, 900), Qt::OffsetFromUTC, 7200);
        QCOMPARE(internetDateTime::format(local), QStringLiteral("2025-06-01T10:00:05Z"));
    }
};

// Runs the document tests under a QCoreApplication, with the moc output for this file's Q_OBJECT
// class included below.
QTEST_GUILESS_MAIN(TestQuestionnaireDocument)
#include "tst_questionnairedocument.moc"
