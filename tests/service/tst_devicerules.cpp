// The rules that read Korvix's status about devices and participants, and that make the ids and
// metadata a wearer update sends: plain functions, tested on fixture documents.

#include "AvailabilityFixtures.h"
#include "JsonText.h"
#include "StatusFixtures.h"
#include "protocol/JsonWriting.h"
#include "service/DeviceRules.h"
#include "store/Answer.h"

#include <QtTest>

namespace {

// Decodes a fixture through its JSON text, the way a received document is read; value() assumes
// every fixture here decodes.
KorvixStatusMessage statusOf(const StatusFixture& fixture) {
    return decodeJsonValue<KorvixStatusMessage>(fixture.toJson()).value();
}

// Optional form of the decoded status, for tables in which a missing status is also a row.
std::optional<KorvixStatusMessage> read(const StatusFixture& fixture) {
    return statusOf(fixture);
}

// Turns a JSON object into the map the rules take, one entry per key.
JSONValueMap metadataOf(const Json& object) {
    JSONValueMap map;
    for (const auto& [key, value] : object.items()) {
        map.insert(QString::fromStdString(key), JSONValue::fromJson(value));
    }
    return map;
}

// Reduces the offered devices to their ids, so the order can be compared directly.
QList<qint64> idsOf(const QList<KorvixDevice>& devices) {
    QList<qint64> ids;
    for (const KorvixDevice& device : devices) {
        ids.append(device.deviceId);
    }
    return ids;
}

// A wearer whose id is only whitespace; the offered-device rows show such a device is still free.
WearerFixture blankWearer() {
    WearerFixture wearer;
    wearer.wearerId = QStringLiteral("  \n");
    return wearer;
}

// A wearer with a name, which makes its device taken.
WearerFixture named(const QString& name) {
    WearerFixture wearer;
    wearer.wearerName = name;
    return wearer;
}

} // namespace

// Registers the value types used as QTest data columns.
Q_DECLARE_METATYPE(std::optional<KorvixStatusMessage>)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<Json>)
Q_DECLARE_METATYPE(std::optional<float>)
Q_DECLARE_METATYPE(StatusFixture)
Q_DECLARE_METATYPE(QList<qint64>)

