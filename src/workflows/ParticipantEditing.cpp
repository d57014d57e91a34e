/*
 * Saves an edited participant and reports the edit to Korvix. save trims the inputs, snapshots the
 * record, writes the name and the picture-or-emoji choice, saves the store and restores the
 * snapshot if that fails. Only a stored edit of a participant with a device then goes through the
 * wearer assignment as a resend. The static helpers build a note's values and the study
 * information: a save sends only a positive whole distance, while studyInfoResend rounds any
 * finite one. Neither coroutine reads a member after its co_await.
 */
#include "workflows/ParticipantEditing.h"

#include "store/UuidText.h"

#include <cmath>

namespace {

// A whole number of any size, written without a fraction.
QString wholeNumberText(double value) {
    // Fixed notation without decimals, so 1000000 gives "1000000" rather than the exponent form
    // that the default 'g' format would produce.
    return QString::number(value, 'f', 0);
}

// What the record held before an edit was written into it.
struct Snapshot {
    // Exactly the three fields save writes, so restore undoes every change an edit can make.
    QString name;
    std::optional<QByteArray> pictureData;
    std::optional<QString> emoji;

    static Snapshot of(const Participant& participant) {
        return {participant.name(), participant.pictureData(), participant.emoji()};
    }
    void restore(Participant& participant) const {
        participant.setName(name);
        participant.setPictureData(pictureData);
        participant.setEmoji(emoji);
    }
};

} // namespace

QString ParticipantEditOutcome::statusText() const {
    // Each kind has its own line; the empty string after the switch is reached only by a value
    // outside the enum.
    switch (kind) {
    case Kind::nameRequired:
        return QStringLiteral("Name is required");
    case Kind::notSaved:
        return QStringLiteral("Could not save participant");
    case Kind::saved:
        return QStringLiteral("Saved");
    case Kind::korvixSyncFailed:
        return QStringLiteral("Saved locally; Korvix sync failed");
    }
    return {};
}

ParticipantEditing::ParticipantEditing(QObject* parent) : QObject(parent) {}

void ParticipantEditing::setKorvixService(KorvixServiceInterface* service) {
    m_service = service;
    m_wearers.setKorvixService(service);
}

void ParticipantEditing::setEncoders(PhotoDataUrl photo, EmojiDataUrl emoji) {
    m_photoDataUrl = std::move(photo);
    m_emojiDataUrl = std::move(emoji);
}

QCoro::Task<ParticipantEditOutcome> ParticipantEditing::save(Participant* record,
                                                             ParticipantEdit edit) {
    using Kind = ParticipantEditOutcome::Kind;
    const QPointer<Participant> participant = record;
    // A null record is notSaved before anything is read or written.
    if (!participant) {
        co_return ParticipantEditOutcome{Kind::notSaved};
    }
    // Both are trimmed: a name of spaces counts as blank, and an emoji of spaces as no emoji.
    const QString name = edit.name.trimmed();
    const QString emoji = edit.emoji.trimmed();
    if (name.isEmpty()) {
        co_return ParticipantEditOutcome{Kind::nameRequired};
    }

    // Taken before the first write, so a refused store save can put every field back.
    const Snapshot before = Snapshot::of(*participant);
    participant->setName(name);
    JSONValueMap metadata;
    metadata.insert(QStringLiteral("edit_source"),
                    JSONValue::string(QStringLiteral("vantaline_status")));
    // The study-code entries go only when the record has a given code, and both keys carry the
    // same value.
    if (const std::optional<QString> code = participant->givenParticipantCode()) {
        metadata.insert(QStringLiteral("participant_id"), JSONValue::string(*code));
        metadata.insert(QStringLiteral("participant_code"), JSONValue::string(*code));
    }
    std::optional<QString> dataUrl;
    // A picture wins over an emoji; with neither, both are cleared and visual_identity is "none".
    if (!edit.picture.isNull()) {
        // Only a new photo is written; the stored JPEG is kept as it is, so a save of the name
        // alone does not re-encode (and degrade) it.
        if (edit.pictureIsNew) {
            participant->setPicture(edit.picture);
        }
        // Choosing a photo clears the emoji, so the record keeps one visual identity.
        participant->setEmoji(std::nullopt);
        metadata.insert(QStringLiteral("visual_identity"),
                        JSONValue::string(QStringLiteral("photo")));
        // Without an encoder, or when it returns none, no profile image is sent, while the
        // metadata still says photo.
        if (m_photoDataUrl) {
            dataUrl = m_photoDataUrl(edit.picture);
        }
    } else if (!emoji.isEmpty()) {
        participant->setPictureData(std::nullopt);
        participant->setEmoji(emoji);
        metadata.insert(QStringLiteral("visual_identity"),
                        JSONValue::string(QStringLiteral("emoji")));
        metadata.insert(QStringLiteral("emoji"), JSONValue::string(emoji));
        if (m_emojiDataUrl) {
            dataUrl = m_emojiDataUrl(emoji);
        }
    } else {
        participant->setPictureData(std::nullopt);
        participant->setEmoji(std::nullopt);
        metadata.insert(QStringLiteral("visual_identity"),
                        JSONValue::string(QStringLiteral("none")));
    }

    // A missing context counts as a refused save.
    const bool saved = m_context && m_context->save().ok();
    if (!saved) {
        // The record goes back to what the store holds, so that a later unrelated save does not
        // write this failed edit; the working copies stay with the caller for another try.
        before.restore(*participant);
        co_return ParticipantEditOutcome{Kind::notSaved};
    }
    // A participant without a device is finished once stored; Korvix is not told.
    if (!participant->deviceID()) {
        co_return ParticipantEditOutcome{Kind::saved};
    }

    WearerUpdate update;
    update.deviceId = *participant->deviceID();
    update.participantCode = uppercaseUuidText(participant->id());
    update.wearerName = name;
    update.queuePosition = participant->queuePosition();
    update.stage = participant->phase();
    update.participantId = participant->participantCode();
    // With no picture and no emoji, dataUrl stays empty and no image goes.
    update.profileImageDataUrl = dataUrl;
    update.metadata = metadata;
    if (const std::optional<double> distance = participant->electrodeDistanceCm()) {
        update.electrodeDistanceCm = float(*distance);
    }
    // A fractional distance such as 5.5 still goes as electrodeDistanceCm, but studyInfo returns
    // none for it.
    update.studyInfo = studyInfo(participant->electrodeDistanceCm());
    const WearerUpdateResult result = co_await m_wearers.resend(std::move(update));
    // Korvix's answer only chooses between the two stored kinds; the local save stands either way.
    co_return ParticipantEditOutcome{result.didSucceed ? Kind::saved : Kind::korvixSyncFailed};
}

