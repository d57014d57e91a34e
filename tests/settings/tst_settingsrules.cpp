// The settings card's rules as tables of their values: sections, port validation, primary host
// choices, sync summaries, device order, chips and value rows, timer texts and colours, and the
// support mail's body and outcomes.
#include "StatusFixtures.h"
#include "settings/DeviceCards.h"
#include "settings/HostPortRules.h"
#include "settings/ParticipantSync.h"
#include "settings/SettingsSection.h"
#include "settings/SupportSettings.h"
#include "settings/TimersSettings.h"

#include <QtTest>

using namespace deviceCards;

// Registering these types with the meta-type system lets QTest::addColumn and QFETCH hold them in
// data rows; without it the typed columns below do not compile.
Q_DECLARE_METATYPE(ParticipantSyncResult)
Q_DECLARE_METATYPE(DeviceFixture)
Q_DECLARE_METATYPE(ConnectionState)

namespace {

// Sends the fixture through its JSON form and KorvixDevice::fromJson, so each rule sees a device
// built by the parser rather than one assembled field by field.
KorvixDevice device(const DeviceFixture& fixture) {
    return KorvixDevice::fromJson(fixture.toJson());
}

// Builds a participant entry the same way as device(): from the fixture's JSON through
// KorvixParticipant::fromJson.
KorvixParticipant participant(const ParticipantFixture& fixture) {
    return KorvixParticipant::fromJson(fixture.toJson());
}

// Returns the value of the first row whose label matches exactly; a later row with the same label
// is never reached.
QString row(const QList<ValueRow>& rows, const QString& label) {
    for (const ValueRow& entry : rows) {
        if (entry.label == label) {
            return entry.value;
        }
    }
    // A missing label gives "<no row>" rather than an empty string, so a failed QCOMPARE shows the
    // lookup missed instead of seeming to match an expected empty value.
    return QStringLiteral("<no row>");
}

} // namespace

// Most checks come in pairs: a _data slot fills a table, and the slot of the same name QFETCHes
// its columns by name and type, once per row.
class TestSettingsRules : public QObject {
    Q_OBJECT

private slots:
    // Checks the sections in the order settingsSection::all() yields them, with each section's raw
    // value, symbol and tint kept in step by index.
    void sections() {
        QStringList titles;
        QStringList symbols;
        QStringList tints;
        for (const SettingsSectionInfo& info : settingsSection::all()) {
            titles << info.rawValue;
            symbols << info.symbol;
            tints << info.tint;
        }
        QCOMPARE(titles, (QStringList{"Timers", "Questionnaires", "Korvix connection",
                                      "All devices", "Contact"}));
        QCOMPARE(symbols, (QStringList{"timer", "list.bullet.rectangle", "network",
                                       "antenna.radiowaves.left.and.right", "envelope"}));
        QCOMPARE(tints, (QStringList{"orange", "indigo", "blue", "teal", "green"}));
        QCOMPARE(settingsSection::fromRawValue("All devices"), SettingsSection::allDevices);
        // fromRawValue matches only the exact raw value, so wrong case, a trailing space or an
        // empty string gives no section; QVERIFY2 prints the string that failed.
        for (const char* other : {"all devices", "Timers ", "", "timers"}) {
            QVERIFY2(!settingsSection::fromRawValue(other), other);
        }
    }