class TestDeviceRules : public QObject {
    Q_OBJECT
private slots:
    // An empty string in the blocking or readiness column stands for no message or no readiness,
    // matching the value_or and conditional reads in the test body.
    void judgesAvailabilityFromTheStatus_data() {
        QTest::addColumn<std::optional<KorvixStatusMessage>>("status");
        QTest::addColumn<QString>("participantId");
        QTest::addColumn<std::optional<QString>>("participantCode");
        QTest::addColumn<bool>("isRecording");
        QTest::addColumn<bool>("canStart");
        QTest::addColumn<QString>("blocking");  // empty: none
        QTest::addColumn<QString>("readiness"); // provisioning status; empty: none

        const std::optional<ReadinessFixture> verified = readiness("verified");
        // With no status nothing can start, the message asks to reconnect, and no readiness is
        // reported.
        QTest::newRow("no status")
            << std::optional<KorvixStatusMessage>() << "P-7" << std::optional<QString>() << false
            << false << "Korvix status is unavailable. Reconnect to Korvix and try again."
            << QString();

        // The fixture's participant still has a verified readiness, but with the devices removed
        // the result carries none: readiness is only read for a device that is present.
        StatusFixture withoutDevice = deviceSeven(std::nullopt, verified);
        withoutDevice.devices.clear();
        QTest::newRow("device missing: the participant's readiness is dropped")
            << read(withoutDevice) << "P-7" << std::optional<QString>() << false << false
            << "Korvix does not currently report this device. Make sure it is powered on and "
               "connected."
            << QString();
        // A device that is acquiring counts as recording even when stale, and cannot be started
        // again.
        QTest::newRow("acquiring, stale or not")
            << read(deviceSeven(recordingState(true, std::nullopt, std::nullopt, true), verified))
            << "P-7" << std::optional<QString>() << true << false << QString() << "verified";
        // A confirmed start counts as recording before the device acquires; a missing readiness
        // blocks nothing here.
        QTest::newRow("start confirmed before the device acquires")
            << read(deviceSeven(recordingState(false, "start", "confirmed"), std::nullopt)) << "P-7"
            << std::optional<QString>() << true << false << QString() << QString();
        // A pending start blocks with its own message although the device is also stale, so the
        // pending check is made before staleness.
        QTest::newRow("start pending wins over stale")
            << read(deviceSeven(recordingState(false, "start", "pending", true), verified)) << "P-7"
            << std::optional<QString>() << false << false
            << "Start command did not reach the device. Check the device is online and try "
               "again."
            << "verified";
        // A rejected start leaves the device free to start again.
        QTest::newRow("start rejected: can start again")
            << read(deviceSeven(recordingState(false, "start", "rejected"), verified)) << "P-7"
            << std::optional<QString>() << false << true << QString() << "verified";
        // "Start" with a capital letter is not the start command, so its confirmed state is
        // ignored and the device can start.
        QTest::newRow("words compare exactly")
            << read(deviceSeven(recordingState(false, "Start", "confirmed"), verified)) << "P-7"
            << std::optional<QString>() << false << true << QString() << "verified";
        // After a confirmed stop, a stale device blocks with the offline text; the readiness is
        // still reported.
        QTest::newRow("stale") << read(deviceSeven(recordingState(false, "stop", "confirmed", true),
                                                   readiness("sending")))
                               << "P-7" << std::optional<QString>() << false << false << offlineText
                               << "sending";
        // Unhealthy storage blocks starting with its own message, even with a verified readiness.
        QTest::newRow("storage not healthy")
            << read(deviceSeven(recordingState(false, std::nullopt, std::nullopt, false, false),
                                verified))
            << "P-7" << std::optional<QString>() << false << false
            << "The device storage is not healthy, so Korvix will not start recording."
            << "verified";
        // No recording status and no readiness block with the no-readiness text.
        QTest::newRow("no recording status, no readiness")
            << read(deviceSeven(std::nullopt, std::nullopt)) << "P-7" << std::optional<QString>()
            << false << false << noReadinessText << QString();
        // A readiness whose status is failed still allows a start: its presence counts, not its
        // verdict.
        QTest::newRow("no recording status, readiness: its own verdict is not consulted")
            << read(deviceSeven(std::nullopt, readiness("failed"))) << "P-7"
            << std::optional<QString>() << false << true << QString() << "failed";

        // Readiness found through the wearers when the participant has none of its own.
        StatusFixture wearerReadiness = deviceSeven(std::nullopt, std::nullopt);
        (*wearerReadiness.participants)[0].wearer->studyInfoReadiness = readiness("sending");
        // The participant has no readiness of its own, so its wearer's readiness is reported.
        QTest::newRow("the participant's wearer's readiness")
            << read(wearerReadiness) << "P-7" << std::optional<QString>() << false << true
            << QString() << "sending";
        StatusFixture deviceWearer = deviceSeven(std::nullopt, std::nullopt);
        deviceWearer.participants = QList<ParticipantFixture>{};
        deviceWearer.devices[0].wearer = WearerFixture{.studyInfoReadiness = readiness("queued")};
        // With an empty participants list, the readiness comes from the wearer attached to the
        // device.
        QTest::newRow("the device's wearer's readiness")
            << read(deviceWearer) << "P-7" << std::optional<QString>() << false << true << QString()
            << "queued";

        // Two participants on the device: the one that is the local participant counts.
        StatusFixture two = deviceSeven(std::nullopt, readiness("first"));
        // A second participant on device 7, whose wearer metadata holds a code with padding and
        // lower case.
        ParticipantFixture second;
        second.deviceId = 7;
        second.wearer = WearerFixture{.metadata = {{"participantCode", "  abc-9 "}}};
        second.studyInfoReadiness = readiness("second");
        two.participants->append(second);
        // The local code "ABC-9" matches the stored "  abc-9 " once both are trimmed and compared
        // without case, so the second participant's readiness wins over the first.
        QTest::newRow("the matching participant by its code, in any letter case")
            << read(two) << "local-uuid" << std::optional<QString>("ABC-9") << false << true
            << QString() << "second";
        // When neither the id nor the code matches, the first participant listed on the device is
        // used.
        QTest::newRow("no match: the first participant on the device")
            << read(two) << "nobody" << std::optional<QString>() << false << true << QString()
            << "first";
        // A code of a megabyte is no one's: it is not compared (comparing it on every look held
        // the status sheet), and the first participant on the device counts.
        const QString huge(1'000'000, u'x');
        // Same as the two-participant case, but the second participant's code is a million
        // characters long. Even though the local code is the same text, the rules skip the
        // comparison and fall back to the first participant.
        StatusFixture hugeCode = deviceSeven(std::nullopt, readiness("first"));
        ParticipantFixture withHugeCode = second;
        withHugeCode.wearer = WearerFixture{.metadata = {{"participantCode", huge}}};
        hugeCode.participants->append(withHugeCode);
        QTest::newRow("a code too long to be anyone's is not compared")
            << read(hugeCode) << "local-uuid" << std::optional<QString>(huge) << false << true
            << QString() << "first";
    }
    // Availability is read for device 7 and compared field by field against the row.
    void judgesAvailabilityFromTheStatus() {
        QFETCH(std::optional<KorvixStatusMessage>, status);
        QFETCH(QString, participantId);
        QFETCH(std::optional<QString>, participantCode);
        QFETCH(bool, isRecording);
        QFETCH(bool, canStart);
        QFETCH(QString, blocking);
        QFETCH(QString, readiness);
        const RecordingAvailability availability = deviceRules::recordingAvailability(
            status, 7, ParticipantReference{participantId, participantCode, {}});
        QCOMPARE(availability.isRecording, isRecording);
        QCOMPARE(availability.canStartRecording, canStart);
        QCOMPARE(availability.blockingMessage.value_or(QString()), blocking);
        QCOMPARE(availability.studyInfoReadiness
                     ? availability.studyInfoReadiness->provisioningStatus
                     : QString(),
                 readiness);
    }

