/*
 * Tests for reconciling stored participants with host status messages. Helpers build either a
 * snapshot directly or a JSON status parsed by statusFrom. The tests then cover the matching rules
 * of matchLocalParticipant, makeParticipant, the effect of applySnapshot on one participant (id,
 * code, questionnaire progress, phase, timers, queue position), and reconcileParticipants, the
 * whole pass that creates, updates, deletes and saves. Store-backed tests run in a World whose
 * timers read a manual clock fixed at now, so every expected end time is an exact sum such as now
 * + 120000. Several tests reopen the store to see what was written, and WearerRegistrations passed
 * through ReconciliationOptions decide whether a participant on a device listed without a wearer
 * survives a pass.
 */
#include "ManualClock.h"
#include "StoreTesting.h"
#include "store/Answers.h"
#include "store/ParticipantReconciliation.h"
#include "store/PhaseTimerStore.h"
#include "store/UuidText.h"
#include "store/WearerRegistrations.h"

#include <QFileInfo>
#include <QtTest>

using OptionalInt = std::optional<qint64>;
using OptionalText = std::optional<QString>;

namespace {

// Fixed clock instant in milliseconds that every World starts at; expected timer ends are written
// relative to it.
constexpr qint64 now = 1'700'000'000'000;
// Two minutes in milliseconds, the timer length the expected ends add, e.g. 5000 + 120000 =
// 125000.
constexpr qint64 minutes2 = 120000;

// Fixed UUIDs so rows and reopen checks can name participants by id; u2 also serves as the taken
// id in the re-keying test.
const QUuid u1 = QUuid::fromString(QStringLiteral("11111111-1111-4111-8111-111111111111"));
const QUuid u2 = QUuid::fromString(QStringLiteral("22222222-2222-4222-8222-222222222222"));
const QUuid u3 = QUuid::fromString(QStringLiteral("33333333-3333-4333-8333-333333333333"));
const QUuid u4 = QUuid::fromString(QStringLiteral("44444444-4444-4444-8444-444444444444"));

// Sets only the device, phase and wearer fields. Tests set study id, queue position, questionnaire
// data and the host instant on the copy as needed.
KorvixParticipantSnapshot snapshot(qint64 device, Phase phase, const OptionalText& wearerId,
                                   const OptionalText& wearerName) {
    KorvixParticipantSnapshot s;
    s.deviceId = device;
    s.phase = phase;
    s.wearerId = wearerId;
    s.wearerName = wearerName;
    return s;
}

// Host wearer object with the UUID in upper-case text as wearer_id.
Json wearer(const QUuid& id, const char* name) {
    return {{"wearer_id", uppercaseUuidText(id).toStdString()}, {"wearer_name", name}};
}

// Host participant entry. The wearer key is left out when wearerJson is null, which models a
// device listed with no wearer.
Json hostParticipant(qint64 device, const char* stage, const Json& wearerJson) {
    Json p = {{"device_id", device}, {"stage", stage}};
    if (!wearerJson.is_null()) {
        p["wearer"] = wearerJson;
    }
    return p;
}

// Parses a status message through statusFrom, from the participants array and a devices array that
// defaults to empty.
KorvixStatusMessage status(const Json& participants, const Json& devices = Json::array()) {
    return statusFrom({{"devices", devices}, {"participants", participants}});
}

// The store file and its journal as the file system sees them, to tell whether a pass wrote.
struct FileState {
    // Sizes and modification times of both files. A missing journal reads as size 0 with an
    // invalid time, which still compares equal across passes.
    qint64 storeSize, walSize;
    QDateTime storeModified, walModified;
    // Defaulted equality lets QCOMPARE tell whether anything on disk changed.
    bool operator==(const FileState&) const = default;
};

FileState fileState(const QString& path) {
    const QFileInfo store(path);
    // The journal sits next to the store, with "-wal" appended to its path.
    const QFileInfo wal(path + "-wal");
    return {store.size(), wal.size(), store.lastModified(), wal.lastModified()};
}

// One test's world: a store in a temporary folder, a manual clock and the timers.
struct World : TemporaryStore {
    // Starts at now. The timer store reads this clock, so rows with no host instant or entry time
    // expect ends at now + minutes2.
    SharedManualClock clock{now};
    PhaseTimerStore timers{&clock};

    // Fetches every participant from the store context; the pass tests compare this list's order
    // as well as its contents.
    QList<Participant*> participants() { return context().fetchAll<Participant>(); }
    // Timer end for the phase and participant id, absent when none is set.
    OptionalInt end(Phase phase, const QUuid& id) const { return timerEnd(timers, phase, id); }
};

} // namespace

