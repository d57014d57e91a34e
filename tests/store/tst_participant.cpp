/*
 * Qt Test cases for `Participant` and the helpers it relies on: phase raw values and stage words,
 * the display code, picture storage, study-info provisioning status parsing and canonical UUID
 * text. Each slot builds its own fresh `Participant`, so no state carries over between tests.
 * Data-driven checks pair an `_data` slot, which fills a row table, with a slot of the same name
 * that `QFETCH`es each row.
 */
#include "protocol/StudyInfoProvisioningStatus.h"
#include "store/Participant.h"
#include "store/Phase.h"
#include "store/UuidText.h"

#include <QBuffer>
#include <QSignalSpy>
#include <QtTest>

class TestParticipant : public QObject {
    Q_OBJECT
private slots:
    // Checks that the constructor's id, name and emoji read back unchanged. Every optional field
    // starts empty, and the phase starts as onboarding, whose stored text is "preparation".
    void newParticipantStartsInOnboardingWithNothingSet() {
        const QUuid id = QUuid::createUuid();
        const QColor blue = Participant::blue();
        Participant p(id, "Ada", blue, QStringLiteral(" 🦊 "));
        QCOMPARE(p.id(), id);
        QCOMPARE(p.name(), QStringLiteral("Ada"));
        QCOMPARE(p.emoji(), std::optional<QString>(" 🦊 "));
        QCOMPARE(p.phase(), Phase::onboarding);
        QCOMPARE(p.currentPhase(), QStringLiteral("preparation"));
        QVERIFY(!p.participantCode());
        QVERIFY(!p.pictureData());
        QVERIFY(!p.deviceID());
        QVERIFY(!p.queuePosition());
        QVERIFY(!p.latestKorvixQuestionnaireSlotRaw());
        QVERIFY(!p.activeKorvixQuestionnaireSlotRaw());
        QVERIFY(!p.electrodeDistanceCm());
        QVERIFY(!p.phaseEnteredAtMs());
        QVERIFY(!p.presentationStartedAtMs());
        QVERIFY(!p.recoveryTimerStartedAtMs());
        QVERIFY(!p.studyInfoReadinessProvisioningStatusRaw());
        QVERIFY(!p.studyInfoReadinessCanStartRecording());
        QVERIFY(!p.studyInfoReadinessVerifiedAtMs());
        QVERIFY(!p.questionnaire0() && !p.questionnaire1() && !p.questionnaire2() &&
                !p.questionnaire3() && !p.questionnaire4());
        // Each colour getter returns the matching float channel of the QColor widened to double;
        // for the blue colour this gives blue 1.0 and opacity 1.0.
        QCOMPARE(p.colorRed(), double(blue.redF()));
        QCOMPARE(p.colorGreen(), double(blue.greenF()));
        QCOMPARE(p.colorBlue(), 1.0);
        QCOMPARE(p.colorOpacity(), 1.0);
        QCOMPARE(p.color(), blue);
        QVERIFY(!p.modelContext());
        // QML sees "none" as an empty value.
        QVERIFY(p.property("deviceID").isNull());
        // The emoji property keeps its surrounding spaces; nothing trims it.
        QCOMPARE(p.property("emoji").toString(), QStringLiteral(" 🦊 "));
    }

    // An invalid QColor reads as zero in all four channels, opacity included. An HSV colour is
    // converted first, so hue 0 with full saturation and value reads as red 1.0 and blue 0.0.
    void colourWithoutComponentsGivesZeros() {
        Participant p(QUuid::createUuid(), "", QColor(), std::nullopt);
        QCOMPARE(p.colorRed(), 0.0);
        QCOMPARE(p.colorGreen(), 0.0);
        QCOMPARE(p.colorBlue(), 0.0);
        QCOMPARE(p.colorOpacity(), 0.0);
        Participant hsv(QUuid::createUuid(), "", QColor::fromHsv(0, 255, 255), std::nullopt);
        QCOMPARE(hsv.colorRed(), 1.0);
        QCOMPARE(hsv.colorBlue(), 0.0);
    }

