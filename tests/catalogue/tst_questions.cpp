/*
 * Checks the built-in question tables, the conversion of downloaded QuestionnaireQuestion values
 * into Question, the parsing of answer-type text, dependency conditions, info popups, and how
 * questionnaireSlot::questions chooses between cached and built-in questions. table maps a row
 * name to one of the four built-in lists. documentWith builds a one-slot version-6 payload, which
 * slotQuestions merges into a QuestionnaireCacheStore. The cache's active language decides which
 * merged payload a slot reads, and a slot falls back to its built-in list when the cache has no
 * questions for it. Range bounds must be two ordered, finite numbers, both for ClosedRange and for
 * converted ranges.
 */
#include "TestEnvironment.h"
#include "catalogue/Question.h"
#include "catalogue/QuestionInfoPopup.h"
#include "catalogue/QuestionnaireSlotQuestions.h"

#include <QtTest>

// Lets QuestionnaireQuestionType serve as a QTest data column in answerTypes.
Q_DECLARE_METATYPE(QuestionnaireQuestionType)

namespace {

// Any name other than intake, q1 or q2 gives the session-3 fallback, which is how the 'q3' rows
// reach it.
const QList<Question>& table(const QString& name) {
    if (name == "intake") {
        return Question::builtInIntake();
    }
    if (name == "q1") {
        return Question::builtInSession1Fallback();
    }
    if (name == "q2") {
        return Question::builtInSession2Fallback();
    }
    return Question::builtInSession3Fallback();
}

// The two consent answers. The photo capture and emoji questions depend on them by exact text.
const QString photoYes = QStringLiteral("Yes, they're ok with it");
const QString photoNo = QStringLiteral("No, they prefer an emoji");

// A minimal range-typed question with only id, text and type set, so every optional field starts
// out absent.
QuestionnaireQuestion documentQuestion(const QString& id) {
    QuestionnaireQuestion q;
    q.id = id;
    q.text = "Text of " + id;
    q.type = QuestionnaireQuestionType::range;
    return q;
}

// Ids follow '<language>_<slot>_<index>', e.g. 'en_q1_4' for the fifth question of slot q1 in
// English. A test can then see which language's document a slot was read from.
QuestionnairePayload documentWith(const QString& language, const QString& slotId, int count) {
    QuestionnairePayloadSlot slot;
    slot.id = slotId;
    slot.title = slotId;
    for (int i = 0; i < count; ++i) {
        slot.questions.append(
            documentQuestion(QStringLiteral("%1_%2_%3").arg(language, slotId).arg(i)));
    }
    QuestionnairePayload p;
    p.version = 6;
    p.language = language;
    p.title = "t";
    p.slotList = {slot};
    return p;
}

} // namespace

class TestQuestions : public QObject {
    Q_OBJECT
private slots:
    // The intake has seven questions and each fallback two. Equal addresses show that
    // builtInIntake returns the same list object on each call.
    void tableSizes() {
        QCOMPARE(Question::builtInIntake().size(), 7);
        QCOMPARE(Question::builtInSession1Fallback().size(), 2);
        QCOMPARE(Question::builtInSession2Fallback().size(), 2);
        QCOMPARE(Question::builtInSession3Fallback().size(), 2);
        QCOMPARE(&Question::builtInIntake(), &Question::builtInIntake()); // built once
    }