class TestReconciliation : public QObject {
    Q_OBJECT
private slots:
    // Columns: the snapshot's wearer id, wearer name, study id and device; indexes of listed
    // participants to exclude; and the expected index into the five participants added in the
    // test.
    void matchRules_data() {
        QTest::addColumn<OptionalText>("wearerId");
        QTest::addColumn<OptionalText>("wearerName");
        QTest::addColumn<OptionalText>("studyId");
        QTest::addColumn<qint64>("device");
        QTest::addColumn<QList<int>>("excluded");
        QTest::addColumn<int>("match"); // index into the list below, -1 for none
        const OptionalText none;
        const QList<int> nobody;
        // u2's text in lower case with spaces around it, so the UUID rule is shown to trim and
        // ignore case.
        const QString bea = " " + uppercaseUuidText(u2).toLower() + " ";
        // The wearer UUID picks index 1, although the study id P1 is index 0's code.
        QTest::newRow("wearer UUID before the code")
            << OptionalText(bea) << OptionalText("Ann") << OptionalText("P1") << qint64(1) << nobody
            << 1;
        // A UUID that nobody has falls through to the study id P1; device 9 matches no one.
        QTest::newRow("code") << OptionalText(uppercaseUuidText(QUuid::createUuid())) << none
                              << OptionalText("P1") << qint64(9) << nobody << 0;
        QTest::newRow("code from the study id")
            << none << OptionalText("x") << OptionalText(" P4 ") << qint64(9) << nobody << 3;
        // A name matching nobody still allows the device rule, which picks the participant on
        // device 3. With a blank name the snapshot counts as having no wearer, and the device rule
        // finds nobody.
        QTest::newRow("device when a wearer is named")
            << none << OptionalText("Zed") << none << qint64(3) << nobody << 2;
        QTest::newRow("no device match without a wearer")
            << none << OptionalText("  ") << none << qint64(3) << nobody << -1;
        // Names compare after trimming both sides, " Cleo" against " Cleo ", but case-sensitively.
        QTest::newRow("trimmed name")
            << none << OptionalText(" Cleo") << none << qint64(9) << nobody << 2;
        QTest::newRow("names compare case-sensitively")
            << none << OptionalText("cleo") << none << qint64(9) << nobody << -1;
        // Two participants named Ada are on device 1; the first in the list wins, and excluding it
        // yields the other.
        QTest::newRow("first in list order")
            << none << OptionalText("Ada") << none << qint64(1) << nobody << 0;
        QTest::newRow("excluded ones are skipped")
            << none << OptionalText("Ada") << none << qint64(1) << QList<int>{0} << 4;
        // With the UUID's owner excluded, the name Dan decides; device 2 belongs to the excluded
        // participant anyway.
        QTest::newRow("excluded UUID falls through to the name")
            << OptionalText(bea) << OptionalText("Dan") << none << qint64(2) << QList<int>{1} << 3;
        // A wearer id that is not a UUID is not tried as a code, so nothing matches.
        QTest::newRow("wearer id as code matches nobody")
            << OptionalText("w-5") << none << none << qint64(9) << nobody << -1;
    }
    void matchRules() {
        QFETCH(OptionalText, wearerId);
        QFETCH(OptionalText, wearerName);
        QFETCH(OptionalText, studyId);
        QFETCH(qint64, device);
        QFETCH(QList<int>, excluded);
        QFETCH(int, match);
        std::vector<std::unique_ptr<Participant>> owned;
        QList<Participant*> list;
        // owned keeps the participants alive for the test; list holds them in the order handed to
        // the matcher.
        const auto add = [&](const QUuid& id, const char* name, OptionalText code,
                             OptionalInt dev) {
            owned.push_back(
                std::make_unique<Participant>(id, name, Participant::blue(), std::nullopt));
            owned.back()->setParticipantCode(code);
            owned.back()->setDeviceID(dev);
            list.append(owned.back().get());
        };
        add(u1, "Ada", "P1", 1);
        add(u2, "Bea", "P2", 2);
        // Spaces on both sides of this name and no code, for the trimming rows.
        add(u3, " Cleo ", std::nullopt, 3);
        add(u4, "Dan", "P4", std::nullopt);
        // A second Ada with a fresh id, also on device 1, at index 4.
        add(QUuid::createUuid(), "Ada", std::nullopt, 1);
        QSet<Participant*> excluding;
        for (int i : excluded) {
            excluding.insert(list[i]);
        }
        KorvixParticipantSnapshot s = snapshot(device, Phase::onboarding, wearerId, wearerName);
        s.studyId = studyId;
        Participant* found = matchLocalParticipant(s, list, excluding);
        // Maps the found pointer back to its index, -1 for null.
        QCOMPARE(found ? int(list.indexOf(found)) : -1, match);
    }

    // Columns: wearer id and name in the snapshot, the expected name, and whether the wearer UUID
    // becomes the participant id.
    void makeParticipant_data() {
        QTest::addColumn<OptionalText>("wearerId");
        QTest::addColumn<OptionalText>("wearerName");
        QTest::addColumn<QString>("name"); // empty: nobody is made
        QTest::addColumn<bool>("keepsWearerUuid");
        // A padded wearer UUID is trimmed and kept as the id, and the name is trimmed too.
        QTest::newRow("wearer UUID") << OptionalText(" " + uppercaseUuidText(u1) + " ")
                                     << OptionalText(" Zoe ") << "Zoe" << true;
        QTest::newRow("no UUID") << OptionalText("w-1") << OptionalText("Zoe") << "Zoe" << false;
        // A blank wearer name falls back to a name built from the device, 12 in the snapshot
        // below.
        QTest::newRow("blank name")
            << OptionalText("w-1") << OptionalText("  ") << "Participant 12" << false;
        // A blank wearer id with no name counts as no wearer, so nothing is made or added to the
        // context.
        QTest::newRow("no wearer") << OptionalText(" ") << OptionalText() << "" << false;
    }
    void makeParticipant() {
        QFETCH(OptionalText, wearerId);
        QFETCH(OptionalText, wearerName);
        QFETCH(QString, name);
        QFETCH(bool, keepsWearerUuid);
        World w;
        QVERIFY(w.container);
        Participant* p =
            ::makeParticipant(snapshot(12, Phase::cooldown, wearerId, wearerName), w.context());
        if (name.isEmpty()) {
            QVERIFY(!p);
            // No participant was inserted, so the context has nothing to save.
            QVERIFY(!w.context().hasChanges());
            return;
        }
        QVERIFY(p);
        QCOMPARE(p->name(), name);
        QCOMPARE(p->id() == u1, keepsWearerUuid);
        QVERIFY(!p->id().isNull());
        // Defaults only: blue, no emoji and no device, although the snapshot carries device 12.
        QCOMPARE(p->color(), Participant::blue());
        QVERIFY(!p->emoji());
        QCOMPARE(p->phase(), Phase::onboarding); // the apply sets the rest
        QVERIFY(!p->deviceID());
        // The participant was inserted into the context, as the only one.
        QCOMPARE(w.participants(), QList<Participant*>{p});
    }

