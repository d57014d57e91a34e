// Wearer assignment and clearing, the ids and metadata a wearer update sends, and the devices
// offered to a new participant.

#include "ControlTesting.h"
#include "StatusFixtures.h"

#include <QRegularExpression>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

const QString wearerPath = korvixpath::deviceControlPath(7, QStringLiteral("wearer"));

JSONValueMap metadataOf(const Json& object) {
    JSONValueMap map;
    for (const auto& [key, value] : object.items()) {
        map.insert(QString::fromStdString(key), JSONValue::fromJson(value));
    }
    return map;
}

KorvixStatusMessage statusOf(const StatusFixture& fixture) {
    return decodeJsonValue<KorvixStatusMessage>(fixture.toJson()).value();
}

QList<qint64> idsOf(const QList<KorvixDevice>& devices) {
    QList<qint64> ids;
    for (const KorvixDevice& device : devices) {
        ids.append(device.deviceId);
    }
    return ids;
}

WearerFixture blankWearer() {
    WearerFixture wearer;
    wearer.wearerId = QStringLiteral("  \n");
    return wearer;
}

WearerFixture named(const QString& name) {
    WearerFixture wearer;
    wearer.wearerName = name;
    return wearer;
}

} // namespace

Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<Json>)
Q_DECLARE_METATYPE(std::optional<float>)
Q_DECLARE_METATYPE(StatusFixture)
Q_DECLARE_METATYPE(QList<qint64>)

class TestServiceWearers : public QObject {
    Q_OBJECT
private slots:
    void init() { h = std::make_unique<ServiceHarness>(); }
    void cleanup() { h.reset(); }

    void resolvesTheParticipantId_data() {
        QTest::addColumn<std::optional<QString>>("preferred");
        QTest::addColumn<QString>("fallback");
        QTest::addColumn<std::optional<Json>>("metadata");
        QTest::addColumn<QString>("expected");

        QTest::newRow("the study code, trimmed")
            << std::optional<QString>(" S-01 \n") << "local" << std::optional<Json>() << "S-01";
        QTest::newRow("a blank code gives way to the metadata; numbers are passed over")
            << std::optional<QString>("  ") << "local"
            << std::optional(Json::parse("{\"participant_code\":5,\"participantId\":\" M-2 \"}"))
            << "M-2";
        QTest::newRow("metadata keys in their order")
            << std::optional<QString>() << "local"
            << std::optional(Json::parse("{\"participantCode\":\"last\",\"participant_id\":\" \","
                                         "\"participant_code\":\"C-1\"}"))
            << "C-1";
        QTest::newRow("nothing usable: the caller's identifier, trimmed")
            << std::optional<QString>() << " local-uuid\t"
            << std::optional(Json::parse("{\"participant_id\":null,\"other\":\"x\"}"))
            << "local-uuid";
        QTest::newRow("empty metadata")
            << std::optional<QString>() << "local" << std::optional(Json::object()) << "local";
    }
    void resolvesTheParticipantId() {
        QFETCH(std::optional<QString>, preferred);
        QFETCH(QString, fallback);
        QFETCH(std::optional<Json>, metadata);
        QFETCH(QString, expected);
        const std::optional<JSONValueMap> map =
            metadata ? std::optional(metadataOf(*metadata)) : std::nullopt;
        QCOMPARE(ZubKorvixService::resolveParticipantCode(preferred, fallback, map), expected);
    }