    // Every built-in question, field by field. Options are compared separately for the emoji.
    void builtInQuestions_data() {
        QTest::addColumn<QString>("tableName");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("answerType");
        QTest::addColumn<QVariant>("options"); // QStringList, or invalid for none
        QTest::addColumn<QVariant>("range");   // QList<double>{lower, upper}, or invalid
        QTest::addColumn<QVariant>("labels");  // QStringList, or invalid
        QTest::addColumn<QString>("dependsOn");
        QTest::addColumn<QString>("dependsEquals");

        // none is an invalid QVariant meaning absent. list and range wrap expected values in the
        // forms builtInQuestions tests for.
        const QVariant none;
        const auto list = [](QStringList l) {
            return QVariant::fromValue(l);
        };
        const auto range = [](double lower, double upper) {
            return QVariant::fromValue(QList<double>{lower, upper});
        };

        // An empty options list is present but empty, which is not the same as none.
        QTest::newRow("intake 1") << "intake" << 0 << "intake_device"
                                  << "Which device are you using for this participant?"
                                  << "Constrained-choice" << list({}) << none << none << ""
                                  << "";
        QTest::newRow("intake 2") << "intake" << 1 << "intake_participant_id"
                                  << "What is their participant id?"
                                  << "Open" << none << none << none << ""
                                  << "";
        QTest::newRow("intake 3") << "intake" << 2 << "intake_nickname"
                                  << "What do they want to be called (name/nickname)?"
                                  << "Open" << none << none << none << ""
                                  << "";
        QTest::newRow("intake 4") << "intake" << 3 << "intake_electrode_distance_cm"
                                  << "What is the electrode distance for this participant (cm)?"
                                  << "Open" << none << none << none << ""
                                  << "";
        QTest::newRow("intake 5")
            << "intake" << 4 << "intake_photo_consent"
            << "Are they alright with having their picture taken (will be deleted after the "
               "experiment is finished)?"
            << "Constrained-choice" << list({photoYes, photoNo}) << none << none << ""
            << "";
        // The photo capture shows only when consent equals photoYes; the emoji choice only when it
        // equals photoNo.
        QTest::newRow("intake 6") << "intake" << 5 << "intake_photo_capture"
                                  << "Take their participant photo"
                                  << "Camera" << none << none << none << "intake_photo_consent"
                                  << photoYes;
        // A plain string rather than a list marks the emoji options. builtInQuestions only counts
        // them; emojiOptions compares them one by one.
        QTest::newRow("intake 7") << "intake" << 6 << "intake_emoji_choice"
                                  << "Which emoji would you like?"
                                  << "Constrained-choice" << QVariant(QStringLiteral("emoji"))
                                  << none << none << "intake_photo_consent" << photoNo;
        QTest::newRow("q1 1")
            << "q1" << 0 << "MAJOR_STRESSOR_INT"
            << "Please indicate the extent to which you were affected by a Major life stressor."
            << "Range" << none << range(1, 5) << list({"not at all", "very much"}) << ""
            << "";
        QTest::newRow("q1 2") << "q1" << 1 << "HAIR_SAMPLE_YN"
                              << "I will donate a hair sample."
                              << "Constrained-choice"
                              << list({"Yes",
                                       "I already did this in the hair salon at Quillaby Science "
                                       "and give permission to share that sample with the "
                                       "researchers of Vennoria.",
                                       "No"})
                              << none << none << ""
                              << "";
        QTest::newRow("q2 1") << "q2" << 0 << "mq_stress"
                              << "Stress: from very relaxed / calm / composed / comfortable (-5) "
                                 "to very nervous / tense / anxious / stressed (+5)."
                              << "Range" << none << range(-5, 5)
                              << list({"very relaxed", "very nervous"}) << ""
                              << "";
        QTest::newRow("q2 2") << "q2" << 1 << "mq_arousal"
                              << "Arousal: from very sluggish / tired / sleepy / dull (-5) to "
                                 "very active / energetic / alert / bright (+5)."
                              << "Range" << none << range(-5, 5)
                              << list({"very sluggish", "very active"}) << ""
                              << "";
        QTest::newRow("q3 1") << "q3" << 0 << "interv_attractive"
                              << "Participating in this program is attractive to me."
                              << "Range" << none << range(1, 5)
                              << list({"strongly disagree", "strongly agree"}) << ""
                              << "";
        QTest::newRow("q3 2") << "q3" << 1 << "demog_age"
                              << "What is your age?"
                              << "Range" << none << range(16, 80) << list({"16", "80"}) << ""
                              << "";
    }
    // Built-in questions must leave stem, section and both info fields unset. Options take one of
    // three cases by the QVariant's type: a string list is compared whole, any other valid value
    // means the 18 emoji, and an invalid value means no options.
    void builtInQuestions() {
        QFETCH(QString, tableName);
        QFETCH(int, index);
        QFETCH(QString, id);
        QFETCH(QString, text);
        QFETCH(QString, answerType);
        QFETCH(QVariant, options);
        QFETCH(QVariant, range);
        QFETCH(QVariant, labels);
        QFETCH(QString, dependsOn);
        QFETCH(QString, dependsEquals);

        const Question& q = table(tableName).at(index);
        QCOMPARE(q.id, id);
        QCOMPARE(q.questionText, text);
        QCOMPARE(q.answerType, std::optional(answerType));
        QVERIFY(!q.questionStem && !q.section && !q.additionalInfoTitle && !q.additionalInfoText);
        if (options.typeId() == QMetaType::QStringList) {
            QCOMPARE(q.answerOptions, std::optional(options.toStringList()));
        } else if (options.isValid()) {
            QCOMPARE(q.answerOptions->size(), 18); // the emoji, checked below
        } else {
            QVERIFY(!q.answerOptions);
        }
        if (range.isValid()) {
            const auto bounds = range.value<QList<double>>();
            QVERIFY(q.answerRange);
            QCOMPARE(q.answerRange->lowerBound(), bounds[0]);
            QCOMPARE(q.answerRange->upperBound(), bounds[1]);
        } else {
            QVERIFY(!q.answerRange);
        }
        QCOMPARE(q.rangeLabels.has_value(), labels.isValid());
        if (labels.isValid()) {
            QCOMPARE(*q.rangeLabels, labels.toStringList());
        }
        if (dependsOn.isEmpty()) {
            QVERIFY(q.dependencies.isEmpty());
        } else {
            QCOMPARE(q.dependencies.size(), 1);
            QCOMPARE(q.dependencies[0].questionId, dependsOn);
            // Each built-in dependency is a single equals condition on another question's answer.
            QVERIFY(q.dependencies[0].condition ==
                    QuestionDependencyCondition::equals(dependsEquals));
        }
    }

