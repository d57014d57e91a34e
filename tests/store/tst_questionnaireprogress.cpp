/*
 * Table-driven Qt tests of a Participant's questionnaire progress. They cover the completed count
 * and next due slot derived from device, code, mirrored latest slot text, linked answer sets and
 * phase. They also cover whether a questionnaire payload belongs to the participant, how payloads
 * and status projections change the mirrored latest and active slot texts, how a reset clears
 * them, and which linked sets are reported unsent. Each test builds a fresh Participant with a
 * fixed id, sets its state through setters, and compares getters, return values and signal counts
 * with the row's expected columns. Each _data slot feeds rows to the slot of the same name, so its
 * column names and types must match the QFETCH calls there.
 */
#include "store/Answers.h"
#include "store/Participant.h"

#include <QSignalSpy>
#include <QtTest>
#include <array>

using OptionalText = std::optional<QString>;
using OptionalInt = std::optional<qint64>;

namespace {

// Fixed participant id. The ownership rows spell this same UUID in upper and lower case, so
// changing it means changing the upper-case text in ownership_data too.
const QUuid participantId =
    QUuid::fromString(QStringLiteral("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"));

// Maps an absent slot to -1 so the due column can hold plain ints; a present slot becomes its
// number, e.g. q3 gives 3.
int slotNumber(const std::optional<QuestionnaireSlot>& slot) {
    return slot ? questionnaireSlot::number(*slot) : -1;
}

} // namespace

// Qt Test runs each private slot as a test, once per row of the matching _data slot when one
// exists, fetching the columns by name and type.
class TestQuestionnaireProgress : public QObject {
    Q_OBJECT
private slots:
    // Columns: device id, participant code, mirrored latest slot text, linked slot numbers 0 to 4
    // and phase, then the expected completed count and due slot number.
    void completedCountAndDueSlot_data() {
        QTest::addColumn<OptionalInt>("device");
        QTest::addColumn<OptionalText>("code");
        QTest::addColumn<OptionalText>("latest");
        QTest::addColumn<QList<int>>("linked");
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("due"); // -1: nothing due
        const OptionalInt noDevice;
        const OptionalText none;
        // With a device the count follows the mirrored latest text, q2 giving 2. Anticipation
        // after q2 expects nothing due, while cooldown after q2 expects q3.
        QTest::newRow("device, q2 done, anticipation")
            << OptionalInt(4) << none << OptionalText("q2") << QList<int>{} << Phase::anticipation
            << 2 << -1;
        QTest::newRow("device, q2 done, cooldown") << OptionalInt(4) << none << OptionalText("q2")
                                                   << QList<int>{} << Phase::cooldown << 2 << 3;
        // A code that is present but empty still keeps the linked sets from counting. With no
        // mirror text the count is 0 although q1 and q2 are linked, and onboarding then has q1
        // due.
        QTest::newRow("empty code counts by the mirror")
            << noDevice << OptionalText("") << none << QList<int>{1, 2} << Phase::onboarding << 0
            << 1;
        // Device, code and mirror q3 give 3 even with the fifth slot linked, and cooldown after 3
        // has nothing due.
        QTest::newRow("host-linked counts at most 3")
            << OptionalInt(4) << OptionalText("P1") << OptionalText("q3") << QList<int>{4}
            << Phase::cooldown << 3 << -1;
        // Mirror text that names no slot counts as 0, so onboarding has q1 due.
        QTest::newRow("unreadable mirror counts 0")
            << OptionalInt(4) << none << OptionalText("later") << QList<int>{} << Phase::onboarding
            << 0 << 1;
        // Without device or code the linked sets decide and the mirror text q1 is ignored: linking
        // q4 alone gives 4.
        QTest::newRow("local, only q4 linked") << noDevice << none << OptionalText("q1")
                                               << QList<int>{4} << Phase::onboarding << 4 << -1;
        // A linked intake set alone counts 0, leaving q1 due in onboarding.
        QTest::newRow("local, only q0 linked")
            << noDevice << none << none << QList<int>{0} << Phase::onboarding << 0 << 1;
        QTest::newRow("local, q1 and q3 linked")
            << noDevice << none << none << QList<int>{1, 3} << Phase::anticipation << 3 << -1;
        // The same count of 1 yields q2 due in anticipation but nothing in onboarding, as the next
        // row shows.
        QTest::newRow("local, q1 linked, anticipation")
            << noDevice << none << none << QList<int>{1} << Phase::anticipation << 1 << 2;
        QTest::newRow("local, q1 linked, onboarding")
            << noDevice << none << none << QList<int>{1} << Phase::onboarding << 1 << -1;
        // Presentation and offboarding expect nothing due even with no progress at all.
        QTest::newRow("presentation has nothing due")
            << noDevice << none << none << QList<int>{} << Phase::presentation << 0 << -1;
        QTest::newRow("offboarding has nothing due")
            << noDevice << none << none << QList<int>{} << Phase::offboarding << 0 << -1;
    }
    void completedCountAndDueSlot() {
        QFETCH(OptionalInt, device);
        QFETCH(OptionalText, code);
        QFETCH(OptionalText, latest);
        QFETCH(QList<int>, linked);
        QFETCH(Phase, phase);
        QFETCH(int, count);
        QFETCH(int, due);
        Participant p(participantId, "Ada", Participant::blue(), std::nullopt);
        p.setDeviceID(device);
        p.setParticipantCode(code);
        p.setLatestKorvixQuestionnaireSlotRaw(latest);
        p.setPhase(phase);
        // Member-function pointers indexed by slot number, so each value in linked picks its
        // setter; the order must stay q0 to q4.
        const std::array setters{&Participant::setQuestionnaire0, &Participant::setQuestionnaire1,
                                 &Participant::setQuestionnaire2, &Participant::setQuestionnaire3,
                                 &Participant::setQuestionnaire4};
        // Each linked slot gets its own empty answer set with a fresh id; only the fact that a set
        // is linked matters here.
        for (int slot : linked) {
            (p.*setters[slot])(new Answers(QUuid::createUuid(), {}));
        }
        QCOMPARE(p.latestCompletedQuestionnaireNumber(), count);
        QCOMPARE(slotNumber(p.pendingQuestionnaireSlot()), due);
    }