    // Order of preference: the study code if not blank, then usable text found in the metadata,
    // then the caller's identifier. Each is trimmed.
    void resolvesTheParticipantId_data() {
        QTest::addColumn<std::optional<QString>>("preferred");
        QTest::addColumn<QString>("fallback");
        QTest::addColumn<std::optional<Json>>("metadata");
        QTest::addColumn<QString>("expected");

        QTest::newRow("the study code, trimmed")
            << std::optional<QString>(" S-01 \n") << "local" << std::optional<Json>() << "S-01";
        // A whitespace-only code counts as none. The numeric participant_code is skipped, so
        // participantId supplies "M-2" after trimming.
        QTest::newRow("a blank code gives way to the metadata; numbers are passed over")
            << std::optional<QString>("  ") << "local"
            << std::optional(Json::parse("{\"participant_code\":5,\"participantId\":\" M-2 \"}"))
            << "M-2";
        // "C-1" wins over "last", so participant_code is tried before participantCode whatever the
        // document's order; the blank participant_id is skipped.
        QTest::newRow("metadata keys in their order")
            << std::optional<QString>() << "local"
            << std::optional(Json::parse("{\"participantCode\":\"last\",\"participant_id\":\" \","
                                         "\"participant_code\":\"C-1\"}"))
            << "C-1";
        // A null id and an unrelated key give nothing, so the caller's identifier is used with its
        // spaces and tab trimmed.
        QTest::newRow("nothing usable: the caller's identifier, trimmed")
            << std::optional<QString>() << " local-uuid\t"
            << std::optional(Json::parse("{\"participant_id\":null,\"other\":\"x\"}"))
            << "local-uuid";
        // An empty object behaves like no metadata at all.
        QTest::newRow("empty metadata")
            << std::optional<QString>() << "local" << std::optional(Json::object()) << "local";
    }
    // The map is built only when metadata is present, so absent metadata and an empty object are
    // tested separately.
    void resolvesTheParticipantId() {
        QFETCH(std::optional<QString>, preferred);
        QFETCH(QString, fallback);
        QFETCH(std::optional<Json>, metadata);
        QFETCH(QString, expected);
        const std::optional<JSONValueMap> map =
            metadata ? std::optional(metadataOf(*metadata)) : std::nullopt;
        // The caller's identifier is the participant's id, the study code its code.
        const ParticipantReference participant{fallback, preferred, {}};
        QCOMPARE(deviceRules::resolveParticipantCode(participant, map), expected);
    }