    // Each entry is the code-point sequence of one option, in order. One option is two code points
    // long, so options are compared as UCS-4 lists rather than by character count.
    void emojiOptions() {
        const QList<QList<uint>> codePoints{
            {0x1F642}, {0x1F60E}, {0x1F929}, {0x1F60A}, {0x1F607},        {0x1F913},
            {0x1F9E0}, {0x1F31F}, {0x1F525}, {0x1F308}, {0x1F3A4},        {0x1F3A7},
            {0x1F3A8}, {0x1F680}, {0x1F33B}, {0x1F340}, {0x26A1, 0xFE0F}, {0x1F499},
        };
        const QStringList options = *Question::builtInIntake().at(6).answerOptions;
        QCOMPARE(options.size(), codePoints.size());
        for (qsizetype i = 0; i < options.size(); ++i) {
            QCOMPARE(options[i].toUcs4(), codePoints[i]);
        }
    }

    // Every optional text field maps across to its Question counterpart, and the type becomes its
    // lowercase hyphenated text, e.g. multiChoiceOpen as 'multi-choice-open'. Dependencies are
    // kept as they are. A source with no range gives no answerRange.
    void conversion() {
        QuestionnaireQuestion source;
        source.id = "s1";
        source.text = "How?";
        source.stem = "Stem";
        source.infoTitle = "Info title";
        source.infoBody = "Info body";
        source.validation = "required";
        source.section = "stress";
        source.notes = "notes";
        source.type = QuestionnaireQuestionType::multiChoiceOpen;
        source.rangeLabels = QuestionnaireRangeLabel{"a", "b"};
        source.options = QStringList{"x", "y"};
        source.dependencies = QList<QuestionnaireDependency>{
            {"q", QuestionnaireDependencyCondition::containsAny({"x"})},
            {"r", QuestionnaireDependencyCondition::notEquals("y")}};
        source.answerFields = QuestionnaireTextMap{{"k", "v"}};

        const Question q = Question::fromQuestionnaireQuestion(source);
        QCOMPARE(q.id, QStringLiteral("s1"));
        QCOMPARE(q.questionText, QStringLiteral("How?"));
        QCOMPARE(q.questionStem, source.stem);
        QCOMPARE(q.section, source.section);
        QCOMPARE(q.additionalInfoText, source.infoBody);
        QCOMPARE(q.additionalInfoTitle, source.infoTitle);
        QCOMPARE(q.answerType, std::optional<QString>("multi-choice-open"));
        QVERIFY(!q.answerRange);
        QCOMPARE(q.rangeLabels, std::optional(QStringList{"a", "b"}));
        QCOMPARE(q.answerOptions, source.options);
        QVERIFY(q.dependencies == *source.dependencies);

        // A bare section header keeps its type text but gets no options, labels, stem or
        // dependencies.
        QuestionnaireQuestion bare = documentQuestion("bare");
        bare.type = QuestionnaireQuestionType::sectionHeader;
        const Question plain = Question::fromQuestionnaireQuestion(bare);
        QCOMPARE(plain.answerType, std::optional<QString>("section-header"));
        QVERIFY(!plain.answerOptions && !plain.rangeLabels && !plain.questionStem);
        QVERIFY(plain.dependencies.isEmpty());

        // An empty options list stays present and empty rather than becoming absent.
        bare.options = QStringList{};
        QCOMPARE(Question::fromQuestionnaireQuestion(bare).answerOptions,
                 std::optional(QStringList{}));
    }

