// A participant's edited details from the status sheet: what a save writes into the store and
// sends to Korvix, the record put back when the store refuses, the study information of a save
// and of a resend, notes, and a save that outlives its workflow object.
#include "KorvixServiceDouble.h"
#include "StartedTask.h"
#include "StoreFixture.h"
#include "store/UuidText.h"
#include "workflows/ParticipantEditing.h"

#include <QtTest>
#include <memory>

using OptionalText = std::optional<QString>;
using OptionalDistance = std::optional<double>;
using OptionalDevice = std::optional<qint64>;
using Kind = ParticipantEditOutcome::Kind;

// Registers Kind with Qt's meta-type system so that addColumn and QFETCH accept it as a data
// column type.
Q_DECLARE_METATYPE(ParticipantEditOutcome::Kind)

namespace {

// The one participant id every test uses: add() gives it to each participant, and the expected
// participantCode and the note's participant_id are derived from it through uppercaseUuidText.
const QUuid adaId = QUuid::fromString(QStringLiteral("33333333-3333-4333-8333-333333333333"));
// A single emoji outside the Basic Multilingual Plane; pictureOrEmoji types it after a space and
// expects it stored and sent without the space.
const QString smile = QStringLiteral("\U0001F642");

// An RGB32 image of one colour; the stored 40 × 30 and the new 20 × 10 sizes let pictureOrEmoji
// tell a replaced picture from a kept one.
QImage solidImage(int width, int height, QColor color = Qt::darkCyan) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

QString metadataText(const WearerUpdate& update, const QString& key) {
    if (!update.metadata || !update.metadata->contains(key)) {
        return QStringLiteral("<absent>");
    }
    return update.metadata->value(key).stringValue();
}

} // namespace

// Each slot gets a fresh store, Korvix double and workflow from init, and loses them in cleanup,
// so no test sees another's records or recorded calls.
class TestParticipantEditing : public QObject {
    Q_OBJECT

private slots:
    // The workflow gets raw pointers to the double and the context, and stub encoders that return
    // "photo" for any image and "emoji " plus the text. This lets the sent data URLs be compared
    // as plain text.
    void init() {
        m_store = std::make_unique<StoreFixture>();
        m_service = std::make_unique<KorvixServiceDouble>();
        m_editing = std::make_unique<ParticipantEditing>();
        m_editing->setKorvixService(m_service.get());
        m_editing->setModelContext(&context());
        m_editing->setEncoders([](const QImage&) { return OptionalText("photo"); },
                               [](const QString& emoji) { return OptionalText("emoji " + emoji); });
    }
    // The workflow goes first, since it holds pointers to the service and the context. releaseHeld
    // runs while the double still exists, before the double and the store are destroyed.
    void cleanup() {
        m_editing.reset();
        m_service->releaseHeld();
        m_service.reset();
        m_store.reset();
    }