    // Checked on the compact dump of the built map, so both the keys present and their text values
    // are compared.
    void buildsTheWearerMetadata_data() {
        QTest::addColumn<std::optional<Json>>("base");
        QTest::addColumn<QString>("participantId");
        QTest::addColumn<QString>("localUUID");
        QTest::addColumn<std::optional<QString>>("code");
        QTest::addColumn<std::optional<float>>("distance");
        QTest::addColumn<QString>("expected");

        // The trimmed code fills both participant_code and participant_id. The local UUID differs
        // from that id, so it is written under its own key.
        QTest::newRow("a code and the local UUID")
            << std::optional<Json>() << "S-01"
            << "E621E1F8-C36C-495A-93FC-0C247A3E6E5F" << std::optional<QString>(" S-01 ")
            << std::optional<float>()
            << "{\"participant_code\":\"S-01\",\"participant_id\":\"S-01\","
               "\"vantaline_participant_uuid\":\"E621E1F8-C36C-495A-93FC-0C247A3E6E5F\"}";
        // With no code, both ids take the given participant id. The distance is written as the
        // text "18.0". No UUID key appears, because the local UUID equals the id.
        QTest::newRow("no code, the id is the caller's identifier")
            << std::optional<Json>() << "local"
            << "local" << std::optional<QString>() << std::optional<float>(18.0f)
            << "{\"electrode_distance_cm\":\"18.0\",\"participant_code\":\"local\","
               "\"participant_id\":\"local\"}";
        // 17.3f is written as "17.3", not a longer binary expansion. The blank code is ignored,
        // and the UUID key is again left out because it equals the id.
        QTest::newRow("a float keeps its shortest text")
            << std::optional<Json>() << "P"
            << "P" << std::optional<QString>("  ") << std::optional<float>(17.3f)
            << "{\"electrode_distance_cm\":\"17.3\",\"participant_code\":\"P\","
               "\"participant_id\":\"P\"}";
        // The base's other keys pass through and its participant_id is replaced. The UUID " P" is
        // written untrimmed, since it differs from "P".
        QTest::newRow("other keys of the base pass through; its ids are replaced")
            << std::optional(Json::parse("{\"emoji\":\"x\",\"age\":31,\"participant_id\":\"old\"}"))
            << "P"
            << " P" << std::optional<QString>() << std::optional<float>()
            << "{\"age\":31,\"emoji\":\"x\",\"participant_code\":\"P\",\"participant_id\":\"P\","
               "\"vantaline_participant_uuid\":\" P\"}";
    }
    // The local UUID goes in as the reference's id and the row's code as its code; the participant
    // id is passed separately.
    void buildsTheWearerMetadata() {
        QFETCH(std::optional<Json>, base);
        QFETCH(QString, participantId);
        QFETCH(QString, localUUID);
        QFETCH(std::optional<QString>, code);
        QFETCH(std::optional<float>, distance);
        QFETCH(QString, expected);
        const ParticipantReference participant{localUUID, code, {}};
        const JSONValueMap metadata =
            deviceRules::participantMetadata(base ? std::optional(metadataOf(*base)) : std::nullopt,
                                             participantId, participant, distance);
        QCOMPARE(QString::fromStdString(bodywrite::valueMap(metadata).dump()), expected);
    }