    // Columns: payload participant id and name, participant code, the wearer id and name passed to
    // the check, and the expected result. The participant is named " Ada" with a leading space.
    void ownership_data() {
        QTest::addColumn<OptionalText>("payloadId");
        QTest::addColumn<OptionalText>("payloadName");
        QTest::addColumn<OptionalText>("code");
        QTest::addColumn<OptionalText>("wearerId");
        QTest::addColumn<OptionalText>("wearerName");
        QTest::addColumn<bool>("owned");
        const OptionalText none;
        const QString upper = QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
        // A payload id equal to the participant's UUID in upper-case text is owned. The same text
        // in lower case is not, unless the wearer id passed in repeats it.
        QTest::newRow("upper-case UUID")
            << OptionalText(upper) << none << none << none << none << true;
        QTest::newRow("lower-case UUID")
            << OptionalText(upper.toLower()) << none << none << none << none << false;
        QTest::newRow("lower-case UUID as wearer id")
            << OptionalText(upper.toLower()) << none << none << OptionalText(upper.toLower())
            << none << true;
        // Codes match after trimming spaces and newlines on both sides, but compare
        // case-sensitively, as the next row shows.
        QTest::newRow("participant code, both trimmed")
            << OptionalText(" P07 ") << none << OptionalText("P07\n") << none << none << true;
        QTest::newRow("code differs in case")
            << OptionalText("p07") << none << OptionalText("P07") << none << none << false;
        // A payload id may also match the wearer id, here after trimming the wearer id's leading
        // space.
        QTest::newRow("wearer id")
            << OptionalText("w-12") << none << none << OptionalText(" w-12") << none << true;
        // A non-blank payload id that matches nothing gives false, even though the payload name
        // matches the participant's trimmed name.
        QTest::newRow("an id decides before the name")
            << OptionalText("other") << OptionalText("Ada") << none << none << none << false;
        // A whitespace-only id counts as blank, so the name decides. " Ada " and " Ada" match only
        // once both are trimmed.
        QTest::newRow("name when the id is blank")
            << OptionalText("  ") << OptionalText(" Ada ") << none << none << none << true;
        // Without any payload id, the payload name is compared with the wearer name passed in.
        QTest::newRow("wearer name")
            << none << OptionalText("Bea") << none << none << OptionalText("Bea") << true;
        QTest::newRow("other name")
            << none << OptionalText("Bea") << none << none << OptionalText("Cleo") << false;
        // With neither payload id nor payload name the result is false, although code and wearer
        // name are set.
        QTest::newRow("nothing to tell")
            << none << none << OptionalText("P07") << none << OptionalText("Ada") << false;
    }
    void ownership() {
        QFETCH(OptionalText, payloadId);
        QFETCH(OptionalText, payloadName);
        QFETCH(OptionalText, code);
        QFETCH(OptionalText, wearerId);
        QFETCH(OptionalText, wearerName);
        QFETCH(bool, owned);
        Participant p(participantId, " Ada", Participant::blue(), std::nullopt);
        p.setParticipantCode(code);
        KorvixQuestionnairePayload payload;
        // Every row uses the same slot text, so only the identifying fields vary.
        payload.slot = "q1";
        payload.participantId = payloadId;
        payload.participantName = payloadName;
        QCOMPARE(p.ownsKorvixQuestionnaire(payload, wearerId, wearerName), owned);
    }