    // How a save ends, by the name, the device, the store and Korvix's answer.
    void saveOutcome_data() {
        // typed is the name as entered; hasStore false removes the model context; korvixTakesIt is
        // the first field of Korvix's answer; updates is the number of wearer updates sent.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<OptionalDevice>("deviceId");
        QTest::addColumn<bool>("hasStore");
        QTest::addColumn<bool>("korvixTakesIt");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("storedName");
        QTest::addColumn<int>("updates");
        // " Bea \n" is stored as "Bea": surrounding spaces and the newline are trimmed before the
        // name is written.
        QTest::newRow("taken") << " Bea \n"
                               << OptionalDevice(4) << true << true << Kind::saved << "Saved"
                               << "Bea" << 1;
        // A Korvix refusal leaves the local save in place: the name is stored, and isStored is
        // true for korvixSyncFailed.
        QTest::newRow("refused by Korvix")
            << "Bea" << OptionalDevice(4) << true << false << Kind::korvixSyncFailed
            << "Saved locally; Korvix sync failed"
            << "Bea" << 1;
        // With no device no wearer update is sent, so the refusing answer is never asked and the
        // save ends as plain saved.
        QTest::newRow("no device")
            << "Bea" << OptionalDevice() << true << false << Kind::saved << "Saved"
            << "Bea" << 0;
        // A name that is blank after trimming gives nameRequired, keeps "Ada" and sends nothing.
        QTest::newRow("blank name")
            << "  \n"
            << OptionalDevice(4) << true << true << Kind::nameRequired << "Name is required"
            << "Ada" << 0;
        // With no store the save is notSaved, the name goes back to "Ada", and Korvix is not
        // called, so Korvix is only told after a local save.
        QTest::newRow("store refuses") << "Bea" << OptionalDevice(4) << false << true
                                       << Kind::notSaved << "Could not save participant"
                                       << "Ada" << 0;
    }
    void saveOutcome() {
        QFETCH(QString, typed);
        QFETCH(OptionalDevice, deviceId);
        QFETCH(bool, hasStore);
        QFETCH(bool, korvixTakesIt);
        QFETCH(Kind, kind);
        QFETCH(QString, status);
        QFETCH(QString, storedName);
        QFETCH(int, updates);
        // add has already saved Ada, so the record starts stored under the name "Ada".
        Participant* ada = add(deviceId, QStringLiteral("P-1"), 12.0);
        if (!hasStore) {
            // Clearing the context after add is how a refusing store is made here; add itself
            // still needs the context.
            m_editing->setModelContext(nullptr);
        }
        // Only whether Korvix accepts varies; the answer's second field is nullopt in every row.
        m_service->wearerUpdate.answer = {korvixTakesIt, std::nullopt};
        auto saved = startTask(m_editing->save(ada, ParticipantEdit{.name = typed}));
        QVERIFY(saved->done);
        QCOMPARE(saved->value.kind, kind);
        QCOMPARE(saved->value.statusText(), status);
        // Across these rows isStored holds exactly for saved and korvixSyncFailed.
        QCOMPARE(saved->value.isStored(), kind == Kind::saved || kind == Kind::korvixSyncFailed);
        QCOMPARE(ada->name(), storedName);
        // A stored edit leaves nothing unsaved; a refused one is put back for the next save.
        QVERIFY(context().save().ok());
        // For a refused edit this second check only holds if the edit was put back rather than
        // left pending in the context.
        QCOMPARE(ada->name(), storedName);
        QCOMPARE(m_service->wearerUpdate.calls.size(), updates);
    }