QCoro::Task<bool> ParticipantEditing::sendNote(Participant* participant, QString text) {
    const QPointer<KorvixServiceInterface> service = m_service;
    text = text.trimmed();
    // The text is trimmed before this check, so a note of only spaces sends nothing.
    if (!participant || !participant->deviceID() || text.isEmpty() || !service) {
        co_return false;
    }
    const qint64 deviceId = *participant->deviceID();
    // Into a local first: g++ 12 destroys a temporary made inside a co_await expression twice.
    std::optional<TextMap> value = noteValue(*participant);
    const bool sent = co_await service->sendNote(deviceId, text, std::move(value));
    co_return sent;
}

std::optional<WearerUpdate> ParticipantEditing::studyInfoResend(const Participant& participant) {
    const std::optional<qint64> deviceId = participant.deviceID();
    // A distance without a whole-number form cannot be sent as study information.
    const std::optional<StudyInfoInput> info = roundedStudyInfo(participant.electrodeDistanceCm());
    if (!deviceId || !info) {
        return std::nullopt;
    }
    WearerUpdate update;
    update.deviceId = *deviceId;
    update.participantCode = uppercaseUuidText(participant.id());
    // Unlike save, this trims the name and the study code.
    update.wearerName = participant.name().trimmed();
    update.queuePosition = participant.queuePosition();
    update.stage = participant.phase();
    if (const std::optional<QString> code = participant.participantCode()) {
        update.participantId = code->trimmed();
    }
    // The distance exists here, since info could only be built from it.
    update.electrodeDistanceCm = float(*participant.electrodeDistanceCm());
    update.studyInfo = info;
    return update;
}

TextMap ParticipantEditing::noteValue(const Participant& participant) {
    TextMap value;
    // The same uppercase id that wearer updates carry as participantCode.
    value.insert(QStringLiteral("participant_id"), uppercaseUuidText(participant.id()));
    value.insert(QStringLiteral("participant_name"), participant.name());
    value.insert(QStringLiteral("phase"), phase::rawValue(participant.phase()));
    if (const std::optional<QString> code = participant.givenParticipantCode()) {
        value.insert(QStringLiteral("participant_code"), *code);
    }
    return value;
}

std::optional<StudyInfoInput>
ParticipantEditing::studyInfo(std::optional<double> electrodeDistanceCm) {
    // 6.0 gives "6", while 6.4, 0, -3, NaN and infinity give none.
    if (!electrodeDistanceCm || !std::isfinite(*electrodeDistanceCm) || *electrodeDistanceCm <= 0 ||
        std::trunc(*electrodeDistanceCm) != *electrodeDistanceCm) {
        return std::nullopt;
    }
    return StudyInfoInput{std::nullopt, wholeNumberText(*electrodeDistanceCm)};
}

std::optional<StudyInfoInput>
ParticipantEditing::roundedStudyInfo(std::optional<double> electrodeDistanceCm) {
    // Any finite distance yields a value: 6.5 becomes "7", 6.4 becomes "6", and 0.4 becomes "0";
    // unlike studyInfo, zero and negative distances also pass.
    if (!electrodeDistanceCm || !std::isfinite(*electrodeDistanceCm)) {
        return std::nullopt;
    }
    // std::round rounds halves away from zero.
    return StudyInfoInput{std::nullopt, wholeNumberText(std::round(*electrodeDistanceCm))};
}