    void buildsTheWearerMetadata_data() {
        QTest::addColumn<std::optional<Json>>("base");
        QTest::addColumn<QString>("participantId");
        QTest::addColumn<QString>("localUUID");
        QTest::addColumn<std::optional<QString>>("code");
        QTest::addColumn<std::optional<float>>("distance");
        QTest::addColumn<QString>("expected");

        QTest::newRow("a code and the local UUID")
            << std::optional<Json>() << "S-01"
            << "E621E1F8-C36C-495A-93FC-0C247A3E6E5F" << std::optional<QString>(" S-01 ")
            << std::optional<float>()
            << "{\"participant_code\":\"S-01\",\"participant_id\":\"S-01\","
               "\"vantaline_participant_uuid\":\"E621E1F8-C36C-495A-93FC-0C247A3E6E5F\"}";
        QTest::newRow("no code, the id is the caller's identifier")
            << std::optional<Json>() << "local"
            << "local" << std::optional<QString>() << std::optional<float>(18.0f)
            << "{\"electrode_distance_cm\":\"18.0\",\"participant_code\":\"local\","
               "\"participant_id\":\"local\"}";
        QTest::newRow("a float keeps its shortest text")
            << std::optional<Json>() << "P"
            << "P" << std::optional<QString>("  ") << std::optional<float>(17.3f)
            << "{\"electrode_distance_cm\":\"17.3\",\"participant_code\":\"P\","
               "\"participant_id\":\"P\"}";
        QTest::newRow("other keys of the base pass through; its ids are replaced")
            << std::optional(Json::parse("{\"emoji\":\"x\",\"age\":31,\"participant_id\":\"old\"}"))
            << "P"
            << " P" << std::optional<QString>() << std::optional<float>()
            << "{\"age\":31,\"emoji\":\"x\",\"participant_code\":\"P\",\"participant_id\":\"P\","
               "\"vantaline_participant_uuid\":\" P\"}";
    }
    void buildsTheWearerMetadata() {
        QFETCH(std::optional<Json>, base);
        QFETCH(QString, participantId);
        QFETCH(QString, localUUID);
        QFETCH(std::optional<QString>, code);
        QFETCH(std::optional<float>, distance);
        QFETCH(QString, expected);
        const JSONValueMap metadata = ZubKorvixService::participantMetadata(
            base ? std::optional(metadataOf(*base)) : std::nullopt, participantId, localUUID, code,
            distance);
        QCOMPARE(QString::fromStdString(bodywrite::valueMap(metadata).dump()), expected);
    }

