/*
 * Tests how Participant mirrors what Korvix reports about a wearer. resolveParticipantCode picks a
 * code from metadata keys, then the study id, then the wearer id. applyKorvixIdentity updates the
 * code, electrode distance, picture and emoji, and applyStudyInfoReadiness updates the readiness
 * fields. Both apply methods return whether anything changed, and their last flag decides whether
 * facts missing from a report erase stored values. Each table row starts from known stored values,
 * and several tests check that applying the same report a second time reports no change.
 */
#include "store/Participant.h"

#include <QtTest>

using OptionalText = std::optional<QString>;
using OptionalBytes = std::optional<QByteArray>;
using OptionalReal = std::optional<double>;
using Metadata = std::optional<KorvixWearer::Metadata>;

namespace {

// A wearer id in UUID form; the rows show such ids are never used as a participant code, in either
// case.
const QString wearerUuid = QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");

// Builds a data URL whose base64 has no line breaks.
QString dataUrl(const char* mediaType, const QByteArray& bytes) {
    return QStringLiteral("data:%1;base64,").arg(QString::fromLatin1(mediaType)) +
           QString::fromLatin1(bytes.toBase64());
}

// Not inserted into any context, so each test owns it through a unique_ptr.
Participant* newParticipant() {
    return new Participant(QUuid::createUuid(), "Ada", Participant::blue(), std::nullopt);
}

} // namespace

class TestHostMirrors : public QObject {
    Q_OBJECT
private slots:
    void participantCode_data() {
        QTest::addColumn<Metadata>("metadata");
        QTest::addColumn<OptionalText>("studyId");
        QTest::addColumn<OptionalText>("wearerId");
        QTest::addColumn<OptionalText>("code");
        const OptionalText none;
        using M = KorvixWearer::Metadata;
        // Metadata comes before the study id, blank metadata values are skipped, and values are
        // trimmed: a blank participant_id then " P07 " gives "P07" even though S1 is present.
        QTest::newRow("blank participant_id, then participant_code")
            << Metadata(M{{"participant_id", "  "}, {"participant_code", " P07 "}})
            << OptionalText("S1") << none << OptionalText("P07");
        QTest::newRow("participant_id before participantCode")
            << Metadata(M{{"participantCode", "P2"}, {"participant_id", "P1"}}) << none << none
            << OptionalText("P1");
        QTest::newRow("participantId")
            << Metadata(M{{"participantId", "P3"}}) << none << none << OptionalText("P3");
        // Keys are compared exactly, so Participant_ID is ignored and the trimmed study id " S9\n"
        // gives "S9".
        QTest::newRow("keys match exactly") << Metadata(M{{"Participant_ID", "P4"}})
                                            << OptionalText(" S9\n") << none << OptionalText("S9");
        QTest::newRow("study id") << Metadata() << OptionalText("S1") << OptionalText("w-1")
                                  << OptionalText("S1");
        // A blank study id falls through to the wearer id, trimmed; a numeric wearer id is used, a
        // UUID one gives no code.
        QTest::newRow("blank study id, wearer id")
            << Metadata() << OptionalText(" ") << OptionalText(" w-12 ") << OptionalText("w-12");
        QTest::newRow("numeric wearer id")
            << Metadata() << none << OptionalText("12") << OptionalText("12");
        QTest::newRow("UUID wearer id") << Metadata() << none << OptionalText(wearerUuid) << none;
        QTest::newRow("lower-case UUID wearer id")
            << Metadata() << none << OptionalText(wearerUuid.toLower()) << none;
        QTest::newRow("nothing") << Metadata(M{}) << none << none << none;
    }
    void participantCode() {
        QFETCH(Metadata, metadata);
        QFETCH(OptionalText, studyId);
        QFETCH(OptionalText, wearerId);
        QFETCH(OptionalText, code);
        QCOMPARE(Participant::resolveParticipantCode(wearerId, studyId, metadata), code);
    }