    void aWearerUuidIsNeverGivenTwice() {
        World w;
        QVERIFY(w.container);
        // u1 is taken before the snapshot naming it arrives.
        addParticipant(w.context(), "Ada", u1);
        Participant* p = ::makeParticipant(
            snapshot(3, Phase::presentation, uppercaseUuidText(u1), OptionalText("Ann")),
            w.context());
        QVERIFY(p);
        // The new participant gets a fresh id instead, and the save succeeds with both in the
        // store.
        QVERIFY(p->id() != u1);
        QVERIFY(w.context().save().ok());
    }

    void matchByUuidResetsProgressBeforeApplyingTheSnapshot() {
        World w;
        QVERIFY(w.container);
        // Stored progress: code P1, device 5, latest q2 and a linked q1 set, all saved.
        Participant* p = addParticipant(w.context(), "Ada", u1);
        p->setParticipantCode("P1");
        p->setDeviceID(5);
        p->setLatestKorvixQuestionnaireSlotRaw("q2");
        Answers* set = new Answers(QUuid::createUuid(), {});
        p->setQuestionnaire1(set);
        QVERIFY(w.context().save().ok());

        KorvixParticipantSnapshot s =
            snapshot(7, Phase::onboarding, uppercaseUuidText(u1), OptionalText("Ada"));
        s.studyId = "P9"; // another code, too
        KorvixQuestionnairePayload payload;
        payload.slot = "q1";
        payload.status = "completed";
        // The payload's id equals the new study id, so the payload belongs to the participant once
        // its code becomes P9.
        payload.participantId = "P9";
        s.questionnaire = payload;
        // The UUID still matches, although code and device both differ.
        QCOMPARE(matchLocalParticipant(s, w.participants(), {}), p);
        // Applying resets questionnaire progress before the snapshot's own values: the q1 set is
        // unlinked, and latest is then set from the payload.
        QVERIFY(applySnapshot(s, p, w.participants(), w.timers, false, {}));
        QCOMPARE(p->deviceID(), OptionalInt(7));
        QCOMPARE(p->participantCode(), OptionalText("P9"));
        QVERIFY(!p->questionnaire1());
        QVERIFY(!set->isDeleted());
        QCOMPARE(p->latestKorvixQuestionnaireSlotRaw(), OptionalText("q1"));
        // A second apply of the same snapshot finds nothing to change.
        QVERIFY(!applySnapshot(s, p, w.participants(), w.timers, false, {}));
    }

    // Rows: the snapshot's wearer UUID u2 is either free or already held by another participant.
    void reKeyingMovesTimersUnlessTheIdIsTaken_data() {
        QTest::addColumn<bool>("taken");
        QTest::newRow("free") << false;
        QTest::newRow("taken") << true;
    }
    void reKeyingMovesTimersUnlessTheIdIsTaken() {
        QFETCH(bool, taken);
        World w;
        QVERIFY(w.container);
        Participant* p = addParticipant(w.context(), "Ada", u1);
        p->setParticipantCode("P1");
        p->setDeviceID(1);
        p->setPhase(Phase::anticipation);
        // Presetting the readiness mirror keeps its first write from counting as a change, so the
        // taken row can expect a false return.
        p->setStudyInfoReadinessCanStartRecording(false);
        if (taken) {
            addParticipant(w.context(), "Other", u2);
        }
        // Anticipation timer for u1 ending at now + minutes2; the check below follows it to
        // whichever id the participant ends with.
        w.timers.startTimer(p, Phase::anticipation, now, true);
        QVERIFY(w.context().save().ok());

        KorvixParticipantSnapshot s =
            snapshot(1, Phase::anticipation, uppercaseUuidText(u2), OptionalText("Ada"));
        // Same study id and device as the participant, so only the wearer UUID differs.
        s.studyId = "P1";
        s.queuePosition = std::nullopt;
        // When u2 is free, the participant takes it as its id and the apply reports a change. When
        // u2 is taken, it keeps u1 and reports none.
        QCOMPARE(applySnapshot(s, p, w.participants(), w.timers, false, {}), !taken);
        const QUuid expected = taken ? u1 : u2;
        QCOMPARE(p->id(), expected);
        QCOMPARE(w.end(Phase::anticipation, expected), OptionalInt(now + minutes2));
        if (!taken) {
            // The timer moved rather than being copied: nothing is left under the old id.
            QVERIFY(!w.end(Phase::anticipation, u1));
        }
        // The new id is what the file holds.
        QVERIFY(w.context().save().ok());
        w.reopen();
        QVERIFY(w.container);
        QVERIFY(findByName(w.participants(), "Ada"));
        QCOMPARE(findByName(w.participants(), "Ada")->id(), expected);
    }