    // What a save stores and sends, by what was stored and what the edit holds.
    void pictureOrEmoji_data() {
        // storedPicture and storedEmoji give the record before the edit; identity is the expected
        // visual_identity metadata; picture says how the stored picture bytes must compare
        // afterwards.
        QTest::addColumn<bool>("storedPicture");
        QTest::addColumn<OptionalText>("storedEmoji");
        QTest::addColumn<QString>("edit"); // "nothing", "stored picture", "new photo", "emoji"
        QTest::addColumn<QString>("identity");
        QTest::addColumn<QString>("picture"); // "none", "as stored", "new"
        QTest::addColumn<OptionalText>("emoji");
        QTest::addColumn<OptionalText>("dataUrl");
        // An edit with neither picture nor emoji removes both stored values and sends identity
        // "none" with no data URL.
        QTest::newRow("nothing chosen clears both") << true << OptionalText(smile) << "nothing"
                                                    << "none"
                                                    << "none" << OptionalText() << OptionalText();
        // Handing back the stored picture without pictureIsNew keeps the stored bytes unchanged,
        // yet a photo data URL is still sent.
        QTest::newRow("the stored picture is kept as it is")
            << true << OptionalText(smile) << "stored picture"
            << "photo"
            << "as stored" << OptionalText() << OptionalText("photo");
        // pictureIsNew marks a fresh photo, which is stored anew at its own size.
        QTest::newRow("a new photo replaces the stored one")
            << true << OptionalText() << "new photo"
            << "photo"
            << "new" << OptionalText() << OptionalText("photo");
        // An emoji wins over a stored picture: the picture is cleared, and the data URL comes from
        // the emoji encoder.
        QTest::newRow("an emoji drops the picture")
            << true << OptionalText() << "emoji"
            << "emoji"
            << "none" << OptionalText(smile) << OptionalText("emoji " + smile);
    }
    void pictureOrEmoji() {
        QFETCH(bool, storedPicture);
        QFETCH(OptionalText, storedEmoji);
        QFETCH(QString, edit);
        QFETCH(QString, identity);
        QFETCH(QString, picture);
        QFETCH(OptionalText, emoji);
        QFETCH(OptionalText, dataUrl);
        // The code " P-1 " keeps its spaces in participantId, while the participant_id and
        // participant_code metadata get the trimmed "P-1".
        Participant* ada = add(4, QStringLiteral(" P-1 "), 12.0);
        if (storedPicture) {
            ada->setPicture(solidImage(40, 30));
        }
        ada->setEmoji(storedEmoji);
        // Saving first makes stored below hold the persisted bytes that a kept picture must match.
        QVERIFY(context().save().ok());
        const std::optional<QByteArray> stored = ada->pictureData();
        m_service->wearerUpdate.answer = {true, std::nullopt};

        // The name stays "Ada" so only the picture and the emoji vary between rows.
        ParticipantEdit working{.name = QStringLiteral("Ada")};
        if (edit == "stored picture") {
            working.picture = ada->picture();
        } else if (edit == "new photo") {
            working.picture = solidImage(20, 10, Qt::red);
            working.pictureIsNew = true;
        } else if (edit == "emoji") {
            // The leading space checks that the emoji is trimmed before it is stored and sent.
            working.emoji = QStringLiteral(" ") + smile;
        }
        auto saved = startTask(m_editing->save(ada, working));
        QVERIFY(saved->done);
        QCOMPARE(saved->value.kind, Kind::saved);
        if (picture == "none") {
            QVERIFY(!ada->pictureData());
        } else if (picture == "as stored") {
            QCOMPARE(ada->pictureData(), stored);
        } else {
            // Different bytes plus the 20 × 10 size tell the new photo from the stored 40 × 30
            // one.
            QVERIFY(ada->pictureData() && ada->pictureData() != stored);
            QCOMPARE(ada->picture().size(), QSize(20, 10));
        }
        QCOMPARE(ada->emoji(), emoji);

        QCOMPARE(m_service->wearerUpdate.calls.size(), 1);
        const WearerUpdate& sent = m_service->wearerUpdate.calls.first();
        QCOMPARE(sent.deviceId, 4);
        QCOMPARE(sent.wearerName, QStringLiteral("Ada"));
        QCOMPARE(sent.participantCode, uppercaseUuidText(adaId));
        QCOMPARE(sent.participantId, OptionalText(" P-1 "));
        QCOMPARE(metadataText(sent, "edit_source"), QStringLiteral("vantaline_status"));
        QCOMPARE(metadataText(sent, "visual_identity"), identity);
        QCOMPARE(metadataText(sent, "emoji"), emoji.value_or("<absent>"));
        QCOMPARE(metadataText(sent, "participant_id"), QStringLiteral("P-1"));
        QCOMPARE(metadataText(sent, "participant_code"), QStringLiteral("P-1"));
        QCOMPARE(sent.profileImageDataUrl, dataUrl);
        // The distance 12.0 goes as 12.0f in electrodeDistanceCm and as the text "12" in the study
        // info, matching studyInfo(12.0) in studyInfoOfASave.
        QCOMPARE(sent.electrodeDistanceCm, std::optional<float>(12.0f));
        QCOMPARE(sent.studyInfo ? sent.studyInfo->electrodeDistance : OptionalText(),
                 OptionalText("12"));
    }

    // A save the store refuses puts the name, the picture and the emoji back, so that a later
    // unrelated save does not write the refused edit.
    void refusedSaveIsRolledBack() {
        Participant* ada = add(4, QStringLiteral("P-1"), 12.0);
        ada->setPicture(solidImage(40, 30));
        QVERIFY(context().save().ok());
        const std::optional<QByteArray> stored = ada->pictureData();
        // The context is cleared only after the picture is saved, so that it is only the edit to
        // "Bea" with an emoji that gets refused.
        m_editing->setModelContext(nullptr);
        auto saved = startTask(
            m_editing->save(ada, ParticipantEdit{.name = QStringLiteral("Bea"), .emoji = smile}));
        QVERIFY(saved->done);
        QCOMPARE(saved->value.kind, Kind::notSaved);
        QCOMPARE(ada->name(), QStringLiteral("Ada"));
        // The name, the picture bytes and the absent emoji all come back as they were before the
        // edit.
        QCOMPARE(ada->pictureData(), stored);
        QCOMPARE(ada->emoji(), OptionalText());
        QVERIFY(m_service->wearerUpdate.calls.isEmpty());
        // An unrelated save writes the record as it was.
        QVERIFY(context().save().ok());
        // After a context save the record is still "Ada", so nothing of the refused edit lingers.
        QCOMPARE(ada->name(), QStringLiteral("Ada"));
    }