    // Each row starts from code P07 and distance 3.0.
    void codeAndDistance_data() {
        QTest::addColumn<OptionalText>("wearerId");
        QTest::addColumn<OptionalReal>("distance");
        QTest::addColumn<bool>("clears");
        QTest::addColumn<OptionalText>("codeAfter");
        QTest::addColumn<OptionalReal>("distanceAfter");
        QTest::addColumn<bool>("changed");
        QTest::newRow("new code and distance") << OptionalText("w-9") << OptionalReal(4.5) << false
                                               << OptionalText("w-9") << OptionalReal(4.5) << true;
        QTest::newRow("same code and distance")
            << OptionalText("P07") << OptionalReal(3.0) << true << OptionalText("P07")
            << OptionalReal(3.0) << false;
        // A UUID wearer id yields no code and the distance is absent; without the flag both stored
        // values stay and nothing changes, and with it both are cleared.
        QTest::newRow("missing facts kept without the flag")
            << OptionalText(wearerUuid) << OptionalReal() << false << OptionalText("P07")
            << OptionalReal(3.0) << false;
        QTest::newRow("missing facts cleared with the flag")
            << OptionalText(wearerUuid) << OptionalReal() << true << OptionalText()
            << OptionalReal() << true;
    }
    void codeAndDistance() {
        QFETCH(OptionalText, wearerId);
        QFETCH(OptionalReal, distance);
        QFETCH(bool, clears);
        QFETCH(OptionalText, codeAfter);
        QFETCH(OptionalReal, distanceAfter);
        QFETCH(bool, changed);
        std::unique_ptr<Participant> p(newParticipant());
        p->setParticipantCode("P07");
        p->setElectrodeDistanceCm(3.0);
        // Only the wearer id, distance and flag vary; the other reported facts are absent.
        QCOMPARE(p->applyKorvixIdentity(wearerId, std::nullopt, std::nullopt, distance,
                                        std::nullopt, clears),
                 changed);
        QCOMPARE(p->participantCode(), codeAfter);
        QCOMPARE(p->electrodeDistanceCm(), distanceAfter);
    }

    void avatar_data() {
        QTest::addColumn<Metadata>("metadata");
        QTest::addColumn<OptionalText>("url");
        QTest::addColumn<bool>("clears");
        QTest::addColumn<OptionalBytes>("pictureBefore");
        QTest::addColumn<OptionalText>("emojiBefore");
        QTest::addColumn<OptionalBytes>("pictureAfter");
        QTest::addColumn<OptionalText>("emojiAfter");
        QTest::addColumn<bool>("changed");
        using M = KorvixWearer::Metadata;
        const QByteArray png("PNG picture bytes");
        const QByteArray jpeg("\xff\xd8 JPEG bytes");
        const OptionalText none;
        const OptionalBytes noPicture;
        const OptionalText validPng(dataUrl("image/png", png));
        // " Emoji " with blanks and a capital still selects the emoji: the trimmed emoji replaces
        // the old picture even though a valid picture URL came too.
        QTest::newRow("emoji identity wins over a picture")
            << Metadata(M{{"visual_identity", " Emoji "}, {"emoji", " 🦊 "}}) << validPng << false
            << OptionalBytes("old") << none << noPicture << OptionalText("🦊") << true;
        // A photo identity stores the picture and drops the stored emoji, ignoring the emoji in
        // the metadata.
        QTest::newRow("photo identity takes the picture and drops the emoji")
            << Metadata(M{{"visual_identity", "photo"}, {"emoji", "🦊"}}) << validPng << false
            << noPicture << OptionalText("🐻") << OptionalBytes(png) << none << true;
        // The media type is not checked: JPEG bytes from an image/jpeg URL are stored as they are.
        QTest::newRow("any media type is stored as it comes")
            << Metadata() << OptionalText(dataUrl("image/jpeg", jpeg)) << false << noPicture << none
            << OptionalBytes(jpeg) << none << true;
        // A line break inside the base64 makes the URL unusable, so the metadata emoji is used and
        // the old picture goes.
        QTest::newRow("line break in the base64: the emoji instead")
            << Metadata(M{{"emoji", "🦊"}})
            << OptionalText("data:image/png;base64,UE5HIHBp\nY3R1cmUgYnl0ZXM=") << false
            << OptionalBytes("old") << none << noPicture << OptionalText("🦊") << true;
        // Four base64 characters make three bytes and need no padding.
        QTest::newRow("three bytes need no padding")
            << Metadata() << OptionalText("data:image/png;base64,UE5H") << false << noPicture
            << none << OptionalBytes("PNG") << none << true;
        // A refused URL with no emoji to fall back on leaves the stored picture in place and
        // reports no change; the same holds for a URL without a comma.
        QTest::newRow("missing padding is refused")
            << Metadata() << OptionalText("data:image/png;base64,UE4") << false
            << OptionalBytes("kept") << none << OptionalBytes("kept") << none << false;
        QTest::newRow("no comma") << Metadata() << OptionalText("data:image/png;base64") << false
                                  << OptionalBytes("kept") << none << OptionalBytes("kept") << none
                                  << false;
        // An emoji identity whose emoji is blank falls back to the picture.
        QTest::newRow("emoji identity with a blank emoji takes the picture")
            << Metadata(M{{"visual_identity", "emoji"}, {"emoji", "  "}}) << validPng << false
            << noPicture << none << OptionalBytes(png) << none << true;
        QTest::newRow("same picture again") << Metadata() << validPng << false << OptionalBytes(png)
                                            << none << OptionalBytes(png) << none << false;
        // With no URL and no metadata, the flag alone decides between keeping both picture and
        // emoji and clearing both.
        QTest::newRow("nothing reported, kept")
            << Metadata() << none << false << OptionalBytes("kept") << OptionalText("🦊")
            << OptionalBytes("kept") << OptionalText("🦊") << false;
        QTest::newRow("nothing reported, cleared")
            << Metadata() << none << true << OptionalBytes("kept") << OptionalText("🦊")
            << noPicture << none << true;
    }
    void avatar() {
        QFETCH(Metadata, metadata);
        QFETCH(OptionalText, url);
        QFETCH(bool, clears);
        QFETCH(OptionalBytes, pictureBefore);
        QFETCH(OptionalText, emojiBefore);
        QFETCH(OptionalBytes, pictureAfter);
        QFETCH(OptionalText, emojiAfter);
        QFETCH(bool, changed);
        std::unique_ptr<Participant> p(newParticipant());
        p->setPictureData(pictureBefore);
        p->setEmoji(emojiBefore);
        const auto apply = [&] {
            return p->applyKorvixIdentity(std::nullopt, std::nullopt, url, std::nullopt, metadata,
                                          clears);
        };
        QCOMPARE(apply(), changed);
        QCOMPARE(p->pictureData(), pictureAfter);
        QCOMPARE(p->emoji(), emojiAfter);
        QVERIFY(!apply()); // a report applied twice changes nothing the second time
    }