    // A range converts only from exactly two finite numbers with the lower not above the upper, so
    // {3, 3} is a one-point range. Reversed, NaN, infinite, too short or too long lists give no
    // range.
    void conversionOfRanges_data() {
        QTest::addColumn<QList<double>>("range");
        QTest::addColumn<bool>("hasRange");
        QTest::newRow("0 to 10") << QList<double>{0, 10} << true;
        QTest::newRow("-5 to 5") << QList<double>{-5, 5} << true;
        QTest::newRow("one point") << QList<double>{3, 3} << true;
        QTest::newRow("three numbers") << QList<double>{0, 5, 10} << false;
        QTest::newRow("one number") << QList<double>{3} << false;
        QTest::newRow("none") << QList<double>{} << false;
        QTest::newRow("reversed") << QList<double>{10, 0} << false;
        QTest::newRow("not a number") << QList<double>{qQNaN(), 5} << false;
        QTest::newRow("infinite") << QList<double>{0, qInf()} << false;
    }
    void conversionOfRanges() {
        QFETCH(QList<double>, range);
        QFETCH(bool, hasRange);
        QuestionnaireQuestion source = documentQuestion("r");
        source.range = range;
        const Question q = Question::fromQuestionnaireQuestion(source);
        QCOMPARE(q.answerRange.has_value(), hasRange);
        if (hasRange) {
            QCOMPARE(q.answerRange->lowerBound(), range[0]);
            QCOMPARE(q.answerRange->upperBound(), range[1]);
        }
    }

    // Parsing trims whitespace and ignores case, e.g. ' Range\n' and 'MULTI-CHOICE'.
    // section-header, textblock, unknown, empty and absent text all map to open.
    void answerTypes_data() {
        QTest::addColumn<QVariant>("text"); // invalid: absent
        QTest::addColumn<QuestionnaireQuestionType>("type");
        QTest::newRow("padded Range") << QVariant(" Range\n") << QuestionnaireQuestionType::range;
        QTest::newRow("Constrained-choice")
            << QVariant("Constrained-choice") << QuestionnaireQuestionType::constrainedChoice;
        QTest::newRow("constrained-choice-open")
            << QVariant("constrained-choice-open")
            << QuestionnaireQuestionType::constrainedChoiceOpen;
        QTest::newRow("MULTI-CHOICE")
            << QVariant("MULTI-CHOICE") << QuestionnaireQuestionType::multiChoice;
        QTest::newRow("multi-choice-open")
            << QVariant("multi-choice-open") << QuestionnaireQuestionType::multiChoiceOpen;
        QTest::newRow("Camera") << QVariant("Camera") << QuestionnaireQuestionType::camera;
        QTest::newRow("Open") << QVariant("Open") << QuestionnaireQuestionType::open;
        QTest::newRow("section-header")
            << QVariant("section-header") << QuestionnaireQuestionType::open;
        QTest::newRow("textblock") << QVariant("textblock") << QuestionnaireQuestionType::open;
        QTest::newRow("unknown") << QVariant("slider") << QuestionnaireQuestionType::open;
        QTest::newRow("empty") << QVariant("") << QuestionnaireQuestionType::open;
        QTest::newRow("absent") << QVariant() << QuestionnaireQuestionType::open;
    }
    void answerTypes() {
        QFETCH(QVariant, text);
        QFETCH(QuestionnaireQuestionType, type);
        const auto answerType = text.isValid() ? std::optional(text.toString()) : std::nullopt;
        QCOMPARE(questionnaireQuestionType::fromAnswerType(answerType), type);
    }

