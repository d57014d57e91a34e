/*
 * Unit tests pinning how makeParticipantSnapshots turns a status message's participants and
 * devices lists into one snapshot per device, and how deviceIdsWithoutSnapshot reports device ids
 * left without one. Small helpers in the anonymous namespace build participant and device JSON
 * records, which status() wraps through statusFrom before each test reads back the snapshots. The
 * cases cover stage parsing, which record wins when several name one device, which record each
 * field is read from, the sort order of the result, and the participantCode and hasWearer
 * accessors.
 */
#include "StoreTesting.h"
#include "store/KorvixParticipantSnapshot.h"

#include <QtTest>

namespace {

// Builds a participant record; the wearer key is added only for a non-null wearer, so the default
// argument yields a record with no wearer key at all rather than a null one.
Json hostParticipant(qint64 device, const char* stage, const Json& wearer = nullptr) {
    Json p = {{"device_id", device}, {"stage", stage}};
    if (!wearer.is_null()) {
        p["wearer"] = wearer;
    }
    return p;
}

// Device counterpart of hostParticipant; passing nullptr for phaseStatus omits phase_status
// entirely, which the tests use to model a device with no phase.
Json device(qint64 id, const Json& phaseStatus, const Json& wearer = nullptr) {
    Json d = {{"device_id", id}};
    if (!phaseStatus.is_null()) {
        d["phase_status"] = phaseStatus;
    }
    if (!wearer.is_null()) {
        d["wearer"] = wearer;
    }
    return d;
}

Json named(const char* name) {
    return {{"wearer_name", name}};
}

// Devices default to an empty array so participant-only tests still send a devices key.
KorvixStatusMessage status(const Json& participants, const Json& devices = Json::array()) {
    return statusFrom({{"devices", devices}, {"participants", participants}});
}

// Keeps the snapshot order, so comparing against this list also checks sorting.
QList<qint64> deviceIds(const QList<KorvixParticipantSnapshot>& snapshots) {
    QList<qint64> ids;
    for (const auto& s : snapshots) {
        ids.append(s.deviceId);
    }
    return ids;
}

} // namespace

class TestSnapshots : public QObject {
    Q_OBJECT
private slots:
    // The stage is expected to match after trimming and regardless of case, while the wearer name
    // stays untrimmed.
    void queuedParticipantIsInAnticipation() {
        const auto snapshots = makeParticipantSnapshots(
            status(Json::array({hostParticipant(1, " QUEUED ", named(" Ann "))})));
        QCOMPARE(snapshots.size(), 1);
        QCOMPARE(snapshots[0].deviceId, qint64(1));
        QCOMPARE(snapshots[0].phase, Phase::anticipation);
        QCOMPARE(snapshots[0].wearerName,
                 std::optional<QString>(" Ann ")); // as the document has it
        QVERIFY(snapshots[0].hasWearer());
    }

    // A preparation participant needs a wearer with a non-blank name to yield a snapshot, whereas
    // a queued one is kept even with no wearer, leaving every wearer field empty.
    void onboardingWithoutWearerYieldsNothing() {
        QVERIFY(makeParticipantSnapshots(status(Json::array({hostParticipant(1, "preparation")})))
                    .isEmpty());
        QVERIFY(makeParticipantSnapshots(
                    status(Json::array({hostParticipant(1, "preparation", named("  "))})))
                    .isEmpty());
        const auto waiting =
            makeParticipantSnapshots(status(Json::array({hostParticipant(1, "queued")})));
        QCOMPARE(waiting.size(), 1);
        QVERIFY(!waiting[0].wearerId && !waiting[0].wearerName && !waiting[0].metadata);
        QVERIFY(!waiting[0].hasWearer());
    }

    // An unrecognised host stage yields no snapshot from the participant, so the device record for
    // the same id supplies both the phase, with recovery mapping to cooldown, and the wearer.
    void unknownStageLeavesTheDeviceToSpeak() {
        const auto snapshots = makeParticipantSnapshots(
            status(Json::array({hostParticipant(3, "lunch", named("Ann"))}),
                   Json::array({device(3, "recovery", named("Bea"))})));
        QCOMPARE(snapshots.size(), 1);
        QCOMPARE(snapshots[0].phase, Phase::cooldown);
        QCOMPARE(snapshots[0].wearerName, std::optional<QString>("Bea"));
    }