    void readiness_data() {
        QTest::addColumn<std::optional<KorvixStudyInfoReadiness>>("readiness");
        QTest::addColumn<bool>("clears");
        QTest::addColumn<OptionalText>("status");
        QTest::addColumn<std::optional<bool>>("canStart");
        QTest::addColumn<std::optional<qint64>>("verifiedAt");
        // The status is trimmed to "verified" when stored; "blank" has a whitespace-only status
        // that is stored as none.
        KorvixStudyInfoReadiness verified;
        verified.provisioningStatus = " verified\n";
        verified.canStartRecording = true;
        verified.verifiedAtMs = 7;
        KorvixStudyInfoReadiness blank;
        blank.provisioningStatus = "  ";
        // Without a readiness report and without the flag, the status and time are still cleared
        // while can-start becomes false; with the flag, can-start is cleared too.
        QTest::newRow("no readiness")
            << std::optional<KorvixStudyInfoReadiness>() << false << OptionalText()
            << std::optional(false) << std::optional<qint64>();
        QTest::newRow("no readiness, cleared")
            << std::optional<KorvixStudyInfoReadiness>() << true << OptionalText()
            << std::optional<bool>() << std::optional<qint64>();
        QTest::newRow("verified") << std::optional(verified) << true << OptionalText("verified")
                                  << std::optional(true) << std::optional<qint64>(7);
        QTest::newRow("blank word") << std::optional(blank) << false << OptionalText()
                                    << std::optional(false) << std::optional<qint64>();
        // A default-constructed readiness is stored with the status "unknown".
        QTest::newRow("reader's default word")
            << std::optional(KorvixStudyInfoReadiness()) << false << OptionalText("unknown")
            << std::optional(false) << std::optional<qint64>();
    }
    void readiness() {
        QFETCH(std::optional<KorvixStudyInfoReadiness>, readiness);
        QFETCH(bool, clears);
        QFETCH(OptionalText, status);
        QFETCH(std::optional<bool>, canStart);
        QFETCH(std::optional<qint64>, verifiedAt);
        std::unique_ptr<Participant> p(newParticipant());
        // Stale values are set first so that every row changes something, which is why the first
        // apply must return true.
        p->setStudyInfoReadinessProvisioningStatusRaw("stale");
        p->setStudyInfoReadinessCanStartRecording(true);
        p->setStudyInfoReadinessVerifiedAtMs(3);
        QVERIFY(p->applyStudyInfoReadiness(readiness, clears));
        QCOMPARE(p->studyInfoReadinessProvisioningStatusRaw(), status);
        QCOMPARE(p->studyInfoReadinessCanStartRecording(), canStart);
        QCOMPARE(p->studyInfoReadinessVerifiedAtMs(), verifiedAt);
        QVERIFY(!p->applyStudyInfoReadiness(readiness, clears));
    }

    // Starting from unset fields, no report without the flag sets can-start to false, a repeat
    // changes nothing, and the flag then clears it back to unset.
    void readinessFromNothingTurnsTheFlagFalse() {
        std::unique_ptr<Participant> p(newParticipant());
        QVERIFY(p->applyStudyInfoReadiness(std::nullopt, false));
        QCOMPARE(p->studyInfoReadinessCanStartRecording(), std::optional(false));
        QVERIFY(!p->applyStudyInfoReadiness(std::nullopt, false));
        QVERIFY(p->applyStudyInfoReadiness(std::nullopt, true));
        QVERIFY(!p->studyInfoReadinessCanStartRecording());
    }
};

QTEST_GUILESS_MAIN(TestHostMirrors)
#include "tst_hostmirrors.moc"