    // Answers are trimmed before comparing, but condition values are not, and comparison is
    // case-sensitive. containsAny holds when the answer contains any value as a substring: photoNo
    // contains 'No', while 'well, no' does not.
    void dependencyTest_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QVariant>("answer"); // invalid: absent
        QTest::addColumn<bool>("satisfied");
        const int equals = int(QuestionDependencyCondition::Kind::equals);
        const int notEquals = int(QuestionDependencyCondition::Kind::notEquals);
        const int containsAny = int(QuestionDependencyCondition::Kind::containsAny);
        QTest::newRow("equals, padded answer")
            << equals << QStringList{photoYes} << QVariant("  " + photoYes + "\n") << true;
        QTest::newRow("equals, other case")
            << equals << QStringList{photoYes} << QVariant("yes, they're ok with it") << false;
        QTest::newRow("equals, value not trimmed")
            << equals << QStringList{" Yes"} << QVariant("Yes") << false;
        QTest::newRow("notEquals, other")
            << notEquals << QStringList{"Yes"} << QVariant("No") << true;
        QTest::newRow("notEquals, same")
            << notEquals << QStringList{"Yes"} << QVariant(" Yes ") << false;
        QTest::newRow("containsAny, inside")
            << containsAny << QStringList{"Yes", "No"} << QVariant(photoNo) << true;
        QTest::newRow("containsAny, lowercase")
            << containsAny << QStringList{"Yes", "No"} << QVariant("well, no") << false;
        QTest::newRow("containsAny, empty list")
            << containsAny << QStringList{} << QVariant("No") << false;
        // For every kind, an absent, blank or empty answer never satisfies, even against an empty
        // value, so notEquals does not pass on an unanswered question.
        for (const auto& [name, kind] :
             {std::pair{"equals", equals}, std::pair{"notEquals", notEquals},
              std::pair{"containsAny", containsAny}}) {
            QTest::addRow("%s, absent answer", name)
                << kind << QStringList{"x"} << QVariant() << false;
            QTest::addRow("%s, blank answer", name)
                << kind << QStringList{"x"} << QVariant(" \n\t ") << false;
            QTest::addRow("%s, empty answer vs empty value", name)
                << kind << QStringList{""} << QVariant("") << false;
        }
    }
    void dependencyTest() {
        QFETCH(int, kind);
        QFETCH(QStringList, values);
        QFETCH(QVariant, answer);
        QFETCH(bool, satisfied);
        QuestionDependencyCondition condition;
        // Rebuilds the condition from the kind number. equals and notEquals use only the first
        // value, and value(0) gives an empty string when the list is empty.
        switch (QuestionDependencyCondition::Kind(kind)) {
        case QuestionDependencyCondition::Kind::equals:
            condition = QuestionDependencyCondition::equals(values.value(0));
            break;
        case QuestionDependencyCondition::Kind::notEquals:
            condition = QuestionDependencyCondition::notEquals(values.value(0));
            break;
        case QuestionDependencyCondition::Kind::containsAny:
            condition = QuestionDependencyCondition::containsAny(values);
            break;
        }
        const auto text = answer.isValid() ? std::optional(answer.toString()) : std::nullopt;
        QCOMPARE(condition.isSatisfied(text), satisfied);
    }

    // The popup id joins the question id and the raw, untrimmed info title with '-'; when there is
    // no title, the question text is used instead. The popup title and message are trimmed.
    void infoPopup() {
        Question q = Question::builtInIntake().at(1);
        q.additionalInfoTitle = "  About ids \n";
        q.additionalInfoText = "\n The code on the form.  ";
        QVERIFY(q.hasAdditionalInfo());
        const auto popup = QuestionInfoPopup::forQuestion(q);
        QCOMPARE(popup.id, QStringLiteral("intake_participant_id-  About ids \n"));
        QCOMPARE(popup.title, QStringLiteral("About ids"));
        QCOMPARE(popup.message, QStringLiteral("The code on the form."));

        q.additionalInfoTitle.reset();
        q.additionalInfoText = " \n\t ";
        // Blank text with no title leaves hasAdditionalInfo false, and the popup falls back to
        // 'More information:' with an empty message.
        QVERIFY(!q.hasAdditionalInfo());
        const auto untitled = QuestionInfoPopup::forQuestion(q);
        QCOMPARE(untitled.id,
                 QStringLiteral("intake_participant_id-What is their participant id?"));
        QCOMPARE(untitled.title, QStringLiteral("More information:"));
        QCOMPARE(untitled.message, QString(""));

        q.additionalInfoTitle = "   ";
        q.additionalInfoText.reset();
        QVERIFY(!q.hasAdditionalInfo());
        QCOMPARE(QuestionInfoPopup::forQuestion(q).title, QStringLiteral("More information:"));
        // A title that is present but blank also counts as no info and shows the fallback title,
        // yet it still goes into the id as it stands.
        QCOMPARE(QuestionInfoPopup::forQuestion(q).id, QStringLiteral("intake_participant_id-   "));
    }

    void slotQuestions() {
        TestEnvironment env;
        QuestionnaireCacheStore cache;
        cache.setActiveLanguage("en");
        using questionnaireSlot::questions;
        // With nothing cached, every slot gives its built-in list.
        QCOMPARE(questions(QuestionnaireSlot::q0, cache), Question::builtInIntake());
        QCOMPARE(questions(QuestionnaireSlot::q1, cache), Question::builtInSession1Fallback());
        QCOMPARE(questions(QuestionnaireSlot::q2, cache), Question::builtInSession2Fallback());
        QCOMPARE(questions(QuestionnaireSlot::q3, cache), Question::builtInSession3Fallback());

        // A merged English q1 with five questions replaces the fallback, converted by
        // fromQuestionnaireQuestions in document order with its 'range' type text.
        cache.merge(documentWith("en", "q1", 5));
        const auto q1 = questions(QuestionnaireSlot::q1, cache);
        QCOMPARE(q1.size(), 5);
        QCOMPARE(q1, Question::fromQuestionnaireQuestions(cache.questions("q1", {})));
        QCOMPARE(q1[4].id, QStringLiteral("en_q1_4"));
        QCOMPARE(q1[4].answerType, std::optional<QString>("range"));

        // An empty cached slot is never an empty questionnaire.
        cache.merge(documentWith("en", "q2", 0));
        QCOMPARE(questions(QuestionnaireSlot::q2, cache), Question::builtInSession2Fallback());

        // The intake is always the built-in one.
        cache.merge(documentWith("en", "q0", 3));
        QCOMPARE(questions(QuestionnaireSlot::q0, cache), Question::builtInIntake());

        // Each call reads the cache anew: the language decides.
        cache.merge(documentWith("nl", "q1", 2));
        cache.setActiveLanguage("nl");
        QCOMPARE(questions(QuestionnaireSlot::q1, cache).size(), 2);
        // A language with nothing merged makes a slot fall back to its built-in list.
        cache.setActiveLanguage("de");
        QCOMPARE(questions(QuestionnaireSlot::q3, cache), Question::builtInSession3Fallback());
    }

    // make returns a range only for ordered, finite bounds: equal bounds count as ordered, while
    // reversed bounds, NaN and an infinite bound are refused.
    void closedRangeRefusesUnorderedOrUnboundedBounds() {
        QVERIFY(ClosedRange::make(-5, 5));
        QVERIFY(ClosedRange::make(2, 2));
        QVERIFY(!ClosedRange::make(5, -5));
        QVERIFY(!ClosedRange::make(qQNaN(), 1));
        QVERIFY(!ClosedRange::make(-qInf(), 1));
    }
};

// Runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestQuestions)
#include "tst_questions.moc"
