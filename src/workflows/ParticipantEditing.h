#pragma once

#include "protocol/RequestBody.h"
#include "service/KorvixServiceInterface.h"
#include "service/WearerUpdate.h"
#include "store/ModelContext.h"
#include "store/Participant.h"
#include "workflows/WearerAssignment.h"

#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

// The working copies of an edit of a participant's name and picture-or-emoji, as the researcher
// left them.
struct ParticipantEdit {
    QString name{};
    QString emoji{};
    // Null when no picture is chosen.
    QImage picture{};
    // Whether `picture` is a photo taken in this edit rather than the stored one: only a new photo
    // is encoded into the store, so the stored JPEG does not lose quality on every save.
    bool pictureIsNew = false;
};

// What a save of an edit came to.
struct ParticipantEditOutcome {
    enum class Kind {
        // The name is blank: nothing was written or sent.
        nameRequired,
        // The store refused the save: the record is back to what the store holds, nothing went
        // to Korvix.
        notSaved,
        // Stored, and Korvix took the wearer update (or there is no device to tell).
        saved,
        // Stored, but Korvix did not take the wearer update.
        korvixSyncFailed,
    };

    Kind kind = Kind::notSaved;

    // Whether the edit is over: the store holds it.
    bool isStored() const { return kind == Kind::saved || kind == Kind::korvixSyncFailed; }
    // The edit-status line: "Saved", "Saved locally; Korvix sync failed", "Name is required" or
    // "Could not save participant".
    QString statusText() const;
};

// A participant's details changed from the status sheet: the save of an edited name and
// picture-or-emoji into the store and then to Korvix as the wearer's details, with the record put
// back when the store refuses; a note about the participant's device; and the wearer update that
// resends the study information.
//
// Each action takes the service and store it will use when it starts and never touches this
// object after its first suspension, so a screen may go away while Korvix answers. Main thread
// only.
class ParticipantEditing : public QObject {
    Q_OBJECT
public:
    // Turn a new photo or a chosen emoji into the image data URL Korvix receives; none when the
    // image cannot be encoded. Without one, no image goes.
    using PhotoDataUrl = std::function<std::optional<QString>(const QImage&)>;
    using EmojiDataUrl = std::function<std::optional<QString>(const QString&)>;

    explicit ParticipantEditing(QObject* parent = nullptr);

    void setKorvixService(KorvixServiceInterface* service);
    void setModelContext(ModelContext* context) { m_context = context; }
    void setEncoders(PhotoDataUrl photo, EmojiDataUrl emoji);

    // Writes the edit into the participant and saves the store; once stored, and when the
    // participant wears a device, sends the new wearer details to Korvix. Korvix's answer does not
    // undo the local save.
    QCoro::Task<ParticipantEditOutcome> save(Participant* participant, ParticipantEdit edit);
    // Sends `text`, trimmed, as a note about the participant's device with the participant's
    // values; false when nothing went (no device, a blank text, no service) or Korvix did not take
    // it.
    QCoro::Task<bool> sendNote(Participant* participant, QString text);

    // The wearer update that resends the participant's details with the study information
    // rounded; none when there is no device, no distance, or the distance has no whole-number
    // form.
    static std::optional<WearerUpdate> studyInfoResend(const Participant& participant);
    // What a note about the participant's device carries besides its text.
    static TextMap noteValue(const Participant& participant);
    // The study information a save sends: the distance as a whole number, for a positive whole
    // distance only.
    static std::optional<StudyInfoInput> studyInfo(std::optional<double> electrodeDistanceCm);
    // The study information a resend sends: the distance rounded, halves away from zero.
    static std::optional<StudyInfoInput>
    roundedStudyInfo(std::optional<double> electrodeDistanceCm);

private:
    QPointer<KorvixServiceInterface> m_service;
    QPointer<ModelContext> m_context;
    WearerAssignment m_wearers;
    PhotoDataUrl m_photoDataUrl;
    EmojiDataUrl m_emojiDataUrl;
};