    // Columns: mirrored latest and active slot texts before; the payload's slot text, status word
    // and completion instant; whether the payload id matches the code; then the expected texts
    // after and the return value.
    void applyQuestionnaire_data() {
        QTest::addColumn<OptionalText>("latestBefore");
        QTest::addColumn<OptionalText>("activeBefore");
        QTest::addColumn<OptionalText>("slot");
        QTest::addColumn<OptionalText>("status");
        QTest::addColumn<OptionalInt>("completedAt");
        QTest::addColumn<bool>("ownedByCode");
        QTest::addColumn<OptionalText>("latestAfter");
        QTest::addColumn<OptionalText>("activeAfter");
        QTest::addColumn<bool>("changed");
        const OptionalText none;
        const OptionalInt never;
        // Wraps a Latin-1 literal as an optional text to keep the rows short.
        const auto q = [](const char* s) {
            return OptionalText(QString::fromLatin1(s));
        };
        // A completed q1 replaces q3 as latest, so the latest text can move to a lower slot.
        QTest::newRow("completed q1 replaces a later slot")
            << q("q3") << none << q("q1") << q("completed") << never << true << q("q1") << none
            << true;
        // Status words are matched after trimming and ignoring case: " Done " counts as completed
        // and clears the active slot it names.
        QTest::newRow("completed ends the active slot")
            << q("q1") << q("q2") << q("q2") << q(" Done ") << never << true << q("q2") << none
            << true;
        // "finished" also counts as completed; repeating the current latest returns false.
        QTest::newRow("completed again changes nothing")
            << q("q2") << none << q("q2") << q("finished") << never << true << q("q2") << none
            << false;
        // A completion clears the active text only when it names the same slot, so an active q3
        // survives a completed q2.
        QTest::newRow("completed leaves another active slot")
            << none << q("q3") << q("q2") << q("complete") << never << true << q("q2") << q("q3")
            << true;
        // The slot text "session 2" is read as q2, and "In_Progress" sets it active without
        // touching latest.
        QTest::newRow("in progress starts the active slot")
            << none << none << q("session 2") << q("In_Progress") << never << true << none
            << q("q2") << true;
        QTest::newRow("in progress again changes nothing")
            << none << q("q2") << q("q2") << q("busy") << never << true << none << q("q2") << false;
        // An unrecognised word with a completion instant updates latest but, unlike a completion
        // word, leaves the active q2. Without an instant nothing changes.
        QTest::newRow("other word with completion instant")
            << q("q1") << q("q2") << q("q2") << q("submitted") << OptionalInt(10) << true << q("q2")
            << q("q2") << true;
        QTest::newRow("other word without completion instant")
            << q("q1") << none << q("q2") << q("submitted") << never << true << q("q1") << none
            << false;
        QTest::newRow("absent word with completion instant, already latest")
            << q("q2") << none << q("q2") << none << OptionalInt(10) << true << q("q2") << none
            << false;
        // A slot text that names no slot, or a record whose id is not this participant's code,
        // returns false and changes nothing.
        QTest::newRow("slot that names nothing")
            << none << none << q("q9") << q("completed") << never << true << none << none << false;
        QTest::newRow("another participant's record")
            << none << none << q("q1") << q("completed") << never << false << none << none << false;
    }
    void applyQuestionnaire() {
        QFETCH(OptionalText, latestBefore);
        QFETCH(OptionalText, activeBefore);
        QFETCH(OptionalText, slot);
        QFETCH(OptionalText, status);
        QFETCH(OptionalInt, completedAt);
        QFETCH(bool, ownedByCode);
        QFETCH(OptionalText, latestAfter);
        QFETCH(OptionalText, activeAfter);
        QFETCH(bool, changed);
        Participant p(participantId, "Ada", Participant::blue(), std::nullopt);
        p.setParticipantCode("P07");
        p.setLatestKorvixQuestionnaireSlotRaw(latestBefore);
        p.setActiveKorvixQuestionnaireSlotRaw(activeBefore);
        KorvixQuestionnairePayload payload;
        payload.slot = slot;
        payload.status = status;
        payload.completedAtMs = completedAt;
        // "P07" equals the code set above and "P08" does not. No wearer details are passed, so the
        // code alone decides ownership.
        payload.participantId = ownedByCode ? "P07" : "P08";
        QCOMPARE(p.applyKorvixQuestionnaire(payload, std::nullopt, std::nullopt), changed);
        QCOMPARE(p.latestKorvixQuestionnaireSlotRaw(), latestAfter);
        QCOMPARE(p.activeKorvixQuestionnaireSlotRaw(), activeAfter);
    }