    void nameOnlyChangeKeepsAnswers() {
        World w;
        QVERIFY(w.container);
        // The snapshot names no wearer id, only a padded new name.
        Participant* p = addParticipant(w.context(), "Ada");
        p->setDeviceID(1);
        p->setQuestionnaire1(new Answers(QUuid::createUuid(), {}));
        p->setStudyInfoReadinessCanStartRecording(false);
        QVERIFY(applySnapshot(snapshot(1, Phase::onboarding, std::nullopt, OptionalText(" Adah ")),
                              p, {p}, w.timers, false, {}));
        QCOMPARE(p->name(), QStringLiteral("Adah"));
        // The linked set survives the rename.
        QVERIFY(p->questionnaire1());
    }

    // Row names give the screen each setting stands for: clearing is off on the root screen and on
    // for the settings card.
    void missingCodeIsClearedOnlyWhenAsked_data() {
        QTest::addColumn<bool>("clears");
        QTest::newRow("root screen") << false;
        QTest::newRow("settings card") << true;
    }
    void missingCodeIsClearedOnlyWhenAsked() {
        QFETCH(bool, clears);
        World w;
        QVERIFY(w.container);
        Participant* p = addParticipant(w.context(), "Ada", u1);
        p->setParticipantCode("P1");
        p->setDeviceID(1);
        p->setLatestKorvixQuestionnaireSlotRaw("q1");
        // The snapshot names a wearer but carries no study id.
        const auto s = snapshot(1, Phase::onboarding, uppercaseUuidText(u1), OptionalText("Ada"));
        const bool changed = applySnapshot(s, p, {p}, w.timers, clears, {});
        // With clearing on, the missing study id clears the code and the latest mirror with it;
        // with it off, both stay.
        QCOMPARE(p->participantCode(), clears ? OptionalText() : OptionalText("P1"));
        QCOMPARE(p->latestKorvixQuestionnaireSlotRaw(),
                 clears ? OptionalText() : OptionalText("q1"));
        QVERIFY(changed); // the readiness mirror is written the first time either way
        QVERIFY(!applySnapshot(s, p, {p}, w.timers, clears, {}));
    }

    void refusedHostPhaseLeavesPhaseTimersAndPosition() {
        World w;
        QVERIFY(w.container);
        Participant* p = addParticipant(w.context(), "Ada", u1);
        p->setDeviceID(4);
        p->setPhase(Phase::presentation);
        p->setQueuePosition(2);
        // The snapshot differs in phase, queue position, name, study id, picture, readiness and
        // active questionnaire slot, so the refusal can be shown to hold back only the
        // phase-related values.
        KorvixParticipantSnapshot s =
            snapshot(4, Phase::cooldown, uppercaseUuidText(u1), OptionalText("Adah"));
        s.studyId = "P1";
        s.queuePosition = 5;
        s.profileImageDataUrl = "data:image/png;base64,UE5H";
        KorvixStudyInfoReadiness readiness;
        readiness.provisioningStatus = "verified";
        s.studyInfoReadiness = readiness;
        KorvixQuestionnaireStatusProjection projection;
        projection.slot = "q3";
        s.questionnaireStatus = projection;

        QList<std::tuple<qint64, Phase, Phase>> asked;
        // Records each question and refuses it; the phase acceptance is asked with the device, the
        // host phase and the local phase.
        const PhaseAcceptance refuse = [&](qint64 device, Phase host, Phase local) {
            asked.append({device, host, local});
            return false;
        };
        // Still returns true, since the other values change.
        QVERIFY(applySnapshot(s, p, {p}, w.timers, false, refuse));
        QCOMPARE(asked, (QList<std::tuple<qint64, Phase, Phase>>{
                            {4, Phase::cooldown, Phase::presentation}}));
        QCOMPARE(p->phase(), Phase::presentation);
        QCOMPARE(p->queuePosition(), OptionalInt(2));
        // No timer is started for the refused cooldown.
        QVERIFY(w.timers.endTimesByPhaseAndParticipant().isEmpty());
        QCOMPARE(p->name(), QStringLiteral("Adah"));
        QCOMPARE(p->participantCode(), OptionalText("P1"));
        // The picture bytes expected here come from the data URL set above.
        QCOMPARE(p->pictureData(), std::optional<QByteArray>("PNG"));
        QCOMPARE(p->studyInfoReadinessProvisioningStatusRaw(), OptionalText("verified"));
        QCOMPARE(p->activeKorvixQuestionnaireSlotRaw(), OptionalText("q3"));

        // Accepting lets the phase and the held-back queue position through.
        const PhaseAcceptance accept = [](qint64, Phase, Phase) {
            return true;
        };
        QVERIFY(applySnapshot(s, p, {p}, w.timers, false, accept));
        QCOMPARE(p->phase(), Phase::cooldown);
        QCOMPARE(p->queuePosition(), OptionalInt(5));
    }

