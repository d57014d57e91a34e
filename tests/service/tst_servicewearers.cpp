// Wearer assignment and clearing: what a wearer update sends, what its reply gives, and the
// errors and protections it touches.

#include "ControlTesting.h"
#include "StatusFixtures.h"

#include <QRegularExpression>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

// The control path of device 7's wearer. Every test here works on device 7, and the fake peer
// records requests and serves scripted replies under this path.
const QString wearerPath = korvixpath::deviceControlPath(7, QStringLiteral("wearer"));

// Builds the update's metadata from a parsed JSON literal. Each top-level key becomes a QString
// key, and its value is converted with JSONValue::fromJson.
JSONValueMap metadataOf(const Json& object) {
    JSONValueMap map;
    for (const auto& [key, value] : object.items()) {
        map.insert(QString::fromStdString(key), JSONValue::fromJson(value));
    }
    return map;
}

} // namespace

class TestServiceWearers : public QObject {
    Q_OBJECT
private slots:
    // A fresh harness for each test, so that peer replies, preset errors, stage-move protections
    // and log lines never carry from one test into the next.
    void init() { h = std::make_unique<ServiceHarness>(); }
    void cleanup() { h.reset(); }

    void anUpdateSendsTheWholeWearer() {
        QVERIFY(h->startConnected());
        h->peer.setAcknowledgesControls(true);
        WearerUpdate update;
        update.deviceId = 7;
        update.participantCode = QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
        update.wearerName = QStringLiteral("Ada Park");
        update.queuePosition = 2;
        update.stage = Phase::anticipation;
        // The spaces are trimmed, so the body carries "S-01". With participantId set, it is what
        // goes out as participant_id, while participantCode is only reported in the metadata as
        // vantaline_participant_uuid.
        update.participantId = QStringLiteral(" S-01 ");
        update.profileImageDataUrl = QStringLiteral("data:image/jpeg;base64,AAAA");
        update.metadata = metadataOf(Json::parse("{\"emoji\":\"x\"}"));
        // Checked on the raw body below as well as on the parsed one, so that the written digits
        // are fixed to 17.3 and not only the number's parsed value.
        update.electrodeDistanceCm = 17.3f;
        update.studyId = QStringLiteral("STUDY");
        update.studyInfo = StudyInfoInput{QStringLiteral("left-handed"), QStringLiteral("17.3")};
        auto result = startTask(h->service->updateWearer(update));
        QTRY_VERIFY(result->done);
        QVERIFY(result->value.didSucceed);

        // The first request recorded under the wearer path; requests that startConnected makes
        // elsewhere are not counted.
        const RecordedRequest request = h->peer.requests(wearerPath).first();
        const Json body = request.json();
        // The lists are compared in order, so the order of the fields in the sent body is part of
        // what is checked. The image goes out under two keys.
        QCOMPARE(
            keysOf(body),
            QStringList({"participant_id", "wearer_name", "profile_image_data_url",
                         "picture_data_url", "electrode_distance_cm", "queue_position", "stage",
                         "study_id", "study_info", "metadata", "client", "idempotency_key"}));
        QCOMPARE(body["participant_id"], Json("S-01"));
        QCOMPARE(body["wearer_name"], Json("Ada Park"));
        QCOMPARE(body["profile_image_data_url"], Json("data:image/jpeg;base64,AAAA"));
        QCOMPARE(body["picture_data_url"], Json("data:image/jpeg;base64,AAAA"));
        QVERIFY(request.body.contains("\"electrode_distance_cm\":17.3,"));
        QCOMPARE(body["queue_position"], Json(2));
        QCOMPARE(body["stage"], Json("anticipation"));
        QCOMPARE(body["study_id"], Json("STUDY"));
        QCOMPARE(body["study_info"],
                 Json::parse("{\"comment\":\"left-handed\",\"electrode_distance\":\"17.3\"}"));
        // The caller's own key is kept beside the keys derived from the update: the distance as
        // text, the trimmed identifier as both participant_code and participant_id, and the
        // untrimmed code.
        QCOMPARE(body["metadata"],
                 Json::parse("{\"electrode_distance_cm\":\"17.3\",\"emoji\":\"x\","
                             "\"participant_code\":\"S-01\",\"participant_id\":\"S-01\","
                             "\"vantaline_participant_uuid\":"
                             "\"E621E1F8-C36C-495A-93FC-0C247A3E6E5F\"}"));
        QCOMPARE(body["client"], clientBlock());
        QVERIFY(isUuidText(body["idempotency_key"]));

        // The X-Request-Id header ties the log line below to this exact request.
        const QString requestId = QString::fromLatin1(request.header("X-Request-Id"));
        // The wearer's name stays out of the log.
        QCOMPARE(h->log.count(QStringLiteral("POST %1 request=%2 wearer=<private> queue=2 device=7")
                                  .arg(h->peer.url(wearerPath).toString(), requestId)),
                 1);
    }