    void noPayloadChangesNothing() {
        Participant p(participantId, "Ada", Participant::blue(), std::nullopt);
        // Neither apply method changes anything when given no payload or projection, even with
        // wearer details supplied.
        QVERIFY(!p.applyKorvixQuestionnaire(std::nullopt, QString("w"), QString("Ada")));
        QVERIFY(!p.applyKorvixQuestionnaireStatus(std::nullopt));
    }

    // Columns: active text before, projection state and slot text, then the expected active text
    // after and the return value.
    void applyStatusProjection_data() {
        QTest::addColumn<OptionalText>("activeBefore");
        QTest::addColumn<KorvixQuestionnaireStatusState>("state");
        QTest::addColumn<QString>("slot");
        QTest::addColumn<OptionalText>("activeAfter");
        QTest::addColumn<bool>("changed");
        using State = KorvixQuestionnaireStatusState;
        const OptionalText none;
        QTest::newRow("in progress")
            << none << State::inProgress << "q1" << OptionalText("q1") << true;
        // "Q-1" is read as q1, so an in-progress projection for the slot already active returns
        // false.
        QTest::newRow("in progress again")
            << OptionalText("q1") << State::inProgress << "Q-1" << OptionalText("q1") << false;
        // Submitted and failed both clear the active text when their slot matches it; for another
        // slot nothing changes.
        QTest::newRow("submitted ends it")
            << OptionalText("q2") << State::submitted << "q2" << none << true;
        QTest::newRow("failed ends it")
            << OptionalText("q2") << State::failed << "q2" << none << true;
        QTest::newRow("failed for another slot")
            << OptionalText("q3") << State::failed << "q2" << OptionalText("q3") << false;
        QTest::newRow("slot that names nothing")
            << none << State::inProgress << "later" << none << false;
    }
    void applyStatusProjection() {
        QFETCH(OptionalText, activeBefore);
        QFETCH(KorvixQuestionnaireStatusState, state);
        QFETCH(QString, slot);
        QFETCH(OptionalText, activeAfter);
        QFETCH(bool, changed);
        Participant p(participantId, "Ada", Participant::blue(), std::nullopt);
        // Latest is set so the final check can show that no projection in these rows alters it.
        p.setLatestKorvixQuestionnaireSlotRaw("q1");
        p.setActiveKorvixQuestionnaireSlotRaw(activeBefore);
        KorvixQuestionnaireStatusProjection projection;
        projection.state = state;
        projection.slot = slot;
        QCOMPARE(p.applyKorvixQuestionnaireStatus(projection), changed);
        QCOMPARE(p.activeKorvixQuestionnaireSlotRaw(), activeAfter);
        QCOMPARE(p.latestKorvixQuestionnaireSlotRaw(), OptionalText("q1"));
    }

    void resetForgetsMirrorsAndOptionallyUnlinks() {
        Participant p(participantId, "Ada", Participant::blue(), std::nullopt);
        // Reset returns whether it changed anything. With false it clears only the mirrored texts
        // and keeps the linked sets; with true it also unlinks them.
        QVERIFY(!p.resetQuestionnaireState(true)); // nothing set

        auto* q0 = new Answers(QUuid::createUuid(), {});
        auto* q2 = new Answers(QUuid::createUuid(), {});
        p.setQuestionnaire0(q0);
        p.setQuestionnaire2(q2);
        p.setLatestKorvixQuestionnaireSlotRaw("q1");
        p.setActiveKorvixQuestionnaireSlotRaw("q2");
        QVERIFY(p.resetQuestionnaireState(false));
        QVERIFY(!p.latestKorvixQuestionnaireSlotRaw());
        QVERIFY(!p.activeKorvixQuestionnaireSlotRaw());
        QCOMPARE(p.questionnaire0(), q0);
        QCOMPARE(p.questionnaire2(), q2);
        // A second reset with the same flag finds nothing to clear and returns false.
        QVERIFY(!p.resetQuestionnaireState(false));

        // Unlinking counts as a change even after the mirrors were cleared.
        QVERIFY(p.resetQuestionnaireState(true));
        QVERIFY(!p.questionnaire0());
        QVERIFY(!p.questionnaire2());
        QVERIFY(!q2->isDeleted()); // unlinked, not deleted
        QVERIFY(!p.resetQuestionnaireState(true));
    }