    // Accepted ports run from 1 to 65535. Surrounding whitespace and a leading plus are allowed,
    // and leading zeros are read as a number, so "0080" gives 80. Inner spaces, decimals, signs
    // without digits, non-ASCII digits and values too large for 64 bits are refused.
    void validatedPort_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("port"); // 0: refused
        QTest::newRow("plain") << "8080" << 8080;
        QTest::newRow("plus sign") << "+80" << 80;
        QTest::newRow("spaces") << "  80 \n" << 80;
        QTest::newRow("leading zeros") << "0080" << 80;
        QTest::newRow("lowest") << "1" << 1;
        QTest::newRow("highest") << "65535" << 65535;
        QTest::newRow("zero") << "0" << 0;
        QTest::newRow("negative") << "-1" << 0;
        QTest::newRow("above") << "65536" << 0;
        QTest::newRow("letter") << "80a" << 0;
        QTest::newRow("sign alone") << "+" << 0;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("blank") << "   " << 0;
        QTest::newRow("inner space") << "80 80" << 0;
        QTest::newRow("beyond 64 bits") << "99999999999999999999" << 0;
        QTest::newRow("other digits") << QString::fromUtf8("٨٠") << 0;
        QTest::newRow("decimal") << "80.0" << 0;
    }
    void validatedPort() {
        QFETCH(QString, text);
        QFETCH(int, port);
        // value_or(0) folds a refusal into 0; this stays unambiguous because "0" is itself refused
        // and never comes back as a port.
        QCOMPARE(hostPortRules::validatedPort(text).value_or(0), port);
    }

    // choiceForHost compares the text exactly, with no change of case and no trimming. Only the
    // two known hosts map to korvix1 and korvix2, and anything else counts as custom. The second
    // row uses the library's constant so the test does not repeat its text.
    void primaryHostChoice_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("choice");
        QTest::newRow("first") << "korvix.local" << int(PrimaryHostChoice::korvix1);
        QTest::newRow("second") << hostPortRules::secondKorvixPrimaryHost
                                << int(PrimaryHostChoice::korvix2);
        QTest::newRow("case differs") << "Korvix.local" << int(PrimaryHostChoice::custom);
        QTest::newRow("untrimmed") << " korvix.local" << int(PrimaryHostChoice::custom);
        QTest::newRow("address") << "192.168.1.20" << int(PrimaryHostChoice::custom);
    }
    void primaryHostChoice() {
        QFETCH(QString, host);
        QFETCH(int, choice);
        // The enum is cast to int because the column is declared as int, which avoids registering
        // PrimaryHostChoice as a meta type.
        QCOMPARE(int(hostPortRules::choiceForHost(host)), choice);
    }

    // With snapshotCount 0 the summary says Korvix has no participants and adds a removal count
    // only when it is above zero, with "participant" made plural past one. Otherwise it says
    // "already matches" when nothing changed, or lists only the non-zero counts in added, updated,
    // removed order, so {added 2, removed 1} leaves out "updated". A presenting count is added in
    // parentheses only when it is non-zero.
    void syncSummary_data() {
        QTest::addColumn<ParticipantSyncResult>("result");
        QTest::addColumn<QString>("summary");
        // Designated initializers must follow the struct's declaration order, so fields appear
        // here as added, updated, removed, snapshotCount, presentingCount.
        QTest::newRow("nothing anywhere")
            << ParticipantSyncResult{} << "Korvix has no participants";
        QTest::newRow("one local removed")
            << ParticipantSyncResult{.removed = 1}
            << "Korvix has no participants; removed 1 local participant";
        QTest::newRow("three local removed")
            << ParticipantSyncResult{.removed = 3}
            << "Korvix has no participants; removed 3 local participants";
        QTest::newRow("already matching")
            << ParticipantSyncResult{.snapshotCount = 2} << "Vantaline already matches Korvix";
        QTest::newRow("already matching, one presenting")
            << ParticipantSyncResult{.snapshotCount = 2, .presentingCount = 1}
            << "Vantaline already matches Korvix (1 presenting)";
        QTest::newRow("two added, one removed")
            << ParticipantSyncResult{.added = 2, .removed = 1, .snapshotCount = 2}
            << "Vantaline now matches Korvix: 2 added, 1 removed";
        QTest::newRow("all three, presenting")
            << ParticipantSyncResult{.added = 1,
                                     .updated = 4,
                                     .removed = 2,
                                     .snapshotCount = 5,
                                     .presentingCount = 2}
            << "Vantaline now matches Korvix: 1 added, 4 updated, 2 removed (2 presenting)";
    }
    void syncSummary() {
        QFETCH(ParticipantSyncResult, result);
        QFETCH(QString, summary);
        QCOMPARE(participantSync::summary(result), summary);
    }

    // Natural order of display names, stable for equal names.
    void deviceOrder() {
        // Devices without an alias are named "Device <id>". Aliases are trimmed, so "  beta "
        // sorts as "beta". Comparison ignores case: "Alpha" and "beta" come before "Device" even
        // though a plain byte order would put "beta" after "Device".
        StatusFixture status;
        status.devices = {DeviceFixture{.deviceId = 10},
                          DeviceFixture{.deviceId = 2},
                          DeviceFixture{.deviceId = 7, .alias = QStringLiteral("  beta ")},
                          DeviceFixture{.deviceId = 3, .alias = QStringLiteral("Alpha")},
                          DeviceFixture{.deviceId = 4, .alias = QStringLiteral("device 2")},
                          DeviceFixture{.deviceId = 1, .alias = QStringLiteral("Device 02")}};
        // Expected trace: Alpha(3), beta(7), then the equal trio Device 2(2), device 2(4) and
        // Device 02(1) in input order, and last Device 10(10), because 10 > 2 as a number.
        QList<qint64> order;
        for (const KorvixDevice& entry :
             sortedDevices(KorvixStatusMessage::fromJson(status.toJson()))) {
            order << entry.deviceId;
        }
        // "Device 2", "device 2" and "Device 02" compare equal and keep the document's order.
        QCOMPARE(order, (QList<qint64>{3, 7, 2, 4, 1, 10}));
        // An absent status message gives an empty list rather than an error.
        QVERIFY(sortedDevices(std::nullopt).isEmpty());
        // Digit runs compare as numbers, so 9 < 10 even though the character '9' sorts after '1';
        // the result is -1, 0 or 1.
        QCOMPARE(compareNaturally("Device 9", "Device 10"), -1);
        // Case is ignored, so the numbers decide: 10 > 9 gives 1.
        QCOMPARE(compareNaturally("Device 10", "device 9"), 1);
    }

    // Each threshold is tested at its edge and one below. Battery is green from 60, orange from 25
    // to 59 and red below 25. Quality is green from 75, orange from 45 to 74 and red below 45. An
    // absent value is "secondary" for both.
    void chipColours_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("battery");
        QTest::addColumn<QString>("quality");
        QTest::newRow("100") << QVariant(100) << "green"
                             << "green";
        QTest::newRow("75") << QVariant(75) << "green"
                            << "green";
        QTest::newRow("74") << QVariant(74) << "green"
                            << "orange";
        QTest::newRow("60") << QVariant(60) << "green"
                            << "orange";
        QTest::newRow("59") << QVariant(59) << "orange"
                            << "orange";
        QTest::newRow("45") << QVariant(45) << "orange"
                            << "orange";
        QTest::newRow("44") << QVariant(44) << "orange"
                            << "red";
        QTest::newRow("25") << QVariant(25) << "orange"
                            << "red";
        QTest::newRow("24") << QVariant(24) << "red"
                            << "red";
        QTest::newRow("0") << QVariant(0) << "red"
                           << "red";
        QTest::newRow("absent") << QVariant() << "secondary"
                                << "secondary";
    }
    void chipColours() {
        QFETCH(QVariant, value);
        QFETCH(QString, battery);
        QFETCH(QString, quality);
        // An invalid QVariant stands for no reading and becomes nullopt; every other row passes
        // its number.
        const std::optional<qint64> percent =
            value.isValid() ? std::optional<qint64>(value.toLongLong()) : std::nullopt;
        QCOMPARE(batteryColour(percent), battery);
        QCOMPARE(qualityColour(percent), quality);
        // A reading of zero still prints as "0%"; only an absent reading prints "Unknown".
        QCOMPARE(percentText(percent), value.isValid() ? value.toString() + "%" : "Unknown");
    }

    void onlineAndPhase_data() {
        QTest::addColumn<DeviceFixture>("fixture");
        QTest::addColumn<QVariant>("stage"); // the participant entry's, when there is one
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("phase");
        // One wearer is shared by the rows that need a non-blank name, so in those rows the phase
        // does not fall to "Unassigned".
        const WearerFixture ada{.wearerId = QStringLiteral("P-1"),
                                .wearerName = QStringLiteral("Ada")};
        // A status of "ONLINE_idle" counts as online, so the check does not need the exact
        // lowercase word. The participant's stage supplies the phase.
        QTest::newRow("online") << DeviceFixture{.recordingStatus =
                                                     RecordingFixture{.status = "ONLINE_idle"},
                                                 .wearer = ada}
                                << QVariant("acclimation") << true << "acclimation";
        // Stale overrides an online status. With no participant entry, the device's own phase word
        // "cooldown" is used.
        QTest::newRow("online but stale")
            << DeviceFixture{.recordingStatus = RecordingFixture{.status = "online", .stale = true},
                             .phaseStatus = QStringLiteral("cooldown"),
                             .wearer = ada}
            << QVariant() << false << "cooldown";
        // No recording status means offline. With neither a stage nor a phase word, the phase is
        // "Unknown".
        QTest::newRow("no recording status, no phase word")
            << DeviceFixture{.wearer = ada} << QVariant() << false << "Unknown";
        // A wearer name that is blank after trimming makes the phase "Unassigned" even though the
        // participant has the stage "active".
        QTest::newRow("blank wearer name")
            << DeviceFixture{.recordingStatus = RecordingFixture{.status = "online"},
                             .wearer = WearerFixture{.wearerId = QStringLiteral("P-1"),
                                                     .wearerName = QStringLiteral("   ")}}
            << QVariant("active") << true << "Unassigned";
    }
    void onlineAndPhase() {
        QFETCH(DeviceFixture, fixture);
        QFETCH(QVariant, stage);
        QFETCH(bool, online);
        QFETCH(QString, phase);
        const KorvixDevice entry = device(fixture);
        // A participant entry carrying the stage is built only when the row gives one; otherwise
        // host stays nullopt.
        std::optional<KorvixParticipant> host;
        if (stage.isValid()) {
            host = participant(ParticipantFixture{.deviceId = 1, .stage = stage.toString()});
        }
        QCOMPARE(isOnline(entry), online);
        // The name comes from the wearer chosen by wearerFor from the device and participant, and
        // phaseText takes it as input, which is how a blank name changes the phase.
        const QString name = wearerName(wearerFor(entry, host));
        QCOMPARE(phaseText(entry, host, name), phase);
    }

    // Rows of a device without anything but its id, and of one with everything.
    void valueRowsOfABareDevice() {
        // A device with only an id still yields all 21 rows in a fixed order. Absent values read
        // "Unknown" or "None" depending on the row, "Sending data" reads "No", and the name falls
        // back to "Device 4".
        const QList<ValueRow> rows =
            deviceValueRows(device(DeviceFixture{.deviceId = 4}), std::nullopt, std::nullopt);
        QCOMPARE(rows.size(), 21);
        const QStringList expected{"Device ID=4",
                                   "Device name=Device 4",
                                   "Battery=Unknown",
                                   "Recording=Unknown",
                                   "Recording status=Unknown",
                                   "Online=Unknown",
                                   "Sending data=No",
                                   "SD/storage OK=Unknown",
                                   "Stale=Unknown",
                                   "Finalize sequence=None",
                                   "Signal quality=Unknown",
                                   "Heart rate=Unknown",
                                   "Phase=Unknown",
                                   "Main confirmed=None",
                                   "Participant=None",
                                   "Participant ID=None",
                                   "Queue position=None",
                                   "Profile image=None",
                                   "Questionnaire=None",
                                   "Presentation ends=None",
                                   "Last seen=None"};
        // Joining each label and value into one string lets a single QCOMPARE show both the row
        // order and the values.
        QStringList actual;
        for (const ValueRow& entry : rows) {
            actual << entry.label + "=" + entry.value;
        }
        QCOMPARE(actual, expected);
    }

    void valueRowsOfAFullDevice() {
        // Edge values are chosen on purpose: battery 0 must show "0%", the alias and wearer id
        // carry spaces that must be trimmed, the profile image is blank, and the questionnaire is
        // JSON whose "slot" gives the row's value.
        const DeviceFixture fixture{
            .deviceId = 7,
            .alias = QStringLiteral(" Desk 7 "),
            .battery = 0,
            .recordingStatus = RecordingFixture{.status = "recording_ACTIVE online",
                                                .acquiring = true,
                                                .sdOk = false,
                                                .finalizeSeq = 12,
                                                .lastSeenMs = 1'700'000'000'000},
            .quality = 81,
            .hrBpm = 64,
            .phaseStatus = QStringLiteral("cooldown"),
            .mainConfirmedMs = 1'700'000'100'000,
            .wearer = WearerFixture{.wearerId = QStringLiteral(" P-7 "),
                                    .wearerName = QStringLiteral(" Grace "),
                                    .profileImageDataUrl = QStringLiteral("   "),
                                    .queuePosition = 3,
                                    .metadata = {{"participant_id", "P-7"},
                                                 {"electrode_distance_cm", "17.5"}}},
            .questionnaire = Json::parse(R"({"slot":"q2"})"),
            .presentation = PresentationFixture{.endsMs = 1'700'000'200'000},
        };
        const KorvixDevice entry = device(fixture);
        // A participant entry without its own confirmation, questionnaire or presentation: the
        // device's values stand in; its stage wins over the device's phase word.
        const std::optional<KorvixParticipant> host =
            participant(ParticipantFixture{.deviceId = 7, .stage = QStringLiteral("active")});
        // The same wearerFor result feeds the value rows, so the participant rows come from the
        // wearer the device carries.
        const QList<ValueRow> rows = deviceValueRows(entry, host, wearerFor(entry, host));
        QCOMPARE(row(rows, "Device name"), QStringLiteral("Desk 7"));
        QCOMPARE(row(rows, "Battery"), QStringLiteral("0%"));
        QCOMPARE(row(rows, "Recording"), QStringLiteral("Recording"));
        // Underscores become spaces and each word is capitalised with the rest lowercased:
        // "recording_ACTIVE online" becomes "Recording Active Online".
        QCOMPARE(row(rows, "Recording status"), QStringLiteral("Recording Active Online"));
        QCOMPARE(row(rows, "Online"), QStringLiteral("Yes"));
        QCOMPARE(row(rows, "Sending data"), QStringLiteral("Yes"));
        QCOMPARE(row(rows, "SD/storage OK"), QStringLiteral("No"));
        QCOMPARE(row(rows, "Stale"), QStringLiteral("No"));
        QCOMPARE(row(rows, "Finalize sequence"), QStringLiteral("12"));
        QCOMPARE(row(rows, "Signal quality"), QStringLiteral("81%"));
        QCOMPARE(row(rows, "Heart rate"), QStringLiteral("64 bpm"));
        // The participant's stage "active" wins over the device's phase word "cooldown".
        QCOMPARE(row(rows, "Phase"), QStringLiteral("active"));
        // Times are given in milliseconds and are compared with formattedInstant itself, so the
        // test checks which value is used, not the date format.
        QCOMPARE(row(rows, "Main confirmed"), formattedInstant(1'700'000'100'000));
        QCOMPARE(row(rows, "Participant"), QStringLiteral("Grace"));
        QCOMPARE(row(rows, "Participant ID"), QStringLiteral("P-7"));
        QCOMPARE(row(rows, "Queue position"), QStringLiteral("3"));
        // A profile image that is only whitespace counts as absent and shows "None".
        QCOMPARE(row(rows, "Profile image"), QStringLiteral("None"));
        QCOMPARE(row(rows, "Questionnaire"), QStringLiteral("q2"));
        QCOMPARE(row(rows, "Presentation ends"), formattedInstant(1'700'000'200'000));
        QCOMPARE(row(rows, "Last seen"), formattedInstant(1'700'000'000'000));
        // Metadata after the 21 rows, keys in plain text order.
        QCOMPARE(rows.size(), 23);
        // Metadata keys are sorted, so electrode_distance_cm comes before participant_id.
        QCOMPARE(rows.at(21), (ValueRow{"Metadata: electrode_distance_cm", "17.5"}));
        QCOMPARE(rows.at(22), (ValueRow{"Metadata: participant_id", "P-7"}));
    }

    // Online but stale: not online, not sending, stale.
    void valueRowsOfAStaleDevice() {
        // Even with a heart rate present, a stale online status reads as not online and not
        // sending data.
        const QList<ValueRow> rows = deviceValueRows(
            device(DeviceFixture{.recordingStatus =
                                     RecordingFixture{.status = "online", .stale = true},
                                 .hrBpm = 70}),
            std::nullopt, std::nullopt);
        QCOMPARE(row(rows, "Online"), QStringLiteral("No"));
        QCOMPARE(row(rows, "Sending data"), QStringLiteral("No"));
        QCOMPARE(row(rows, "Stale"), QStringLiteral("Yes"));
    }

    // Without a remaining time, the row text depends on inPhase: no participant in the phase, or
    // timer not started; the countdown then says "No timer" in "secondary". Times print as m:ss
    // with minutes not capped at 60: 3725 s is 62 min 5 s, so "62:05". The colour turns red at 10
    // s and below and is blue above that.
    void timerTexts_data() {
        QTest::addColumn<QVariant>("remaining");
        QTest::addColumn<bool>("inPhase");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("countdown");
        QTest::addColumn<QString>("colour");
        QTest::newRow("nobody in the phase")
            << QVariant() << false << "No participant in this phase"
            << "No timer"
            << "secondary";
        QTest::newRow("not started") << QVariant() << true << "Timer not started"
                                     << "No timer"
                                     << "secondary";
        QTest::newRow("125 s") << QVariant(125) << true << "2:05"
                               << "2:05"
                               << "blue";
        QTest::newRow("11 s") << QVariant(11) << true << "0:11"
                              << "0:11"
                              << "blue";
        QTest::newRow("10 s") << QVariant(10) << true << "0:10"
                              << "0:10"
                              << "red";
        QTest::newRow("0 s") << QVariant(0) << true << "0:00"
                             << "0:00"
                             << "red";
        QTest::newRow("an hour") << QVariant(3725) << true << "62:05"
                                 << "62:05"
                                 << "blue";
    }
    void timerTexts() {
        QFETCH(QVariant, remaining);
        QFETCH(bool, inPhase);
        QFETCH(QString, row);
        QFETCH(QString, countdown);
        QFETCH(QString, colour);
        // As in chipColours, an invalid QVariant becomes nullopt and any number passes through as
        // seconds.
        const std::optional<qint64> seconds =
            remaining.isValid() ? std::optional<qint64>(remaining.toLongLong()) : std::nullopt;
        QCOMPARE(phaseTimerTexts::rowText(seconds, inPhase), row);
        QCOMPARE(phaseTimerTexts::countdownText(seconds), countdown);
        QCOMPARE(phaseTimerTexts::countdownColour(seconds), colour);
    }

    // Each connection state maps to the words put on the body's Connection line; an error state
    // adds its message after "Error: ".
    void supportMailBody_data() {
        QTest::addColumn<ConnectionState>("state");
        QTest::addColumn<QString>("words");
        QTest::newRow("connected") << ConnectionState::connected() << "Connected";
        QTest::newRow("connecting") << ConnectionState::connecting() << "Connecting";
        QTest::newRow("disconnected") << ConnectionState::disconnected() << "Disconnected";
        QTest::newRow("error") << ConnectionState::error("health check failed on every host")
                               << "Error: health check failed on every host";
    }
    void supportMailBody() {
        QFETCH(ConnectionState, state);
        QFETCH(QString, words);
        // The body keeps a fixed layout: greeting, blank line, request, blank line, then the
        // Connection, Fallback host and Port lines with no trailing newline.
        QCOMPARE(supportMail::body(state, "192.168.1.20", 18080),
                 "Hi,\n\nI need help with the vantaline app.\n\nConnection: " + words +
                     "\nFallback host: 192.168.1.20\nPort: 18080");
    }

    // Only failedWithError uses the error text, appending it after "Mail could not be opened: ". A
    // cancelled hand-off gives an empty message, and the other outcomes give fixed texts.
    void supportMailOutcomes_data() {
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("message");
        using Outcome = MailHandOffResult::Outcome;
        QTest::newRow("error") << int(Outcome::failedWithError)
                               << "Mail could not be opened: no program";
        QTest::newRow("cancelled") << int(Outcome::cancelled) << "";
        QTest::newRow("saved") << int(Outcome::saved) << "Support email draft saved.";
        QTest::newRow("sent") << int(Outcome::sent)
                              << "Support email draft handed to the mail app.";
        QTest::newRow("failed") << int(Outcome::failed) << "Support email could not be sent.";
        QTest::newRow("other") << int(Outcome::other) << "Mail finished.";
    }
    void supportMailOutcomes() {
        QFETCH(int, outcome);
        QFETCH(QString, message);
        // "no program" is passed with every outcome, so the rows also show that the other outcomes
        // ignore the error text.
        QCOMPARE(supportMail::resultMessage(
                     {MailHandOffResult::Outcome(outcome), QStringLiteral("no program")}),
                 message);
    }
};

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication with no GUI. The .moc include is
// needed because a Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestSettingsRules)
#include "tst_settingsrules.moc"