    // Only the device and a code are set. The unset optional fields are left out of the body
    // rather than sent empty, but wearer_name is still sent as an empty string.
    void aBareUpdateSendsOnlyWhatItHas() {
        QVERIFY(h->startConnected());
        h->peer.setAcknowledgesControls(true);
        WearerUpdate update;
        update.deviceId = 7;
        update.participantCode = QStringLiteral(" local ");
        auto result = startTask(h->service->updateWearer(update));
        QTRY_VERIFY(result->done);
        const Json body = lastBody(h->peer, wearerPath);
        QCOMPARE(keysOf(body), QStringList({"participant_id", "wearer_name", "metadata", "client",
                                            "idempotency_key"}));
        QCOMPARE(body["participant_id"], Json("local"));
        QCOMPARE(body["wearer_name"], Json(""));
        // Trimming changed the identifier, so the untrimmed one is reported beside it.
        QCOMPARE(body["metadata"]["vantaline_participant_uuid"], Json(" local "));
        // With no queue position, the log line reads queue=nil.
        QCOMPARE(h->log.count("queue=nil device=7"), 1);
    }

    // A NaN distance cannot be written as JSON, so the update fails before any request goes out.
    // The result is checked with QVERIFY rather than QTRY_VERIFY because it is done at once.
    void anUpdateThatCannotBeWrittenSendsNothing() {
        QVERIFY(h->startConnected());
        QVERIFY(presetUntouchedErrors(*h));
        WearerUpdate update;
        update.deviceId = 7;
        update.participantCode = QStringLiteral("P");
        update.electrodeDistanceCm = std::numeric_limits<float>::quiet_NaN();
        auto result = startTask(h->service->updateWearer(update));
        QVERIFY(result->done);
        QVERIFY(!result->value.didSucceed);
        QVERIFY(h->peer.requests(wearerPath).isEmpty());
        // After the errors were preset above, this failure leaves the stage-move error empty.
        QCOMPARE(h->service->lastStageMoveError(), std::nullopt);
        QCOMPARE(h->log.lines()
                     .filter(QRegularExpression("^wearer update FAILED request=\\S+ "
                                                "error=.+"))
                     .size(),
                 1);
    }

    void theReadinessComesFromTheReply_data() {
        QTest::addColumn<QByteArray>("reply");
        // The expected provisioning status, with an empty string standing for no readiness at all.
        QTest::addColumn<QString>("provisioning"); // empty: no readiness

        const QByteArray canonical =
            "\"canonical_participant\":{\"study_info_readiness\":{\"provisioning_status\":"
            "\"verified\"}}";
        const QByteArray participant =
            "\"participant\":{\"wearer\":{\"wearer_name\":\"Ada\",\"study_info_readiness\":{"
            "\"provisioning_status\":\"sending\"}}}";
        // The canonical participant's readiness is taken even though the participant object comes
        // first in the reply text.
        QTest::newRow("the canonical participant's first")
            << "{\"ok\":true,\"state\":{" + participant + "," + canonical + "}}"
            << "verified";
        // The canonical participant is present but carries no readiness, so the wearer's readiness
        // is used.
        QTest::newRow("else the wearer's")
            << "{\"state\":{\"canonical_participant\":{\"device_id\":7}," + participant + "}}"
            << "sending";
        QTest::newRow("a participant without a wearer")
            << QByteArray("{\"state\":{\"participant\":{}}}") << QString();
        QTest::newRow("no state") << QByteArray("{\"ok\":true}") << QString();
        QTest::newRow("null state") << QByteArray("{\"state\":null}") << QString();
        QTest::newRow("a state of the wrong shape")
            << QByteArray("{\"state\":\"done\"}") << QString();
        QTest::newRow("not JSON") << QByteArray("accepted") << QString();
    }
    // Each row is a 200 reply, and each one counts as success. Readiness is read only where the
    // reply has it, and a reply without it, of the wrong shape or not JSON, gives none. Neither
    // error is set.
    void theReadinessComesFromTheReply() {
        QFETCH(QByteArray, reply);
        QFETCH(QString, provisioning);
        QVERIFY(h->startConnected());
        h->peer.setAcknowledgesControls(true);
        h->peer.setReply(wearerPath, FakeReply::raw(200, reply, "application/json"));
        QVERIFY(presetUntouchedErrors(*h));
        WearerUpdate update;
        update.deviceId = 7;
        update.participantCode = QStringLiteral("P");
        auto result = startTask(h->service->updateWearer(update));
        QTRY_VERIFY(result->done);
        // Korvix took the wearer, whatever its reply says.
        QVERIFY(result->value.didSucceed);
        QCOMPARE(result->value.studyInfoReadiness.has_value(), !provisioning.isEmpty());
        if (!provisioning.isEmpty()) {
            QCOMPARE(result->value.studyInfoReadiness->provisioningStatus, provisioning);
        }
        QCOMPARE(h->service->lastStageMoveError(), std::nullopt);
        QCOMPARE(h->service->lastSubmissionError(), std::nullopt);
    }