    void studyInfoOfASave_data() {
        QTest::addColumn<OptionalDistance>("distance");
        QTest::addColumn<OptionalText>("text");
        // Only a finite, positive, whole distance gives study info, written without a decimal
        // point; 12.5, zero, negative, infinite, NaN and no distance give none.
        QTest::newRow("12.0") << OptionalDistance(12.0) << OptionalText("12");
        QTest::newRow("12.5") << OptionalDistance(12.5) << OptionalText();
        QTest::newRow("zero") << OptionalDistance(0.0) << OptionalText();
        QTest::newRow("negative") << OptionalDistance(-3.0) << OptionalText();
        QTest::newRow("infinite") << OptionalDistance(qInf()) << OptionalText();
        QTest::newRow("nan") << OptionalDistance(qQNaN()) << OptionalText();
        QTest::newRow("none") << OptionalDistance() << OptionalText();
        // 1e20 is whole and is written out in full digits, not in exponent form.
        QTest::newRow("huge") << OptionalDistance(1e20) << OptionalText("100000000000000000000");
    }
    void studyInfoOfASave() {
        QFETCH(OptionalDistance, distance);
        QFETCH(OptionalText, text);
        // studyInfo is static, so neither a workflow nor a store takes part.
        const std::optional<StudyInfoInput> info = ParticipantEditing::studyInfo(distance);
        QCOMPARE(info.has_value(), text.has_value());
        if (info) {
            QCOMPARE(info->electrodeDistance, text);
            // A save's study info never carries a comment in these rows.
            QVERIFY(!info->comment);
        }
    }

    // The wearer update a study-information resend sends, and when there is none.
    void studyInfoResend_data() {
        QTest::addColumn<OptionalDevice>("deviceId");
        QTest::addColumn<OptionalDistance>("distance");
        QTest::addColumn<OptionalText>("code");
        QTest::addColumn<OptionalText>("sentDistance"); // none: no update
        QTest::addColumn<OptionalText>("sentId");
        // 12.5 rounds half up to "13". The code " P-1 " is sent trimmed as participantId "P-1",
        // where a save sends it with its spaces.
        QTest::newRow("half up") << OptionalDevice(4) << OptionalDistance(12.5)
                                 << OptionalText(" P-1 ") << OptionalText("13")
                                 << OptionalText("P-1");
        // -2.5 rounds half away from zero to "-3", where a save gives no study info for a negative
        // distance; with no code no participantId is sent.
        QTest::newRow("negative half away from zero")
            << OptionalDevice(4) << OptionalDistance(-2.5) << OptionalText() << OptionalText("-3")
            << OptionalText();
        // No device, no distance or a NaN distance each give no update at all.
        QTest::newRow("no device") << OptionalDevice() << OptionalDistance(12.0)
                                   << OptionalText("P-1") << OptionalText() << OptionalText();
        QTest::newRow("no distance") << OptionalDevice(4) << OptionalDistance()
                                     << OptionalText("P-1") << OptionalText() << OptionalText();
        QTest::newRow("not a number") << OptionalDevice(4) << OptionalDistance(qQNaN())
                                      << OptionalText("P-1") << OptionalText() << OptionalText();
    }
    void studyInfoResend() {
        QFETCH(OptionalDevice, deviceId);
        QFETCH(OptionalDistance, distance);
        QFETCH(OptionalText, code);
        QFETCH(OptionalText, sentDistance);
        QFETCH(OptionalText, sentId);
        Participant* ada = add(deviceId, code, distance);
        // The padded name, the phase and the queue position are set so the update shows them
        // carried: name trimmed, stage cooldown, position 3.
        ada->setName(QStringLiteral(" Ada \n"));
        ada->setPhase(Phase::cooldown);
        ada->setQueuePosition(3);
        const std::optional<WearerUpdate> update = ParticipantEditing::studyInfoResend(*ada);
        QCOMPARE(update.has_value(), sentDistance.has_value());
        if (!update) {
            return;
        }
        QCOMPARE(update->deviceId, *deviceId);
        QCOMPARE(update->wearerName, QStringLiteral("Ada"));
        QCOMPARE(update->participantCode, uppercaseUuidText(adaId));
        QCOMPARE(update->participantId, sentId);
        QCOMPARE(update->stage, std::optional(Phase::cooldown));
        QCOMPARE(update->queuePosition, std::optional<qint64>(3));
        // electrodeDistanceCm carries the unrounded distance as a float, while the study info
        // carries the rounded text.
        QCOMPARE(update->electrodeDistanceCm, std::optional<float>(float(*distance)));
        QVERIFY(update->studyInfo);
        QCOMPARE(update->studyInfo->electrodeDistance, sentDistance);
    }