    void anUpdateSendsTheWholeWearer() {
        QVERIFY(h->startConnected());
        h->peer.setAcknowledgesControls(true);
        WearerUpdate update;
        update.deviceId = 7;
        update.participantCode = QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
        update.wearerName = QStringLiteral("Ada Park");
        update.queuePosition = 2;
        update.stage = Phase::anticipation;
        update.participantId = QStringLiteral(" S-01 ");
        update.profileImageDataUrl = QStringLiteral("data:image/jpeg;base64,AAAA");
        update.metadata = metadataOf(Json::parse("{\"emoji\":\"x\"}"));
        update.electrodeDistanceCm = 17.3f;
        update.studyId = QStringLiteral("STUDY");
        update.studyInfo = StudyInfoInput{QStringLiteral("left-handed"), QStringLiteral("17.3")};
        auto result = startTask(h->service->updateWearer(update));
        QTRY_VERIFY(result->done);
        QVERIFY(result->value.didSucceed);

        const RecordedRequest request = h->peer.requests(wearerPath).first();
        const Json body = request.json();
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
        QCOMPARE(body["metadata"],
                 Json::parse("{\"electrode_distance_cm\":\"17.3\",\"emoji\":\"x\","
                             "\"participant_code\":\"S-01\",\"participant_id\":\"S-01\","
                             "\"vantaline_participant_uuid\":"
                             "\"E621E1F8-C36C-495A-93FC-0C247A3E6E5F\"}"));
        QCOMPARE(body["client"], clientBlock());
        QVERIFY(isUuidText(body["idempotency_key"]));

        const QString requestId = QString::fromLatin1(request.header("X-Request-Id"));
        // The wearer's name stays out of the log.
        QCOMPARE(h->log.count(QStringLiteral("POST %1 request=%2 wearer=<private> queue=2 device=7")
                                  .arg(h->peer.url(wearerPath).toString(), requestId)),
                 1);
    }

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
        QCOMPARE(h->log.count("queue=nil device=7"), 1);
    }

    void anUpdateThatCannotBeWrittenSendsNothing() {
        QVERIFY(h->startConnected());
        ZubKorvixServiceProbe::setLastStageMoveError(*h->service, untouchedError());
        WearerUpdate update;
        update.deviceId = 7;
        update.participantCode = QStringLiteral("P");
        update.electrodeDistanceCm = std::numeric_limits<float>::quiet_NaN();
        auto result = startTask(h->service->updateWearer(update));
        QVERIFY(result->done);
        QVERIFY(!result->value.didSucceed);
        QVERIFY(h->peer.requests(wearerPath).isEmpty());
        QCOMPARE(h->service->lastStageMoveError(), std::nullopt);
        QCOMPARE(h->log.lines()
                     .filter(QRegularExpression("^wearer update FAILED request=\\S+ "
                                                "error=.+"))
                     .size(),
                 1);
    }

    void theReadinessComesFromTheReply_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("provisioning"); // empty: no readiness

        const QByteArray canonical =
            "\"canonical_participant\":{\"study_info_readiness\":{\"provisioning_status\":"
            "\"verified\"}}";
        const QByteArray participant =
            "\"participant\":{\"wearer\":{\"wearer_name\":\"Ada\",\"study_info_readiness\":{"
            "\"provisioning_status\":\"sending\"}}}";
        QTest::newRow("the canonical participant's first")
            << "{\"ok\":true,\"state\":{" + participant + "," + canonical + "}}"
            << "verified";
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
    void theReadinessComesFromTheReply() {
        QFETCH(QByteArray, reply);
        QFETCH(QString, provisioning);
        QVERIFY(h->startConnected());
        h->peer.setAcknowledgesControls(true);
        h->peer.setReply(wearerPath, FakeReply::raw(200, reply, "application/json"));
        ZubKorvixServiceProbe::setLastStageMoveError(*h->service, untouchedError());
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

    void aRefusedClearHasAlreadyDroppedTheProtection() {
        h->service->protectLocalStageMove(7, Phase::cooldown);
        ZubKorvixServiceProbe::setLastStageMoveError(*h->service, untouchedError());
        auto cleared = startTask(h->service->clearWearer(7));
        QVERIFY(cleared->done && !cleared->value);
        QVERIFY(h->service->protectedLocalStageMovesByDeviceId().isEmpty());
        QCOMPARE(h->service->lastSubmissionError(), KorvixError::notReady());
        QCOMPARE(h->service->lastStageMoveError(), untouchedError());
    }

    void offersTheDevicesAParticipantMayTake_data() {
        QTest::addColumn<StatusFixture>("status");
        QTest::addColumn<QList<qint64>>("offered");

        const auto onDevice3 = [](const QString& stage, std::optional<WearerFixture> wearer) {
            StatusFixture status;
            status.devices = {DeviceFixture{.deviceId = 3}};
            ParticipantFixture participant;
            participant.deviceId = 3;
            participant.stage = stage;
            participant.wearer = std::move(wearer);
            status.participants = QList<ParticipantFixture>{participant};
            return status;
        };
        QTest::newRow("onboarding with a blank wearer")
            << onDevice3("preparation", blankWearer()) << QList<qint64>{3};
        QTest::newRow("onboarding without a wearer")
            << onDevice3(" PREP ", std::nullopt) << QList<qint64>{3};
        QTest::newRow("anticipation")
            << onDevice3("anticipation", blankWearer()) << QList<qint64>{};
        QTest::newRow("a stage word of no phase")
            << onDevice3("mystery", std::nullopt) << QList<qint64>{};
        QTest::newRow("onboarding with a wearer")
            << onDevice3("preparation", named("Ada")) << QList<qint64>{};

        StatusFixture devicesOnly;
        devicesOnly.devices = {DeviceFixture{.deviceId = 1, .wearer = blankWearer()},
                               DeviceFixture{.deviceId = 2, .wearer = named("Ben")},
                               DeviceFixture{.deviceId = 4}};
        QTest::newRow("devices' own wearers, no participants list")
            << devicesOnly << QList<qint64>{1, 4};

        StatusFixture sorted;
        sorted.devices = {DeviceFixture{.deviceId = 10}, DeviceFixture{.deviceId = 9},
                          DeviceFixture{.deviceId = 12, .alias = QStringLiteral(" chest 2 ")},
                          DeviceFixture{.deviceId = 11, .alias = QStringLiteral("Chest 10")},
                          DeviceFixture{.deviceId = 8, .alias = QStringLiteral("Device 9")}};
        QTest::newRow("sorted by name, numbers by value, then by id")
            << sorted << QList<qint64>{12, 11, 8, 9, 10};
    }
    void offersTheDevicesAParticipantMayTake() {
        QFETCH(StatusFixture, status);
        QFETCH(QList<qint64>, offered);
        QCOMPARE(idsOf(ZubKorvixService::availableDevices(statusOf(status))), offered);
    }

private:
    std::unique_ptr<ServiceHarness> h;
};

QTEST_GUILESS_MAIN(TestServiceWearers)
#include "tst_servicewearers.moc"