    // For device 3 the later readable participant record wins, one with an unreadable stage is
    // ignored, and the device record for 3 is not used. Among device records, 5 is dropped for
    // lacking a phase, the first 6 for lacking a wearer, and of the two for 7 the first is kept.
    void whichRecordWinsADevice() {
        const auto snapshots = makeParticipantSnapshots(status(
            Json::array({hostParticipant(3, "active", named("first")),
                         hostParticipant(3, "active", named("second")),
                         hostParticipant(3, "nonsense", named("unreadable stage"))}),
            Json::array(
                {device(3, "active", named("device")), device(5, nullptr, named("no phase")),
                 device(6, "preparation"), device(6, "active", named("later device 6")),
                 device(7, "done", named("first 7")), device(7, "done", named("second 7"))})));
        QCOMPARE(deviceIds(snapshots), (QList<qint64>{3, 6, 7}));
        QCOMPARE(snapshots[0].wearerName, std::optional<QString>("second"));
        // A dropped device record does not hold its id against a later one.
        QCOMPARE(snapshots[1].wearerName, std::optional<QString>("later device 6"));
        QCOMPARE(snapshots[2].wearerName, std::optional<QString>("first 7"));
    }

    // The same wearer and questionnaire projection sit on a participant and on a device, so each
    // assertion shows which record, and which key within it, a field is taken from.
    void fieldsComeFromTheirRecord() {
        const Json readiness = {{"provisioning_status", "verified"}};
        const Json wearerReadiness = {{"provisioning_status", "stale"}};
        const Json wearer = {{"wearer_id", " w-1 "},
                             {"wearer_name", "Ann"},
                             {"queue_position", 4},
                             {"study_id", "S1"},
                             {"profile_image_data_url", "data:image/png;base64,AA=="},
                             {"electrode_distance_cm", 3.5},
                             {"participant_uid", "uid"},
                             {"study_info_readiness", wearerReadiness},
                             {"metadata", {{"emoji", "🦊"}}}};
        const Json projection = {{"state", "in_progress"},
                                 {"slot", "q1"},
                                 {"answered_question_ids", Json::array()},
                                 {"ts_ms", 5}};
        Json p = hostParticipant(1, "cooldown", wearer);
        p["study_info_readiness"] = readiness;
        p["questionnaire"] = {{"slot", "q1"}, {"status", "completed"}};
        // With both keys present on a participant, questionnaire_progress is expected to win,
        // giving slot q2 below; the participant-level readiness is likewise expected to beat the
        // wearer's copy.
        p["questionnaire_progress"] = {{"slot", "q2"}, {"status", "in_progress"}};
        p["questionnaire_status"] = projection;
        p["presentation"] = {{"started_ms", 1}, {"duration_seconds", 120}, {"ends_ms", 2}};
        p["main_confirmed_ms"] = 10;
        p["updated_ms"] = 20;
        // The device's questionnaire_status is expected to be ignored, and with no device-level
        // readiness its value falls back to the wearer's stale one.
        Json d = device(2, "cooldown", wearer);
        d["questionnaire_status"] = projection;
        d["updated_ms"] = 30;
        d["questionnaire"] = {{"slot", "q3"}, {"participant_name", "Ann"}};

        const auto snapshots = makeParticipantSnapshots(status(Json::array({p}), Json::array({d})));
        QCOMPARE(snapshots.size(), 2);
        const KorvixParticipantSnapshot& fromParticipant = snapshots[0];
        QCOMPARE(fromParticipant.deviceId, qint64(1));
        // The wearer id is kept with its spaces, unlike study_id in the participantCode rows.
        QCOMPARE(fromParticipant.wearerId, std::optional<QString>(" w-1 "));
        QCOMPARE(fromParticipant.queuePosition, std::optional<qint64>(4));
        QCOMPARE(fromParticipant.studyId, std::optional<QString>("S1"));
        QCOMPARE(fromParticipant.profileImageDataUrl,
                 std::optional<QString>("data:image/png;base64,AA=="));
        QCOMPARE(fromParticipant.electrodeDistanceCm, std::optional(3.5));
        QCOMPARE(fromParticipant.metadata->size(), 1);
        QCOMPARE(fromParticipant.questionnaire->slot, std::optional<QString>("q2"));
        QVERIFY(fromParticipant.questionnaireStatus);
        QVERIFY(fromParticipant.presentation);
        QCOMPARE(fromParticipant.mainConfirmedMs, std::optional<qint64>(10));
        QCOMPARE(fromParticipant.updatedMs, std::optional<qint64>(20));
        QCOMPARE(fromParticipant.studyInfoReadiness->provisioningStatus,
                 QStringLiteral("verified"));

        const KorvixParticipantSnapshot& fromDevice = snapshots[1];
        QCOMPARE(fromDevice.deviceId, qint64(2));
        QVERIFY(!fromDevice.questionnaireStatus);
        QCOMPARE(fromDevice.questionnaire->slot, std::optional<QString>("q3"));
        QCOMPARE(fromDevice.updatedMs, std::optional<qint64>(30));
        QCOMPARE(fromDevice.studyInfoReadiness->provisioningStatus, QStringLiteral("stale"));
    }