    void notes_data() {
        QTest::addColumn<OptionalDevice>("deviceId");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("hasService");
        QTest::addColumn<bool>("korvixTakesIt");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<int>("calls");
        // " Loose strap \n" is sent trimmed as "Loose strap"; a refused note still makes one call
        // but yields false.
        QTest::newRow("taken") << OptionalDevice(4) << " Loose strap \n"
                               << true << true << true << 1;
        QTest::newRow("refused") << OptionalDevice(4) << "Loose strap" << true << false << false
                                 << 1;
        // Text that is blank after trimming, no device, or no service: nothing is sent and the
        // result is false.
        QTest::newRow("blank") << OptionalDevice(4) << " \n " << true << true << false << 0;
        QTest::newRow("no device")
            << OptionalDevice() << "Loose strap" << true << true << false << 0;
        QTest::newRow("no service")
            << OptionalDevice(4) << "Loose strap" << false << true << false << 0;
    }
    void notes() {
        QFETCH(OptionalDevice, deviceId);
        QFETCH(QString, typed);
        QFETCH(bool, hasService);
        QFETCH(bool, korvixTakesIt);
        QFETCH(bool, sent);
        QFETCH(int, calls);
        Participant* ada = add(deviceId, QStringLiteral(" P-1 "), 12.0);
        // Phase::presentation is sent as "active" under "phase" in the note's values.
        ada->setPhase(Phase::presentation);
        if (!hasService) {
            m_editing->setKorvixService(nullptr);
        }
        m_service->note.answer = korvixTakesIt;
        auto note = startTask(m_editing->sendNote(ada, typed));
        QVERIFY(note->done);
        QCOMPARE(note->value, sent);
        QCOMPARE(m_service->note.calls.size(), calls);
        if (calls > 0) {
            const KorvixServiceDouble::NoteCall& call = m_service->note.calls.first();
            QCOMPARE(call.deviceId, 4);
            QCOMPARE(call.text, QStringLiteral("Loose strap"));
            // The note names the uppercase UUID text participant_id and the trimmed code
            // participant_code, the reverse of the wearer update, whose participantCode is the
            // UUID.
            QCOMPARE(call.value, std::optional(TextMap{{"participant_id", uppercaseUuidText(adaId)},
                                                       {"participant_name", "Ada"},
                                                       {"phase", "active"},
                                                       {"participant_code", "P-1"}}));
        }
    }

    // A sheet may close with its workflow while Korvix answers: the local save has happened and
    // Korvix's answer still arrives.
    void aSaveOutlivesItsWorkflowObject() {
        Participant* ada = add(4, QStringLiteral("P-1"), 12.0);
        // holds makes the wearer update wait until resume, so the save task is still running
        // afterwards.
        m_service->wearerUpdate.holds = true;
        auto saved =
            startTask(m_editing->save(ada, ParticipantEdit{.name = QStringLiteral("Bea")}));
        QVERIFY(!saved->done);
        QCOMPARE(ada->name(), QStringLiteral("Bea"));
        // The name is already stored before Korvix answers; the context has no pending changes.
        QVERIFY(!context().hasChanges());
        // The workflow is destroyed while Korvix's answer is held; the task must still finish on
        // its own.
        m_editing.reset();
        // Answering false after the workflow is gone still completes the task, as
        // korvixSyncFailed.
        QVERIFY(m_service->wearerUpdate.resume(WearerUpdateResult{false, std::nullopt}));
        QVERIFY(saved->done);
        QCOMPARE(saved->value.kind, Kind::korvixSyncFailed);
    }

private:
    ModelContext& context() { return m_store->context(); }

    // Inserts Ada with the fixed id, the name "Ada" and a blue colour, and saves her. qFatal stops
    // the whole run, since every test depends on this stored start.
    Participant* add(OptionalDevice deviceId, OptionalText code, OptionalDistance distance) {
        auto* participant =
            new Participant(adaId, QStringLiteral("Ada"), Participant::blue(), std::nullopt);
        participant->setDeviceID(deviceId);
        participant->setParticipantCode(code);
        participant->setElectrodeDistanceCm(distance);
        context().insert(participant);
        if (!context().save().ok()) {
            qFatal("could not save the participant");
        }
        return participant;
    }

    // cleanup resets these explicitly: the workflow first, then the double, then the store.
    std::unique_ptr<StoreFixture> m_store;
    std::unique_ptr<KorvixServiceDouble> m_service;
    std::unique_ptr<ParticipantEditing> m_editing;
};

// Runs the slots under a QCoreApplication, with no GUI application.
QTEST_GUILESS_MAIN(TestParticipantEditing)
#include "tst_participantediting.moc"