    // Columns: local and host phase, the host's update instant, the entry time and recovery start
    // before, then the expected anticipation and cooldown ends and the entry time after.
    void hostPhaseMovesTimers_data() {
        QTest::addColumn<Phase>("localPhase");
        QTest::addColumn<Phase>("hostPhase");
        QTest::addColumn<OptionalInt>("updatedMs");
        QTest::addColumn<OptionalInt>("enteredBefore");
        QTest::addColumn<OptionalInt>("recoveryStart");
        QTest::addColumn<OptionalInt>("anticipationEnd");
        QTest::addColumn<OptionalInt>("cooldownEnd");
        QTest::addColumn<OptionalInt>("entered");
        const OptionalInt none;
        // Entering cooldown without a recovery start sets no cooldown timer and clears the entry
        // time; the anticipation timer being left is removed.
        QTest::newRow("anticipation to cooldown, no recovery")
            << Phase::anticipation << Phase::cooldown << OptionalInt(5000) << OptionalInt(1000)
            << none << none << none << none;
        // A recovery start at 3000 dates both the cooldown timer, 3000 + 120000, and the entry
        // time.
        QTest::newRow("anticipation to cooldown, recovery started")
            << Phase::anticipation << Phase::cooldown << OptionalInt(5000) << OptionalInt(1000)
            << OptionalInt(3000) << none << OptionalInt(3000 + minutes2) << OptionalInt(3000);
        // Entering anticipation starts its timer from the host instant 5000 when given, otherwise
        // from the previous entry time 1000, otherwise from now.
        QTest::newRow("onboarding to anticipation at the host's instant")
            << Phase::onboarding << Phase::anticipation << OptionalInt(5000) << none << none
            << OptionalInt(5000 + minutes2) << none << OptionalInt(5000);
        QTest::newRow("onboarding to anticipation from the phase start")
            << Phase::onboarding << Phase::anticipation << none << OptionalInt(1000) << none
            << OptionalInt(1000 + minutes2) << none << OptionalInt(1000);
        QTest::newRow("onboarding to anticipation from now")
            << Phase::onboarding << Phase::anticipation << none << none << none
            << OptionalInt(now + minutes2) << none << OptionalInt(now);
        // Staying in anticipation with an entry time makes no timer call, so no timer exists here.
        // Without an entry time, the timer is started from the host instant and the entry time
        // repaired.
        QTest::newRow("anticipation already, started: no timer call")
            << Phase::anticipation << Phase::anticipation << OptionalInt(5000) << OptionalInt(1000)
            << none << none << none << OptionalInt(1000);
        QTest::newRow("anticipation already, never started: repaired")
            << Phase::anticipation << Phase::anticipation << OptionalInt(5000) << none << none
            << OptionalInt(5000 + minutes2) << none << OptionalInt(5000);
        // Cooldown repair takes the recovery start, not the host instant; without a recovery start
        // nothing is set.
        QTest::newRow("cooldown already, recovery started: repaired")
            << Phase::cooldown << Phase::cooldown << OptionalInt(5000) << none << OptionalInt(3000)
            << none << OptionalInt(3000 + minutes2) << OptionalInt(3000);
        QTest::newRow("cooldown already, no recovery: nothing")
            << Phase::cooldown << Phase::cooldown << OptionalInt(5000) << none << none << none
            << none << none;
        // Leaving cooldown removes its timer and clears the entry time.
        QTest::newRow("cooldown to offboarding")
            << Phase::cooldown << Phase::offboarding << OptionalInt(5000) << OptionalInt(3000)
            << OptionalInt(3000) << none << none << none;
    }
    void hostPhaseMovesTimers() {
        QFETCH(Phase, localPhase);
        QFETCH(Phase, hostPhase);
        QFETCH(OptionalInt, updatedMs);
        QFETCH(OptionalInt, enteredBefore);
        QFETCH(OptionalInt, recoveryStart);
        QFETCH(OptionalInt, anticipationEnd);
        QFETCH(OptionalInt, cooldownEnd);
        QFETCH(OptionalInt, entered);
        World w;
        QVERIFY(w.container);
        Participant* p = addParticipant(w.context(), "Ada", u1);
        p->setDeviceID(1);
        p->setPhase(localPhase);
        p->setRecoveryTimerStartedAtMs(recoveryStart);
        p->setPhaseEnteredAtMs(enteredBefore);
        // A participant that is moving on has the timer of the phase it leaves.
        if (enteredBefore && localPhase != hostPhase &&
            (localPhase == Phase::anticipation || localPhase == Phase::cooldown)) {
            PhaseTimerStore::EndTimes times;
            // The timer of the phase being left ends at entry + minutes2, so rows can show it
            // removed.
            times[localPhase][u1] = *enteredBefore + minutes2;
            w.timers.setEndTimesByPhaseAndParticipant(times);
        }
        KorvixParticipantSnapshot s =
            snapshot(1, hostPhase, uppercaseUuidText(u1), OptionalText("Ada"));
        s.updatedMs = updatedMs;
        // The return value is not checked; only the resulting phase, timers and entry time are.
        applySnapshot(s, p, {p}, w.timers, false, {});
        QCOMPARE(p->phase(), hostPhase);
        QCOMPARE(w.end(Phase::anticipation, u1), anticipationEnd);
        QCOMPARE(w.end(Phase::cooldown, u1), cooldownEnd);
        QCOMPARE(p->phaseEnteredAtMs(), entered);
    }

    void missingQueuePositionIsRemoved() {
        World w;
        QVERIFY(w.container);
        Participant* p = addParticipant(w.context(), "Ada", u1);
        p->setDeviceID(1);
        p->setQueuePosition(3);
        // The snapshot helper leaves queuePosition unset, so the local position 3 is removed.
        QVERIFY(applySnapshot(
            snapshot(1, Phase::onboarding, uppercaseUuidText(u1), OptionalText("Ada")), p, {p},
            w.timers, false, {}));
        QVERIFY(!p->queuePosition());
    }

    // The pass.