    // The harness is never started, so the service refuses the update at once with notReady. It
    // sets both errors to notReady, gives no readiness and keeps the protection of device 7.
    void aRefusedUpdateLeavesTheProtectionsAlone() {
        h->service->protectLocalStageMove(7, Phase::cooldown);
        WearerUpdate update;
        update.deviceId = 7;
        auto result = startTask(h->service->updateWearer(update));
        QVERIFY(result->done && !result->value.didSucceed);
        QVERIFY(!result->value.studyInfoReadiness);
        QCOMPARE(h->service->lastStageMoveError(), KorvixError::notReady());
        QCOMPARE(h->service->lastSubmissionError(), KorvixError::notReady());
        QVERIFY(h->service->protectedLocalStageMovesByDeviceId().contains(7));
    }

    // Clearing drops device 7's stage-move protection when clearWearer is called, before any
    // reply, and leaves device 8's in place. The body carries only the two empty identity fields
    // plus the client block and key.
    void clearingSendsOnlyTheEmptyWearer() {
        QVERIFY(h->startConnected());
        h->peer.setAcknowledgesControls(true);
        h->service->protectLocalStageMove(7, Phase::cooldown);
        h->service->protectLocalStageMove(8, Phase::cooldown);
        auto cleared = startTask(h->service->clearWearer(7));
        QVERIFY(!h->service->protectedLocalStageMovesByDeviceId().contains(7)); // at once
        QTRY_VERIFY(cleared->done);
        QVERIFY(cleared->value);
        const RecordedRequest request = h->peer.requests(wearerPath).first();
        const Json body = request.json();
        QCOMPARE(keysOf(body),
                 QStringList({"participant_id", "wearer_name", "client", "idempotency_key"}));
        QCOMPARE(body["participant_id"], Json(""));
        QCOMPARE(body["wearer_name"], Json(""));
        QVERIFY(isUuidText(body["idempotency_key"]));
        QVERIFY(h->service->protectedLocalStageMovesByDeviceId().contains(8));
        QCOMPARE(h->log.count(QStringLiteral("POST %1 request=%2 clear wearer device=7")
                                  .arg(h->peer.url(wearerPath).toString(),
                                       QString::fromLatin1(request.header("X-Request-Id")))),
                 1);
    }

    // The service is stopped before the protection is set. The clear is refused, but the
    // protection is gone all the same. Only the submission error becomes notReady, and the
    // stage-move error keeps its preset value.
    void aRefusedClearHasAlreadyDroppedTheProtection() {
        QVERIFY(h->startConnected());
        QVERIFY(presetUntouchedErrors(*h));
        h->service->stop(); // not ready any more
        h->service->protectLocalStageMove(7, Phase::cooldown);
        auto cleared = startTask(h->service->clearWearer(7));
        QVERIFY(cleared->done && !cleared->value);
        QVERIFY(h->service->protectedLocalStageMovesByDeviceId().isEmpty());
        QCOMPARE(h->service->lastSubmissionError(), KorvixError::notReady());
        QCOMPARE(h->service->lastStageMoveError(), untouchedError());
    }

private:
    std::unique_ptr<ServiceHarness> h;
};

QTEST_GUILESS_MAIN(TestServiceWearers)
#include "tst_servicewearers.moc"