    // A device questionnaire record must name a non-blank owner; a blank participant_id
    // disqualifies questionnaire_progress, and only once that key is erased is the questionnaire
    // record with P1 used.
    void deviceQuestionnaireNeedsAnOwner() {
        Json d = device(2, "active", named("Ann"));
        d["questionnaire_progress"] = {{"slot", "q2"}, {"participant_id", "  "}};
        d["questionnaire"] = {{"slot", "q1"}, {"participant_id", "P1"}};
        auto snapshots = makeParticipantSnapshots(status(Json::array(), Json::array({d})));
        QCOMPARE(snapshots.size(), 1);
        QVERIFY(!snapshots[0].questionnaire); // the other record is not tried

        d.erase("questionnaire_progress");
        snapshots = makeParticipantSnapshots(status(Json::array(), Json::array({d})));
        QCOMPARE(snapshots[0].questionnaire->slot, std::optional<QString>("q1"));
    }

    // Expected order is by phase first, preparation before active before cooldown before done,
    // then ascending queue_position with unpositioned entries last, then ascending device id. So
    // device 3 at stage prep leads despite position 9, the cooldown entries come out 7 (position
    // 1), 9 (position 2), 4 (none), and the done entries 6 then 8 although 8 was given first.
    void ordering() {
        const auto positioned = [](qint64 id, const char* stage, const Json& position) {
            Json w = named("x");
            if (!position.is_null()) {
                w["queue_position"] = position;
            }
            return hostParticipant(id, stage, w);
        };
        const auto snapshots = makeParticipantSnapshots(status(Json::array({
            positioned(9, "cooldown", 2),
            positioned(4, "cooldown", nullptr),
            positioned(7, "cooldown", 1),
            positioned(8, "done", nullptr),
            positioned(6, "done", nullptr),
            positioned(5, "active", 7),
            positioned(3, "prep", 9),
        })));
        QCOMPARE(deviceIds(snapshots), (QList<qint64>{3, 5, 7, 9, 4, 6, 8}));
    }

    // Each row pairs a wearer's JSON with the expected participantCode: a blank metadata
    // participant_id falls through to participantCode, study_id is trimmed, and a UUID-shaped
    // wearer id gives no code while a plain one is returned as is.
    void participantCode_data() {
        QTest::addColumn<QString>("wearer"); // JSON of the wearer
        QTest::addColumn<std::optional<QString>>("code");
        QTest::newRow("blank participant_id, participantCode")
            << "{\"wearer_name\":\"A\",\"metadata\":{\"participant_id\":\" "
               "\",\"participantCode\":\"P07\"}}"
            << std::optional<QString>("P07");
        QTest::newRow("study id") << "{\"wearer_name\":\"A\",\"study_id\":\" S1 \"}"
                                  << std::optional<QString>("S1");
        QTest::newRow("UUID wearer id")
            << "{\"wearer_id\":\"e621e1f8-c36c-495a-93fc-0c247a3e6e5f\"}"
            << std::optional<QString>();
        QTest::newRow("plain wearer id")
            << "{\"wearer_id\":\"w-12\"}" << std::optional<QString>("w-12");
    }
    void participantCode() {
        QFETCH(QString, wearer);
        QFETCH(std::optional<QString>, code);
        // The active stage keeps a snapshot even for rows whose wearer has only an id, so each row
        // exercises participantCode alone.
        const auto snapshots = makeParticipantSnapshots(
            status(Json::array({hostParticipant(1, "active", Json::parse(wearer.toStdString()))})));
        QCOMPARE(snapshots.size(), 1);
        QCOMPARE(snapshots[0].participantCode(), code);
    }

    // Whitespace-only id and name do not count as a wearer; one non-blank field of either kind is
    // enough.
    void hasWearer() {
        KorvixParticipantSnapshot s;
        QVERIFY(!s.hasWearer());
        s.wearerId = "  ";
        s.wearerName = " \n";
        QVERIFY(!s.hasWearer());
        s.wearerName = "A";
        QVERIFY(s.hasWearer());
        s.wearerName.reset();
        s.wearerId = "w";
        QVERIFY(s.hasWearer());
    }

    // Devices 1 (preparation without wearer) and 3 (no phase) get no snapshot and are reported;
    // host participant 1 is dropped as well, so it does not cover device 1. An empty devices list
    // reports nothing.
    void devicesWithoutSnapshot() {
        const KorvixStatusMessage message =
            status(Json::array({hostParticipant(1, "preparation"), hostParticipant(2, "active")}),
                   Json::array({device(1, "preparation"), device(3, nullptr, named("Ann")),
                                device(2, "active")}));
        const auto snapshots = makeParticipantSnapshots(message);
        QCOMPARE(deviceIds(snapshots), QList<qint64>{2});
        QCOMPARE(deviceIdsWithoutSnapshot(message, snapshots), (QSet<qint64>{1, 3}));
        QCOMPARE(deviceIdsWithoutSnapshot(statusFrom({{"devices", Json::array()}}), {}),
                 QSet<qint64>{});
    }
};

// Runs the tests with a console application object, as no widgets are needed.
QTEST_GUILESS_MAIN(TestSnapshots)
#include "tst_snapshots.moc"