    void offersTheDevicesAParticipantMayTake_data() {
        QTest::addColumn<StatusFixture>("status");
        QTest::addColumn<QList<qint64>>("offered");

        // Builds a status with only device 3 and one participant on it, at the given stage and
        // wearer.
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
        // A participant still onboarding whose wearer id is blank leaves its device free.
        QTest::newRow("onboarding with a blank wearer")
            << onDevice3("preparation", blankWearer()) << QList<qint64>{3};
        // " PREP " counts as onboarding, so stage words are trimmed and compared without case, and
        // "prep" belongs to the same phase as "preparation".
        QTest::newRow("onboarding without a wearer")
            << onDevice3(" PREP ", std::nullopt) << QList<qint64>{3};
        // A participant in the anticipation phase keeps its device, even with a blank wearer.
        QTest::newRow("anticipation")
            << onDevice3("anticipation", blankWearer()) << QList<qint64>{};
        // A stage word that belongs to no phase keeps the device.
        QTest::newRow("a stage word of no phase")
            << onDevice3("mystery", std::nullopt) << QList<qint64>{};
        // A named wearer takes the device even during onboarding.
        QTest::newRow("onboarding with a wearer")
            << onDevice3("preparation", named("Ada")) << QList<qint64>{};

        // Without a participants list, each device's own wearer decides: device 1 (blank wearer)
        // and device 4 (no wearer) are offered, and device 2, worn by Ben, is not.
        StatusFixture devicesOnly;
        devicesOnly.devices = {DeviceFixture{.deviceId = 1, .wearer = blankWearer()},
                               DeviceFixture{.deviceId = 2, .wearer = named("Ben")},
                               DeviceFixture{.deviceId = 4}};
        QTest::newRow("devices' own wearers, no participants list")
            << devicesOnly << QList<qint64>{1, 4};

        // Expected 12, 11, 8, 9, 10. " chest 2 " comes before "Chest 10" because spaces and case
        // are ignored and numbers compare by value. Devices 8, 9 and 10 follow in id order.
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
        QCOMPARE(idsOf(deviceRules::availableDevices(statusOf(status))), offered);
    }

    void ordersAnswersByTheirIdText_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("before");
        // Ids compare as text, not as numbers, so "a10" comes before "a2".
        QTest::newRow("not by number") << "a10"
                                       << "a2" << true;
        QTest::newRow("later letter") << "b"
                                      << "a" << false;
        // A text comes before any longer text that starts with it.
        QTest::newRow("a prefix first") << "q"
                                        << "q1" << true;
        // "Z" comes before "a", so letter case is not folded before comparing.
        QTest::newRow("upper case before lower case") << "Z"
                                                      << "a" << true;
        // The composed and decomposed forms of the same accented letter compare as equal, so the
        // first is not ordered before the second.
        QTest::newRow("composed and decomposed forms are one text")
            << QString::fromUtf8("\xc3\xa9") << QString::fromUtf8("e\xcc\x81") << false;
    }
    void ordersAnswersByTheirIdText() {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, before);
        // Two answers that differ only in their id text, so only the id can decide their order.
        const Answer a(first, {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        const Answer b(second, {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        QCOMPARE(deviceRules::answerOrder(a, b), before);
    }
};

QTEST_GUILESS_MAIN(TestDeviceRules)
#include "tst_devicerules.moc"