    // Only the five exact stored strings map to their phase. Case changes, stage words,
    // surrounding blanks and empty text all fall back to onboarding. Anticipation's stored text is
    // "acclimation", so the word "anticipation" is not accepted here.
    void storedPhaseText_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<Phase>("phase");
        QTest::newRow("preparation") << "preparation" << Phase::onboarding;
        QTest::newRow("acclimation") << "acclimation" << Phase::anticipation;
        QTest::newRow("active") << "active" << Phase::presentation;
        QTest::newRow("cooldown") << "cooldown" << Phase::cooldown;
        QTest::newRow("offboarding") << "offboarding" << Phase::offboarding;
        QTest::newRow("capital first letter") << "Cooldown" << Phase::onboarding;
        QTest::newRow("stage word") << "prep" << Phase::onboarding;
        QTest::newRow("anticipation is no raw value") << "anticipation" << Phase::onboarding;
        QTest::newRow("blank around") << " active" << Phase::onboarding;
        QTest::newRow("empty") << "" << Phase::onboarding;
    }
    void storedPhaseText() {
        QFETCH(QString, stored);
        QFETCH(Phase, phase);
        Participant p(QUuid::createUuid(), "", Participant::blue(), std::nullopt);
        p.setCurrentPhase(stored);
        // The spy is attached after the setter, so it counts only writes made by the reads and by
        // `setPhase` below.
        QSignalSpy writes(&p, &Participant::currentPhaseChanged);
        QCOMPARE(p.phase(), phase);
        QCOMPARE(p.currentPhase(), stored); // reading writes nothing back
        QCOMPARE(writes.size(), 0);
        // `setPhase` rewrites the text to the canonical raw value and emits exactly once. It still
        // emits in the "preparation" row, where the text does not change.
        p.setPhase(phase);
        QCOMPARE(p.currentPhase(), phase::rawValue(phase));
        QCOMPARE(writes.size(), 1);
    }

    // Both mappings round-trip for all five phases. `fromRawValue` is case-sensitive and rejects
    // the stage word "anticipation".
    void rawValuesAreExact() {
        QCOMPARE(phase::rawValue(Phase::anticipation), QStringLiteral("acclimation"));
        QCOMPARE(phase::fromRawValue("acclimation"), std::optional(Phase::anticipation));
        QVERIFY(!phase::fromRawValue("Acclimation"));
        QVERIFY(!phase::fromRawValue("anticipation"));
        QCOMPARE(phase::allCases.size(), std::size_t(5));
        for (Phase phase : phase::allCases) {
            QCOMPARE(phase::fromRawValue(phase::rawValue(phase)), std::optional(phase));
            QCOMPARE(phase::fromKorvixStage(phase::korvixStage(phase)), std::optional(phase));
        }
    }

    // In `allCases` order, outgoing stage words match the raw values except for anticipation,
    // which is sent as "anticipation" rather than "acclimation".
    void outgoingStageWords() {
        QStringList words;
        for (Phase phase : phase::allCases) {
            words.append(phase::korvixStage(phase));
        }
        QCOMPARE(words,
                 (QStringList{"preparation", "anticipation", "active", "cooldown", "offboarding"}));
    }

    // Incoming stage words are trimmed, including line ends, and matched case-insensitively
    // against several synonyms per phase. Hyphenated, inflected or space-separated variants and
    // blank text give no phase. The ints are the enum's underlying values, from 0 for onboarding
    // up to 4 for offboarding.
    void korvixStageWords_data() {
        QTest::addColumn<QString>("word");
        QTest::addColumn<int>("phase"); // -1: no phase
        const auto row = [](const char* word, int phase) {
            QTest::newRow(word) << QString::fromUtf8(word) << phase;
        };
        row("preparation", 0);
        row("prep", 0);
        row("prepare", 0);
        row("clear", 0);
        row("none", 0);
        row("anticipation", 1);
        row("anticipate", 1);
        row("acclimation", 1);
        row("acclimate", 1);
        row("queue", 1);
        row("  QUEUED ", 1);
        // Added with `newRow` directly so the row gets a readable name instead of one containing
        // control characters.
        QTest::newRow("line ends around") << QStringLiteral("\r\nqueued\n") << 1;
        row("active", 2);
        row("main", 2);
        row("  MAIN_STAGE  ", 2);
        row("stage", 2);
        row("performing", 2);
        row("recovery", 3);
        row("recover", 3);
        row("move_recovery", 3);
        row("cooldown", 3);
        row("cool_down", 3);
        row("offboarding", 4);
        row("offboard", 4);
        row("offboarding_stage", 4);
        row("complete", 4);
        row("finished", 4);
        row("DONE", 4);
        row("move_offboarding", 4);
        row("cool-down", -1);
        row("recovering", -1);
        row("main stage", -1);
        row("", -1);
        row("   ", -1);
    }
    void korvixStageWords() {
        QFETCH(QString, word);
        QFETCH(int, phase);
        const auto mapped = phase::fromKorvixStage(word);
        QCOMPARE(mapped ? int(*mapped) : -1, phase);
    }

    // The display code is the participant code trimmed, with its case kept. A blank, empty or
    // absent code falls back to the id written in upper case with hyphens and no braces.
    void displayCode_data() {
        QTest::addColumn<std::optional<QString>>("code");
        QTest::addColumn<QString>("expected"); // "UUID": the upper-case id
        QTest::newRow("trimmed") << std::optional<QString>(" P07\n") << "P07";
        QTest::newRow("case kept") << std::optional<QString>("p07") << "p07";
        QTest::newRow("blank") << std::optional<QString>("   ") << "UUID";
        QTest::newRow("empty") << std::optional<QString>("") << "UUID";
        QTest::newRow("none") << std::optional<QString>() << "UUID";
    }
    void displayCode() {
        QFETCH(std::optional<QString>, code);
        QFETCH(QString, expected);
        const QUuid id = QUuid::fromString(QStringLiteral("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"));
        Participant p(id, "Ada", Participant::blue(), std::nullopt);
        p.setParticipantCode(code);
        // The "UUID" sentinel in the table is swapped here for the upper-case text of the fixed
        // id.
        QCOMPARE(p.displayCode(), expected == "UUID"
                                      ? QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F")
                                      : expected);
    }

    // `setPicture` stores JPEG bytes at quality 80, byte-identical to `QImage::save` with the same
    // format and quality, and `picture()` decodes them back at the original size. A null image
    // clears the data, and bytes that do not decode give a null image.
    void pictureIsStoredAsJpegOfQuality80() {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(QColor(200, 40, 90));
        Participant p(QUuid::createUuid(), "", Participant::blue(), std::nullopt);
        p.setPicture(image);
        QVERIFY(p.pictureData());
        QByteArray expected;
        QBuffer buffer(&expected);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(image.save(&buffer, "JPEG", 80));
        QCOMPARE(*p.pictureData(), expected);
        QCOMPARE(p.picture().size(), QSize(40, 30));

        p.setPicture(QImage());
        QVERIFY(!p.pictureData());
        QVERIFY(p.picture().isNull());
        p.setPictureData(QByteArray("no image at all"));
        QVERIFY(p.picture().isNull());
    }

    // `fromRawText` trims and then needs an exact lower-case word. Capitalised, empty, absent or
    // "unknown" text gives no status.
    void provisioningStatus_data() {
        QTest::addColumn<std::optional<QString>>("text");
        QTest::addColumn<int>("status"); // -1: none
        using S = StudyInfoProvisioningStatus;
        QTest::newRow("verified trimmed")
            << std::optional<QString>(" verified\n") << int(S::verified);
        QTest::newRow("Verified") << std::optional<QString>("Verified") << -1;
        QTest::newRow("empty") << std::optional<QString>("") << -1;
        QTest::newRow("none") << std::optional<QString>() << -1;
        QTest::newRow("complete_unassigned")
            << std::optional<QString>("complete_unassigned") << int(S::completeUnassigned);
        QTest::newRow("ready_to_send")
            << std::optional<QString>("ready_to_send") << int(S::readyToSend);
        QTest::newRow("incomplete") << std::optional<QString>("incomplete") << int(S::incomplete);
        QTest::newRow("sending") << std::optional<QString>("sending") << int(S::sending);
        QTest::newRow("stale") << std::optional<QString>("stale") << int(S::stale);
        QTest::newRow("failed") << std::optional<QString>("failed") << int(S::failed);
        QTest::newRow("unknown") << std::optional<QString>("unknown") << -1;
    }
    void provisioningStatus() {
        QFETCH(std::optional<QString>, text);
        QFETCH(int, status);
        const auto parsed = studyInfoProvisioningStatus::fromRawText(text);
        QCOMPARE(parsed ? int(*parsed) : -1, status);
        if (parsed) {
            // For every accepted row, `rawValue` reproduces the trimmed input, so parsing
            // round-trips.
            QCOMPARE(studyInfoProvisioningStatus::rawValue(*parsed), text->trimmed());
        }
    }

    // Only the 36-character hyphenated hex form is accepted, in either letter case. Braces,
    // missing hyphens, padding, a non-hex character or a short number are all rejected.
    void canonicalUuidText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("upper") << "E621E1F8-C36C-495A-93FC-0C247A3E6E5F" << true;
        QTest::newRow("lower") << "e621e1f8-c36c-495a-93fc-0c247a3e6e5f" << true;
        QTest::newRow("braces") << "{e621e1f8-c36c-495a-93fc-0c247a3e6e5f}" << false;
        QTest::newRow("no hyphens") << "e621e1f8c36c495a93fc0c247a3e6e5f" << false;
        QTest::newRow("blank around") << " e621e1f8-c36c-495a-93fc-0c247a3e6e5f" << false;
        QTest::newRow("not hex") << "g621e1f8-c36c-495a-93fc-0c247a3e6e5f" << false;
        QTest::newRow("number") << "12" << false;
    }
    void canonicalUuidText() {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QCOMPARE(uuidFromCanonicalText(text).has_value(), accepted);
    }
};

QTEST_GUILESS_MAIN(TestParticipant)
#include "tst_participant.moc"