    void passCreatesMatchesAndSaves() {
        World w;
        QVERIFY(w.container);
        Participant* ann = addParticipant(w.context(), "Ann");
        QVERIFY(w.context().save().ok());
        // Device 4 names no wearer and yields no participant. So 2 are created, Ann is the 1
        // updated, and nothing is deleted.
        const KorvixStatusMessage message = status(Json::array({
            hostParticipant(1, "queued", Json{{"wearer_name", "Ann"}}),
            hostParticipant(2, "queued", Json{{"wearer_name", "Ann"}}),
            hostParticipant(3, "active", wearer(u3, "Cleo")),
            hostParticipant(4, "active", nullptr),
        }));
        const ReconciliationResult result =
            reconcileParticipants(message, w.context(), w.timers, {});
        QCOMPARE(result.created, 2);
        QCOMPARE(result.updated, 1);
        QCOMPARE(result.deleted, 0);
        QVERIFY(result.saved);
        QVERIFY(!w.context().hasChanges() || result.saved);
        // Both snapshots fit Ann; the first in sorted order (device 1) takes her.
        QCOMPARE(ann->deviceID(), OptionalInt(1));
        QCOMPARE(result.participants.size(), 3);
        // The result lists Ann first, before the two created participants.
        QCOMPARE(result.participants.first(), ann);
        // The anticipation timers are synced at the end of the pass.
        QCOMPARE(w.end(Phase::anticipation, ann->id()), OptionalInt(now + minutes2));

        // Reopening shows the second Ann on device 2, and Cleo's active stage stored as
        // presentation.
        w.reopen();
        QVERIFY(w.container);
        const auto stored = w.participants();
        QCOMPARE(stored.size(), 3);
        QCOMPARE(stored[1]->name(), QStringLiteral("Ann"));
        QCOMPARE(stored[1]->deviceID(), OptionalInt(2));
        QCOMPARE(stored[2]->id(), u3);
        QCOMPARE(stored[2]->phase(), Phase::presentation);
    }

    void passDeletesUnclaimedParticipants() {
        World w;
        QVERIFY(w.container);
        // Stays is claimed by UUID; Gone sits on device 2 in anticipation with a linked answer set
        // and latest mirror; Other has code P9; Waiting is on device 4; Orphan has no device or
        // code.
        Participant* stays = addParticipant(w.context(), "Stays", u1);
        Participant* gone = addParticipant(w.context(), "Gone", u2);
        gone->setDeviceID(2);
        gone->setPhase(Phase::anticipation);
        Answers* answers =
            new Answers(QUuid::createUuid(),
                        {new Answer("a", "Q", std::nullopt, std::nullopt, std::nullopt, "1")});
        gone->setQuestionnaire1(answers);
        gone->setLatestKorvixQuestionnaireSlotRaw("q1");
        Participant* other = addParticipant(w.context(), "Other", u3);
        other->setParticipantCode("P9");
        Participant* waiting = addParticipant(w.context(), "Waiting", u4);
        waiting->setDeviceID(4);
        Participant* orphan = addParticipant(w.context(), "Orphan");
        QVERIFY(w.context().save().ok());
        // Both of Gone's timers are expected to go with it.
        w.timers.startTimer(gone, Phase::anticipation, now, true);
        w.timers.startTimer(gone, Phase::cooldown, now, true);

        // Device 2 now carries "Other" (found by code before the device rule could find "Gone");
        // device 4 is in preparation with nobody on it.
        const KorvixStatusMessage message = status(Json::array(
            {hostParticipant(1, "active", wearer(u1, "Stays")),
             hostParticipant(2, "active", Json{{"wearer_name", "Other"}, {"study_id", "P9"}}),
             hostParticipant(4, "preparation", nullptr)}));
        // "Waiting" was just registered on device 4 by this app; Korvix has not shown it yet.
        WearerRegistrations registrations;
        registrations.begin(waiting, 4);
        ReconciliationOptions options;
        options.registrations = &registrations;
        const ReconciliationResult result =
            reconcileParticipants(message, w.context(), w.timers, options);
        // Gone lost device 2 to Other, and Orphan is named by no snapshot, so 2 are deleted.
        QCOMPARE(result.deleted, 2);
        QVERIFY(result.saved);
        QVERIFY(gone->isDeleted());
        QVERIFY(orphan->isDeleted());
        QVERIFY(!waiting->isDeleted()); // its device is listed without a snapshot, registered
        QVERIFY(!stays->isDeleted());
        QCOMPARE(other->deviceID(), OptionalInt(2));
        // Survivors come back in this order, Waiting included.
        QCOMPARE(result.participants, (QList<Participant*>{stays, other, waiting}));
        // Deleting a participant also drops its timers, unlinks its answer set and clears its
        // latest mirror.
        QVERIFY(!w.end(Phase::anticipation, u2));
        QVERIFY(!w.end(Phase::cooldown, u2));
        QVERIFY(!gone->questionnaire1());
        QVERIFY(!gone->latestKorvixQuestionnaireSlotRaw());

        // The unlinked answer set stays in the store with its answers.
        const QUuid answersId = answers->id();
        w.reopen();
        QVERIFY(w.container);
        QCOMPARE(w.context().fetchAll<Answers>().size(), 1);
        QCOMPARE(w.context().fetchAll<Answers>().first()->id(), answersId);
        QCOMPARE(w.context().fetchAll<Answer>().size(), 1);
        QStringList names;
        for (const Participant* p : w.participants()) {
            names.append(p->name());
        }
        QCOMPARE(names, (QStringList{"Stays", "Other", "Waiting"}));
    }