    // The questionnaires whose answers Korvix has not taken: q1 to q3 linked with the mark, in
    // slot order; the intake's and the fifth slot's sets never count. They still count as done.
    void unsentQuestionnaires_data() {
        QTest::addColumn<QList<int>>("linked");
        QTest::addColumn<QList<int>>("marked");
        // Expected slot texts, as both the getter and the property return them.
        QTest::addColumn<QStringList>("unsent");
        QTest::newRow("nothing linked") << QList<int>{} << QList<int>{} << QStringList{};
        QTest::newRow("sent") << QList<int>{1, 2} << QList<int>{} << QStringList{};
        QTest::newRow("q1 not sent") << QList<int>{1} << QList<int>{1} << QStringList{"q1"};
        QTest::newRow("q3 and q1 not sent, q2 sent")
            << QList<int>{1, 2, 3} << QList<int>{3, 1} << QStringList{"q1", "q3"};
        QTest::newRow("intake and fifth slot never count")
            << QList<int>{0, 4} << QList<int>{0, 4} << QStringList{};
    }
    void unsentQuestionnaires() {
        QFETCH(QList<int>, linked);
        QFETCH(QList<int>, marked);
        QFETCH(QStringList, unsent);
        Participant p(participantId, QStringLiteral("Ada"), Participant::blue(), std::nullopt);
        const std::array<void (Participant::*)(Answers*), 5> link{
            &Participant::setQuestionnaire0, &Participant::setQuestionnaire1,
            &Participant::setQuestionnaire2, &Participant::setQuestionnaire3,
            &Participant::setQuestionnaire4};
        for (const int slot : linked) {
            auto* set = new Answers(QUuid::createUuid(), {});
            // The mark is set before linking, so the participant sees it at link time.
            set->setNotSentToKorvix(marked.contains(slot));
            (p.*link[std::size_t(slot)])(set);
        }
        QCOMPARE(p.unsentQuestionnaireSlotTexts(), unsent);
        // Reads the same list by name through Qt's property system.
        QCOMPARE(p.property("unsentQuestionnaireSlots").toStringList(), unsent);
    }

    // The participant tells when a linked set's mark changes, and when a set is linked or
    // unlinked; a set no longer linked is not followed.
    void unsentFollowsTheLinkedSets() {
        Participant p(participantId, QStringLiteral("Ada"), Participant::blue(), std::nullopt);
        // Counts unsentQuestionnairesChanged emissions; each step below expects an exact running
        // total.
        QSignalSpy changes(&p, &Participant::unsentQuestionnairesChanged);
        auto* first = new Answers(QUuid::createUuid(), {});
        first->setNotSentToKorvix(true);
        p.setQuestionnaire1(first);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(p.unsentQuestionnaireSlots(), QList<QuestionnaireSlot>{QuestionnaireSlot::q1});
        // Clearing the mark on the linked set emits through the participant.
        first->setNotSentToKorvix(false);
        QCOMPARE(changes.size(), 2);
        QVERIFY(p.unsentQuestionnaireSlots().isEmpty());
        p.setQuestionnaire1(first); // the same set again: no change
        QCOMPARE(changes.size(), 2);

        auto* second = new Answers(QUuid::createUuid(), {});
        // Replacing the set emits. Afterwards, mark changes on the old set are no longer counted,
        // while those on the new one are.
        p.setQuestionnaire1(second);
        QCOMPARE(changes.size(), 3);
        first->setNotSentToKorvix(true);
        QCOMPARE(changes.size(), 3);
        second->setNotSentToKorvix(true);
        QCOMPARE(changes.size(), 4);

        // Read from the store: linked sets are followed from the start.
        Participant::Stored stored;
        // Stored carries the fields a participant is read from; index 2 of questionnaire is slot
        // q2.
        stored.id = QUuid::createUuid();
        stored.questionnaire[2] = new Answers(QUuid::createUuid(), {});
        Participant read(stored);
        // The spy starts after construction, so the count of 1 comes from the mark change alone.
        QSignalSpy readChanges(&read, &Participant::unsentQuestionnairesChanged);
        read.questionnaire2()->setNotSentToKorvix(true);
        QCOMPARE(readChanges.size(), 1);
        QCOMPARE(read.unsentQuestionnaireSlotTexts(), QStringList{"q2"});
    }
};

// Builds a main that runs every test slot without creating a GUI application.
QTEST_GUILESS_MAIN(TestQuestionnaireProgress)
#include "tst_questionnaireprogress.moc"