    // An unclaimed participant on a device Korvix lists without a wearer stays only while this
    // app's registration of it is on its way.
    void participantOnADeviceWithoutWearer_data() {
        // Columns: whether a registration is begun, the device it names, and whether the
        // participant on device 4 is expected to survive.
        QTest::addColumn<bool>("registered");
        QTest::addColumn<qint64>("registeredDevice");
        QTest::addColumn<bool>("kept");
        QTest::newRow("registration under way") << true << qint64(4) << true;
        QTest::newRow("no registration") << false << qint64(0) << false;
        // A registration for device 5 does not protect a participant listed on device 4.
        QTest::newRow("registered on another device") << true << qint64(5) << false;
    }
    void participantOnADeviceWithoutWearer() {
        QFETCH(bool, registered);
        QFETCH(qint64, registeredDevice);
        QFETCH(bool, kept);
        World w;
        QVERIFY(w.container);
        Participant* newcomer = addParticipant(w.context(), "Newcomer", u4);
        newcomer->setDeviceID(4);
        QVERIFY(w.context().save().ok());
        WearerRegistrations registrations;
        if (registered) {
            registrations.begin(newcomer, registeredDevice);
        }
        ReconciliationOptions options;
        options.registrations = &registrations;
        const auto inPreparation =
            status(Json::array({hostParticipant(4, "preparation", nullptr)}));
        // Several statuses in a row: a registration keeps it for as long as it is under way.
        for (int round = 0; round < 3; ++round) {
            reconcileParticipants(inPreparation, w.context(), w.timers, options);
            QCOMPARE(!newcomer->isDeleted(), kept);
        }
    }

    // Once Korvix has shown the wearer the registration is over: when Korvix later lists the
    // device without one (cleared on purpose, elsewhere), the participant goes.
    void wearerClearedAfterItWasShown() {
        World w;
        QVERIFY(w.container);
        Participant* newcomer = addParticipant(w.context(), "Newcomer", u4);
        newcomer->setDeviceID(4);
        QVERIFY(w.context().save().ok());
        WearerRegistrations registrations;
        registrations.begin(newcomer, 4);
        ReconciliationOptions options;
        options.registrations = &registrations;

        // While the registration is pending, a listing with no wearer keeps the participant.
        reconcileParticipants(status(Json::array({hostParticipant(4, "preparation", nullptr)})),
                              w.context(), w.timers, options);
        QVERIFY(!newcomer->isDeleted());
        // The host now shows the wearer, which ends the registration.
        reconcileParticipants(
            status(Json::array({hostParticipant(4, "preparation", wearer(u4, "Newcomer"))})),
            w.context(), w.timers, options);
        QVERIFY(!newcomer->isDeleted());
        QVERIFY(!registrations.isPending(newcomer, 4));
        QVERIFY(registrations.isEmpty());

        // The registration no longer protects it, so the next empty listing deletes it.
        const auto result =
            reconcileParticipants(status(Json::array({hostParticipant(4, "preparation", nullptr)})),
                                  w.context(), w.timers, options);
        QCOMPARE(result.deleted, 1);
        QVERIFY(newcomer->isDeleted());
    }

    // A status that briefly named one wearer on two devices made a second participant; it goes
    // as soon as a status no longer names it, although its device is still listed.
    void ghostOfADuplicatedWearerGoes() {
        World w;
        QVERIFY(w.container);
        WearerRegistrations registrations;
        ReconciliationOptions options;
        options.registrations = &registrations;
        // The same wearer UUID on two devices makes two participants; the second gets a fresh id.
        reconcileParticipants(
            status(Json::array({hostParticipant(1, "active", wearer(u1, "Ada")),
                                hostParticipant(2, "active", wearer(u1, "Ada"))})),
            w.context(), w.timers, options);
        QCOMPARE(w.participants().size(), 2);

        // Device 2 is now listed with no wearer and the ghost has no registration, so only u1 on
        // device 1 remains.
        reconcileParticipants(status(Json::array({hostParticipant(1, "active", wearer(u1, "Ada")),
                                                  hostParticipant(2, "preparation", nullptr)})),
                              w.context(), w.timers, options);
        const QList<Participant*> left = w.participants();
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.first()->id(), u1);
        QCOMPARE(left.first()->deviceID(), OptionalInt(1));
        // Reopening confirms the deletion was saved.
        w.reopen();
        QCOMPARE(w.participants().size(), 1);
    }

    // A wearer update that failed waits for its resend: the participant stays until the resend
    // is shown by Korvix or the participant is discarded.
    void failedRegistrationWaitsForItsResend() {
        World w;
        QVERIFY(w.container);
        Participant* newcomer = addParticipant(w.context(), "Newcomer", u4);
        newcomer->setDeviceID(4);
        Participant* discarded = addParticipant(w.context(), "Discarded", u3);
        discarded->setDeviceID(3);
        QVERIFY(w.context().save().ok());
        WearerRegistrations registrations;
        // Both participants start with a registration for their own device.
        registrations.begin(newcomer, 4);
        registrations.begin(discarded, 3);
        ReconciliationOptions options;
        options.registrations = &registrations;
        const auto empty = status(Json::array({hostParticipant(3, "preparation", nullptr),
                                               hostParticipant(4, "preparation", nullptr)}));
        // Both devices are listed empty and both registrations are pending, so nobody goes.
        reconcileParticipants(empty, w.context(), w.timers, options);
        QVERIFY(!newcomer->isDeleted());
        QVERIFY(!discarded->isDeleted());

        // Ending the registration, as for a discarded participant, exposes it to the next pass.
        registrations.end(discarded);
        reconcileParticipants(empty, w.context(), w.timers, options);
        QVERIFY(discarded->isDeleted());
        QVERIFY(!newcomer->isDeleted());

        // The resend arrives.
        reconcileParticipants(
            status(Json::array({hostParticipant(4, "preparation", wearer(u4, "Newcomer"))})),
            w.context(), w.timers, options);
        QVERIFY(!newcomer->isDeleted());
        QVERIFY(registrations.isEmpty());
    }

    // An empty participants array claims nobody, so every participant goes, with or without a
    // device.
    void statusWithoutSnapshotsDeletesEveryone() {
        World w;
        QVERIFY(w.container);
        addParticipant(w.context(), "Ada")->setDeviceID(1);
        addParticipant(w.context(), "Bea");
        QVERIFY(w.context().save().ok());
        const auto result = reconcileParticipants(status(Json::array()), w.context(), w.timers, {});
        QCOMPARE(result.deleted, 2);
        QVERIFY(result.participants.isEmpty());
        w.reopen();
        QVERIFY(w.container);
        QVERIFY(w.participants().isEmpty());
    }

    void unchangedPassWritesNothingButSyncsTimers() {
        World w;
        QVERIFY(w.container);
        const KorvixStatusMessage message =
            status(Json::array({hostParticipant(1, "queued", wearer(u1, "Ada")),
                                hostParticipant(2, "active", wearer(u2, "Bea"))}));
        // The first pass creates both participants and saves.
        QVERIFY(reconcileParticipants(message, w.context(), w.timers, {}).saved);
        QVERIFY(w.context().save().ok()); // the timer sync's phase starts
        const FileState before = fileState(w.container->path());
        // Clearing the timers shows that the second pass restores them, even though it writes
        // nothing.
        w.timers.setEndTimesByPhaseAndParticipant({});

        const ReconciliationResult result =
            reconcileParticipants(message, w.context(), w.timers, {});
        QCOMPARE(result.created + result.updated + result.deleted, 0);
        QVERIFY(!result.saved);
        QVERIFY(!w.context().hasChanges());
        // Neither the store nor its journal was touched.
        QCOMPARE(fileState(w.container->path()), before);
        QCOMPARE(w.end(Phase::anticipation, u1), OptionalInt(now + minutes2));
    }

    void sameWearerOnTwoDevicesStillSaves() {
        World w;
        QVERIFY(w.container);
        const KorvixStatusMessage message =
            status(Json::array({hostParticipant(1, "active", wearer(u1, "Ada")),
                                hostParticipant(2, "active", wearer(u1, "Ada"))}));
        const auto result = reconcileParticipants(message, w.context(), w.timers, {});
        QCOMPARE(result.created, 2);
        // Shows the save error text when the save fails.
        QVERIFY2(result.saved, qPrintable(result.saveResult.error));
        // The first snapshot keeps u1 and the second gets a fresh id, so no two participants share
        // an id.
        QCOMPARE(result.participants[0]->id(), u1);
        QVERIFY(result.participants[1]->id() != u1);
        // The next pass finds both again and changes nothing.
        const auto again = reconcileParticipants(message, w.context(), w.timers, {});
        QCOMPARE(again.created + again.updated + again.deleted, 0);
    }

    void optionsOfTheSettingsCard() {
        World w;
        QVERIFY(w.container);
        Participant* ada = addParticipant(w.context(), "Ada", u1);
        ada->setParticipantCode("P1");
        ada->setDeviceID(1);
        Participant* bea = addParticipant(w.context(), "Bea");
        bea->setParticipantCode("P2");
        bea->setDeviceID(2);
        bea->setPhase(Phase::anticipation);
        QVERIFY(w.context().save().ok());
        // Device 2 names no wearer: its code is kept even on the settings card.
        const KorvixStatusMessage message =
            status(Json::array({hostParticipant(1, "active", wearer(u1, "Ada")),
                                hostParticipant(2, "active", Json{{"study_id", "P2"}})}));
        int asked = 0;
        ReconciliationOptions rootScreen;
        // The root screen refuses every host phase while counting how often it is asked.
        rootScreen.shouldApplyPhase = [&asked](qint64, Phase, Phase) {
            ++asked;
            return false;
        };
        reconcileParticipants(message, w.context(), w.timers, rootScreen);
        // Asked once for each of the two snapshots.
        QCOMPARE(asked, 2);
        QCOMPARE(ada->participantCode(), OptionalText("P1"));
        // Ada keeps her code because clearing is off, and keeps her phase because it was refused.
        QCOMPARE(ada->phase(), Phase::onboarding);

        ReconciliationOptions settingsCard;
        // No phase acceptance is set here, and the phases then follow the host.
        settingsCard.clearsCodeWhenSnapshotHasWearer = true;
        const auto result = reconcileParticipants(message, w.context(), w.timers, settingsCard);
        QVERIFY(result.saved);
        // Ada's snapshot names a wearer but no study id, so her code is cleared.
        QVERIFY(!ada->participantCode());
        QCOMPARE(ada->phase(), Phase::presentation);
        QCOMPARE(bea->participantCode(), OptionalText("P2"));
        QCOMPARE(bea->phase(), Phase::presentation);
    }
};

// Builds a main that runs every test slot without a GUI application.
QTEST_GUILESS_MAIN(TestReconciliation)
#include "tst_reconciliation.moc"
